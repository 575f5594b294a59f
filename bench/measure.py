#!/usr/bin/env python3
"""Whole-process benchmark of praatwiel-cli against its peers.

Called by bench/run.sh, which installs the peers, builds the programs and
writes the grammars first.  Every figure is taken in this one run: the
programs of a workload take turns, run after run, so that a machine that
slows down or speeds up meanwhile does so for all of them alike, and the
ratios of the medians are what to compare between machines.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(cmd, env=None):
    """One process, its output to /dev/null: (wall s, user+sys s)."""
    with open(os.devnull, "wb") as devnull, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=devnull, stderr=err, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            err.seek(0)
            text = err.read().decode(errors="replace").strip().splitlines()
            raise RuntimeError(f"{' '.join(cmd)} ended with {code}: {text[-1] if text else ''}")
    return wall, usage.ru_utime + usage.ru_stime


def peak_rss(cmd, env=None):
    """Peak resident memory in KiB, from GNU time.  The kernel's own figure for
    a child counts the memory of the process that forked it until the exec,
    which from Python is all of Python; time forks from a tiny process."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd, env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(report.read().split()[-1])


def output_per_sentence(cmd, count, env=None):
    """Mean bytes of output per sentence: shows the programs make the same text."""
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, check=True).stdout
    return len(out) / count


class Program:
    def __init__(self, name, cmd, env=None, prepare=None):
        self.name, self.cmd, self.env = name, cmd, env
        self.prepare = prepare or (lambda: None)
        self.wall, self.cpu, self.rss = [], [], 0


def alternate(programs, runs, progress):
    """Takes turns, the order rotated every run.  A first untimed run of each
    warms the page cache and gives the peak memory."""
    for p in programs:
        progress(f"warm-up and peak memory {p.name}")
        p.prepare()
        p.rss = peak_rss(p.cmd, p.env)
    for r in range(runs):
        order = programs[r % len(programs):] + programs[:r % len(programs)]
        for p in order:
            progress(f"run {r + 1}/{runs} {p.name}")
            p.prepare()
            wall, cpu = run_once(p.cmd, p.env)
            p.wall.append(wall)
            p.cpu.append(cpu)
    return programs


def fmt_s(seconds):
    if seconds >= 100:
        return f"{seconds:8.1f}"
    if seconds >= 1:
        return f"{seconds:8.3f}"
    return f"{seconds:8.4f}"


def fmt_ratio(x):
    return f"{x:9.1f}x" if x < 10000 else f"{x:9.0f}x"


HEADER = (f"{'workload':<34} {'program':<14} {'runs':>4} {'median s':>8} {'min s':>8} {'max s':>8} "
          f"{'cpu med s':>9} {'peak KiB':>9} {'B/sent':>7} {'peer/ours':>10} {'cpu ratio':>10}  target")


