#!/usr/bin/env bash
# The benchmark in one command: bash bench/run.sh
#
# Installs what it needs (polygen, Node.js with tracery-grammar, Xvfb, Google
# Benchmark), builds Release in build/bench, writes the grammars into
# build/bench-data, then prints the whole-process table against the peers,
# the sentences against polygen and the minimal generator (bench/minimal_generator.cpp),
# the parse-size series, peak memory, the start-up figures and the micro
# benchmarks.  Start-up also times the windows under Xvfb: "Maak Zinnen"
# against bare appends, and typing in the grammar editor holding 10,000 lines
# with the live check on against off (about a minute).
#
# Settings, all optional:
#   BENCH_RUNS=5    runs per program and workload (medians are quoted)
#   BENCH_SCALE=1   divide the sentence counts by this, for a quick look; the
#                   peers need most of an hour at full size
#   BENCH_JOBS=2    parallel compile jobs
#   BENCH_ONLY=     comma-separated subset of
#                   workloads,sentences,parse,memory,filememory,collisions,statistics,hostile,startup,scale,micro,
#                   recognise,recognisescale
#                   (recognise: recognition per text against NLTK's ViterbiParser
#                   and nearley, most of an hour per run, nearly all of it NLTK's;
#                   recognisescale: --ontleed against --check at 1,000 to
#                   1,000,000 rules, and against the length of the text)
#   BENCH_MEMORY_MB=100  size of the files of the file-memory part
#   BENCH_WORKLOADS= comma-separated subset of the workloads 1,2a,2b,3
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${BENCH_RUNS:-5}
scale=${BENCH_SCALE:-1}
jobs=${BENCH_JOBS:-2}
only=${BENCH_ONLY:-}
workloads=${BENCH_WORKLOADS:-}
build=$root/build/bench
data=$root/build/bench-data
peers=$root/build/bench-peers

want() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }

# --- What the benchmark needs ------------------------------------------------
packages=(
  cmake g++ make pkg-config python3 libbenchmark-dev libsodium-dev
  polygen time valgrind
  xvfb libx11-dev qt6-base-dev dbus-daemon
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js may come from elsewhere with its own npm; Debian's only when absent.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
if [ ! -f "$peers/node_modules/tracery-grammar/package.json" ]; then
  echo "Installing tracery-grammar into $peers" >&2
  npm install --prefix "$peers" --no-audit --no-fund tracery-grammar >&2
fi
if [ ! -f "$peers/node_modules/nearley/package.json" ]; then
  echo "Installing nearley into $peers" >&2
  npm install --prefix "$peers" --no-audit --no-fund nearley >&2
fi

# --- Build ----------------------------------------------------------------------
# With the windows when they configure, so that start-up can be measured;
# without them otherwise, and start-up is then skipped.
configure() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPRAATWIEL_TESTS=OFF -DPRAATWIEL_BENCH=ON \
    -DPRAATWIEL_WINDOWS="$1" >"$build.configure.log" 2>&1
}
mkdir -p "$build"
if ! configure ON; then
  echo "The windows do not configure (see $build.configure.log); building without them." >&2
  rm -f "$build/CMakeCache.txt"
  configure OFF
fi
targets=(praatwiel-cli praatwiel-micro minimal-generator empty-program colliding-names recognise-times statistics-hostile)
available=$(cmake --build "$build" --target help)
for t in minimal-qt window-wait praatwiel-window-micro Praatwiel; do
  grep -q "^\.\.\. $t\$" <<<"$available" && targets+=("$t")
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >&2

# --- Grammars -------------------------------------------------------------------
python3 "$root/bench/make_grammars.py" "$data"

# --- Measure --------------------------------------------------------------------
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Peers: polygen $(dpkg-query -W -f='${Version}' polygen) (Debian); node $(node --version), tracery-grammar $(node -p "require('$peers/node_modules/tracery-grammar/package.json').version")"
parts=()
for p in workloads sentences parse memory filememory collisions statistics startup; do want "$p" && parts+=("$p"); done
if ((${#parts[@]})); then
  python3 "$root/bench/measure.py" --runs "$runs" --scale "$scale" --data "$data" --bin "$build" \
    --peers "$peers" --only "$(IFS=,; echo "${parts[*]}")" --workloads "$workloads"
fi

if want hostile; then
  # The statistics of grammars made to be hard to count: time, peak memory
  # and the answer to a stop request.
  mkdir -p "$data/hostile"
  "$build/bench/statistics-hostile" "$build/cli/praatwiel-cli" "$data/hostile" "$runs"
  echo
fi

if want scale; then
  python3 "$root/bench/scale.py" --micro "$build/bench/praatwiel-micro" --runs "$runs" --instructions
fi

if want micro; then
  echo "Micro benchmarks (Google Benchmark, $runs repetitions, medians)."
  micro=$("$build/bench/praatwiel-micro" --benchmark_min_time=0.1 --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_filter='.*' 2>&1) || true
  grep -E '^(Benchmark|-+$|BM_.*_median)' <<<"$micro" || true
  # The check of the 80,000-rule grammar against its parse, timed side by side.
  ratio=$(grep -E '^BM_CheckWide/80000/manual_time_median' <<<"$micro" | grep -oE 'vs_parse=[0-9.]+' | cut -d= -f2)
  if [ -n "$ratio" ]; then
    verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "met" : "NOT met") }')
    echo "Grammar check of 80,000 rules: $ratio times its parse (median; target at most 1.5: $verdict)"
  fi
fi

if want recognisescale; then
  python3 "$root/bench/recognise_scale.py" --cli "$build/cli/praatwiel-cli" --runs "$runs"
fi

if want recognise; then
  # NLTK comes from PyPI into a venv under build/, or from Debian's python3-nltk.
  python3 "$root/bench/recognise_peers.py" --cli "$build/cli/praatwiel-cli" --times "$build/bench/recognise-times" \
    --nearley "$peers" --runs "$runs"
fi
