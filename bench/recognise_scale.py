#!/usr/bin/env python3
"""Recognition's cost against the grammar and against the text.

    python3 bench/recognise_scale.py --cli build/bench/cli/praatwiel-cli [--runs 5]

1. Against the grammar: the wide grammars of bench/make_grammars.py at
   1,000 to 1,000,000 rules.  For texts of at most 20 words (a sentence the
   run made, and three it does not: "Q", one that goes wrong at its first
   word, one that goes wrong at its fifth), the CPU time and peak memory of
   `praatwiel-cli --ontleed` against `praatwiel-cli --check` on the same
   grammar, the two taking turns; target: at most 3 times the check.  Then
   the exponent of recognition's CPU time in the number of rules, fitted by
   least squares on the logarithms (1 is linear).
2. Against the text: a right-recursive and a left-recursive list of 32,000
   to 256,000 words, and an ambiguous grammar (S : S, S | a) of 400 to 1,200
   words.  CPU time and peak memory of the whole process less those of the
   same process with a text of one word, and their fitted exponents; target:
   lists 1 in time and memory, the ambiguous grammar at most 3 in time and 2
   in memory.
Medians, with the least and the most, of --runs runs each.
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import make_grammars  # noqa: E402

DATA = os.path.join(ROOT, "build", "bench-recognise-scale")


def run(cmd, stdin_path):
    """One process: (user+sys s, peak RSS KiB).  The peak comes from GNU time:
    the kernel's own figure for a child counts the memory of the process that
    forked it until the exec, which from Python is all of Python; time forks
    from a tiny process.  The CPU time of time and its child together."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull, \
            tempfile.NamedTemporaryFile(mode="r") as report:
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd, stdin=stdin, stdout=devnull,
                                stderr=devnull)
        _, _, usage = os.wait4(proc.pid, 0)
        return usage.ru_utime + usage.ru_stime, int(report.read().split()[-1])


def taking_turns(commands, runs):
    """commands: {name: (cmd, stdin)}; every run runs each once, in turn."""
    results = {name: ([], []) for name in commands}
    for _ in range(runs):
        for name, (cmd, stdin) in commands.items():
            cpu, rss = run(cmd, stdin)
            results[name][0].append(cpu)
            results[name][1].append(rss)
    return results


def fitted_exponent(xs, ys):
    """The slope of log y against log x, by least squares."""
    lx = [math.log(x) for x in xs]
    ly = [math.log(max(y, 1e-9)) for y in ys]
    mx, my = statistics.mean(lx), statistics.mean(ly)
    return sum((a - mx) * (b - my) for a, b in zip(lx, ly)) / sum((a - mx) ** 2 for a in lx)


def fmt(values):
    return f"{statistics.median(values):9.4f} {min(values):9.4f} {max(values):9.4f}"


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def against_the_grammar(cli, runs):
    print("Recognition against the grammar: --ontleed of one text against --check, CPU time (s) and peak memory.")
    print(f"{'rules':>9} {'text':<8} {'ontleed median':>14} {'min':>9} {'max':>9} {'check median':>12} "
          f"{'cpu ratio':>9} {'ratio min':>9} {'ratio max':>9} {'MiB':>7} {'check MiB':>9} {'mem ratio':>9}")
    empty = write(os.path.join(DATA, "empty.txt"), "")
    sizes = (1000, 10000, 100000, 1000000)
    per_kind = {}
    worst = 0.0
    for rules in sizes:
        grammar = write(os.path.join(DATA, f"wide{rules}.grammatica"), make_grammars.wide_praatwiel(rules))
        made = subprocess.run([cli, "--seed", "3", grammar, "300"], capture_output=True, text=True,
                              check=True).stdout.splitlines()
        sentence = next(s for s in made if 12 <= len(s.split()) <= 20)
        words = sentence.split()
        texts = {
            "made": sentence,
            "Q": "Q",
            "first": "Bestaat " + " ".join(words[1:]),
            "fifth": " ".join(words[:4] + ["bestaatniet"] + words[5:]),
        }
        for kind, text in texts.items():
            path = write(os.path.join(DATA, f"text-{rules}-{kind}.txt"), text + "\n")
            r = taking_turns({"ontleed": ([cli, "--ontleed", grammar], path),
                              "check": ([cli, "--check", grammar], empty)}, runs)
            ours_cpu, ours_rss = r["ontleed"]
            check_cpu, check_rss = r["check"]
            ratios = [a / b for a, b in zip(ours_cpu, check_cpu)]
            mem = statistics.median(ours_rss) / statistics.median(check_rss)
            worst = max(worst, statistics.median(ratios), mem)
            per_kind.setdefault(kind, []).append(statistics.median(ours_cpu))
            print(f"{rules:>9} {kind:<8} {fmt(ours_cpu)} {statistics.median(check_cpu):12.4f} "
                  f"{statistics.median(ratios):9.2f} {min(ratios):9.2f} {max(ratios):9.2f} "
                  f"{statistics.median(ours_rss) / 1024:7.1f} {statistics.median(check_rss) / 1024:9.1f} {mem:9.2f}")
    for kind, times in per_kind.items():
        print(f"  exponent of --ontleed's CPU time in the rules, text '{kind}': {fitted_exponent(sizes, times):.2f}")
    print(f"  largest median ratio to --check: {worst:.2f} (target at most 3: {'met' if worst <= 3 else 'NOT met'})")


def against_the_text(cli, runs):
    print("Recognition against the text: the whole process less the same with a text of one word.")
    print(f"{'grammar':<16} {'words':>7} {'cpu median':>10} {'min':>9} {'max':>9} {'MiB':>8}")
    cases = {
        # Long enough that the chart, not the process, takes the memory.
        "right list": ("ZINNEN\nS : [50] a, S; [50] a.\na : [100] *a.\n", (32000, 64000, 128000, 256000), 1, 1),
        "left list": ("ZINNEN\nS : [50] S, a; [50] a.\na : [100] *a.\n", (32000, 64000, 128000, 256000), 1, 1),
        "ambiguous": ("ZINNEN\nS : [50] S, S; [50] a.\na : [100] *a.\n", (400, 800, 1200), 3, 2),
    }
    empty = write(os.path.join(DATA, "empty-line.txt"), "A\n")
    for name, (text, lengths, time_target, memory_target) in cases.items():
        grammar = write(os.path.join(DATA, name.replace(" ", "-") + ".grammatica"), text)
        times, memories = [], []
        for n in lengths:
            path = write(os.path.join(DATA, f"{name.replace(' ', '-')}-{n}.txt"), "A" + " a" * (n - 1) + "\n")
            r = taking_turns({"text": ([cli, "--ontleed", grammar], path),
                              "empty": ([cli, "--ontleed", grammar], empty)}, runs)
            cpu = [a - b for a, b in zip(r["text"][0], r["empty"][0])]
            rss = max(statistics.median(r["text"][1]) - min(r["empty"][1]), 1)
            times.append(max(statistics.median(cpu), 1e-6))
            memories.append(rss)
            print(f"{name:<16} {n:>7} {fmt(cpu)} {rss / 1024:8.1f}")
        te, me = fitted_exponent(lengths, times), fitted_exponent(lengths, memories)
        ok = te <= time_target + 0.25 and me <= memory_target + 0.25
        print(f"  {name}: exponent of time {te:.2f} (target {time_target}), of memory {me:.2f} "
              f"(target {memory_target}): {'met' if ok else 'NOT met'}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    os.makedirs(DATA, exist_ok=True)
    against_the_grammar(args.cli, args.runs)
    against_the_text(args.cli, args.runs)


if __name__ == "__main__":
    main()
