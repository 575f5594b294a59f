#!/usr/bin/env bash
# Starts Praatwiel on a virtual X server, walks it through its windows with
# xdotool and writes a PNG of each: the main window, the grammar editor with a
# grammar and sentences, the editor after a fault with the caret on the faulty
# line, the help window and the about box.
#
#   scripts/screenshots.sh [program [folder]]
#
# The program defaults to build/release/app/Praatwiel, the folder to
# build/screenshots.  There is no window manager, so the pictures show the
# client areas without title bars.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath -m "${1:-$root/build/release/app/Praatwiel}")
out=$(realpath -m "${2:-$root/build/screenshots}")

if [ -z "${PRAATWIEL_SCREENSHOTS_DISPLAY:-}" ]; then
  [ -x "$program" ] || { echo "no program at $program; build it first" >&2; exit 1; }
  for tool in xvfb-run import xdotool; do
    command -v "$tool" >/dev/null || { bash "$root/scripts/install-deps.sh"; break; }
  done
  mkdir -p "$out"
  # Large enough for the editor window at its designed place, at 96 DPI so
  # that the pictures show the windows at their designed pixel sizes.
  exec env PRAATWIEL_SCREENSHOTS_DISPLAY=1 xvfb-run -a -s "-screen 0 1400x1050x24 -dpi 96" \
    bash "$0" "$program" "$out"
fi

export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "screenshots: $*" >&2; exit 1; }

# The id of a visible window of the program whose title matches, waiting for
# it to appear.
wait_window() {
  local pattern=$1 id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$pid" --name "$pattern" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no window titled '$pattern'"
}

visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort || true; }

# The id of a window that was not visible before, given the list from before.
wait_new_window() {
  local before=$1 id
  for _ in $(seq 100); do
    id=$(comm -13 <(echo "$before") <(visible_windows) | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no new window appeared"
}

wait_gone() {
  local id=$1
  for _ in $(seq 100); do
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.1
  done
  fail "window $id did not close"
}

# Without a window manager a window gets the keyboard only when told.
focus() {
  xdotool windowraise "$1" windowfocus "$1"
  sleep 0.3
}

keys() { xdotool key --clearmodifiers "$@"; sleep 0.3; }

shoot() {
  sleep 0.5
  import -window "$1" "$out/$2"
  echo "$out/$2"
}

# The caret blinks; of two pictures half a blink apart the darker one has it.
shoot_with_caret() {
  local a="$work/a.png" b="$work/b.png"
  sleep 0.5
  import -window "$1" "$a"
  sleep 0.5
  import -window "$1" "$b"
  local mean_a mean_b
  mean_a=$(convert "$a" -colorspace Gray -format '%[fx:mean]' info:)
  mean_b=$(convert "$b" -colorspace Gray -format '%[fx:mean]' info:)
  if awk -v a="$mean_a" -v b="$mean_b" 'BEGIN { exit !(a < b) }'; then
    cp "$a" "$out/$2"
  else
    cp "$b" "$out/$2"
  fi
  echo "$out/$2"
}

# Answers a message box with Enter and waits until it has gone.
close_box() {
  local box
  box=$(wait_new_window "$1")
  focus "$box"
  keys Return
  wait_gone "$box"
}

# Bestand > Openen, typing the path into the file dialog.
open_grammar() {
  local path=$1 before dialog
  focus "$main"
  before=$(visible_windows)
  keys alt+b o
  dialog=$(wait_new_window "$before")
  focus "$dialog"
  xdotool type --delay 20 "$path"
  keys Return
  wait_gone "$dialog"
}

# Types a count into Edit1 and clicks "Maak Zinnen"; places are the window's
# designed ones.
make_sentences() {
  local editor=$1 count=$2
  focus "$editor"
  xdotool mousemove --window "$editor" 60 538 click --repeat 3 1
  keys ctrl+a
  xdotool type "$count"
  visible_windows >"$work/before"
  xdotool mousemove --window "$editor" 68 564 click 1
  close_box "$(cat "$work/before")"
}

examples=$(dirname "$program")
[ -f "$examples/sommen.grammatica" ] || examples="$root/examples"
cp "$examples/sommen.grammatica" "$work/sommen.grammatica"
# The sums grammar with chances that add up to 99 on line 4: a fault that
# puts the caret on that line.
sed '4s/\[12\] \*9/[11] *9/' "$examples/sommen.grammatica" >"$work/fout.grammatica"
grep -q '\[11\] \*9' "$work/fout.grammatica" || fail "could not make the faulty grammar"

cd "$work"
"$program" &
pid=$!
main=$(wait_window '^Praatwiel$')
shoot "$main" 1-form1.png

open_grammar "$work/sommen.grammatica"
editor=$(wait_window 'sommen\.grammatica$')
make_sentences "$editor" 5
shoot "$editor" 2-form3.png

open_grammar "$work/fout.grammatica"
editor=$(wait_window 'fout\.grammatica$')
make_sentences "$editor" 5
# A window manager would give the window the keyboard back once the error box
# has gone; the caret shows only while the editor has it.
focus "$editor"
shoot_with_caret "$editor" 3-form3-fault.png

# Alt+H opens the Help menu; its first item is "Help".
focus "$main"
keys alt+h Return
help=$(wait_window '^Uitleg Praatwiel$')
shoot "$help" 4-form5.png

focus "$main"
keys alt+h Down Return
about=$(wait_window '^Over\.\.\.$')
shoot "$about" 5-aboutbox.png
focus "$about"
keys Return
wait_gone "$about"

focus "$main"
before=$(visible_windows)
keys alt+b s
# The sentences made above were never saved: the question is answered
# "Niet opslaan".
question=$(wait_new_window "$before")
focus "$question"
keys alt+n
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "the program did not end on Bestand > Sluiten"; fi
wait "$pid" || true
pid=""
