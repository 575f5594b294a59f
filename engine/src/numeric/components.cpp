/*
 * Packs the strongly connected parts of an adjacency-array graph into flat lists as the header's
 * walk finds them, and tells from the same arrays whether a part loops.
 */
#include "numeric/components.h"

namespace praatwiel {

namespace {

struct AdjacencyArrays {
  std::span<const std::uint32_t> begin, edges;
  std::uint32_t First(std::uint32_t s) const { return begin[s]; }
  // The cursor is an absolute index into `edges`, so `begin` needs a closing entry after the last
  // symbol's.
  bool Next(std::uint32_t s, std::uint32_t& cursor, std::uint32_t& t) const {
    if (cursor == begin[s + 1]) return false;
    t = edges[cursor++];
    return true;
  }
};

}  // namespace

Components StrongComponents(std::span<const std::uint32_t> edges_begin, std::span<const std::uint32_t> edges,
                            const std::vector<bool>* in_graph) {
  const auto n = static_cast<std::uint32_t>(edges_begin.size() - 1);
  Components parts;
  parts.of.assign(n, std::numeric_limits<std::uint32_t>::max());
  parts.begin.push_back(0);
  ForEachStrongComponent(AdjacencyArrays{edges_begin, edges}, n, std::nullopt, in_graph,
                         [&](std::span<const std::uint32_t> members) {
                           // Count() must be read before `begin` grows. With edges 0→1, 1→0 and
                           // 1→2, part 0 is {2} and part 1 is {1, 0}, so `begin` ends as 0, 1, 3.
                           const auto part = static_cast<std::uint32_t>(parts.Count());
                           for (const std::uint32_t member : members) parts.of[member] = part;
                           parts.members.insert(parts.members.end(), members.begin(), members.end());
                           parts.begin.push_back(static_cast<std::uint32_t>(parts.members.size()));
                         });
  return parts;
}

bool Cyclic(const Components& parts, std::size_t c, std::span<const std::uint32_t> edges_begin,
            std::span<const std::uint32_t> edges) {
  // Members of one part reach each other, so two already make a cycle; a lone symbol needs an edge
  // to itself.
  if (parts.begin[c + 1] - parts.begin[c] > 1) return true;
  const std::uint32_t s = parts.members[parts.begin[c]];
  for (std::uint32_t e = edges_begin[s]; e < edges_begin[s + 1]; ++e) {
    if (edges[e] == s) return true;
  }
  return false;
}

}  // namespace praatwiel
