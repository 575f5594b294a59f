/*
 * Works out a grammar's statistics in stages that fill one result: the number of derivations, the
 * distinct sentences, the chances by length and, last, the most likely sentences. The stages start
 * from one model, and the derivation count steers the second: it either counts the sentences
 * outright or falls back on a search. Since results are written as they come, a stop or a lack of
 * memory still returns what earlier stages filled in.
 */
#include "praatwiel/statistics.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "analyses/big_count.h"
#include "analyses/grammar_model.h"
#include "analyses/statistics_grammar.h"
#include "analyses/statistics_passes.h"
#include "numeric/components.h"

namespace praatwiel {

GrammarStatistics ComputeStatistics(std::string_view file_bytes, std::stop_token stop_token) {
  using namespace statistics;
  using Amount = GrammarStatistics::Amount;
  using Why = GrammarStatistics::Why;
  GrammarStatistics out;
  StopCheck stop(std::move(stop_token));
  ModelReading reading = ReadGrammarModel(file_bytes);
  if (reading.fout) {
    out.fout = std::move(reading.fout);
    return out;
  }
  const GrammarModel& model = *reading.model;
  out.ending_chance = reading.check.ending_chance;
  out.expected_length = reading.check.expected_length;
  // The check works the ending chance out far closer than this; a bound of
  // what a sentence not found can have stays above it.
  const double ending = out.ending_chance ? std::min(1.0, *out.ending_chance + 1e-9) : 1.0;
  const bool utf8 = model.utf8;

  // Names the stage in progress for the bad_alloc handler, so it must change before a stage
  // allocates anything.
  const char* part = "het aantal afleidingen";
  bool sentences_done = false;
  try {
    stop.Now();
    const Grammar g = Reachable(model);
    const Components parts = StrongComponents(g.kids_begin, g.kids);
    bool recursive = false;
    for (std::size_t c = 0; c < parts.Count() && !recursive; ++c) recursive = Cyclic(parts, c, g.kids_begin, g.kids);

    std::optional<BigCount> count;
    // Every symbol here is reachable and can end, so one cycle anywhere gives endless derivations;
    // `count` then stays empty, which rules out the counting branch below.
    if (recursive) {
      out.derivations_amount = Amount::Infinite;
    } else {
      DerivationCount counted = CountDerivations(g, parts, stop);
      count = std::move(counted.count);
      out.derivations_why = counted.why;
      if (count) {
        out.derivations_amount = Amount::Counted;
        out.derivations = count->Decimal();
      }
    }

    part = "de verschillende zinnen";
    std::vector<Candidate> candidates;
    Chance unfound;
    double known = 0;
    const MakingCost cost = count && count->AtMost(kMostCountedSteps) ? CostOfMakingAll(g, parts, stop) : MakingCost{};
    // Steps are choices plus bytes: a start with one list A B, each of two one-byte terminals,
    // costs 1 + 2 + 2 * 2 = 7 choices and 4 * 2 = 8 bytes, so 15 for its 4 derivations.
    if (count && count->AtMost(kMostCountedSteps) && cost.within_run_limits &&
        cost.steps <= static_cast<double>(kMostCountedSteps)) {
      candidates = CountSentences(g, *count->AtMost(kMostCountedSteps), utf8, out, stop);
      if (candidates.size() > kTop) {
        known = candidates.back().chance.Value();
        candidates.pop_back();
      }
    } else {
      if (recursive) {
        out.sentences_why = Why::Recursion;
        // Endless derivations need not mean endless sentences: S with the choices S and one
        // terminal has just one sentence.
        if (GrowsVisibly(g, parts, stop)) out.sentences_amount = Amount::Infinite;
      } else {
        out.sentences_why = count && count->AtMost(kMostCountedSteps) && !cost.within_run_limits ? Why::TooLong
                                                                                                 : Why::TooMuchWork;
      }
      // Those the search may not meet before it stops.
      out.top_past_limit = !cost.within_run_limits;
      Searched searched = SearchSentences(g, parts, ending, utf8, out, stop);
      candidates = std::move(searched.found);
      unfound = searched.unfound;
    }
    sentences_done = true;

    part = "de lengtes van de zinnen";
    SpreadLengths(g, parts, out, stop);

    // Last, since recognition builds its own indices of the grammar.
    part = "de waarschijnlijkste zinnen";
    ExactTop(reading.model, utf8, candidates, unfound, known, out, stop);
  } catch (const StopRequested&) {
    out.stopped = true;
    // A stop during the later stages keeps the reason that the sentence stage gave.
    if (!sentences_done) out.sentences_why = Why::Stopped;
  } catch (const std::bad_alloc&) {
    out.out_of_memory = part;
  }
  return out;
}

}  // namespace praatwiel
