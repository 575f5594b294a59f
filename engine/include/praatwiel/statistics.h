// What a grammar makes, counted: its derivations, its different sentences,
// the most probable ones and the spread of their lengths.  The grammar is
// read as the run reads it and every choice has the run's own chance, c/100
// for an alternative of chance c; nothing of a run is touched, and nothing is
// kept between calls, so it may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "praatwiel/check.h"

namespace praatwiel {

// The different sentences are counted by making every derivation one by one
// and keeping every sentence once: only while that takes at most this many
// steps, a step being one choice of an alternative or one byte of the
// expanded text, all derivations together.  The same budget keeps the
// sentences in memory.
inline constexpr std::uint64_t kMostCountedSteps = 200'000'000;
// A count of derivations with more digits than this is not written out,
// nor one that takes more than this many steps to work out, a step being
// the product of two nine-digit pieces of the numbers.
inline constexpr std::size_t kMostDerivationDigits = 10'000;
inline constexpr std::uint64_t kMostDerivationSteps = 500'000'000;
// Lengths are listed up to here at most, for a grammar whose sentences may
// be longer ...
inline constexpr std::int64_t kLongestListedLength = 1'000;
// ... or only as far as this share of the sentences that end.
inline constexpr double kListedLengthShare = 0.999;
// A longer sentence among the most probable is given by its beginning only.
inline constexpr std::size_t kLongestShownSentence = 1'000;  // characters

struct GrammarStatistics {
  // The grammar's first fout as the check finds it: a grammar that cannot run
  // makes nothing to count, and every other field is left empty.
  std::optional<Finding> fout;

  // A stop request came before the work was done: what is filled in is
  // right, the rest is left as unknown.
  bool stopped = false;
  // Memory ran out while working out this part, named in Dutch ("de
  // verschillende zinnen"); its fields and those after it are left as
  // unknown.
  std::string out_of_memory;

  enum class Amount {
    Counted,    // exactly, in the field beside it
    Infinite,   // without end
    Uncounted,  // finite or not, not counted: see why
  };
  enum class Why {
    Recursion,      // derivations without end, and maybe only finitely many sentences
    TooManyDigits,  // more than kMostDerivationDigits
    TooMuchWork,    // more than kMostDerivationSteps, or kMostCountedSteps
    TooLong,        // a derivation makes more choices or bytes than a run allows
    Stopped,
  };

  // The ways a run can make a sentence: its choices of alternatives of
  // chance above 0.  Uncounted only when finite.
  Amount derivations_amount = Amount::Uncounted;
  std::string derivations;  // decimal digits, when Counted
  Why derivations_why = Why::Stopped;

  // Different sentences, as the run finishes them, told apart byte for byte.
  // Counted only where every derivation was made, each sentence kept once:
  // a count from fewer would be a lower bound, not the number.  Infinite
  // when the grammar can repeat a recursion that adds a character to the
  // sentence each time.
  Amount sentences_amount = Amount::Uncounted;
  std::uint64_t sentences = 0;
  Why sentences_why = Why::Stopped;

  struct Sentence {
    // UTF-8, decoded as the editor decodes the file; of a sentence of more
    // than kLongestShownSentence characters only that many, its beginning.
    std::string text;
    std::size_t characters = 0;  // of the whole sentence
    // The chance that a run's sentence is exactly this text, summed over all
    // its derivations, as recognition gives it: `chance` is 0 where it is
    // below the smallest double, `log10_chance` always holds it.
    double chance = 0;
    double log10_chance = 0;
  };
  // The most probable sentences, at most ten, most probable first and those
  // of equal chance by their text, each with its exact chance.  Every
  // derivation is made when the sentences are counted; otherwise a bounded
  // best-first search over the derivations finds them.  Sentences past a
  // run's limits are never made, and so never listed.
  std::vector<Sentence> top;
  // No sentence outside `top` has a larger chance than this.
  double top_bound = 1;
  // Whether `top` is certainly the most probable: every sentence outside it
  // comes after it, also where the search did not reach.
  bool top_certain = false;
  // The search met derivations longer than a run makes, and left them.
  bool top_past_limit = false;

  struct Length {
    std::int64_t terminals = 0;
    double chance = 0;
  };
  // The chance of every sentence length in terminals that has a chance above
  // 0, shortest first, from 1 to `lengths_up_to`.  That is the longest
  // sentence when it has at most kLongestListedLength terminals
  // (`lengths_complete`); otherwise the first length by which
  // kListedLengthShare of the sentences that end are listed, or
  // kLongestListedLength.  A grammar too large to spread that far in memory
  // and time is cut off sooner: 0 when it has none of its lengths worked out.
  std::vector<Length> lengths;
  std::int64_t lengths_up_to = 0;
  bool lengths_complete = false;

  // As the check gives them: the chance that a sentence ends, unknown when
  // the check cannot work it out, and the mean length in terminals when it is
  // known and finite.
  std::optional<double> ending_chance;
  std::optional<double> expected_length;
};

// Looks at the stop request every millisecond or so of its work and then
// returns, with `stopped` set; only reading the grammar, which the check
// does, and recognition where it takes no stop request, run on to their end.
// A grammar too large to read into memory throws std::bad_alloc.
GrammarStatistics ComputeStatistics(std::string_view file_bytes, std::stop_token stop = {});

}  // namespace praatwiel
