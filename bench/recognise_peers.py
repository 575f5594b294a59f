#!/usr/bin/env python3
"""Recognition against its peers: praatwiel's recognition, NLTK's
ViterbiParser and nearley, per text once the grammar is read.

    python3 bench/recognise_peers.py --cli build/bench/cli/praatwiel-cli \
        --times build/bench/bench/recognise-times --nearley build/bench-peers [--runs 5]

Three grammars are written as .grammatica, as an NLTK PCFG with the same
chances and as a nearley grammar: 1,000 rules of words and pairs of names,
a left-recursive grammar of sums, and a right-recursive list of words.
praatwiel-cli makes the sentences of the first two, of which those of 10 to
100 words are kept, a few per band of 10; the list's texts are 80 words.
Each program reads its grammar before its clock starts and is timed per
text: praatwiel by bench/recognise_times.cpp and nearley by
bench/nearley_run.js (the median of 5 recognitions of each text within a
run), NLTK by one parse per text.  The programs take turns, run after run;
per text the median over the runs, with the least and the most.  Targets:
NLTK at least 100 times slower on every text of 10 words or more, nearley
slower on every text.  NLTK comes from PyPI into a venv under build/ when
PyPI can be reached, otherwise from Debian's python3-nltk (the same program,
packaged), and the script says which; nearley from npm.
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "build", "bench-recognise")
VENV = os.path.join(ROOT, "build", "bench-nltk-venv")

NLTK_WORKER = r"""
import sys, time, nltk
grammar = nltk.PCFG.fromstring(open(sys.argv[1], encoding="utf-8").read())
parser = nltk.ViterbiParser(grammar)
sentences = [line.split() for line in open(sys.argv[2], encoding="utf-8").read().splitlines()]
for words in sentences:
    start = time.perf_counter()
    made = 0
    for tree in parser.parse(words):
        made = 1
        break
    print(time.perf_counter() - start, made)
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
    nearley = []
    for symbol, alternatives in rules:
        body = []
        for chance, (kind, items) in alternatives:
            if kind == "words":
                body.append(f"[{chance}] " + "".join("*" + w for w in items))
                pcfg.append(f"{symbol} -> " + " ".join(f"'{w}'" for w in items) + f" [{chance / 100:.2f}]")
                nearley.append({"name": symbol, "symbols": [{"word": w} for w in items]})
            else:
                body.append(f"[{chance}] " + ", ".join(items))
                pcfg.append(f"{symbol} -> " + " ".join(items) + f" [{chance / 100:.2f}]")
                nearley.append({"name": symbol, "symbols": [{"name": n} for n in items]})
        lines.append(f"{symbol} : " + "; ".join(body) + ".")
    with open(stem + ".nearley.json", "w", encoding="utf-8") as f:
        json.dump({"start": rules[0][0], "rules": nearley}, f)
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


def right_list(stem):
    words = ["aap", "noot", "mies", "wim", "zus", "jet"]
    rules = [
        ("Lijst", [(95, ("names", ["Woord", "Lijst"])), (5, ("names", ["Woord"]))]),
        ("Woord", [(c, ("words", [w])) for c, w in zip((20, 16, 16, 16, 16, 16), words)]),
    ]
    write_grammar(stem, "ZINNEN", rules)
    rng = random.Random(80)
    texts = [" ".join(rng.choice(words) for _ in range(80)) for _ in range(3)]
    with open(stem + ".words", "w", encoding="utf-8") as f:
        f.write("\n".join(texts) + "\n")
    with open(stem + ".txt", "w", encoding="utf-8") as f:
        f.write("\n".join(t[:1].upper() + t[1:] for t in texts) + "\n")
    return texts


def pick_sentences(cli, stem, per_band, max_words=100):
    """Sentences of 10 to max_words words made by the run, a few per band of 10."""
    out = subprocess.run([cli, "--seed", "1", stem + ".grammatica", "20000"], capture_output=True, text=True,
                         check=True).stdout.splitlines()
    bands = {}
    for sentence in out:
        n = len(sentence.split())
        if 10 <= n <= max_words:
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


def per_text(lines):
    """Lines of 'seconds ... made': the seconds and whether made."""
    out = []
    for line in lines:
        fields = line.split()
        out.append((float(fields[0]), fields[-1] == "1"))
    return out


