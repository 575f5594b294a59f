#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless;
# then builds the engine, its tests and praatwiel-cli with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs those tests again; then fuzzes each
# fuzz target for a short, fixed time under both sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DPRAATWIEL_WINDOWS=OFF -DPRAATWIEL_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# 15 seconds per target, about a minute in all: every change is fuzzed a
# little, and a finding fails the test command.
bash scripts/fuzz.sh 15
