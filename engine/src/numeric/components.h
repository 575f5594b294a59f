// The strongly connected parts of a graph of symbols: the recursions that
// the analyses of a grammar solve part by part.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace praatwiel {

struct Components {
  std::vector<std::uint32_t> of;       // per symbol; not a part's number for one left out
  std::vector<std::uint32_t> members;  // part by part
  std::vector<std::uint32_t> begin;    // part c is members[begin[c]] up to members[begin[c + 1]]
  std::size_t Count() const { return begin.size() - 1; }
  std::span<const std::uint32_t> Members(std::size_t c) const {
    return {members.data() + begin[c], members.data() + begin[c + 1]};
  }
};

// Tarjan's method, on an explicit stack since a chain of rules can be as
// long as the grammar.  Symbol s names edges[edges_begin[s]] up to
// edges[edges_begin[s + 1]].  Parts come out children first, each after
// every part it reaches, and a part's members in the order they leave the
// stack, deepest first.  `in_graph`, when given, leaves out the symbols it
// marks false and the edges to them.
Components StrongComponents(std::span<const std::uint32_t> edges_begin, std::span<const std::uint32_t> edges,
                            const std::vector<bool>* in_graph = nullptr);

// Whether part c holds a recursion: more than one symbol, or one that names
// itself.
bool Cyclic(const Components& parts, std::size_t c, std::span<const std::uint32_t> edges_begin,
            std::span<const std::uint32_t> edges);

// The same walk over a graph that gives its edges itself, for a caller
// whose own arrays hold them, each part handed to `on_part` as it is found
// and not kept: `graph.First(s)` is a cursor on s's edges, and
// `graph.Next(s, cursor, t)` puts the next edge's symbol in t, or is false
// past the last.  `root`, when given, leaves out every symbol that it does
// not reach.  A copy of the graph as adjacency arrays, and parts kept for
// the whole graph, cost the check's walk over a large grammar a tenth more
// time.
template <class Graph, class OnPart>
void ForEachStrongComponent(const Graph& graph, std::uint32_t n, std::optional<std::uint32_t> root,
                            const std::vector<bool>* in_graph, OnPart&& on_part) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  auto in = [&](std::uint32_t s) { return in_graph == nullptr || (*in_graph)[s]; };
  std::vector<std::uint32_t> order(n, kNone), low(n, 0), stack, members;
  std::vector<bool> on_stack(n, false);
  struct Frame {
    std::uint32_t symbol;
    decltype(graph.First(0)) cursor;
  };
  std::vector<Frame> frames;
  std::uint32_t counter = 0;
  auto open = [&](std::uint32_t s) {
    order[s] = low[s] = counter++;
    stack.push_back(s);
    on_stack[s] = true;
    frames.push_back({s, graph.First(s)});
  };
  const std::uint32_t first = root.value_or(0), last = root ? *root + 1 : n;
  for (std::uint32_t from = first; from < last; ++from) {
    if (!in(from) || order[from] != kNone) continue;
    open(from);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const std::uint32_t s = frame.symbol;
      if (std::uint32_t t; graph.Next(s, frame.cursor, t)) {
        if (!in(t)) continue;
        if (order[t] == kNone) {
          open(t);
        } else if (on_stack[t]) {
          low[s] = std::min(low[s], order[t]);
        }
        continue;
      }
      frames.pop_back();
      if (!frames.empty()) low[frames.back().symbol] = std::min(low[frames.back().symbol], low[s]);
      if (low[s] != order[s]) continue;
      members.clear();
      std::uint32_t member;
      do {
        member = stack.back();
        stack.pop_back();
        on_stack[member] = false;
        members.push_back(member);
      } while (member != s);
      on_part(std::span<const std::uint32_t>(members));
    }
  }
}

}  // namespace praatwiel
