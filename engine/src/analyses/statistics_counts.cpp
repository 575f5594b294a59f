#include "analyses/statistics_passes.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "run/sentence.h"

namespace praatwiel::statistics {

DerivationCount CountDerivations(const Grammar& g, const Components& parts, StopCheck& stop) {
  // Per symbol; none when it has more than kMostDerivationDigits digits.
  std::vector<std::optional<BigCount>> count(g.Size());
  std::uint64_t work = 0;
  for (const std::uint32_t s : parts.members) {
    bool large = false;
    for (std::uint32_t k = g.kids_begin[s]; k < g.kids_begin[s + 1]; ++k) large = large || !count[g.kids[k]];
    stop(1 + g.kids_begin[s + 1] - g.kids_begin[s]);
    if (large) continue;
    BigCount total(g.terminals[s].count);
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s] && !large; ++a) {
      const Grammar::Alternative alternative = g.At(a);
      BigCount product(1);
      for (std::uint32_t k = alternative.first; k < alternative.end && !large; ++k) {
        const std::optional<BigCount>& factor = count[g.kids[k]];
        // A product of numbers of d and e digits has at least d + e - 1.
        large = !factor || product.Digits() + factor->Digits() - 1 > kMostDerivationDigits;
        if (large) break;
        // A limb holds nine digits; the product costs one step a pair of limbs.
        const std::uint64_t steps = (product.Digits() + 8) / 9 * ((factor->Digits() + 8) / 9);
        work += steps;
        if (work > kMostDerivationSteps) return {std::nullopt, GrammarStatistics::Why::TooMuchWork};
        stop(steps);
        product = product.Times(*factor);
      }
      total.Add(product);
      large = large || total.Digits() > kMostDerivationDigits;
    }
    // Every count is at least 1, so one too large makes its users too large.
    if (!large) count[s] = std::move(total);
  }
  return {std::move(count[0])};
}

MakingCost CostOfMakingAll(const Grammar& g, const Components& parts, StopCheck& stop) {
  // Per symbol: its derivations, the choices of making them all, their
  // bytes together, and the most choices and bytes of any one of them.
  std::vector<double> count(g.Size()), choices(g.Size()), bytes(g.Size()), most_choices(g.Size()),
      most_bytes(g.Size());
  for (const std::uint32_t s : parts.members) {
    double n = 0, c = 0, b = 0, mc = 0, mb = 0;
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.alternatives_begin[s + 1]; ++a) {
      const Grammar::Alternative alternative = g.At(a);
      // Each symbol of a list is made once after every derivation of those
      // before it.
      double before = 1, list_choices = 1, per_bytes = 0, one_choices = 1, one_bytes = 0;
      if (alternative.terminal) per_bytes = one_bytes = static_cast<double>(alternative.Text().size());
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
        const std::uint32_t kid = g.kids[k];
        list_choices += before * choices[kid];
        before *= count[kid];
        per_bytes += bytes[kid] / count[kid];
        one_choices += most_choices[kid];
        one_bytes += most_bytes[kid];
      }
      n += before;
      c += list_choices;
      b += before * per_bytes;
      mc = std::max(mc, one_choices);
      mb = std::max(mb, one_bytes);
    }
    stop(1 + g.alternatives_begin[s + 1] - g.alternatives_begin[s]);
    count[s] = n;
    choices[s] = c;
    bytes[s] = b;
    most_choices[s] = mc;
    most_bytes[s] = mb;
  }
  return {choices[0] + bytes[0], most_choices[0] <= static_cast<double>(kMaxChoicesPerSentence) &&
                                     most_bytes[0] <= static_cast<double>(kMaxSentenceLength)};
}

}  // namespace praatwiel::statistics