def time_ours(times, stem, repeats):
    done = subprocess.run([times, stem + ".grammatica", stem + ".txt", str(repeats)], capture_output=True, text=True,
                          check=True)
    return per_text(done.stdout.splitlines())


def time_nltk(python, worker, stem):
    done = subprocess.run([python, worker, stem + ".pcfg", stem + ".words"], capture_output=True, text=True, check=True)
    return per_text(done.stdout.splitlines())


def time_nearley(peers, stem, repeats):
    with open(stem + ".nearley.json", encoding="utf-8") as f:
        grammar = json.load(f)
    with open(stem + ".words", encoding="utf-8") as f:
        grammar["texts"] = [line.split() for line in f.read().splitlines()]
    path = stem + ".nearley-input.json"
    with open(path, "w", encoding="utf-8") as f:
        json.dump(grammar, f)
    env = dict(os.environ, NODE_PATH=os.path.join(peers, "node_modules"))
    done = subprocess.run(["node", os.path.join(ROOT, "bench", "nearley_run.js"), path, str(repeats)],
                          capture_output=True, text=True, check=True, env=env)
    return per_text(done.stdout.splitlines())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--times", required=True, help="bench/recognise_times.cpp, built")
    parser.add_argument("--nearley", required=True, help="the folder whose node_modules holds nearley")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--per-band", type=int, default=1, help="sentences per band of 10 words")
    parser.add_argument("--max-words", type=int, default=100, help="longest sentence to time (NLTK is slow)")
    args = parser.parse_args()
    os.makedirs(DATA, exist_ok=True)
    python, origin = nltk_python()
    worker = os.path.join(DATA, "nltk_viterbi.py")
    with open(worker, "w") as f:
        f.write(NLTK_WORKER)
    with open(os.path.join(args.nearley, "node_modules", "nearley", "package.json"), encoding="utf-8") as f:
        nearley_version = json.load(f)["version"]
    repeats = 5

    print(f"Recognition per text, the grammar read before: praatwiel against NLTK ViterbiParser ({origin}) "
          f"and nearley {nearley_version} (npm).")
    print(f"{args.runs} runs, the programs taking turns; per text the median over the runs (least, most), "
          f"milliseconds.")
    print(f"{'grammar':<15} {'words':>5} {'praatwiel':>9} {'(least':>8} {'most)':>8} {'nltk':>10} {'nearley':>9} "
          f"{'nltk/ours':>9} {'nearley/ours':>12} made")
    worst_nltk = float("inf")
    slower_nearley = True
    for name, make in (("1000 rules", thousand_rules), ("left-recursive", left_recursive), ("right list", right_list)):
        stem = os.path.join(DATA, name.replace(" ", "-"))
        texts = make(stem)
        if texts is None:
            texts = pick_sentences(args.cli, stem, args.per_band, args.max_words)
        runs = {"ours": [], "nltk": [], "nearley": []}
        for _ in range(args.runs):
            runs["ours"].append(time_ours(args.times, stem, repeats))
            runs["nltk"].append(time_nltk(python, worker, stem))
            runs["nearley"].append(time_nearley(args.nearley, stem, repeats))
        for k, text in enumerate(texts):
            words = len(text.split())
            ours = [r[k][0] for r in runs["ours"]]
            nltk = statistics.median(r[k][0] for r in runs["nltk"])
            nearley = statistics.median(r[k][0] for r in runs["nearley"])
            made = "".join("y" if runs[p][0][k][1] else "n" for p in ("ours", "nltk", "nearley"))
            mine = statistics.median(ours)
            if words >= 10:
                worst_nltk = min(worst_nltk, nltk / mine)
            slower_nearley = slower_nearley and nearley > mine
            print(f"{name:<15} {words:>5} {mine * 1e3:9.3f} {min(ours) * 1e3:8.3f} {max(ours) * 1e3:8.3f} "
                  f"{nltk * 1e3:10.1f} {nearley * 1e3:9.3f} {nltk / mine:9.0f} {nearley / mine:12.1f} {made}")
    print(f"  NLTK per text of 10 words or more: at least {worst_nltk:.0f} times praatwiel's time "
          f"(target 100: {'met' if worst_nltk >= 100 else 'NOT met'}); nearley slower on every text: "
          f"{'yes' if slower_nearley else 'NO'}.")


if __name__ == "__main__":
    main()
