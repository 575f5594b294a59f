// The statistics' passes as ComputeStatistics takes them in turn, each in a
// file of its own over the one reachable grammar: counting the derivations,
// making every one and keeping each sentence once or else searching for the
// most probable, their exact chances, and the spread of the lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/big_count.h"
#include "analyses/grammar_model.h"
#include "analyses/statistics_grammar.h"
#include "numeric/components.h"
#include "praatwiel/statistics.h"

namespace praatwiel::statistics {

inline constexpr std::size_t kTop = 10;

// ---------------------------------------------------------------------------
// Derivations (statistics_counts.cpp)

// The start's count of derivations, or why there is none.  Only for a
// grammar without recursion, whose parts are single symbols, children first.
struct DerivationCount {
  std::optional<BigCount> count;
  GrammarStatistics::Why why = GrammarStatistics::Why::TooManyDigits;
};

DerivationCount CountDerivations(const Grammar& g, const Components& parts, StopCheck& stop);

// What making every derivation one by one costs, in the steps of
// kMostCountedSteps, and whether each of them stays within a run's limits.
// Derivations that begin alike share the making of their beginning, so a
// step is a choice as the making goes through it, or a byte of a finished
// sentence, which each derivation writes out on its own.  Only for a grammar
// without recursion whose derivations were counted and are at most
// kMostCountedSteps, so that every count here is a whole number that a
// double holds exactly.
struct MakingCost {
  double steps = 0;
  bool within_run_limits = true;
};

MakingCost CostOfMakingAll(const Grammar& g, const Components& parts, StopCheck& stop);

// ---------------------------------------------------------------------------
// Sentences (statistics_sentences.cpp)

// A sentence found, in the file's bytes, finished, with the chance of the
// derivations that made it: all of them when every derivation was made,
// otherwise those found (a lower bound).
struct Candidate {
  std::string text;
  Chance chance;
};

// Texts in the order of their characters as the list shows them.  The
// bytes of a UTF-8 file are in that order already; those of a Windows-1252
// file are not quite, 0x80 being the euro sign, after 0xFF's "\xC3\xBF".
bool TextBefore(std::string_view a, std::string_view b, bool utf8);

// More probable first, then by text.
inline bool Before(const Chance& chance, std::string_view text, const Candidate& other, bool utf8) {
  return other.chance < chance || (chance == other.chance && TextBefore(text, other.text, utf8));
}

// Every derivation made: the different sentences counted, and the most
// probable of them with their chances, one more than the list shows, whose
// chance bounds every sentence left out.
std::vector<Candidate> CountSentences(const Grammar& g, std::uint64_t derivations, bool utf8, GrammarStatistics& out,
                                      StopCheck& stop);

// Whether the grammar makes infinitely many different sentences for certain:
// some recursion it can reach takes, each time round, a symbol beside it
// that can add a character other than a blank or "*", which finishing
// keeps (a "#" becomes a "."); such characters tell the sentences apart by
// their number.
bool GrowsVisibly(const Grammar& g, const Components& parts, StopCheck& stop);

// ---------------------------------------------------------------------------
// The best-first search (statistics_search.cpp)

// What the search found: its sentences, and the most that a sentence it did
// not find can have, the chance of every derivation it left unmade that may
// end.
struct Searched {
  std::vector<Candidate> found;  // most probable first
  Chance unfound;
};

// The most probable derivations, best first: a partial derivation is ranked
// by its chance times the best chance of finishing each symbol it has left,
// so that the first finished derivation taken from the queue is the most
// probable one and those after it come in order.  Equal ranks take the
// latest made first, which goes down to a sentence instead of across.  A
// derivation that makes more choices or bytes than a run allows is left, as
// the run would stop there.  `ending` is at least the chance that a
// sentence ends.
Searched SearchSentences(const Grammar& g, const Components& parts, double ending, bool utf8, GrammarStatistics& out,
                         StopCheck& stop);

// ---------------------------------------------------------------------------
// The most probable sentences, each with its exact chance (statistics_top.cpp)

// The candidates, most probable first by the chance found, get their exact
// chance from recognition, as long as one may still belong among the ten;
// a sentence not found has at most `unfound`, one found at most its chance
// found and that.  `known`: the largest exact chance of a sentence left out
// for certain.
void ExactTop(const std::shared_ptr<const GrammarModel>& model, bool utf8, const std::vector<Candidate>& candidates,
              const Chance& unfound, double known, GrammarStatistics& out, StopCheck& stop);

// ---------------------------------------------------------------------------
// Lengths (statistics_lengths.cpp)

// The chance of each length of the start's sentences, into `out` as
// GrammarStatistics::lengths says: within budgets of room and work, past
// which the list ends where it got to.
void SpreadLengths(const Grammar& g, const Components& parts, GrammarStatistics& out, StopCheck& stop);

}  // namespace praatwiel::statistics
