#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz and runs each for a fixed time.
#
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# Default 15 seconds each (what the test command runs); give 3600 for an hour
# each.  Each target starts from its corpus in tests/fuzz/corpus/TARGET (and
# the example grammars for the grammar targets); what it finds new goes to
# build/fuzz/corpus/TARGET, and is read again by later runs.  A finding
# stops the target, keeps the input as build/fuzz/findings/TARGET-crash-...
# (or -timeout-, -oom-, -leak-) and makes this script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-15}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(grammar_run grammar_pair grammar_recognise grammar_statistics text_primitives integer_conversion)
build=$root/build/fuzz
jobs=${FUZZ_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRAATWIEL_FUZZ=ON \
  -DPRAATWIEL_WINDOWS=OFF -DPRAATWIEL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
  corpus=("$build/corpus/$target" "$root/tests/fuzz/corpus/$target")
  [[ $target == grammar_run || $target == grammar_recognise || $target == grammar_statistics ]] && corpus+=("$root/examples")
  mkdir -p "${corpus[@]}"
  echo "== $target: $seconds s" >&2
  # Inputs of a few KiB, and the grammar targets' budget of draws for each
  # run, keep a unit short, so that one that nears the time limit is a hang.
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "${corpus[@]}" 2>"$build/$target.log" ||
    { tail -n 60 "$build/$target.log" >&2; echo "fuzz_$target found a fault: see $build/findings" >&2; exit 1; }
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|^Done' "$build/$target.log" >&2 || true
done
