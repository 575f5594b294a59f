// Sentences of a grammar that are all different, as a worksheet wants its
// items: the run of "Maak Zinnen" with every repeat left out.
#pragma once

#include <cstdint>
#include <string>

#include "praatwiel/engine.h"
#include "praatwiel/random.h"

namespace praatwiel {

// Where a grammar's sentences cannot all be listed, so many sentences in a
// row that were drawn before end the drawing: the grammar may make no more.
inline constexpr std::int64_t kMostRepeatsInARow = 100'000;

struct DifferentSentences {
  // Ended: a message of the run's own (a line that does not read, a sentence
  // that grows without end, a name that no rule rewrites) was shown through
  // the host, and the sentences made before it were handed on.
  RunOutcome outcome = RunOutcome::Completed;
  // The different sentences handed to the host.
  std::int64_t made = 0;
  // Why fewer came than were wanted, when the run did not end on a fault.
  enum class Short {
    No,
    AllOfTheGrammar,  // the grammar makes no more: every one of them came
    GaveUp,           // kMostRepeatsInARow repeats in a row
  };
  Short short_of = Short::No;
  // The Dutch sentence for a short result ("De grammatica maakt maar 81
  // verschillende zinnen."), empty otherwise.
  std::string message;
  // As Engine::GrammarIsUtf8, for the windows' decoding of the sentences.
  bool grammar_is_utf8 = false;
};

// The run for `wanted` sentences, no two the same once finished: each next
// one is drawn by the grammar's chances among the sentences not drawn yet.
// Sentences go to the host as they are found, like a run's; the grammar is
// read, and its messages shown, as the run reads and shows them.  A count
// of 0 or less only reads the grammar, as the run does.  The draws come
// from `draws`, so that a seeded generator gives the same sentences again.
DifferentSentences MakeDifferentSentences(RunHost& host, std::int32_t wanted, DrawSource& draws);

}  // namespace praatwiel
