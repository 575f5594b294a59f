#!/usr/bin/env python3
"""Writes the benchmark grammars, each workload once per program.

Usage: make_grammars.py OUTDIR

For every workload the three grammars describe the same language with the
same choices per sentence, so that the programs do the same work: Praatwiel
gets chances in percent, polygen and tracery get weights by repeating an
alternative.  bench/micro.cpp builds the Praatwiel grammars of the same
shapes in memory; keep the two in step.
"""
import json
import os
import sys
from pathlib import Path

# Workload 2 and the parse-size series: rules of ten alternatives, two of
# which lead on to later rules (one to one rule, one to two), so that a
# sentence visits a few rules past the twelve the start rule names.  Those
# two stand in the middle of the line because Praatwiel's choice rule may
# give the first alternative one draw less and the last one draw more; in
# the middle every chance counts exactly.
WIDE_ALTERNATIVES = 10
WIDE_START_SYMBOLS = 12


def wide_rule_bodies(i, rules):
    """The ten bodies of rule i as (kind, items): ('t', word) or ('s', [rule numbers])."""
    bodies = []
    for j in range(WIDE_ALTERNATIVES):
        if j == 4 and i + 1 < rules:
            bodies.append(("s", [i + 1]))
        elif j == 5 and i + 3 < rules:
            bodies.append(("s", [i + 2, i + 3]))
        else:
            bodies.append(("t", f"w{i}x{j}"))
    return bodies


def wide_start(rules):
    return [k * rules // WIDE_START_SYMBOLS for k in range(WIDE_START_SYMBOLS)]


def wide_praatwiel(rules):
    out = ["ZINNEN", "Start: [100] " + ", ".join(f"r{s}" for s in wide_start(rules)) + "."]
    for i in range(rules):
        alts = []
        for kind, items in wide_rule_bodies(i, rules):
            body = "*" + items if kind == "t" else ", ".join(f"r{n}" for n in items)
            alts.append(f"[10] {body}")
        out.append(f"r{i}: " + "; ".join(alts) + ".")
    return "\n".join(out) + "\n"


def wide_polygen(rules):
    out = ['I ::= "benchmark" ;', "S ::= " + " ".join(f"R{s}" for s in wide_start(rules)) + " ;"]
    for i in range(rules):
        alts = []
        for kind, items in wide_rule_bodies(i, rules):
            alts.append(items if kind == "t" else " ".join(f"R{n}" for n in items))
        out.append(f"R{i} ::= " + " | ".join(alts) + " ;")
    return "\n".join(out) + "\n"


def wide_tracery(rules):
    grammar = {"origin": [" ".join(f"#r{s}#" for s in wide_start(rules))]}
    for i in range(rules):
        alts = []
        for kind, items in wide_rule_bodies(i, rules):
            alts.append(items if kind == "t" else " ".join(f"#r{n}#" for n in items))
        grammar[f"r{i}"] = alts
    return json.dumps(grammar)


# Workload 1: the sums grammar of the help text.  Praatwiel's choice rule may
# give the first digit a draw less and the last a draw more than written; the
# peers get the chances as written, which makes no difference to the work of
# a sentence.
# Its comment lines are left out: the minimal generator reads no comments.
SUMS_PRAATWIEL = "".join(
    line for line in (Path(__file__).resolve().parent.parent / "examples" / "sommen.grammatica")
    .read_text().splitlines(keepends=True) if not line.startswith("//"))
SUMS_WEIGHTS = [11] * 8 + [12]


def sums_polygen():
    digits = [str(d + 1) for d, w in enumerate(SUMS_WEIGHTS) for _ in range(w)]
    return "\n".join([
        'I ::= "benchmark" ;',
        "S ::= Cijfer Plus Cijfer Is ;",
        "Cijfer ::= " + " | ".join(digits) + " ;",
        'Plus ::= "+" ;',
        'Is ::= "=" ;',
    ]) + "\n"


def sums_tracery():
    digits = [str(d + 1) for d, w in enumerate(SUMS_WEIGHTS) for _ in range(w)]
    return json.dumps({"origin": ["#cijfer# #plus# #cijfer# #is#"], "cijfer": digits,
                       "plus": ["+"], "is": ["="]})


# Workload 3: right recursion that goes on with a chance of 99 %.  The
# stopping alternative stands between two going-on ones, where its chance
# counts exactly under Praatwiel's choice rule (first and last alternative
# differ by a draw, see above), so sentences are as long as the peers'.
DEEP_PRAATWIEL = """ZINNEN
Zin: [50] woord, Zin; [1] woord; [49] woord, Zin.
woord: [100] *la.
"""


def deep_polygen():
    return "\n".join([
        'I ::= "benchmark" ;',
        "S ::= " + " | ".join(["Woord"] + ["Woord S"] * 99) + " ;",
        "Woord ::= la ;",
    ]) + "\n"


def deep_tracery():
    return json.dumps({"origin": ["#zin#"], "zin": ["la"] + ["la #zin#"] * 99})


# Parse-size series: a rule line made mostly of spaces, which the parser has
# to remove one by one before it reads the rule.
def spaces_praatwiel(line_length, lines):
    out = ["ZINNEN", "Start: [100] *a."]
    for i in range(lines):
        head = f"s{i}: [100] *a"
        out.append(head + " " * (line_length - len(head) - 1) + ".")
    return "\n".join(out) + "\n"


def write(path, text):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    j = lambda name: os.path.join(outdir, name)

    write(j("sums.grammatica"), SUMS_PRAATWIEL)
    write(j("sums.grm"), sums_polygen())
    write(j("sums.json"), sums_tracery())

    write(j("wide1000.grammatica"), wide_praatwiel(1000))
    write(j("wide1000.grm"), wide_polygen(1000))
    write(j("wide1000.json"), wide_tracery(1000))

    write(j("deep.grammatica"), DEEP_PRAATWIEL)
    write(j("deep.grm"), deep_polygen())
    write(j("deep.json"), deep_tracery())

    for rules in (20000, 40000, 80000):
        write(j(f"wide{rules}.grammatica"), wide_praatwiel(rules))
    for length in (16383, 32767, 65535):
        write(j(f"spaces{length}.grammatica"), spaces_praatwiel(length, 128))


if __name__ == "__main__":
    main()
