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
  // since no chance is negative, the sums from first to last never fall.
  struct Span {
    std::uint32_t first, last;
  };
  // Rules up to this long are counted through, without a branch that
  // guesses wrong; longer ones are first narrowed down by halves.  The entry
  // a draw chooses is the first plus the number of sums below the draw.
  static constexpr std::uint32_t kCountedRule = 16;
  // A symbol's rule in one number, since a grammar of many small rules has
  // as many symbols as entries: most rules are short and start early enough
  // to be told as first * kCountedRule + (last - first); any other is
  // kLongRule plus its place in long_rules.
  static constexpr std::uint32_t kNoRule = 0xFFFFFFFF;
  static constexpr std::uint32_t kLongRule = 0x80000000;
  std::vector<std::uint32_t> rules;  // per symbol number
  std::vector<Span> long_rules;

  void SetRule(std::uint32_t symbol, std::uint32_t first, std::uint32_t last) {
    if (last - first < kCountedRule && first < kLongRule / kCountedRule) {
      rules[symbol] = first * kCountedRule + (last - first);
    } else {
      rules[symbol] = kLongRule + static_cast<std::uint32_t>(long_rules.size());
      long_rules.push_back({first, last});
    }
  }

  // A body that starts with "*" is a terminal text, shown without its
  // commas straight from the table; any other is a list of names, each of
  // which has its place in refs.  The k-th list's names run from
  // names_begin[k] to names_begin[k + 1].  An entry's list is told by a
  // byte, kListed plus the number of lists before it among its 64 entries
  // (0 for a terminal text), and the number of lists before those 64.
  static constexpr std::uint8_t kListed = 0x80;
  std::vector<std::uint8_t> listed;
  std::vector<std::uint32_t> listed_before;
  std::vector<std::uint32_t> names_begin;
  // Past this many references a name's own place would not fit beside it.
  static constexpr std::size_t kMostPlaces = std::size_t{1} << 30;

  struct Range {
    std::uint32_t begin, size;
  };
  // The places in refs of the names of entry j's body; none for a terminal text.
  Range Names(std::size_t j) const {
    const std::uint8_t list = listed[j];
    if (list == 0) return {0, 0};
    const std::size_t k = listed_before[j / 64] + (list & ~kListed);
    return {names_begin[k], names_begin[k + 1] - names_begin[k]};
  }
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
    for (std::size_t j = 0; j < listed.size(); ++j) {
      const Range names = Names(j);
      if (place < names.begin || place >= std::size_t{names.begin} + names.size) continue;
      std::string_view list = table.Alternative(j);
      for (std::size_t k = names.begin; k < place; ++k) list.remove_prefix(list.find(',') + 1);
      return list.substr(0, list.find(','));
    }
    return {};  // not reached: every such place is in a body
  }

  // The entry that draw r chooses for a symbol, or -1 when none rewrites it.
  std::int64_t Pick(const RuleTable& table, std::int32_t ref, int r) const {
    if (ref < 0 || static_cast<std::size_t>(ref) >= rules.size()) return -1;
    const std::uint32_t rule = rules[static_cast<std::size_t>(ref)];
    if (rule == kNoRule) return -1;
    std::uint32_t low, count;
    if (rule < kLongRule) {
      low = rule / kCountedRule;
      count = rule % kCountedRule + 1;
    } else {
      const Span span = long_rules[rule - kLongRule];
      low = span.first;
      count = span.last - span.first + 1;
    }
    if (r <= 0) return low;  // no sum is negative
    // Every sum is at most 100, so a larger draw compares with them all as
    // 255 does; sums and draw are then bytes, which count many at a time.
    const auto draw = static_cast<std::uint8_t>(std::min(r, 255));
    const std::uint8_t* sums = table.ClampedCumulatives();
    // A long rule is searched by halves: the first sum that reaches the draw
    // lies after every sum below it.
    while (count > kCountedRule) {
      const std::uint32_t half = count / 2;
      if (sums[low + half - 1] < draw) {
        low += half;
        count -= half;
      } else {
        count = half;
      }
    }
    std::uint32_t below = 0;
    for (std::uint32_t j = 0; j < count; ++j) below += sums[low + j] < draw;
    return below < count ? low + below : -1;
  }
};

}  // namespace praatwiel
