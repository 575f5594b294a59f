// The grammar prepared once: the alternatives' shapes and keys, the null
// chances (null_chances.cpp), the unit steps between the kinds, the left
// corners.
#include "analyses/recognition_grammar.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "numeric/components.h"
#include "numeric/dense_lu.h"

namespace praatwiel {

using namespace recognition;

// The order matters. Owners and flags come first, since ListOf and everything looping over
// alternatives read alt_flags; the null chances next, since the unit graphs and the left corners
// both read them. The keys may be sorted at any point after the loop.
void Recogniser::Grammar::Build() {
  symbol_count = model.rule_of.size();
  const std::size_t count = model.AlternativeCount();
  alt_owner.reserve(count);
  alt_flags.reserve(count);
  keys.sorted.reserve(count);
  // The model numbers the alternatives rule after rule.
  for (const GrammarModel::Rule& rule : model.rules) {
    for (std::uint32_t k = rule.first; k < rule.end; ++k) {
      const GrammarModel::Alternative a = model.At(k);
      std::uint8_t flags = 0;
      if (a.terminal) {
        // Starts as pure, and each byte that disagrees clears a flag. So an empty text keeps both
        // flags, and a tab among spaces leaves kPureBlanks but clears kPureSpaces.
        flags = kTerminal | kPureBlanks | kPureSpaces;
        const Mapped m{model.texts.data() + a.begin, a.size};
        std::array<unsigned char, kKeyBytes> key;
        std::uint32_t length = 0;
        // " kat" is plain; "kat", a lone space and " kat." are not. The leading space is let
        // through below by k > 0.
        bool plain = m.size > 1 && m[0] == ' ';
        for (std::uint32_t k = 0; k < m.size; ++k) {
          const unsigned char c = m[k];
          if (c != ' ') flags &= static_cast<std::uint8_t>(~kPureSpaces);
          if (k > 0 && (c <= 32 || IsMark(c))) plain = false;
          if (c <= 32) continue;
          flags &= static_cast<std::uint8_t>(~kPureBlanks);
          // An alternative of chance 0 is never taken, so its mark does not make a sentence end in
          // one.
          any_mark = any_mark || (IsMark(c) && a.chance > 0);
          // The loop goes on after the key is full, since the flags depend on every byte.
          if (length < kKeyBytes) key[length++] = c;
        }
        if (plain) flags |= kPlainWord;
        // Blanks alone leave nothing to hash, so such terminals get no key; they are reached
        // through the null chances and blank_start instead.
        if (length > 0 && a.chance > 0) {
          keys.lengths |= 1u << length;
          // The owner is pushed only after this, so alt_owner.size() is still this alternative's
          // own number.
          keys.sorted.push_back({TerminalKeys::Hash(key.data(), length), static_cast<std::uint32_t>(alt_owner.size())});
        }
      }
      alt_owner.push_back(rule.symbol);
      alt_flags.push_back(flags);
    }
  }

  SolveNulls(kBlanks);
  // Only a string's states read spaces alone.
  if (!model.sentence_mode) SolveNulls(kSpaces);
  std::array<std::uint32_t, kKinds> effective{};
  // A kind without a null table acts as kNothing, so pairs that differ only in such kinds share
  // one graph. If only kBlanks has a table, four graphs serve every pair.
  for (std::uint32_t k = 0; k < kKinds; ++k) effective[k] = nulls[k].sum.empty() ? kNothing : k;
  std::array<std::int32_t, kKinds * kKinds> built;
  built.fill(-1);
  for (std::uint32_t ku = 0; ku < kKinds; ++ku) {
    for (std::uint32_t kv = 0; kv < kKinds; ++kv) {
      const std::uint32_t key = effective[ku] * kKinds + effective[kv];
      if (built[key] < 0) {
        built[key] = static_cast<std::int32_t>(unit_graphs.size());
        unit_graphs.emplace_back();
        unit_graphs.back().Build(*this, static_cast<Kind>(effective[ku]), static_cast<Kind>(effective[kv]));
      }
      unit_of[ku * kKinds + kv] = static_cast<std::uint8_t>(built[key]);
    }
  }
  corners.Build(*this);
  keys.Sort();
}

namespace recognition {

using Grammar = Recogniser::Grammar;

// Two passes over the same alternatives: the first counts the parents of each symbol, the second
// fills them in. Both must apply the same conditions, or the fill would run past a symbol's range.
// A parent stands once per place, so it can occur more than once.
void LeftCorners::Build(const Grammar& g) {
  const std::size_t n = g.symbol_count;
  const std::vector<double>& nullable = g.nulls[kBlanks].sum;  // the widest kind
  auto corners = [&](const Alt& alt, auto&& take) {
    const std::span<const std::uint32_t> symbols = g.Symbols(alt);
    for (const std::uint32_t y : symbols) {
      // Taken before the test, so the first symbol that cannot vanish still counts as a corner.
      // For X made of A B C, where only A can span nothing, X becomes a parent of A and B but not
      // of C.
      take(y);
      if (nullable.empty() || nullable[y] == 0) break;
    }
  };
  parents_begin.assign(n + 1, 0);
  g.ForEachAlt([&](std::uint32_t, const Alt& alt) {
    if (alt.chance > 0 && !g.Terminal(alt)) corners(alt, [&](std::uint32_t y) { ++parents_begin[y + 1]; });
  });
  // Counts were stored one place up, so the running sum turns them into beginnings: counts 2, 0, 3
  // give 0, 2, 2, 5.
  for (std::size_t s = 0; s < n; ++s) parents_begin[s + 1] += parents_begin[s];
  parents.resize(parents_begin[n]);
  std::vector<std::uint32_t> fill(parents_begin.begin(), parents_begin.end() - 1);
  g.ForEachAlt([&](std::uint32_t, const Alt& alt) {
    if (alt.chance > 0 && !g.Terminal(alt)) corners(alt, [&](std::uint32_t y) { parents[fill[y]++] = alt.owner; });
  });

  // What can begin with blanks alone: their owners and everything above.
  std::vector<std::uint32_t> work;
  g.ForEachAlt([&](std::uint32_t, const Alt& alt) {
    if (alt.chance == 0 || !(alt.flags & kPureBlanks)) return;
    // Allocated at the first such terminal only, so an empty vector means there are none.
    if (blank_start.empty()) blank_start.assign(n, false);
    if (!blank_start[alt.owner]) {
      blank_start[alt.owner] = true;
      work.push_back(alt.owner);
    }
  });
  while (!work.empty()) {
    const std::uint32_t y = work.back();
    work.pop_back();
    for (std::uint32_t e = parents_begin[y]; e < parents_begin[y + 1]; ++e) {
      const std::uint32_t x = parents[e];
      if (!blank_start[x]) {
        // Marked before it is pushed, so each symbol enters the work list once and cycles of rules
        // end.
        blank_start[x] = true;
        work.push_back(x);
      }
    }
  }
}

void TerminalKeys::Sort() {
  // By the hash's high bits, about four terminals to a directory entry;
  // sorted a byte at a time, since a scatter over the whole array at once
  // would miss the caches for nearly every terminal.
  const auto width = static_cast<std::uint32_t>(std::bit_width(sorted.size()));
  // For 1000 terminals the width is 10, giving 8 bits and 256 entries of about four each. Up to 63
  // terminals, or none, get 16 entries.
  const std::uint32_t bits = width > 6 ? width - 2 : 4;
  shift = 32 - bits;
  std::vector<Key> other(sorted.size());
  // Lowest digit first, and each pass keeps the order of equal digits, so the last pass leaves the
  // whole prefix sorted. With 13 bits the passes take 8 bits from bit 19 and then 5 from bit 27.
  // Bits below the shift are not sorted on.
  for (std::uint32_t low = shift; low < 32; low += 8) {
    const std::uint32_t width = std::min<std::uint32_t>(8, 32 - low);
    std::array<std::uint32_t, 257> count{};
    for (const Key& k : sorted) ++count[((k.hash >> low) & ((1u << width) - 1)) + 1];
    for (std::size_t d = 0; d < 256; ++d) count[d + 1] += count[d];
    for (const Key& k : sorted) other[count[(k.hash >> low) & ((1u << width) - 1)]++] = k;
    sorted.swap(other);
  }
  std::vector<Key>().swap(other);
  sorted.shrink_to_fit();
  // One entry more than there are prefixes, so directory[d + 1] exists for the last one too.
  directory.assign((std::size_t{1} << bits) + 1, 0);
  for (const Key& k : sorted) ++directory[(k.hash >> shift) + 1];
  for (std::size_t d = 0; d + 1 < directory.size(); ++d) directory[d + 1] += directory[d];
}

void UnitGraph::Build(const Grammar& grammar, Kind ku, Kind kv) {
  // Without null chances at either end, only an alternative of a single symbol can be a unit step.
  const bool plain = grammar.nulls[ku].sum.empty() && grammar.nulls[kv].sum.empty();
  std::vector<double> suffix, suffix_best;
  std::size_t group = 0;  // the edges of the present owner begin here
  std::uint32_t owner = kNone;
  auto close_group = [&] {
    // One edge per pair of symbols: the sum of their chances, the best of them.
    std::sort(edges.begin() + static_cast<std::ptrdiff_t>(group), edges.end(),
              [](const UnitEdge& x, const UnitEdge& y) { return x.to < y.to; });
    // Compacts in place: kept never passes k, so no edge is overwritten before it is read.
    // Alternatives of 30 and 20 percent for the same pair become one edge with sum 0.5 and best
    // 0.3.
    std::size_t kept = group;
    for (std::size_t k = group; k < edges.size(); ++k) {
      const UnitEdge e = edges[k];
      if (kept > group && edges[kept - 1].to == e.to) {
        UnitEdge& last = edges[kept - 1];
        last.sum += e.sum;
        if (e.best > last.best) {
          last.best = e.best;
          last.alt = e.alt;
          last.pos = e.pos;
        }
      } else {
        edges[kept++] = e;
      }
    }
    edges.resize(kept);
    group = kept;
  };
  grammar.ForEachAlt([&](std::uint32_t a, const Alt& alt) {
    if (alt.chance == 0 || grammar.Terminal(alt)) return;
    // An owner's alternatives come in a row, so a change of owner ends its group; the last group
    // is closed after the loop.
    if (alt.owner != owner) {
      close_group();
      owner = alt.owner;
    }
    const std::span<const std::uint32_t> symbols = grammar.Symbols(alt);
    const std::size_t k = symbols.size();
    if (plain) {
      if (k == 1) edges.push_back({alt.owner, symbols[0], Grammar::P(alt), Grammar::P(alt), a, 0});
      return;
    }
    suffix.assign(k + 1, 1.0);
    suffix_best.assign(k + 1, 1.0);
    // suffix[j] is the chance that the symbols from j on all span nothing at the end. Take A B C
    // at 50 percent, with null chances 0.2, 0.1 and 0.5 in both kinds: the edge to A gets 0.5 *
    // 0.1 * 0.5 = 0.025, to B 0.5 * 0.2 * 0.5 = 0.05, to C 0.5 * 0.2 * 0.1 = 0.01.
    for (std::size_t j = k; j-- > 0;) {
      suffix[j] = suffix[j + 1] * grammar.NullSum(kv, symbols[j]);
      suffix_best[j] = suffix_best[j + 1] * grammar.NullBest(kv, symbols[j]);
    }
    double prefix = 1.0, prefix_best = 1.0;
    // Once a symbol cannot vanish at the start, nothing after it can be the one that spans all, so
    // the loop stops.
    for (std::size_t j = 0; j < k && prefix > 0; ++j) {
      if (suffix[j + 1] > 0) {
        edges.push_back({alt.owner, symbols[j], Grammar::P(alt) * prefix * suffix[j + 1],
                         Grammar::P(alt) * prefix_best * suffix_best[j + 1], a, static_cast<std::uint32_t>(j)});
      }
      prefix *= grammar.NullSum(ku, symbols[j]);
      prefix_best *= grammar.NullBest(ku, symbols[j]);
    }
  });
  close_group();
  edges.shrink_to_fit();
  const std::size_t n = grammar.symbol_count;
  out.assign(n + 1, 0);
  in_begin.assign(n + 1, 0);
  // out and in_begin are already filled with zeros, so every symbol has an empty range; rank and
  // the cycle tables stay empty.
  if (edges.empty()) return;
  for (const UnitEdge& e : edges) ++out[e.from + 1];
  for (std::size_t s = 0; s < n; ++s) out[s + 1] += out[s];
  {
    // Rules come in the file's order, symbols are numbered as first named:
    // the edges by symbol, each owner's kept in order.
    std::vector<UnitEdge> sorted(edges.size());
    std::vector<std::uint32_t> fill(out.begin(), out.end() - 1);
    for (const UnitEdge& e : edges) sorted[fill[e.from]++] = e;
    edges.swap(sorted);
  }
  for (const UnitEdge& e : edges) ++in_begin[e.to + 1];
  for (std::size_t s = 0; s < n; ++s) in_begin[s + 1] += in_begin[s];
  // Holds places in edges, so it can be made only after the edges have their final order.
  in_edges.assign(edges.size(), 0);
  {
    std::vector<std::uint32_t> fill(in_begin.begin(), in_begin.end() - 1);
    for (std::uint32_t e = 0; e < edges.size(); ++e) in_edges[fill[edges[e].to]++] = e;
  }
  std::vector<std::uint32_t> targets(edges.size());
  for (std::size_t e = 0; e < edges.size(); ++e) targets[e] = edges[e].to;
  rank.assign(n, 0);
  cycle_of.assign(n, kNone);
  std::uint32_t next_rank = 0;
  const Components parts = StrongComponents(out, targets);
  for (std::size_t c = 0; c < parts.Count(); ++c) {
    const std::span<const std::uint32_t> component = parts.Members(c);
    const bool cyclic = Cyclic(parts, c, out, targets);
    for (const std::uint32_t s : component) rank[s] = next_rank;
    ++next_rank;
    if (!cyclic) continue;
    if (cycle_place.empty()) cycle_place.assign(n, kNone);
    Cycle cycle;
    cycle.members.assign(component.begin(), component.end());
    const std::size_t m = component.size();
    // Every member needs its place before the matrix is filled, since an edge may lead to any
    // other member. The index is cycles.size() because the cycle is pushed at the end.
    for (std::size_t i = 0; i < m; ++i) {
      cycle_of[component[i]] = static_cast<std::uint32_t>(cycles.size());
      cycle_place[component[i]] = static_cast<std::uint32_t>(i);
    }
    if (m <= kDenseLimit) {
      // The inverse of I - U, column by column.
      std::vector<double> a(m * m, 0.0);
      for (std::size_t i = 0; i < m; ++i) {
        a[i * m + i] = 1.0;
        for (std::uint32_t e = out[component[i]]; e < out[component[i] + 1]; ++e) {
          const std::uint32_t to = edges[e].to;
          // Edges that leave the cycle are left out. With A to B at 0.5 and B to A at 0.4 the
          // determinant is 1 - 0.2 = 0.8, and the inverse has 1 / 0.8 = 1.25 for A to itself: the
          // sum 1 + 0.2 + 0.04 and so on over all rounds. A step from a symbol to itself lowers
          // its diagonal 1.
          if (cycle_of[to] == cycle_of[component[i]]) a[i * m + cycle_place[to]] -= edges[e].sum;
        }
      }
      cycle.inverse.assign(m * m, 0.0);
      DenseLu lu;
      if (lu.Factor(std::move(a), m)) {
        std::vector<double> column(m);
        for (std::size_t j = 0; j < m; ++j) {
          std::fill(column.begin(), column.end(), 0.0);
          column[j] = 1.0;
          lu.Solve(column);
          for (std::size_t i = 0; i < m; ++i) cycle.inverse[i * m + j] = column[i];
        }
      }
    }
    cycles.push_back(std::move(cycle));
  }
}

}  // namespace recognition
}  // namespace praatwiel
