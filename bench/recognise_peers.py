#!/usr/bin/env python3
"""Recognition against NLTK's ViterbiParser: praatwiel-cli --ontleed and
nltk.ViterbiParser on the same sentences of the same grammars.

    python3 bench/recognise_peers.py --cli build/bench/cli/praatwiel-cli [--runs 5]

Two grammars are written both as .grammatica and as an NLTK PCFG with the
same chances: 1,000 rules of words and pairs of names, and a left-recursive
grammar of sums.  praatwiel-cli makes their sentences; those of 10 to 100
words are kept, a few per length band.  Each run times the whole
`praatwiel-cli --ontleed` process over all of them, and NLTK's parse of the
same sentences in a Python process whose grammar is already read (so only
the parse counts against it); the programs take turns.  NLTK comes from PyPI
into a venv under build/ when PyPI can be reached, otherwise from Debian's
python3-nltk (the same program, packaged), and the script says which.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "build", "bench-recognise")
VENV = os.path.join(ROOT, "build", "bench-nltk-venv")

NLTK_WORKER = r"""
import sys, time, nltk
grammar = nltk.PCFG.fromstring(open(sys.argv[1], encoding="utf-8").read())
parser = nltk.ViterbiParser(grammar)
sentences = [line.split() for line in open(sys.argv[2], encoding="utf-8").read().splitlines()]
start = time.perf_counter()
found = 0
for words in sentences:
    for tree in parser.parse(words):
        found += 1
        break
print(time.perf_counter() - start, found)
"""


def nltk_python():
    """A Python that imports nltk: a venv from PyPI, else Debian's."""
    venv_python = os.path.join(VENV, "bin", "python")
    check = ["-c", "import nltk; print(nltk.__version__)"]
    if not os.path.exists(venv_python):
        subprocess.run([sys.executable, "-m", "venv", VENV], check=True)
    if subprocess.run([venv_python] + check, capture_output=True).returncode != 0:
        subprocess.run([venv_python, "-m", "pip", "install", "-q", "--retries", "1", "--timeout", "15", "nltk"],
                       capture_output=True)
    got = subprocess.run([venv_python] + check, capture_output=True, text=True)
    if got.returncode == 0:
        return venv_python, f"nltk {got.stdout.strip()} from PyPI (venv {VENV})"
    debian = "/usr/bin/python3"
    got = subprocess.run([debian] + check, capture_output=True, text=True)
    if got.returncode != 0:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "python3-nltk"],
                       check=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        got = subprocess.run([debian] + check, capture_output=True, text=True, check=True)
    return debian, f"nltk {got.stdout.strip()} from Debian's python3-nltk (PyPI could not be reached)"


