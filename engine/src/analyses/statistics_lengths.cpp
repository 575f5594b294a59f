#include "analyses/statistics_passes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "budgets.h"
#include "numeric/components.h"
#include "numeric/dense_lu.h"

namespace praatwiel::statistics {

namespace {

// Lengths are worked out this many at a time.
constexpr std::int64_t kLengthBlock = 8;

// The factored I - P of one cycle of single-symbol alternatives, P their
// chances inside it.  Such a cycle has a way out with a chance above 0,
// since its symbols can end, so I - P is regular.
struct CycleSolver {
  std::vector<std::uint32_t> members;
  DenseLu lu;
};

// The longest sentence of each symbol in terminals, counted up to `cap`:
// cap + 1 stands for anything longer, also without end.
std::vector<std::int64_t> LongestSentences(const Grammar& g, const Components& parts, std::int64_t cap,
                                           StopCheck& stop) {
  std::vector<std::int64_t> longest(g.Size(), 0);
  for (std::size_t c = 0; c < parts.Count(); ++c) {
    std::int64_t value = 0;
    for (std::uint32_t i = parts.begin[c]; i < parts.begin[c + 1]; ++i) {
      const std::uint32_t s = parts.members[i];
      stop(1 + g.kids_begin[s + 1] - g.kids_begin[s]);
      if (g.terminals[s].count > 0) value = std::max<std::int64_t>(value, 1);
      for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
        const Grammar::Alternative alternative = g.At(a);
        std::int64_t sum = 0;
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
          const std::uint32_t kid = g.kids[k];
          if (parts.of[kid] != c) {
            sum = std::min(sum + longest[kid], cap + 1);
          } else if (alternative.Size() > 1) {
            // A recursion that takes other symbols along grows each time round.
            sum = cap + 1;
          }
        }
        value = std::max(value, sum);
      }
    }
    // In a cycle of single-symbol alternatives every member reaches every
    // other's choices.
    for (std::uint32_t i = parts.begin[c]; i < parts.begin[c + 1]; ++i) longest[parts.members[i]] = value;
  }
  return longest;
}

// Lengths past any that is listed, as one.
constexpr std::size_t kFar = std::size_t{1} << 40;

// Each symbol's shortest sentence in terminals, up to kFar.
std::vector<std::size_t> ShortestSentences(const Grammar& g, const Components& parts, StopCheck& stop) {
  return BestValues(
      g, parts, stop, kFar, std::less<>(),
      [&](std::uint32_t a, const std::vector<std::size_t>& values) {
        const Grammar::Alternative alternative = g.At(a);
        std::size_t v = 0;
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) v = std::min(v + values[g.kids[k]], kFar);
        return v;
      },
      [&](std::uint32_t s) { return g.terminals[s].count > 0 ? std::size_t{1} : kFar; });
}

// How many terminals the other symbols beside a symbol take at least, on the
// way from the start to it, at the fewest (Dijkstra's method): the lengths of
// the start up to L need those of the symbol up to L minus that only.
std::vector<std::size_t> Slack(const Grammar& g, const Components& parts, const std::vector<std::size_t>& shortest,
                               StopCheck& stop) {
  std::vector<std::size_t> slack(g.Size(), kFar);
  slack[0] = 0;
  // From s along each name of its alternatives.
  auto relax = [&](std::uint32_t s, auto&& improved) {
    stop(1 + 2 * (g.kids_begin[s + 1] - g.kids_begin[s]));
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
      const Grammar::Alternative alternative = g.At(a);
      std::size_t all = 0;
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) all = std::min(all + shortest[g.kids[k]], kFar);
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
        const std::uint32_t kid = g.kids[k];
        const std::size_t v = std::min(slack[s] + all - shortest[kid], kFar);
        if (v < slack[kid]) {
          slack[kid] = v;
          improved(kid);
        }
      }
    }
  };
  // Parents first: a symbol outside any recursion has its slack once every
  // symbol naming it has been seen; inside one, the members wait in a queue.
  using Ranked = std::pair<std::size_t, std::uint32_t>;
  std::priority_queue<Ranked, std::vector<Ranked>, std::greater<>> queue;
  for (std::size_t c = parts.Count(); c-- > 0;) {
    const std::uint32_t from = parts.begin[c], to = parts.begin[c + 1];
    if (to - from == 1) {
      relax(parts.members[from], [](std::uint32_t) {});
      continue;
    }
    for (std::uint32_t i = from; i < to; ++i) queue.emplace(slack[parts.members[i]], parts.members[i]);
    while (!queue.empty()) {
      const auto [value, s] = queue.top();
      queue.pop();
      if (value != slack[s]) continue;
      relax(s, [&](std::uint32_t kid) {
        if (parts.of[kid] == c) queue.emplace(slack[kid], kid);
      });
    }
  }
  return slack;
}

}  // namespace

