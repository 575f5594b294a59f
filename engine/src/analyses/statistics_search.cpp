#include "analyses/statistics_passes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "budgets.h"
#include "run/sentence.h"

namespace praatwiel::statistics {

Searched SearchSentences(const Grammar& g, const Components& parts, double ending, bool utf8, GrammarStatistics& out,
                         StopCheck& stop) {
  const std::uint32_t n = g.Size();
  // Each symbol's best chance to finish, as a logarithm so that deep
  // grammars do not run out of doubles: Knuth's generalisation of Dijkstra's
  // method, since an alternative is never more probable than its parts.
  const std::vector<double> best = BestValues(
      g, parts, stop, -std::numeric_limits<double>::infinity(), std::greater<>(),
      [&](std::uint32_t a, const std::vector<double>& values) {
        const Grammar::Alternative alternative = g.At(a);
        double v = kLogChances[alternative.percent];
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) v += values[g.kids[k]];
        return v;
      },
      [&](std::uint32_t s) {
        return g.terminals[s].count > 0 ? kLogChances[g.terminals[s].best] : -std::numeric_limits<double>::infinity();
      });
  // An alternative's best chance to finish.
  auto score = [&](std::uint32_t a) {
    const Grammar::Alternative alternative = g.At(a);
    double v = kLogChances[alternative.percent];
    for (std::uint32_t k = alternative.first; k < alternative.end; ++k) v += best[g.kids[k]];
    return v;
  };

  // Each symbol's alternatives, most probable to finish first: a partial
  // derivation makes only its best next step at once, and each step, when
  // taken from the queue, the next best beside it, so that the queue holds
  // what may come next and not every alternative of every symbol met.  A
  // symbol's are put in order when the search first meets it.
  std::vector<std::uint32_t> ordered(g.AlternativeCount());
  std::vector<bool> in_order(n, false);
  auto order = [&](std::uint32_t s) {
    if (in_order[s]) return;
    in_order[s] = true;
    const auto from = ordered.begin() + g.alternatives_begin[s], to = ordered.begin() + g.alternatives_begin[s + 1];
    std::iota(from, to, g.alternatives_begin[s]);
    std::sort(from, to, [&](std::uint32_t a, std::uint32_t b) {
      const double sa = score(a), sb = score(b);
      return sa > sb || (sa == sb && a < b);
    });
    stop(static_cast<std::size_t>(to - from) * 8);
  };

  struct Cell {
    std::uint32_t symbol;
    std::int32_t next;
  };
  struct Node {
    std::int32_t parent;
    std::uint32_t place;   // of its alternative in `ordered`, for the parent's first symbol left
    std::int32_t pending;  // the symbols left, a cell, or -1
    std::uint32_t choices;  // made so far
    std::size_t bytes;      // of the expanded text so far
    Chance chance;
    double rank;
  };
  std::vector<Cell> cells{{0, -1}};
  std::vector<Node> nodes{{-1, kNone, 0, 0, 0, Chance::Of(1), best[0]}};
  using Ranked = std::pair<double, std::uint32_t>;  // equal ranks: the latest node first
  std::priority_queue<Ranked> queue;
  queue.emplace(best[0], 0);
  bool left_long = false;  // a derivation past a run's limits was left
  auto step = [&](std::uint32_t parent, std::uint32_t place) {
    const Node& from = nodes[parent];
    const Cell cell = cells[static_cast<std::size_t>(from.pending)];
    order(cell.symbol);
    const std::uint32_t a = ordered[place];
    const Grammar::Alternative alternative = g.At(a);
    const std::uint32_t choices = from.choices + 1;
    const std::size_t bytes = from.bytes + alternative.Text().size();
    if (choices > static_cast<std::uint64_t>(kMaxChoicesPerSentence) || bytes > kMaxSentenceLength) {
      left_long = true;
      return;
    }
    std::int32_t pending = cell.next;
    for (std::uint32_t k = alternative.end; k-- > alternative.first;) {
      cells.push_back({g.kids[k], pending});
      pending = static_cast<std::int32_t>(cells.size() - 1);
    }
    stop(1 + alternative.Size());
    const double rank = from.rank - best[cell.symbol] + score(a);
    nodes.push_back({static_cast<std::int32_t>(parent), place, pending, choices, bytes,
                     from.chance.Times(alternative.Chance()), rank});
    queue.emplace(rank, static_cast<std::uint32_t>(nodes.size() - 1));
  };
  std::unordered_map<std::string, Chance> sentences;
  Chance found;
  std::vector<std::string_view> pieces;
  std::string text;
  std::size_t pops = 0, steps = 0;
  while (!queue.empty() && pops < kMostSearchPops && nodes.size() < kMostSearchNodes &&
         cells.size() < kMostSearchCells && steps < kMostSearchSteps) {
    const std::uint32_t at = queue.top().second;
    queue.pop();
    ++pops;
    const Node node = nodes[at];
    if (node.parent >= 0) {
      const auto parent = static_cast<std::uint32_t>(node.parent);
      const std::uint32_t symbol = cells[static_cast<std::size_t>(nodes[parent].pending)].symbol;
      if (node.place + 1 < g.alternatives_begin[symbol + 1]) step(parent, node.place + 1);
    }
    if (node.pending >= 0) {
      step(at, g.alternatives_begin[cells[static_cast<std::size_t>(node.pending)].symbol]);
      continue;
    }
    pieces.clear();
    for (std::int32_t p = static_cast<std::int32_t>(at); p > 0; p = nodes[static_cast<std::size_t>(p)].parent) {
      const Grammar::Alternative alternative = g.At(ordered[nodes[static_cast<std::size_t>(p)].place]);
      if (alternative.terminal) pieces.push_back(alternative.Text());
    }
    text.clear();
    for (std::size_t i = pieces.size(); i-- > 0;) text.append(pieces[i]);
    steps += node.choices + text.size();
    stop(node.choices + text.size());
    FinishSentenceInPlace(text, g.sentence_mode);
    sentences[text].Add(node.chance);
    found.Add(node.chance);
  }
  out.top_past_limit = out.top_past_limit || left_long;
  Searched searched;
  // An empty queue means that every derivation was made, but for those past
  // a run's limits.
  if (queue.empty() && !left_long) {
    out.sentences_amount = GrammarStatistics::Amount::Counted;
    out.sentences = sentences.size();
  } else {
    searched.unfound = Chance::Of(std::max(0.0, ending - found.Value()));
  }
  searched.found.reserve(sentences.size());
  for (auto& [sentence, chance] : sentences) searched.found.push_back({sentence, chance});
  std::sort(searched.found.begin(), searched.found.end(),
            [utf8](const Candidate& a, const Candidate& b) { return Before(a.chance, a.text, b, utf8); });
  return searched;
}

}  // namespace praatwiel::statistics