def write_grammar(stem, mode, rules):
    """rules: [(symbol, [(chance, ('words', [w, ...]) | ('names', [n, ...]))])]; the first is the start."""
    lines = [mode]
    pcfg = []
    for symbol, alternatives in rules:
        body = []
        for chance, (kind, items) in alternatives:
            if kind == "words":
                body.append(f"[{chance}] " + "".join("*" + w for w in items))
                pcfg.append(f"{symbol} -> " + " ".join(f"'{w}'" for w in items) + f" [{chance / 100:.2f}]")
            else:
                body.append(f"[{chance}] " + ", ".join(items))
                pcfg.append(f"{symbol} -> " + " ".join(items) + f" [{chance / 100:.2f}]")
        lines.append(f"{symbol} : " + "; ".join(body) + ".")
    with open(stem + ".grammatica", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    with open(stem + ".pcfg", "w", encoding="utf-8") as f:
        f.write("\n".join(pcfg) + "\n")


def thousand_rules(stem):
    # Every rule: two words from a shared vocabulary, and pairs of names with
    # chance 45 in all, so that a sentence ends and has 10 words on average.
    rng = random.Random(1000)
    vocabulary = [f"w{k}" for k in range(300)]
    rules = []
    for i in range(1000):
        a, b = rng.sample(vocabulary, 2)
        pairs = [("names", [f"N{rng.randrange(1000)}", f"N{rng.randrange(1000)}"]) for _ in range(3)]
        rules.append((f"N{i}", [(30, ("words", [a])), (25, ("words", [b])), (15, pairs[0]), (15, pairs[1]),
                                (15, pairs[2])]))
    write_grammar(stem, "ZINNEN", rules)


def left_recursive(stem):
    numbers = ["een", "twee", "drie", "vier", "vijf", "zes", "zeven", "acht", "negen", "tien"]
    rules = [
        ("Som", [(70, ("names", ["Som", "plus", "Term"])), (30, ("names", ["Term"]))]),
        ("Term", [(60, ("names", ["Term", "maal", "Factor"])), (40, ("names", ["Factor"]))]),
        ("Factor", [(90, ("names", ["Getal"])), (10, ("names", ["open", "Som", "dicht"]))]),
        ("Getal", [(10, ("words", [w])) for w in numbers]),
        ("plus", [(50, ("words", ["plus"])), (50, ("words", ["min"]))]),
        ("maal", [(50, ("words", ["maal"])), (50, ("words", ["gedeeld"]))]),
        ("open", [(100, ("words", ["haakje"]))]),
        ("dicht", [(100, ("words", ["sluiten"]))]),
    ]
    write_grammar(stem, "ZINNEN", rules)


def pick_sentences(cli, stem, per_band):
    """Sentences of 10 to 100 words made by the run, a few per band of 10."""
    out = subprocess.run([cli, "--seed", "1", stem + ".grammatica", "20000"], capture_output=True, text=True,
                         check=True).stdout.splitlines()
    bands = {}
    for sentence in out:
        n = len(sentence.split())
        if 10 <= n <= 100:
            band = min(n // 10, 9)
            if len(bands.setdefault(band, [])) < per_band and sentence not in bands[band]:
                bands[band].append(sentence)
    chosen = [s for band in sorted(bands) for s in bands[band]]
    with open(stem + ".txt", "w", encoding="utf-8") as f:
        f.write("\n".join(chosen) + "\n")
    # NLTK reads the words as the grammar has them: the run's capital undone.
    with open(stem + ".words", "w", encoding="utf-8") as f:
        for s in chosen:
            f.write(s[:1].lower() + s[1:] + "\n")
    return chosen


def time_ours(cli, stem):
    with open(stem + ".txt", "rb") as stdin:
        start = time.perf_counter()
        done = subprocess.run([cli, "--ontleed", stem + ".grammatica"], stdin=stdin, capture_output=True)
        elapsed = time.perf_counter() - start
    lines = done.stdout.decode().splitlines()
    made = sum(1 for line in lines if not line.startswith("0\t"))
    return elapsed, made


def time_nltk(python, worker, stem):
    done = subprocess.run([python, worker, stem + ".pcfg", stem + ".words"], capture_output=True, text=True,
                          check=True)
    elapsed, found = done.stdout.split()
    return float(elapsed), int(found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--per-band", type=int, default=1, help="sentences per band of 10 words")
    args = parser.parse_args()
    os.makedirs(DATA, exist_ok=True)
    python, origin = nltk_python()
    worker = os.path.join(DATA, "nltk_viterbi.py")
    with open(worker, "w") as f:
        f.write(NLTK_WORKER)

    print(f"Recognition: praatwiel-cli --ontleed against NLTK ViterbiParser; {origin}.")
    print(f"{args.runs} runs per program, taking turns; praatwiel-cli as a whole process (start, grammar, all "
          f"sentences), NLTK's parse only (grammar read before the clock starts).")
    print(f"{'grammar':<16} {'sentences':>9} {'words':>9} {'program':<14} {'median s':>9} {'min s':>9} "
          f"{'max s':>9} {'made':>5} {'nltk/ours':>10}")
    for name, make in (("1000 rules", thousand_rules), ("left-recursive", left_recursive)):
        stem = os.path.join(DATA, name.replace(" ", "-"))
        make(stem)
        sentences = pick_sentences(args.cli, stem, args.per_band)
        lengths = [len(s.split()) for s in sentences]
        ours, theirs = [], []
        made_ours = made_theirs = 0
        for _ in range(args.runs):
            t, made_ours = time_ours(args.cli, stem)
            ours.append(t)
            t, made_theirs = time_nltk(python, worker, stem)
            theirs.append(t)
        words = f"{min(lengths)}-{max(lengths)}"
        ratio = statistics.median(theirs) / statistics.median(ours)
        for program, times, made in (("praatwiel-cli", ours, made_ours), ("nltk viterbi", theirs, made_theirs)):
            print(f"{name:<16} {len(sentences):>9} {words:>9} {program:<14} {statistics.median(times):>9.4f} "
                  f"{min(times):>9.4f} {max(times):>9.4f} {made:>5} "
                  f"{(f'{ratio:.0f}x' if program == 'nltk viterbi' else ''):>10}")


if __name__ == "__main__":
    main()
