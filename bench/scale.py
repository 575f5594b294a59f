#!/usr/bin/env python3
"""Growth figures from the micro benchmarks: the parse of many alternatives on
one line against their number, against the same alternatives ten to a line and
against one plain read of the line, and a choice among 30,000 alternatives
against one among 10.  With `--instructions`, also the instructions that one
parse of each series executes, counted by callgrind.

Called by bench/run.sh.  Each benchmark at each size runs in a process of its
own, the sizes and benchmarks taking turns, `--runs` times; a process's figure
is the mean CPU time of its iterations (the machine's other load counts less
there than in wall time).  Medians are judged, with min and max beside them:
figures from one process drift together, so a comparison within one process
would hide how much they vary.
"""
import argparse
import json
import re
import shutil
import statistics
import subprocess

SERIES = (("BM_ParseOneLine", "on one line"), ("BM_ParseOneLineRepeats", "on one line, half repeats"),
          ("BM_ParseOneLineJoins", "on one line, tenth joining"),
          ("BM_ParseOneLineManyJoins", "on one line, half joining"),
          ("BM_ParseOneLineSharedEnds", "on one line, shared ends"),
          ("BM_ParseOneLineChain", "on one line, a chain"),
          ("BM_ParseTenPerLine", "ten to a line"), ("BM_ReadOneLine", "on one line, read once"))
# Shown beside the parses without a target: how a linear parse and one plain
# read of the line grow on this machine at the same sizes.
REFERENCES = ("BM_ParseTenPerLine", "BM_ReadOneLine")
SIZES = (250000, 500000, 1000000)


def one_run(micro, name):
    out = subprocess.run([micro, f"--benchmark_filter=^{name}$", "--benchmark_format=json",
                          "--benchmark_min_time=0.5"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    b = json.loads(out.stdout)["benchmarks"][0]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    return b["cpu_time"] * scale


def instructions(micro, name):
    """The instructions of one parse, the first on a fresh engine as in a run
    of the program (the shortest time asked for gives one): callgrind counts
    them only inside the parse, and the same binary and input give the same
    count on any load of the machine."""
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                          "--toggle-collect=praatwiel::Engine::ParseGrammar*",
                          micro, f"--benchmark_filter=^{name}$", "--benchmark_min_time=0",
                          "--benchmark_format=json"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=True)
    parses = json.loads(out.stdout)["benchmarks"][0]["iterations"]
    return int(re.search(r"Collected : (\d+)", out.stderr).group(1)) // parses


def verdict(ratio, limit):
    return f"<= {limit:.2f}x {'met' if ratio <= limit else 'MISSED'}"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--micro", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--instructions", action="store_true",
                    help="also count each parse's instructions under callgrind (valgrind; a few minutes)")
    args = ap.parse_args()
    if args.instructions and not shutil.which("valgrind"):
        ap.error("--instructions needs valgrind")

    names = [f"{series}/{n}" for series, _ in SERIES for n in SIZES] + ["BM_Choose/10", "BM_Choose/30000"]
    times = {name: [] for name in names}
    for _ in range(args.runs):
        for name in names:
            times[name].append(one_run(args.micro, name))
    med = {name: statistics.median(t) for name, t in times.items()}

    def spread(name, unit, factor):
        t = times[name]
        return f"{med[name] * factor:9.2f} {unit} (min {min(t) * factor:.2f}, max {max(t) * factor:.2f})"

    print(f"Parse of many alternatives: CPU time, median of {args.runs} processes taking turns, min and max beside it.")
    print("Every alternative has the same length, so twice the alternatives are twice the bytes.  Shown")
    print("without a target: ten to a line is the parse line by line, and \"read once\" one search through")
    print("the line, both linear by construction: their growth is what the machine's caches add at these sizes.")
    for series, label in SERIES:
        previous = None
        for n in SIZES:
            name = f"{series}/{n}"
            growth = ""
            if previous is not None:
                ratio = med[name] / previous
                growth = f"{ratio:6.2f}x" + ("" if series in REFERENCES else f"  {verdict(ratio, 2.0)}")
            print(f"  {n:>9,} alternatives {label:<26} {spread(name, 'ms', 1000)}  {growth}")
            previous = med[name]
    one, spread_lines = med["BM_ParseOneLine/1000000"], med["BM_ParseTenPerLine/1000000"]
    print(f"  1,000,000 on one line against ten to a line: {one / spread_lines:.2f}x  {verdict(one / spread_lines, 2.0)}")
    few, many = med["BM_Choose/10"], med["BM_Choose/30000"]
    print("A sentence of 1,000 choices in one rule:")
    print(f"  among 10: {spread('BM_Choose/10', 'us', 1e6)}, among 30,000: {spread('BM_Choose/30000', 'us', 1e6)}: "
          f"{many / few:.2f}x  {verdict(many / few, 5.0)}")
    print()
    if args.instructions:
        print_instructions(args.micro)


def print_instructions(micro):
    # Time on a shared or virtual machine also grows with what its caches
    # and the other load do at each size; the instructions show the work alone.
    print("Instructions of one parse (callgrind), and their growth per doubling:")
    counts = {}
    for series, label in SERIES:
        if series == "BM_ReadOneLine":
            continue  # no parse in it
        previous = None
        for n in SIZES:
            counts[series, n] = instructions(micro, f"{series}/{n}")
            growth = f"{counts[series, n] / previous:7.3f}x" if previous else ""
            print(f"  {n:>9,} alternatives {label:<26} {counts[series, n]:>15,}  {growth}")
            previous = counts[series, n]
    one, spread_lines = counts["BM_ParseOneLine", 1000000], counts["BM_ParseTenPerLine", 1000000]
    print(f"  1,000,000 on one line against ten to a line: {one / spread_lines:.3f}x")
    print()


if __name__ == "__main__":
    main()
