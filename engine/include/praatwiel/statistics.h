// What a grammar makes, counted: its derivations, its different sentences,
// the most probable ones and the spread of their lengths.  The grammar is
// read as the run reads it and every choice has the run's own chance, c/100
// for an alternative of chance c; nothing of a run is touched, and nothing is
// kept between calls, so it may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "praatwiel/check.h"

namespace praatwiel {

// Past this many, the different sentences are not counted: they would have
// to be made one by one.
inline constexpr std::uint64_t kMostCountedDerivations = 10'000'000;
// A count of derivations with more digits than this is not written out.
inline constexpr std::size_t kMostDerivationDigits = 10'000;
// Lengths are listed up to here at most, for a grammar whose sentences may
// be longer ...
inline constexpr std::int64_t kLongestListedLength = 1'000;
// ... or only as far as this share of the sentences that end.
inline constexpr double kListedLengthShare = 0.999;

struct GrammarStatistics {
  // The grammar's first fout as the check finds it: a grammar that cannot run
  // makes nothing to count, and every other field is left empty.
  std::optional<Finding> fout;

  enum class Amount {
    Counted,    // exactly, in the field beside it
    Infinite,   // without end
    Uncounted,  // finite or not, too many to count (see each field)
  };

  // The ways a run can make a sentence: its choices of alternatives of
  // chance above 0.  Uncounted: finite, but with more than
  // kMostDerivationDigits digits.
  Amount derivations_amount = Amount::Uncounted;
  std::string derivations;  // decimal digits, when Counted

  // Different sentences, as the run finishes them.  Counted when the
  // derivations are at most kMostCountedDerivations; Infinite when the
  // grammar can repeat a recursion that adds a character to the sentence
  // each time; Uncounted otherwise.
  Amount sentences_amount = Amount::Uncounted;
  std::uint64_t sentences = 0;

  struct Sentence {
    std::string text;  // UTF-8, decoded as the editor decodes the file
    double chance = 0;
  };
  // The most probable sentences, at most ten, most probable first and those
  // of equal chance by their text.  Exact when `top_exact`: every derivation
  // was made.  Otherwise the most probable derivations that a bounded
  // best-first search found, each sentence with the sum of the chances of
  // its derivations among them (a lower bound of its chance).
  std::vector<Sentence> top;
  bool top_exact = false;
  // The chance of the derivations that the search left unmade, also those
  // that never end: no sentence's chance is short by more.  0 when exact.
  double top_unsearched = 0;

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
  // and time is cut off sooner.
  std::vector<Length> lengths;
  std::int64_t lengths_up_to = 0;
  bool lengths_complete = false;

  // As the check gives them: the chance that a sentence ends, and the mean
  // length in terminals when it is finite.
  double ending_chance = 0;
  std::optional<double> expected_length;
};

GrammarStatistics ComputeStatistics(std::string_view file_bytes);

}  // namespace praatwiel
