#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, and
# any further packages named as arguments, skipping the update and the install
# when everything is already there.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools
  # The charts' CMake package asks for Qt's OpenGL one, which its Debian
  # package does not bring.
  qt6-charts-dev libqt6opengl6-dev
  libjpeg-dev libsodium-dev libgtest-dev googletest libbenchmark-dev
  # Qt's own texts in the user's language, which the program loads.
  qt6-translations-l10n
  clang libclang-rt-dev
  xvfb xauth x11-apps xdotool imagemagick fonts-liberation fonts-wine
  appstream desktop-file-utils shared-mime-info man-db poppler-utils
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