def print_rows(title, series, bytes_per, targets):
    ours = series[0]
    ours_wall = statistics.median(ours.wall)
    ours_cpu = statistics.median(ours.cpu)
    for i, s in enumerate(series):
        label = title if i == 0 else ""
        wall = statistics.median(s.wall)
        cpu = statistics.median(s.cpu)
        row = (f"{label:<34} {s.name:<14} {len(s.wall):>4} {fmt_s(wall)} {fmt_s(min(s.wall))} {fmt_s(max(s.wall))} "
               f"{fmt_s(cpu):>9} {s.rss:>9} {bytes_per[i]:>7.1f}")
        if i == 0:
            row += f" {'':>10} {'':>10}"
        else:
            ratio = wall / ours_wall
            cpu_ratio = cpu / ours_cpu if ours_cpu > 0 else float("inf")
            row += f" {fmt_ratio(ratio)} {fmt_ratio(cpu_ratio)}"
            target = targets.get(s.name)
            if target:
                row += f"  >={target}x {'met' if ratio >= target else 'MISSED'}"
        print(row, flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--scale", type=int, default=1, help="divide every sentence count by this")
    ap.add_argument("--data", required=True)
    ap.add_argument("--bin", required=True, help="the build folder")
    ap.add_argument("--polygen", default=shutil.which("polygen") or "/usr/games/polygen")
    ap.add_argument("--node", default=shutil.which("node") or "node")
    ap.add_argument("--peers", required=True, help="folder that holds node_modules/tracery-grammar")
    ap.add_argument("--only", default="",
                    help="comma-separated parts: workloads,sentences,parse,memory,filememory,collisions,statistics,startup")
    ap.add_argument("--workloads", default="", help="comma-separated workloads to run: 1,2a,2b,3 (default all)")
    args = ap.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    cli = os.path.join(args.bin, "cli", "praatwiel-cli")
    empty = os.path.join(args.bin, "bench", "empty-program")
    tracery_script = os.path.join(here, "tracery_run.js")
    node_env = dict(os.environ, NODE_PATH=os.path.join(args.peers, "node_modules"))
    data = lambda name: os.path.join(args.data, name)
    parts = set(args.only.split(",")) if args.only else {"workloads", "sentences", "parse", "memory", "filememory",
                                                         "collisions", "statistics", "startup"}
    progress = (lambda text: print(f"  ... {text}", file=sys.stderr, flush=True)) if sys.stderr.isatty() \
        else (lambda text: None)

    def n(count):
        return max(1, count // args.scale)

    def polygen_cmd(count, stem):
        return [args.polygen, "-seed", "1", "-X", str(count), data(stem + ".grm")]

    print(f"Praatwiel benchmark: {args.runs} timed runs per program, the programs taking turns; medians of wall time.")
    print("peak KiB: GNU time's maximum resident set size, from one untimed run before the timed ones.")
    print(f"peer/ours: the peer's median over ours (how many times faster we are); cpu ratio: the same for user+sys.")
    if args.scale != 1:
        print(f"Sentence counts divided by {args.scale}: start-up weighs more, the ratios are not the targets' ratios.")
    print()

    if "workloads" in parts:
        print(HEADER)
        workloads = [
            # title, grammar stem, count, sentences for the output check, targets per peer
            (f"1 sums, {n(1_000_000):,} sentences", "sums", n(1_000_000), 1000,
             {"polygen": 100, "tracery": 100}),
            ("2a 1,000 rules: parse + 1 sentence", "wide1000", 1, 1, {"polygen": 500}),
            (f"2b 1,000 rules: parse + {n(100_000):,}", "wide1000", n(100_000), 1000, {"polygen": 100}),
            (f"3 deep, {n(100_000):,} sentences", "deep", n(100_000), 500, {"polygen": 50}),
        ]
        chosen = set(args.workloads.split(",")) if args.workloads else None
        for title, stem, count, check, targets in workloads:
            if chosen is not None and title.split()[0] not in chosen:
                continue
            polygen_cache = data(stem + ".grm.o")
            programs = [
                Program("praatwiel-cli", [cli, data(stem + ".grammatica"), str(count)]),
                # polygen compiles a grammar into FILE.o on first use and later
                # loads that instead of parsing; without it each run parses, as
                # the other programs do.  It is given a seed: without one it
                # seeds itself anew for every sentence, several times slower.
                Program("polygen", polygen_cmd(count, stem),
                        prepare=lambda path=polygen_cache: os.path.exists(path) and os.remove(path)),
                Program("tracery", [args.node, tracery_script, data(stem + ".json"), str(count)], node_env),
            ]
            check = min(check, count)
            bytes_per = [
                output_per_sentence([cli, data(stem + ".grammatica"), str(check)], check),
                output_per_sentence(polygen_cmd(check, stem), check),
                output_per_sentence([args.node, tracery_script, data(stem + ".json"), str(check)], check, node_env),
            ]
            series = alternate(programs, args.runs, progress)
            print_rows(title, series, bytes_per, targets)
            if count == 1:
                in_process_parse(args, data(stem + ".grammatica"), progress)
        print("B/sent: mean bytes of output per sentence, line break included, from a separate short run.")
        print()

    if "sentences" in parts:
        sentences(args, cli, n, polygen_cmd, progress)

    if "parse" in parts:
        print("Parse time against grammar size, praatwiel-cli alone (count 0: load and parse only).")
        print(f"{'grammar':<50} {'bytes':>10} {'median s':>8} {'min s':>8} {'max s':>8} {'cpu med s':>9} "
              f"{'x previous':>10}  target")
        for label, stems in (
            ("rules of 10 alternatives", [("wide20000", "20,000 rules"), ("wide40000", "40,000 rules"),
                                          ("wide80000", "80,000 rules")]),
            ("128 lines mostly of spaces", [("spaces16383", "lines of 16,383 chars"),
                                            ("spaces32767", "lines of 32,767 chars"),
                                            ("spaces65535", "lines of 65,535 chars")]),
        ):
            programs = [Program(name, [cli, data(stem + ".grammatica"), "0"]) for stem, name in stems]
            series = alternate(programs, args.runs, progress)
            previous = None
            for (stem, name), s in zip(stems, series):
                wall = statistics.median(s.wall)
                growth = "" if previous is None else f"{wall / previous:9.2f}x"
                verdict = "" if previous is None else ("  <=2.00x " + ("met" if wall / previous <= 2.0 else "MISSED"))
                print(f"{label + ': ' + name:<50} {os.path.getsize(data(stem + '.grammatica')):>10} "
                      f"{fmt_s(wall)} {fmt_s(min(s.wall))} {fmt_s(max(s.wall))} {fmt_s(statistics.median(s.cpu)):>9} "
                      f"{growth:>10}{verdict}", flush=True)
                previous = wall
        print()

    if "memory" in parts:
        print("Peak memory of praatwiel-cli on 80,000 rules (parse and 1 sentence).")
        series = alternate([Program("praatwiel-cli", [cli, data("wide80000.grammatica"), "1"]),
                            Program("empty-program", [empty])], 0, progress)
        ours, floor = series[0].rss, series[1].rss
        size = os.path.getsize(data("wide80000.grammatica"))
        limit = 3 * size // 1024 + floor
        print(f"  grammar file                {size // 1024:>9} KiB")
        print(f"  empty C++ program           {floor:>9} KiB peak RSS")
        print(f"  limit: 3 x file + empty     {limit:>9} KiB")
        print(f"  praatwiel-cli               {ours:>9} KiB peak RSS  "
              f"({ours / limit:.2f} of the limit, {(ours - floor) / size * 1024:.2f} x the file above the empty "
              f"program): {'met' if ours <= limit else 'MISSED'}")
        print()

    if "filememory" in parts:
        file_memory(args, cli, progress)

    if "collisions" in parts:
        collisions(args, cli, progress)

    if "statistics" in parts:
        statistics_against_check(args, cli, progress)

    if "startup" in parts:
        startup(args, progress)


def statistics_against_check(args, cli, progress):
    """--statistiek of the 80,000-rule grammar against its --check, taking turns."""
    grammar = os.path.join(args.data, "wide80000.grammatica")
    print("Statistics (--statistiek) of the 80,000-rule grammar against its check (--check), whole processes.")
    print(f"{'command':<16} {'runs':>4} {'median s':>8} {'min s':>8} {'max s':>8} {'cpu med s':>9} {'peak KiB':>9}")
    series = alternate([Program("--check", [cli, "--check", grammar]),
                        Program("--statistiek", [cli, "--statistiek", grammar])], args.runs, progress)
    for s in series:
        print(f"{s.name:<16} {len(s.wall):>4} {fmt_s(statistics.median(s.wall))} {fmt_s(min(s.wall))} "
              f"{fmt_s(max(s.wall))} {fmt_s(statistics.median(s.cpu)):>9} {s.rss:>9}")
    check, stats = series
    ratio = statistics.median(stats.wall) / statistics.median(check.wall)
    cpu_ratio = statistics.median(stats.cpu) / statistics.median(check.cpu)
    print(f"  statistics / check: {ratio:.2f} (medians of wall time; cpu {cpu_ratio:.2f}); "
          f"target <= 3.00: {'met' if ratio <= 3.0 else 'MISSED'}")
    print()


def sentences(args, cli, n, polygen_cmd, progress):
    """praatwiel-cli's sentences against polygen and against the minimal
    generator, which does the least that these grammars need and writes the
    same bytes for the same seed: CPU time of each process, the programs
    taking turns, and beside it the instructions per sentence counted by
    callgrind, which the machine's load does not change."""
    minimal = os.path.join(args.bin, "bench", "minimal-generator")
    if not os.path.exists(minimal):
        print(f"Sentences against the minimal generator: skipped, not built: {minimal}")
        print()
        return
    data = lambda name: os.path.join(args.data, name)
    counting = shutil.which("valgrind") is not None

    def instructions(cmd):
        out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + cmd,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True).stderr
        return int(re.search(r"Collected : (\d+)", out).group(1))

    def per_sentence(cmd, count):
        """Instructions of COUNT sentences less those of none, per sentence."""
        if not counting:
            return None
        return (instructions(cmd[:-1] + [str(count)]) - instructions(cmd[:-1] + ["0"])) / count

    print("Sentences, CPU seconds (user+sys) per process, median [min, max] of the runs, the programs taking turns;")
    print("every program seeded with 1.  ratio: the other program's median over praatwiel-cli's, or praatwiel-cli's")
    print("over the minimal generator's.  instr/sent: instructions per sentence (callgrind, the counted sentences")
    print("less none)" + ("." if counting else ": valgrind is not installed."))
    print(f"{'grammar':<28} {'program':<18} {'cpu med s':>9} {'min s':>8} {'max s':>8} {'instr/sent':>10}  ratio")
    for stem, label, count, counted, with_polygen in (
            ("sums", f"sums, {n(1_000_000):,}", n(1_000_000), 100_000, True),
            ("deep", f"deep, {n(100_000):,}", n(100_000), 10_000, False),
            ("wide1000", f"wide 1,000 rules, {n(1_000_000):,}", n(1_000_000), 100_000, False)):
        grammar = data(stem + ".grammatica")
        ours_cmd = [cli, "--seed", "1", grammar, str(count)]
        minimal_cmd = [minimal, "1", grammar, str(count)]
        check = min(count, 10_000)
        same = subprocess.run(ours_cmd[:-1] + [str(check)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              check=True).stdout == \
            subprocess.run(minimal_cmd[:-1] + [str(check)], stdout=subprocess.PIPE, check=True).stdout
        programs = [Program("praatwiel-cli", ours_cmd), Program("minimal-generator", minimal_cmd)]
        if with_polygen:
            polygen_cache = data(stem + ".grm.o")
            programs.append(Program("polygen", polygen_cmd(count, stem),
                                    prepare=lambda path=polygen_cache: os.path.exists(path) and os.remove(path)))
        series = alternate(programs, args.runs, progress)
        progress(f"instructions per sentence, {stem} (callgrind)")
        counts = {"praatwiel-cli": per_sentence(ours_cmd, counted),
                  "minimal-generator": per_sentence(minimal_cmd, counted)}
        ours = statistics.median(series[0].cpu)
        for i, p in enumerate(series):
            cpu = statistics.median(p.cpu)
            per = counts.get(p.name)
            row = (f"{label if i == 0 else '':<28} {p.name:<18} {fmt_s(cpu):>9} {fmt_s(min(p.cpu))} "
                   f"{fmt_s(max(p.cpu))} {f'{per:.0f}' if per is not None else '':>10}")
            if p.name == "minimal-generator":
                ratio = ours / cpu if cpu > 0 else float("inf")
                row += f"  praatwiel-cli {ratio:.2f}x the minimal (target <= 1.5: {'met' if ratio <= 1.5 else 'MISSED'})"
                if per and counts["praatwiel-cli"]:
                    row += f", {counts['praatwiel-cli'] / per:.2f}x its instructions"
                row += "; same output" if same else "; OUTPUT DIFFERS"
            elif p.name == "polygen":
                ratio = cpu / ours if ours > 0 else float("inf")
                row += f"  {ratio:.0f}x praatwiel-cli (target >= 300: {'met' if ratio >= 300 else 'MISSED'})"
            print(row, flush=True)
    print()


def file_memory(args, cli, progress):
    """Peak memory of a run against the file it reads: at most twice the file
    plus 16 bytes a line, 24 bytes an alternative and 4 MiB."""
    mb = int(os.environ.get("BENCH_MEMORY_MB", "100"))
    size = mb * 1_000_000
    folder = os.path.join(args.data, "memory")
    os.makedirs(folder, exist_ok=True)

    def alternatives_line(n, repeats):
        words = [(i % (n // 2) if repeats and i >= n // 2 else i) for i in range(n)]
        body = "; ".join(f"[{100 if w == 0 else 0}] *w{w}" for w in words)
        return f"ZINNEN\nr: {body}.\n".encode()

    # Lines where taking an alternative joins segments: it is the end of
    # later ones.  The first alternative ends every tenth word, or each
    # word is the end of the next one.
    def joining_line(n):
        body = "; ".join(["[100] *a"] + [f"[0] *w{i}" + (" [100] *a" if i % 10 == 9 else "") for i in range(n - 1)])
        return f"ZINNEN\nr: {body}.\n".encode()

    def joins_line(n):
        body = "; ".join(["[100] *w0"] + [f"[0] *w{i}" if i % 2 == 0 else f"x[0] *w{i - 1}" for i in range(1, n)])
        return f"ZINNEN\nr: {body}.\n".encode()

    # Words written without "*": each names a symbol that no rule has.
    def names_line(n):
        body = "; ".join(f"[{100 if w == 0 else 0}] w{w}" for w in range(n))
        return f"ZINNEN\nr: {body}.\n".encode()

    # The shortest texts that grammars of many entries can have: numbers to
    # base 36 for words, a chance of one digit, nothing between.
    def base36(n):
        digits = ""
        while True:
            n, d = divmod(n, 36)
            digits = "0123456789abcdefghijklmnopqrstuvwxyz"[d] + digits
            if n == 0:
                return digits

    def short_line(n):
        body = ";".join(f"[{100 if w == 0 else 0}]*{base36(w)}" for w in range(n))
        return f"ZINNEN\nr:{body}.\n".encode()

    def rule_lines(n):
        return ("ZINNEN\n" + "".join(f"{base36(w)}:[100]*a.\n" for w in range(n))).encode()

    def lists_line(n):
        body = ";".join(f"[{100 if w == 0 else 0}]{base36(w)},{base36(w + 1)}" for w in range(n))
        return f"ZINNEN\nr:{body}.\n".encode()

    files = [
        ("empty lines (LF)", "lf", lambda: b"\n" * size),
        ("empty lines (CR)", "cr", lambda: b"\r" * size),
        ("empty lines (CR LF)", "crlf", lambda: b"\r\n" * (size // 2)),
        ("one line, no period", "oneline", lambda: b"ZINNEN\n" + b"x" * size),
        ("one line of spaces and a rule", "spaces", lambda: b"ZINNEN\nx: [100] *a" + b" " * size + b"."),
        ("1,000,000 alternatives on one line", "alternatives", lambda: alternatives_line(1_000_000, False)),
        ("the same, half of them repeats", "repeats", lambda: alternatives_line(1_000_000, True)),
        ("the same, the first joining every tenth", "joining", lambda: joining_line(1_000_000)),
        ("the same, every other joining the next", "joins", lambda: joins_line(1_000_000)),
        ("the same, words without \"*\"", "names", lambda: names_line(1_000_000)),
        ("1,000,000 short alternatives, one line", "short", lambda: short_line(1_000_000)),
        ("the same, lists of two names", "lists", lambda: lists_line(1_000_000)),
        ("1,000,000 rules of one alternative", "rules", lambda: rule_lines(1_000_000)),
    ]
    print("Peak memory of praatwiel-cli FILE 1 against the file (limit: 2 x file + 16 B a line "
          "+ 24 B an alternative + 4 MiB).")
    print(f"{'file':<38} {'bytes':>11} {'lines':>11} {'alts':>9} {'peak KiB':>10} {'limit KiB':>10} {'x file':>7}")
    for label, stem, make in files:
        path = os.path.join(folder, stem + ".grammatica")
        if not os.path.exists(path):
            progress(f"writing {path}")
            with open(path, "wb") as f:
                f.write(make())
        with open(path, "rb") as f:
            data = f.read()
        lines = data.count(b"\n") + data.count(b"\r") - data.count(b"\r\n") + (0 if data.endswith((b"\n", b"\r")) else 1)
        del data
        progress(f"peak memory {stem}")
        ours, summary = peak_rss_any([cli, path, "1"])
        # The alternatives the parse stored, from its summary; none when it
        # ended on a fault.
        found = re.search(r"bestaat uit (\d+) regels", summary)
        alternatives = int(found.group(1)) if found else 0
        length = os.path.getsize(path)
        limit = (2 * length + 16 * lines + 24 * alternatives) // 1024 + 4096
        print(f"{label:<38} {length:>11} {lines:>11} {alternatives:>9} {ours:>10} {limit:>10} "
              f"{ours * 1024 / length:>7.2f}  "
              f"{'met' if ours <= limit else 'MISSED'}", flush=True)
    print()


def collisions(args, cli, progress):
    """CPU time of a run and of the check on rules whose names share all of
    std::hash (bench/colliding_names.h), against as many names made the same
    way that do not: the symbol table must not care."""
    writer = os.path.join(args.bin, "bench", "colliding-names")
    folder = os.path.join(args.data, "colliding-names")
    os.makedirs(folder, exist_ok=True)
    print("CPU seconds (user+sys) of praatwiel-cli FILE 1 and --check FILE on rules whose names share one std::hash,")
    print("against as many plain names; median [min, max] of the runs, the two taking turns.")
    print(f"{'rules':>8} {'command':<8} {'plain s':>8} {'min':>7} {'max':>7} {'colliding s':>11} {'min':>7} {'max':>7}"
          f"  ratio")
    for count in (100_000, 200_000):
        paths = {}
        for kind in ("plain", "colliding"):
            paths[kind] = os.path.join(folder, f"{kind}{count}.grammatica")
            if not os.path.exists(paths[kind]):
                progress(f"writing {paths[kind]}")
                with open(paths[kind], "wb") as f:
                    subprocess.run([writer, str(count), kind], stdout=f, check=True)
        for label, command in (("run", lambda path: [cli, path, "1"]), ("--check", lambda path: [cli, "--check", path])):
            plain, colliding = alternate([Program(f"plain {label} {count}", command(paths["plain"])),
                                          Program(f"colliding {label} {count}", command(paths["colliding"]))],
                                         args.runs, progress)
            ratio = statistics.median(colliding.cpu) / max(statistics.median(plain.cpu), 1e-9)
            print(f"{count:>8} {label:<8} {statistics.median(plain.cpu):>8.3f} {min(plain.cpu):>7.3f} "
                  f"{max(plain.cpu):>7.3f} {statistics.median(colliding.cpu):>11.3f} {min(colliding.cpu):>7.3f} "
                  f"{max(colliding.cpu):>7.3f}  {ratio:.2f}x (target <= 2: {'met' if ratio <= 2 else 'MISSED'})",
                  flush=True)
    print()


def peak_rss_any(cmd):
    """Peak resident memory in KiB of a run that may end on a fault, and what
    the run wrote to standard error."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return int(report.read().split()[-1]), run.stderr.decode(errors="replace")


def in_process_parse(args, grammar, progress):
    """One sentence from a 1,000-rule grammar is mostly starting a process: the
    parse alone, in process, from the micro benchmark of the same grammar."""
    program = os.path.join(args.bin, "bench", "praatwiel-micro")
    if not os.path.exists(program):
        print(f"{'':<34} (in-process parse: not built: {program})")
        return
    progress("in-process parse, micro benchmark")
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_filter=^BM_ParseWide/1000$",
                          "--benchmark_min_time=0.2", f"--benchmark_repetitions={max(args.runs, 2)}",
                          "--benchmark_report_aggregates_only=true"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    median = next(b for b in json.loads(out.stdout)["benchmarks"] if b.get("aggregate_name") == "median")
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[median["time_unit"]]
    wall, cpu = median["real_time"] * unit, median["cpu_time"] * unit
    size = os.path.getsize(grammar)
    print(f"{'':<34} in process, parse alone: {size / wall / 1e6:.1f} MB/s ({wall * 1000:.3f} ms wall; "
          f"{size / cpu / 1e6:.1f} MB/s, {cpu * 1000:.3f} ms by cpu time) of the {size:,}-byte file "
          f"(micro benchmark BM_ParseWide/1000, median)", flush=True)


def startup(args, progress):
    print("Start-up until the first window is mapped, under Xvfb.")
    app = os.path.join(args.bin, "app", "Praatwiel")
    minimal = os.path.join(args.bin, "bench", "minimal-qt")
    probe = os.path.join(args.bin, "bench", "window-wait")
    missing = [p for p in (app, minimal, probe) if not os.path.exists(p)]
    if missing or not shutil.which("Xvfb"):
        what = ", ".join(missing) if missing else "Xvfb"
        print(f"  skipped: not built or not installed: {what}")
        print()
        return
    display = f":{90 + os.getpid() % 400}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp(prefix="praatwiel-bench-"))
        for _ in range(100):  # until the server answers
            if subprocess.run([probe, "5", "true"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode != 2:
                break
            time.sleep(0.05)

        def series(env, title, judged):
            def measure(path):
                out = subprocess.run([probe, "20", path], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
                if out.returncode != 0:
                    raise RuntimeError(f"{path} showed no window")
                seconds, _, name = out.stdout.strip().partition(" ")
                return float(seconds), name

            results = {"Praatwiel": [], "minimal-qt": []}
            names = {}
            progress(f"warm-up start-up, {title}")
            measure(app)
            measure(minimal)
            for r in range(args.runs):
                pair = [("Praatwiel", app), ("minimal-qt", minimal)]
                if r % 2:
                    pair.reverse()
                for label, path in pair:
                    progress(f"run {r + 1}/{args.runs} start-up {label}, {title}")
                    seconds, name = measure(path)
                    results[label].append(seconds)
                    names[label] = name
            ours = statistics.median(results["Praatwiel"])
            base = statistics.median(results["minimal-qt"])
            print(f"  {title}:")
            for label in ("Praatwiel", "minimal-qt"):
                v = results[label]
                print(f"    {label:<12} window '{names[label]}': median {statistics.median(v):.4f} s, "
                      f"min {min(v):.4f} s, max {max(v):.4f} s")
            verdict = f" (target <= 1.30: {'met' if ours / base <= 1.3 else 'MISSED'})" if judged else ""
            print(f"    ratio {ours / base:.2f}{verdict}")

        # A desktop session has a session bus.  Without one, libdbus tries to
        # start one for any Qt program when accessibility first looks for it:
        # the minimal program does so after its window is mapped, Praatwiel,
        # whose window holds widgets, before.  So the target is judged with a
        # private session bus, as on a desktop, and the figure without one is
        # shown beside it.
        daemon = shutil.which("dbus-daemon")
        if daemon:
            bus = subprocess.Popen([daemon, "--session", "--nofork", "--print-address=1"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            try:
                address = bus.stdout.readline().strip()
                series(dict(env, DBUS_SESSION_BUS_ADDRESS=address), "with a session bus, as on a desktop", True)
            finally:
                bus.terminate()
                bus.wait()
        else:
            print("  (dbus-daemon is not installed: no figure with a session bus)")
        no_bus = dict(env)
        no_bus.pop("DBUS_SESSION_BUS_ADDRESS", None)
        series(no_bus, "without a session bus", not daemon)
        window_micro(args, env, progress)
        typing_micro(args, env, progress)
    finally:
        xvfb.terminate()
        xvfb.wait()
    print()


def window_micro_program(args):
    """The window micro benchmarks' program, or None (said so) when it is not built."""
    program = os.path.join(args.bin, "bench", "praatwiel-window-micro")
    if not os.path.exists(program):
        print(f"  skipped: not built: {program}")
        return None
    return program


def window_micro(args, env, progress):
    print("\"Maak Zinnen\" with 100 sentences against 100 bare appends with a repaint each, same display.")
    program = window_micro_program(args)
    if program is None:
        return
    progress("window micro benchmark")
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=0.2",
                          "--benchmark_filter=^BM_(MaakZinnen100|BareAppends100)$",
                          f"--benchmark_repetitions={max(args.runs, 2)}", "--benchmark_report_aggregates_only=true"],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    medians = {b["run_name"]: b for b in json.loads(out.stdout)["benchmarks"] if b.get("aggregate_name") == "median"}
    ours, bare = medians["BM_MaakZinnen100"], medians["BM_BareAppends100"]
    for label, b in (("Maak Zinnen, 100", ours), ("bare appends, 100", bare)):
        print(f"  {label:<18} median {b['real_time']:.2f} {b['time_unit']} (cpu {b['cpu_time']:.2f} {b['time_unit']})")
    ratio = ours["real_time"] / bare["real_time"]
    print(f"  ratio {ratio:.2f} (target <= 1.30: {'met' if ratio <= 1.3 else 'MISSED'})")


def typing_micro(args, env, progress):
    print("Typing in the grammar editor holding 10,000 lines: key press to repaint, the editor's helpers on against off.")
    program = window_micro_program(args)
    if program is None:
        return
    progress("typing benchmarks (about two minutes)")
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_filter=^BM_(Typing|TenThousandLines)"],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    results = {b["run_name"]: b for b in json.loads(out.stdout)["benchmarks"]}
    settings = (("0", "the live check", 1.2), ("1", "the live check, the colours and the sample sentences", 1.3))
    for arg, helpers, target in settings:
        typing = results[f"BM_TypingTenThousandLines/{arg}/iterations:1/real_time"]
        print(f"  {helpers}:")
        if typing.get("error_occurred"):
            print(f"    failed: {typing.get('error_message')}")
            continue
        keys = int(typing["keys_each"])
        for label, key in (("off", "off"), ("on", "on")):
            print(f"    {label:<4} median {typing[key + '_median_us'] / 1000:.2f} ms, "
                  f"90th percentile {typing[key + '_p90_us'] / 1000:.2f} ms over {keys} key presses")
        run, shown = int(typing["checks_run"]), int(typing["checks_shown"])
        print(f"    checks during the typing: {run} run, {shown} shown"
              + (" (the others were for a text typed on meanwhile)" if shown < run else ""))
        ratio = typing["ratio"]
        print(f"    ratio {ratio:.2f} (target <= {target:.2f}: {'met' if ratio <= target else 'MISSED'})")
    for name, label in (("BM_TenThousandLinesFileBytes", "the text as saved, on the window's thread"),
                        ("BM_TenThousandLinesCheck", "the check, on its own thread")):
        b = results[name]
        print(f"  one check, {label}: {b['real_time']:.1f} {b['time_unit']} (cpu {b['cpu_time']:.1f} {b['time_unit']})")
    # A load is one long stretch of work, which other load on the machine
    # stretches: medians of several runs.
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_filter=^BM_LoadHundredThousandLines",
                          f"--benchmark_repetitions={max(args.runs, 5)}", "--benchmark_report_aggregates_only=true"],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True)
    loads = {b["run_name"]: b for b in json.loads(out.stdout)["benchmarks"] if b.get("aggregate_name") == "median"}
    plain = loads["BM_LoadHundredThousandLines/0/real_time"]
    coloured = loads["BM_LoadHundredThousandLines/1/real_time"]
    ratio = coloured["real_time"] / plain["real_time"]
    print(f"  loading 100,000 lines, medians: {plain['real_time']:.0f} {plain['time_unit']} without colours, "
          f"{coloured['real_time']:.0f} {coloured['time_unit']} with them; "
          f"ratio {ratio:.2f} (target <= 1.50: {'met' if ratio <= 1.5 else 'MISSED'})")


if __name__ == "__main__":
    main()
