#!/usr/bin/env python3
"""Growth figures from the micro benchmarks: the parse of many alternatives on
one line against their number and against the same alternatives ten to a line,
and a choice among 30,000 alternatives against one among 10.

Called by bench/run.sh; runs praatwiel-micro and judges the medians of CPU
time (the machine's other load counts less there than in wall time).
"""
import argparse
import json
import subprocess


def medians(micro, pattern, runs):
    out = subprocess.run([micro, f"--benchmark_filter={pattern}", "--benchmark_format=json",
                          f"--benchmark_repetitions={runs}", "--benchmark_report_aggregates_only=true",
                          "--benchmark_min_time=0.2"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    result = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            result[b["run_name"]] = (b["cpu_time"] * scale, b["real_time"] * scale)
    return result


def verdict(ratio, limit):
    return f"<= {limit:.2f}x {'met' if ratio <= limit else 'MISSED'}"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--micro", required=True)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()

    m = medians(args.micro, "BM_ParseOneLine|BM_ParseTenPerLine|BM_Choose", args.runs)
    print(f"Parse of many alternatives, {args.runs} repetitions, medians of CPU time (wall time beside it).")
    for name, label in (("BM_ParseOneLine", "on one line"), ("BM_ParseOneLineRepeats", "on one line, half repeats"),
                        ("BM_ParseTenPerLine", "ten to a line")):
        previous = None
        for n in (250000, 500000, 1000000):
            cpu, wall = m[f"{name}/{n}"]
            growth = "" if previous is None else f"{cpu / previous:6.2f}x  {verdict(cpu / previous, 2.0)}"
            print(f"  {n:>9,} alternatives {label:<26} {cpu * 1000:9.1f} ms cpu {wall * 1000:9.1f} ms wall  {growth}")
            previous = cpu
    one, spread = m["BM_ParseOneLine/1000000"][0], m["BM_ParseTenPerLine/1000000"][0]
    print(f"  1,000,000 on one line against ten to a line: {one / spread:.2f}x  {verdict(one / spread, 2.0)}")
    few, many = m["BM_Choose/10"][0], m["BM_Choose/30000"][0]
    print("A sentence of 1,000 choices in one rule:")
    print(f"  among 10: {few * 1e6:.1f} us, among 30,000: {many * 1e6:.1f} us: {many / few:.2f}x  "
          f"{verdict(many / few, 5.0)}")
    print()


if __name__ == "__main__":
    main()
