// The index that a successful parse leaves for making sentences: the
// grammar's rules as the sentence path reads them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "praatwiel/engine.h"
#include "rule_table.h"

namespace praatwiel {

// Every symbol name is resolved once, so that a choice is an array step and a
// search among the few entries of one rule line, not a scan of the table.
struct Engine::Index {
  // A choice takes the first entry of the symbol, in table order, whose
  // Cumulative reaches the draw.  After a good parse the symbol's first line
  // is a run of entries ending at 100, so later lines are never reached; and
  // since no chance is negative, the sums from first to end never fall.
  // A symbol that no rule rewrites has an empty span.
  struct Span {
    std::uint32_t first = 0, end = 0;
  };
  std::vector<Span> rules;  // per symbol number

  // A body that starts with "*" is a terminal text, shown without its
  // commas straight from the table; any other is a list of names, each of
  // which has its place in refs.  Entry j's names run from names_begin[j]
  // to names_begin[j + 1]: none for a terminal text, since a list has at
  // least one.
  std::vector<std::uint32_t> names_begin;
  // Past this many references a name's own place would not fit beside it.
  static constexpr std::size_t kMostPlaces = std::size_t{1} << 30;

  struct Range {
    std::uint32_t begin, size;
  };
  Range Names(std::size_t j) const { return {names_begin[j], names_begin[j + 1] - names_begin[j]}; }
  // Symbols of the bodies: a symbol number; for a name that no rule has,
  // ~2r where r is its own place here, and its text is found again in the
  // table when it is shown, or ~(2n + 1) for unknown_names[n], the names of
  // lists from elsewhere.  A grammar of words written without "*" is all
  // such names, and a copy of each would take more than the grammar.
  std::vector<std::int32_t> refs;
  std::vector<std::string> unknown_names;
  std::int32_t start = 0;

  // Every piece of a comma-separated list, also an empty one, names a
  // symbol.  `in_table`: whether the list is a body of the table, where its
  // names can be found again.
  void AddList(const RuleTable& table, std::string_view list, bool in_table) {
    for (;;) {
      const std::size_t comma = list.find(',');
      refs.push_back(Resolve(table, list.substr(0, comma), in_table ? refs.size() : kMostPlaces));
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }

  // `place`: the name's place in refs when it can be found again there, or
  // kMostPlaces.
  std::int32_t Resolve(const RuleTable& table, std::string_view name, std::size_t place) {
    const std::int64_t number = table.Find(name);
    if (number >= 0) return static_cast<std::int32_t>(number);
    if (place < kMostPlaces) return ~static_cast<std::int32_t>(2 * place);
    if (unknown_names.size() >= kMostPlaces) throw std::bad_alloc();
    unknown_names.emplace_back(name);
    return ~static_cast<std::int32_t>(2 * (unknown_names.size() - 1) + 1);
  }

  // A name as the grammar writes it.  A name that no rule has is looked
  // for among the bodies: it is shown once, when it ends a sentence.
  std::string_view NameOf(const RuleTable& table, std::int32_t ref) const {
    if (ref >= 0) return table.SymbolText(static_cast<std::uint32_t>(ref));
    const auto unknown = static_cast<std::size_t>(~ref);
    if (unknown % 2 == 1) return unknown_names[unknown / 2];
    const std::size_t place = unknown / 2;
    // The last entry whose names begin at or before the place holds it.
    const auto after = std::upper_bound(names_begin.begin(), names_begin.end(), place);
    const auto j = static_cast<std::size_t>(after - names_begin.begin()) - 1;
    std::string_view list = table.Alternative(j);
    for (std::size_t k = names_begin[j]; k < place; ++k) list.remove_prefix(list.find(',') + 1);
    return list.substr(0, list.find(','));
  }

  // The entry that draw r chooses for a symbol, or -1 when none rewrites it.
  std::int64_t Pick(const RuleTable& table, std::int32_t ref, int r) const {
    if (ref < 0 || static_cast<std::size_t>(ref) >= rules.size()) return -1;
    const Span rule = rules[static_cast<std::size_t>(ref)];
    if (rule.first == rule.end) return -1;
    // By halves: the first sum that reaches the draw lies after every sum
    // below it.  `count` entries from `low` on are left, and the one chosen
    // may also be the entry after them.  The steps depend on the rule's
    // length only, not on the sums, so each half is kept without a branch
    // that random draws would make guess wrong; in the choice benchmarks
    // that is about twice as fast as the usual search, whose steps follow
    // the sums.
    std::uint32_t low = rule.first, count = rule.end - rule.first;
    while (count > 1) {
      const std::uint32_t half = count / 2;
      if (table.Cumulative(low + half - 1) < r) low += half;
      count -= half;
    }
    if (table.Cumulative(low) >= r) return low;
    return low + 1 < rule.end ? std::int64_t{low} + 1 : -1;
  }
};

}  // namespace praatwiel