void SpreadLengths(const Grammar& g, const Components& parts, GrammarStatistics& out, StopCheck& stop) {
  const std::uint32_t n = g.Size();
  const std::int64_t longest = LongestSentences(g, parts, kLongestListedLength, stop)[0];
  // Complete once every length is listed.
  const bool all = longest <= kLongestListedLength;
  const std::int64_t last = std::min(longest, kLongestListedLength);

  // The single-symbol alternatives: each length's chances of a symbol depend
  // on those of the same length through them only.
  std::vector<std::uint32_t> unit_begin(n + 1, 0), unit;
  for (std::uint32_t s = 0; s < n; ++s) {
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
      if (const Grammar::Alternative alternative = g.At(a); alternative.Size() == 1) unit.push_back(g.kids[alternative.first]);
    }
    unit_begin[s + 1] = static_cast<std::uint32_t>(unit.size());
  }
  const Components unit_parts = StrongComponents(unit_begin, unit);
  stop(unit.size() + n);
  std::vector<CycleSolver> solvers;
  double cycle_values = 0, cycle_work = 0;
  std::vector<std::uint32_t> solver_of(unit_parts.Count(), kNone), local(n, kNone);
  for (std::size_t c = 0; c < unit_parts.Count(); ++c) {
    if (!Cyclic(unit_parts, c, unit_begin, unit)) continue;
    solver_of[c] = static_cast<std::uint32_t>(solvers.size());
    CycleSolver& solver = solvers.emplace_back();
    solver.members.assign(unit_parts.members.begin() + unit_parts.begin[c],
                          unit_parts.members.begin() + unit_parts.begin[c + 1]);
    const std::size_t m = solver.members.size();
    const auto size = static_cast<double>(m);
    cycle_values += size * size;
    // Factored once, and solved once for each length.
    cycle_work += size * size * (size + static_cast<double>(last));
    if (m > kMostCycleSize || cycle_values > kMostCycleValues || cycle_work > kMostCycleWork) return;
    for (std::size_t i = 0; i < m; ++i) local[solver.members[i]] = static_cast<std::uint32_t>(i);
    std::vector<double> matrix(m * m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
      matrix[i * m + i] = 1;
      const std::uint32_t s = solver.members[i];
      for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
        const Grammar::Alternative alternative = g.At(a);
        if (alternative.Size() != 1) continue;
        const std::uint32_t kid = g.kids[alternative.first];
        if (unit_parts.of[kid] == c) matrix[i * m + local[kid]] -= alternative.Chance();
      }
    }
    stop.Now();
    if (!solver.lu.Factor(std::move(matrix), m)) return;
    stop(m * m);
  }

  // Each symbol's lists by kind: of two symbols or more, and the single
  // symbols outside its cycle.
  std::vector<std::uint32_t> lists_begin(n + 1, 0), lists, units_begin(n + 1, 0);
  std::vector<std::pair<std::uint32_t, double>> units;
  for (std::uint32_t s = 0; s < n; ++s) {
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
      const Grammar::Alternative alternative = g.At(a);
      if (alternative.Size() > 1) {
        lists.push_back(a);
      } else if (const std::uint32_t kid = g.kids[alternative.first]; unit_parts.of[kid] != unit_parts.of[s]) {
        units.emplace_back(kid, alternative.Chance());
      }
    }
    lists_begin[s + 1] = static_cast<std::uint32_t>(lists.size());
    units_begin[s + 1] = static_cast<std::uint32_t>(units.size());
  }

  // The chances by length of every symbol, and of every list of k > 2
  // symbols those of its first j symbols together, for j from 2 to k - 1,
  // so that a list's chance of a length is one sum over its last symbol.
  std::vector<std::uint32_t> prefixes_begin(lists.size() + 1, 0);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const std::uint32_t size = g.At(lists[i]).Size();
    prefixes_begin[i + 1] = prefixes_begin[i] + (size > 2 ? size - 2 : 0);
  }
  // Only the lengths that the start's lengths read are worked out: those of
  // a symbol up to the start's less its slack, those of a list's first
  // symbols less what the rest of the list takes at least besides.
  const std::vector<std::size_t> shortest = ShortestSentences(g, parts, stop);
  const std::vector<std::size_t> slack = Slack(g, parts, shortest, stop);
  std::vector<std::size_t> rest(prefixes_begin.back(), 0);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const Grammar::Alternative alternative = g.At(lists[i]);
    std::size_t after = 0;
    for (std::uint32_t j = alternative.Size() - 1; j-- > 1;) {
      after = std::min(after + shortest[g.kids[alternative.first + j + 1]], kFar);
      rest[prefixes_begin[i] + j - 1] = after;
    }
  }
  const std::size_t arrays = n + prefixes_begin.back();
  // Each array's lengths lie together, from 0 (never above 0, since every
  // sentence has a terminal) to `room` - 1; when the lengths outgrow the
  // room, it doubles.  A grammar with too many arrays to hold even two
  // lengths of each has none worked out.
  if (static_cast<double>(arrays) * 2 > kMostLengthValues) return;
  std::size_t room = static_cast<std::size_t>(
      std::min<double>({static_cast<double>(last) + 1, 32, std::floor(kMostLengthValues / static_cast<double>(arrays))}));
  std::vector<double> chance = Filled(arrays * room, 0.0, stop);
  // The first length of each with a chance above 0, or 0 while there is
  // none, and the last length worked out.
  std::vector<std::size_t> first = Filled<std::size_t>(arrays, 0, stop);
  std::vector<std::size_t> computed = Filled<std::size_t>(arrays, 0, stop);
  auto at = [&](std::size_t array, std::size_t length) { return chance[array * room + length]; };

  // The chance that a concatenation of `left` and `right` has length
  // `length`: every part has at least one terminal, so only shorter lengths
  // of both are read.
  std::size_t work = 0;
  auto convolve = [&](std::size_t left, std::size_t right, std::size_t length) {
    const std::size_t from = first[left], right_first = first[right];
    if (from == 0 || right_first == 0 || from + right_first > length) return 0.0;
    const double* l = chance.data() + left * room;
    const double* r = chance.data() + right * room + length;
    double sum = 0;
    for (std::size_t m = from; m + right_first <= length; ++m) sum += l[m] * r[-static_cast<std::ptrdiff_t>(m)];
    work += length - right_first - from + 1;
    stop(length - right_first - from + 1);
    return sum;
  };

  // Lengths go in blocks: each block passes over the symbols once, children
  // first, so that the arrays a list reads were written just before; a pass
  // per length would read the whole grammar's arrays from memory each time.
  // A recursion reads its own shorter lengths, so inside one it goes length
  // by length, and at each length through its cycles of single symbols
  // children first.
  std::vector<std::uint32_t> inside_begin(parts.Count() + 1, 0), inside(unit_parts.Count());
  for (std::size_t c = 0; c < unit_parts.Count(); ++c) ++inside_begin[parts.of[unit_parts.members[unit_parts.begin[c]]] + 1];
  for (std::size_t whole = 0; whole < parts.Count(); ++whole) inside_begin[whole + 1] += inside_begin[whole];
  {
    std::vector<std::uint32_t> fill(inside_begin.begin(), inside_begin.end() - 1);
    for (std::size_t c = 0; c < unit_parts.Count(); ++c) {
      inside[fill[parts.of[unit_parts.members[unit_parts.begin[c]]]]++] = static_cast<std::uint32_t>(c);
    }
  }
  std::vector<double> x;
  auto put = [&](std::size_t array, std::size_t length, double v) {
    chance[array * room + length] = v;
    computed[array] = length;
    if (first[array] == 0 && v > 0) first[array] = length;
  };
  // A symbol's chance of a length but for its single symbols inside its
  // cycle, which the cycle's solve adds.
  auto of_length = [&](std::uint32_t s, std::size_t l) {
    double v = l == 1 ? g.terminals[s].chance : 0.0;
    for (std::uint32_t k = lists_begin[s]; k < lists_begin[s + 1]; ++k) {
      const Grammar::Alternative alternative = g.At(lists[k]);
      std::size_t left = g.kids[alternative.first];
      for (std::uint32_t j = 1; j + 1 < alternative.Size(); ++j) {
        const std::size_t p = prefixes_begin[k] + j - 1, prefix = n + p;
        for (std::size_t upto = l > rest[p] ? l - rest[p] : 0; computed[prefix] < upto;) {
          const std::size_t length = computed[prefix] + 1;
          put(prefix, length, convolve(left, g.kids[alternative.first + j], length));
        }
        left = prefix;
      }
      v += alternative.Chance() * convolve(left, g.kids[alternative.end - 1], l);
    }
    for (std::uint32_t k = units_begin[s]; k < units_begin[s + 1]; ++k) v += units[k].second * at(units[k].first, l);
    return v;
  };
  double covered = 0;
  for (std::int64_t done = 0; done < last;) {
    const auto from = static_cast<std::size_t>(done) + 1;
    const auto to = static_cast<std::size_t>(std::min<std::int64_t>(done + kLengthBlock, last));
    if (static_cast<double>(work) > kMostLengthWork) break;
    if (to >= room) {
      const std::size_t more = std::min<std::size_t>(std::max(2 * room, to + 1), static_cast<std::size_t>(last) + 1);
      if (static_cast<double>(arrays) * static_cast<double>(more + room) > kMostLengthValues) break;
      std::vector<double> moved = Filled(arrays * more, 0.0, stop);
      for (std::size_t a = 0; a < arrays; ++a) {
        std::copy_n(chance.begin() + static_cast<std::ptrdiff_t>(a * room), room,
                    moved.begin() + static_cast<std::ptrdiff_t>(a * more));
        stop(room);
      }
      chance = std::move(moved);
      room = more;
    }
    for (std::size_t whole = 0; whole < parts.Count(); ++whole) {
      if (inside_begin[whole + 1] - inside_begin[whole] == 1 && solver_of[inside[inside_begin[whole]]] == kNone &&
          parts.begin[whole + 1] - parts.begin[whole] == 1) {
        // Most symbols are in no recursion.
        const std::uint32_t s = parts.members[parts.begin[whole]];
        const std::size_t limit = slack[s] >= to ? 0 : to - slack[s];
        for (std::size_t l = computed[s] + 1; l <= limit; ++l) put(s, l, of_length(s, l));
        continue;
      }
      std::size_t lowest = to + 1;
      for (std::uint32_t i = parts.begin[whole]; i < parts.begin[whole + 1]; ++i) {
        lowest = std::min(lowest, computed[parts.members[i]] + 1);
      }
      for (std::size_t l = lowest; l <= to; ++l) {
        for (std::uint32_t u = inside_begin[whole]; u < inside_begin[whole + 1]; ++u) {
          const std::uint32_t c = inside[u];
          const std::uint32_t members_from = unit_parts.begin[c], members_to = unit_parts.begin[c + 1];
          // A cycle of single symbols shares its slack: each reaches the others.
          const std::uint32_t one = unit_parts.members[members_from];
          if (l <= computed[one] || slack[one] >= to || l > to - slack[one]) continue;
          if (solver_of[c] == kNone) {
            const std::uint32_t s = unit_parts.members[members_from];
            put(s, l, of_length(s, l));
            continue;
          }
          x.clear();
          for (std::uint32_t i = members_from; i < members_to; ++i) x.push_back(of_length(unit_parts.members[i], l));
          solvers[solver_of[c]].lu.Solve(x);
          work += x.size() * x.size();
          stop(x.size() * x.size());
          for (std::uint32_t i = members_from; i < members_to; ++i) {
            put(unit_parts.members[i], l, std::max(x[i - members_from], 0.0));
          }
        }
      }
    }
    done = static_cast<std::int64_t>(to);
    bool enough = false;
    for (std::size_t l = from; l <= to && !enough; ++l) {
      const double v = at(0, l);
      if (v > 0) out.lengths.push_back({static_cast<std::int64_t>(l), v});
      covered += v;
      out.lengths_up_to = static_cast<std::int64_t>(l);
      // Without a known ending chance, it is not known how many are enough.
      enough = !all && out.ending_chance && covered >= kListedLengthShare * *out.ending_chance;
    }
    if (enough) break;
  }
  out.lengths_complete = all && out.lengths_up_to == last;
}

}  // namespace praatwiel::statistics
