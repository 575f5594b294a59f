#!/usr/bin/env bash
# Builds the Debian package praatwiel_<version>_amd64.deb in build/package:
# a Release build with Debian's hardening flags, installed under /usr, its
# binaries stripped and its dependencies read from them by dpkg-shlibdeps.  Checks it with lintian when
# lintian is there.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) finds the libraries the binaries need, file tells
# CPack which files are binaries.
bash scripts/install-deps.sh dpkg-dev file

# Debian's hardening flags, as a package build of the distribution sets them;
# praatwiel-cli takes its run-time libraries from the system.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DPRAATWIEL_TESTS=OFF -DPRAATWIEL_STATIC_CLI=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build/package -j "$(nproc)"
(cd build/package && cpack -G DEB)
deb=$(ls build/package/praatwiel_*_amd64.deb)
if command -v lintian >/dev/null; then lintian "$deb"; fi
echo "$deb"
