#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and checks that it is laid out
# as a desktop and man expect, that the desktop files pass their validators,
# and that the installed programs find what they need where they were put.
#
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/Praatwiel
  bin/praatwiel-cli
  share/applications/praatwiel.desktop
  share/metainfo/example.praatwiel.Praatwiel.metainfo.xml
  share/mime/packages/praatwiel.xml
  share/man/man1/Praatwiel.1.gz
  share/man/man1/praatwiel-cli.1.gz
  share/doc/praatwiel/copyright
  share/doc/praatwiel/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/praatwiel.png")
done
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
# Every example grammar of the source, as it stands there, and no other.
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
for source in "$examples"/*.grammatica; do
  f=share/praatwiel/examples/$(basename "$source")
  if [ ! -f "$prefix/$f" ]; then
    fail "$f is not installed"
  elif ! cmp -s "$source" "$prefix/$f"; then
    fail "$f differs from examples/$(basename "$source")"
  fi
done
for installed in "$prefix"/share/praatwiel/examples/*; do
  [ -f "$examples/$(basename "$installed")" ] || fail "$(basename "$installed") is installed but no example"
done
for f in bin/Praatwiel bin/praatwiel-cli; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done
# Data belongs under share/, nothing else beside the programs.
extra=$(find "$prefix/bin" -type f ! -name Praatwiel ! -name praatwiel-cli)
[ -z "$extra" ] || fail "more than the programs in bin/: $extra"

# Each icon is as large as the folder it lies in says.
for size in 16 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/praatwiel.png"
  [ -f "$icon" ] || continue
  got=$(identify -format '%wx%h' "$icon")
  [ "$got" = "${size}x${size}" ] || fail "icon for ${size}x${size} is $got"
done

# The metainfo's launchable names the desktop entry that is installed, and
# the entry names the icon and the program that are installed.
metainfo="$prefix/share/metainfo/example.praatwiel.Praatwiel.metainfo.xml"
desktop="$prefix/share/applications/praatwiel.desktop"
grep -q '<launchable type="desktop-id">praatwiel.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch praatwiel.desktop"
grep -qx 'Icon=praatwiel' "$desktop" || fail "the desktop entry does not name the praatwiel icon"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$prefix/bin/${exec_line%% *}" ] || fail "the desktop entry starts '$exec_line', which is not in bin/"

# A grammar file opens with the program: the entry passes the file on and
# names the type that the installed shared-mime-info package defines.
mime="$prefix/share/mime/packages/praatwiel.xml"
grep -qx 'Exec=Praatwiel %f' "$desktop" || fail "the desktop entry does not pass a file on: '$exec_line'"
grep -qx 'MimeType=text/x-praatwiel-grammatica;' "$desktop" || fail "the desktop entry names no grammar type"
grep -q '<mime-type type="text/x-praatwiel-grammatica">' "$mime" || fail "the mime package defines no grammar type"
grep -q '<glob pattern="\*.grammatica"/>' "$mime" || fail "the grammar type is not found by its extension"
grep -q '<sub-class-of type="text/plain"/>' "$mime" || fail "the grammar type is no kind of text"
# The install builds the desktop's caches where the tools are there.
if command -v update-mime-database >/dev/null; then
  grep -qx 'text/x-praatwiel-grammatica:\*.grammatica' "$prefix/share/mime/globs" ||
    fail "the installed mime cache does not know *.grammatica"
  grep -qx 'text/x-praatwiel-grammatica text/plain' "$prefix/share/mime/subclasses" ||
    fail "the installed mime cache does not take the grammar type for text"
  grep -qx 'text/x-praatwiel-grammatica:praatwiel' "$prefix/share/mime/icons" ||
    fail "the installed mime cache gives the grammar type no icon"
fi
if command -v update-desktop-database >/dev/null; then
  grep -qx 'text/x-praatwiel-grammatica=praatwiel.desktop;' "$prefix/share/applications/mimeinfo.cache" ||
    fail "the installed desktop cache does not open grammars with Praatwiel"
fi
# No made-up host in what software centres show.
if grep -En 'https?://[^"<]*\.example([/"<:]|$)' "$metainfo" "$desktop"; then
  fail "the metainfo or the desktop entry points at a placeholder host"
fi

appstreamcli validate --no-net "$metainfo" >/dev/null || {
  appstreamcli validate --no-net "$metainfo" >&2 || true
  fail "appstreamcli rejects the metainfo"
}
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $(basename "$page"): $warnings"
done

# Every file that names the version names the project's.
for page in Praatwiel praatwiel-cli; do
  zcat "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH .* \"Praatwiel $version\"" ||
    fail "$page.1 is not of version $version"
done
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
zcat "$prefix/share/doc/praatwiel/changelog.gz" | head -1 | grep -q "^praatwiel ($version) " ||
  fail "the changelog does not start with version $version"

# The installed praatwiel-cli runs an installed example.
sums=$("$prefix/bin/praatwiel-cli" --seed 1 "$prefix/share/praatwiel/examples/sommen.grammatica" 2 2>/dev/null) ||
  fail "the installed praatwiel-cli cannot run the installed sums grammar"
[ "$(printf '%s\n' "$sums" | grep -c '^[1-9] + [1-9] =$')" = 2 ] || fail "not two sums from the installed praatwiel-cli: $sums"

exit "$failed"
