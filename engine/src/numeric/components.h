// The strongly connected parts of a graph of symbols: the recursions that
// the analyses of a grammar solve part by part.
#pragma once

#include <cstddef>
#include <cstdint>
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
// marks false and the edges to them; `root`, when given, every symbol that
// it does not reach.
Components StrongComponents(std::span<const std::uint32_t> edges_begin, std::span<const std::uint32_t> edges,
                            const std::vector<bool>* in_graph = nullptr,
                            std::optional<std::uint32_t> root = std::nullopt);

// Whether part c holds a recursion: more than one symbol, or one that names
// itself.
bool Cyclic(const Components& parts, std::size_t c, std::span<const std::uint32_t> edges_begin,
            std::span<const std::uint32_t> edges);

}  // namespace praatwiel
