// The form a successful parse leaves for making sentences: every name a
// number, every alternative a text or a list of numbers, and a choice that
// takes a few steps whatever the rule's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rule_table.h"

namespace praatwiel {

class CompiledGrammar {
 public:
  // The symbols of rule entries 0..entries-1 of the table, which must stay
  // as it is while this form is used.
  CompiledGrammar(const RuleTable& table, std::size_t entries);

  // A symbol is a rule's number in the table; a name that no rule has is
  // NoRule(), the same for every such name.
  std::uint32_t NoRule() const { return static_cast<std::uint32_t>(rules_.size() - 1); }
  std::uint32_t Start() const { return start_; }
  std::uint32_t Resolve(std::string_view name) const;

  // The alternative that draw r (1..100) chooses for a symbol, or kNone.
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::uint32_t Choose(std::uint32_t symbol, int r) const {
    const std::uint32_t at = rules_[symbol];
    if (at < entries_) {
      // The first sum that reaches the draw lies after all sums below it:
      // they are counted, without a branch that the draws would make guess
      // wrong.  A counted rule ends at 100, so the count stops there.
      std::uint32_t alternative = at;
      for (std::uint32_t k = at; sums_[k] < 100; ++k) alternative += sums_[k] < r;
      return alternative;
    }
    if (at == kNone) return kNone;
    const DrawTable& table = tables_[at - entries_];
    const std::uint8_t offset = table.draw[r - 1];
    return offset == kNoDraw ? kNone : table.first + offset;
  }
  // The table entry that an alternative was compiled from.
  std::size_t EntryOf(std::uint32_t alternative) const {
    return alternative < entries_ ? alternative : table_entries_[alternative - entries_];
  }

  // Expands a list of symbols into the texts of its terminals, depth first,
  // on the engine's draws.  On a fault returns false with the symbol that
  // ends the run and, for a name that no rule has, where that name stood.
  struct Fault {
    enum class Kind { NotRewritten, TooLong } kind;
    std::uint32_t symbol;
    const std::uint32_t* at;
  };
  template <class Draws>
  bool Expand(Draws& draws, const std::uint32_t* begin, const std::uint32_t* end, std::string& out,
              Fault& fault) const;

  // The name of a symbol as the grammar writes it; `at` is where it stands,
  // which tells a name that no rule has.  Null `at` when it is none of this
  // form's bodies.
  std::string_view NameOf(std::uint32_t symbol, const std::uint32_t* at) const;

 private:
  // A body that starts with "*" is a terminal: its text without commas.
  // Most texts have none and are read where the table keeps them, in
  // table_texts_; only the others are copied without them into texts_, and
  // their `begin` carries kCopied.  A second copy of every text took a third
  // of the run's memory on the benchmark's 80,000 rules.  Any other body is
  // a list of names in names_.  A list has at least one name and a text at
  // least its star, so the sign of `size` tells which: a list's count of
  // names, or minus the text's length.
  struct Alternative {
    std::uint32_t begin = 0;
    std::int32_t size = 0;
  };
  static constexpr std::uint32_t kCopied = std::uint32_t{1} << 31;
  std::string_view TextOf(Alternative text) const {
    const char* const begin = (text.begin & kCopied) != 0 ? texts_.data() + (text.begin & ~kCopied)
                                                          : table_texts_.data() + text.begin;
    return {begin, static_cast<std::size_t>(-text.size)};
  }
  // A rule of many alternatives chooses through a table of the draws: draw r
  // takes the alternative at first + draw[r - 1].  Those are the rule's own
  // entries, or, when the rule is too long for that, copies of the at most
  // 100 that a draw reaches.
  struct DrawTable {
    std::uint32_t first;
    std::uint8_t draw[100];
  };
  // Up to this many entries a rule counts through its sums, which takes no
  // memory beyond its entries.  Per 1,000 choices in the choice benchmarks
  // (BM_Choose) counting takes about 5 us at 2 entries, 6 at 4, 8 at 8 and 9
  // at 10, a table 5 to 7; but a table takes 104 bytes, which for grammars
  // of many short rules would weigh as much as their entries (8 MB for the
  // 80,000 rules of 10 alternatives of the benchmark; a million rules of one
  // alternative would take 100 MB).  Past this a table costs at most 8 bytes
  // an entry.
  static constexpr std::uint32_t kCountMost = 12;
  // Offsets in a table reach this far; a longer rule (only chances of 0 make
  // one) chooses among copies of the entries its draws reach.
  static constexpr std::uint32_t kTableReach = 255;
  // A draw that chooses nothing: a rule ends at 100 after a good parse, but
  // after a faulty one the table holds the faulty line's entries, and those
  // of a rule whose sums stop short take a table, where draws above the last
  // sum are this.
  static constexpr std::uint8_t kNoDraw = 255;

  const RuleTable& table_;
  std::string_view table_texts_;
  std::uint32_t entries_;
  // Per symbol, and last NoRule(): below entries_ the entry its scan starts
  // at; else entries_ + its draw table's number; kNone when no rule
  // rewrites it.
  std::vector<std::uint32_t> rules_;
  // Per entry its running sum, at most 100, for the scan.
  std::vector<std::uint8_t> sums_;
  // Per entry of the table (only those a draw reaches hold a body), then
  // the alternatives of the draw tables, with table_entries_ their entries.
  std::vector<Alternative> alternatives_;
  std::vector<std::uint32_t> table_entries_;
  std::vector<DrawTable> tables_;
  std::string texts_;
  std::vector<std::uint32_t> names_;
  std::uint32_t start_ = 0;

  bool InTable(std::uint32_t entry, std::string_view text) const;
  void CompileBody(std::uint32_t alternative, std::uint32_t entry);
  void CompileRule(std::uint32_t symbol, std::uint32_t first, std::uint32_t end);
};

}  // namespace praatwiel
