// A grammar as a branching process: which symbols can end, which the start
// reaches, the chance that a sentence ends and its mean length, and the
// recursions to blame when these go wrong.  Only numbers: the grammar check
// words them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "budgets.h"

namespace praatwiel::branching {

// The choices of a grammar, borrowed from the check that read it.  An entry
// is an alternative; a terminal names no symbol.
struct Grammar {
  struct Rule {
    std::uint32_t first = 0, end = 0;  // the entries of the first good line; none: no good line
  };
  std::span<const Rule> rules;                // per symbol
  std::span<const std::uint8_t> chance;       // per entry, in percent; 0: never chosen
  std::span<const std::uint32_t> ref_begin;   // per entry into refs, and one past the last entry
  std::span<const std::uint32_t> refs;        // the symbols that the entries name

  std::size_t Symbols() const { return rules.size(); }
  bool Usable(std::uint32_t symbol) const { return rules[symbol].first != rules[symbol].end; }
  std::uint32_t RefsBegin(std::uint32_t k) const { return ref_begin[k]; }
  std::uint32_t RefsEnd(std::uint32_t k) const { return ref_begin[k + 1]; }
  bool Terminal(std::uint32_t k) const { return ref_begin[k] == ref_begin[k + 1]; }
  double Chance(std::uint32_t k) const { return chance[k] / 100.0; }
  // The entries that a choice can take: the first line's, with a chance.
  template <class F>
  void ForChosen(std::uint32_t symbol, F&& f) const {
    for (std::uint32_t k = rules[symbol].first; k < rules[symbol].end; ++k) {
      if (chance[k] != 0) f(k);
    }
  }
};

// Per symbol, whether it can end: one of its choices is a terminal or names
// only symbols that can end.  A name that no good line rewrites counts as
// ending here, being a fault of its own.
std::vector<bool> Productive(const Grammar& grammar);

// Per symbol, whether `start` reaches it through the choices, or through
// `also_named`: pairs of a symbol and one that it names besides, sorted; a
// pair whose first is `anywhere` is reached from the start on.
std::vector<bool> Reachable(const Grammar& grammar, std::uint32_t start,
                            std::span<const std::pair<std::uint32_t, std::uint32_t>> also_named,
                            std::uint32_t anywhere);

// A recursion at or past break-even, named after its member on the earliest
// line: more than one new copy of a member per copy on average (`grows`),
// or exactly one.
struct Culprit {
  std::uint32_t symbol;
  bool grows;
  double ending;  // the chance that the member's expansion ends
};

// A recursive part of the grammar too large for the work allowed: what it
// gives is unknown.
struct Unsolved {
  std::uint32_t symbol;  // its member on the earliest line
  std::size_t members;
};

struct Analysis {
  // The start's: the chance that its expansion ends, the mean number of
  // choices and of terminals in it (infinite, or NaN when unknown), and the
  // symbol whose own recursion is to blame when one goes wrong (-1: none).
  double ending = 1, choices = 0, terminals = 0;
  std::int64_t ending_cause = -1, length_cause = -1;
  // Every recursion at or past break-even, in the order solved: each is told
  // on its own line, not only the one that the start meets first.
  std::vector<Culprit> culprits;
  std::vector<Unsolved> unsolved;
};

// A probability this close to 1 is 1.
using numeric::kOneTolerance;

// The branching process from `start`, a symbol that can end.  A symbol that
// never ends (not `productive`) takes the sentences that reach it along.
Analysis Analyse(const Grammar& grammar, const std::vector<bool>& productive, std::uint32_t start);

}  // namespace praatwiel::branching
