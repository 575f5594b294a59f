// The form a successful parse leaves for making sentences: every name a
// number, every alternative a text or a list of numbers, and a choice that
// takes a few steps whatever the rule's length.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "praatwiel/engine.h"
#include "run/rule_table.h"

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
  std::uint32_t Choose(std::uint32_t symbol, int r) const;
  // The table entry that an alternative was compiled from.
  std::size_t EntryOf(std::uint32_t alternative) const {
    return alternative < entries_ ? alternative : table_entries_[alternative - entries_];
  }

  // A fault of an expansion: the symbol that ends the run and, for a name
  // that no rule has, where that name stood.
  struct Fault {
    enum class Kind { NotRewritten, TooLong } kind;
    std::uint32_t symbol;
    const std::uint32_t* at;
  };
  // Up to `count` (at least 1) sentences of the start symbol on the
  // engine's draws, finished, each with its line break, at the end of
  // `buffer`, until it is Full(); returns how many, or -1 on a fault, when
  // the buffer keeps the sentences before it.  Many sentences a call take
  // a sums sentence from 469 instructions to 356, and one of the 1,000
  // rules from 1,292 to 1,180.
  template <class Draws>
  std::int32_t Sentences(Draws& draws, SentenceBuffer& buffer, bool sentence_mode, std::int32_t count,
                         Fault& fault) const;
  // Expands a list of symbols into the texts of its terminals as the table
  // keeps them, stars and all, without their commas.
  template <class Draws>
  bool Expand(Draws& draws, const std::uint32_t* begin, const std::uint32_t* end, std::string& out,
              Fault& fault) const;

  // The name of a symbol as the grammar writes it; `at` is where it stands,
  // which tells a name that no rule has.  Null `at` when it is none of this
  // form's bodies.
  std::string_view NameOf(std::uint32_t symbol, const std::uint32_t* at) const;

 private:
  // A body that starts with "*" is a terminal: its text as the sentence
  // holds it, finished (SentenceWriter): commas gone, every star a space,
  // "*#" the " ." of a period.  A text of one star, at its start, and no
  // comma or "#" after it differs from the table's only in that first
  // byte, which the writer sets itself: such texts, most of them, are read
  // where the table keeps them, in table_texts_.  The others are copied
  // finished into texts_, and their `begin` carries kCopied.  A copy of
  // every text would take the run on the benchmark's 80,000 rules from
  // 39.8 to 45.3 MiB.  Any other body is a list of names in names_.  A list
  // has at least one name and a text at least its star, so the sign of
  // `size` tells which: a list's count of names, or minus the text's
  // length.  Every text has SentenceWriter::kMove bytes to read from its
  // start.
  struct Alternative {
    std::uint32_t begin = 0;
    std::int32_t size = 0;
  };
  static constexpr std::uint32_t kCopied = std::uint32_t{1} << 31;
  // Expands begin..end depth first on the draws, on an explicit stack, and
  // again for as long as `out` wants; each terminal goes to `out` (the
  // sentences written, or the expanded text).  With kByRows each choice is
  // read from rows_.
  template <bool kByRows, class Draws, class Out>
  bool Walk(Draws& draws, const std::uint32_t* begin, const std::uint32_t* end, Out& out, Fault& fault) const;
  struct Expanded;
  struct Written;
  // A rule of many alternatives chooses through a table of the draws: draw r
  // takes the alternative at first + draw[r - 1].  Those are the rule's own
  // entries, or, when the rule is too long for that, copies of the at most
  // 100 that a draw reaches.
  struct DrawTable {
    std::uint32_t first;
    std::uint8_t draw[100];
  };
  // Up to this many entries a rule finds its alternative among its sums,
  // which takes no memory beyond its entries: the first sum that reaches
  // the draw, looked for among 8 sums at a time (Choose; a sentence of the
  // 80,000 rules takes 1,499 instructions so, 1,732 with one sum at a
  // time).  A table takes 104 bytes, which for grammars of many short
  // rules would weigh as much as their entries (8 MB for the 80,000 rules
  // of 10 alternatives of the benchmark; a million rules of one
  // alternative would take 100 MB).  Past this a table costs at most 8
  // bytes an entry.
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
  // Per entry its running sum, at most 100, for the scan; then 16 sums of
  // 100, so that 16 can be read from any entry.
  std::vector<std::uint8_t> sums_;
  // Per entry of the table (only those a draw reaches hold a body), then
  // the alternatives of the draw tables, with table_entries_ their entries.
  std::vector<Alternative> alternatives_;
  std::vector<std::uint32_t> table_entries_;
  std::vector<DrawTable> tables_;
  // A grammar of few symbols keeps, per symbol, the alternative that each
  // of the 100 draws chooses (size 0 where none), the same as Choose and
  // alternatives_ give: a choice is then one read.  Instructions per
  // sentence without and with them (callgrind): sums 440 and 356, deep
  // 14,393 and 11,204, 1,000 rules 1,499 and 1,180.  At 800 bytes a symbol
  // they are kept to grammars whose rows take at most kRowsMost bytes,
  // about 1,300 symbols.
  std::vector<Alternative> rows_;
  static constexpr std::size_t kRowsMost = std::size_t{1} << 20;
  std::string texts_;
  std::vector<std::uint32_t> names_;
  std::uint32_t start_ = 0;

  bool InTable(std::uint32_t entry, std::string_view text) const;
  void CompileBody(std::uint32_t alternative, std::uint32_t entry, bool in_table);
  void CompileRule(std::uint32_t symbol, std::uint32_t first, std::uint32_t end);
};

inline std::uint32_t CompiledGrammar::Choose(std::uint32_t symbol, int r) const {
  const std::uint32_t at = rules_[symbol];
  if (at < entries_) {
    // The alternative is the rule's first whose sum reaches the draw, as a
    // scan of the table finds it.  The rule ends at its first 100, within
    // kCountMost sums, and sums_ has 16 sums past any entry.  Every sum is
    // at most 100, so a byte's top bit in sum + 128 - r is set exactly
    // where sum >= r, with no carry into the next byte: 8 sums are looked
    // at in one addition.
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
      const std::uint64_t add = static_cast<std::uint64_t>(128 - r) * kOnes;
      std::uint64_t eight;
      std::memcpy(&eight, sums_.data() + at, 8);
      if (const std::uint64_t reached = (eight + add) & kTops; reached != 0) {
        return at + static_cast<std::uint32_t>(std::countr_zero(reached)) / 8;
      }
      std::memcpy(&eight, sums_.data() + at + 8, 8);
      return at + 8 + static_cast<std::uint32_t>(std::countr_zero((eight + add) & kTops)) / 8;
    } else {
      std::uint32_t alternative = at;
      while (sums_[alternative] < r) ++alternative;
      return alternative;
    }
  }
  if (at == kNone) return kNone;
  const DrawTable& table = tables_[at - entries_];
  const std::uint8_t offset = table.draw[r - 1];
  return offset == kNoDraw ? kNone : table.first + offset;
}

}  // namespace praatwiel
