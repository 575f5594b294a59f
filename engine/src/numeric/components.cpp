#include "numeric/components.h"

#include <algorithm>
#include <limits>

namespace praatwiel {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

}  // namespace

Components StrongComponents(std::span<const std::uint32_t> edges_begin, std::span<const std::uint32_t> edges,
                            const std::vector<bool>* in_graph, std::optional<std::uint32_t> root) {
  auto in = [&](std::uint32_t s) { return in_graph == nullptr || (*in_graph)[s]; };
  const auto n = static_cast<std::uint32_t>(edges_begin.size() - 1);
  Components parts;
  parts.of.assign(n, kNone);
  parts.members.reserve(n);
  parts.begin.reserve(n + 1);
  parts.begin.push_back(0);
  std::vector<std::uint32_t> order(n, kNone), low(n, 0), stack;
  std::vector<bool> on_stack(n, false);
  struct Frame {
    std::uint32_t symbol, edge;
  };
  std::vector<Frame> frames;
  std::uint32_t counter = 0;
  auto open = [&](std::uint32_t s) {
    order[s] = low[s] = counter++;
    stack.push_back(s);
    on_stack[s] = true;
    frames.push_back({s, edges_begin[s]});
  };
  const std::uint32_t first = root.value_or(0), last = root ? *root + 1 : n;
  for (std::uint32_t from = first; from < last; ++from) {
    if (!in(from) || order[from] != kNone) continue;
    open(from);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const std::uint32_t s = frame.symbol;
      if (frame.edge < edges_begin[s + 1]) {
        const std::uint32_t t = edges[frame.edge++];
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
      const auto part = static_cast<std::uint32_t>(parts.Count());
      std::uint32_t member;
      do {
        member = stack.back();
        stack.pop_back();
        on_stack[member] = false;
        parts.of[member] = part;
        parts.members.push_back(member);
      } while (member != s);
      parts.begin.push_back(static_cast<std::uint32_t>(parts.members.size()));
    }
  }
  return parts;
}

bool Cyclic(const Components& parts, std::size_t c, std::span<const std::uint32_t> edges_begin,
            std::span<const std::uint32_t> edges) {
  if (parts.begin[c + 1] - parts.begin[c] > 1) return true;
  const std::uint32_t s = parts.members[parts.begin[c]];
  for (std::uint32_t e = edges_begin[s]; e < edges_begin[s + 1]; ++e) {
    if (edges[e] == s) return true;
  }
  return false;
}

}  // namespace praatwiel
