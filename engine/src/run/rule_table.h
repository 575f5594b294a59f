// The rule table: what a parse leaves of a grammar's rule lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reading/symbol_table.h"

namespace praatwiel {

// One alternative of one rule.
struct TGram {
  std::string Symbol;
  // Running sum of the chances of the rule line up to this alternative.  Kept
  // in 64 bits so that huge chances in a faulty line cannot overflow.
  std::int64_t Cumulative = 0;
  std::string Alternative;

  friend bool operator==(const TGram&, const TGram&) = default;
};

// The entries, each with its symbol's number and where its text lies.  A
// parse writes entries 0 on, and those past the last it writes keep what an
// earlier, larger grammar left there.  No choice reaches them, so they must
// cost a later parse nothing: their texts and symbols' names lie in a part
// of their own, which a parse leaves alone unless entries join or leave it.
class RuleTable {
 public:
  // `size` entries of the empty symbol, with empty texts.
  explicit RuleTable(std::size_t size);

  std::size_t size() const { return entries_.size(); }
  TGram operator[](std::size_t i) const {
    return {std::string(Symbol(i)), Cumulative(i), std::string(Alternative(i))};
  }
  std::string_view Symbol(std::size_t i) const { return PartOf(i).symbols.SymbolText(entries_[i].symbol); }
  std::int64_t Cumulative(std::size_t i) const { return sums_[i]; }
  std::string_view Alternative(std::size_t i) const {
    const Entry& entry = entries_[i];
    return std::string_view(PartOf(i).texts).substr(entry.offset, entry.length);
  }
  // Entries of the last parse with the same number have the same symbol;
  // past them the numbers are of another numbering.
  std::uint32_t SymbolNumber(std::size_t i) const { return entries_[i].symbol; }

  // The texts of the last parse's entries, back to back in one buffer that
  // stays where it is until the next parse; entry i's text lies there at
  // ParseTextOffset(i) when i is one of them.
  std::string_view ParseTexts() const { return current_.texts; }
  bool OfLastParse(std::size_t i) const { return i < written_; }
  std::size_t ParseTextOffset(std::size_t i) const { return entries_[i].offset; }

  // The names of the last parse's symbols.
  std::int64_t Find(std::string_view symbol) const { return current_.symbols.Find(symbol); }
  std::string_view SymbolText(std::uint32_t number) const { return current_.symbols.SymbolText(number); }
  std::size_t SymbolCount() const { return current_.symbols.SymbolCount(); }

  // A parse collects its entries aside, from BeginRewrite on, and EndRewrite
  // puts them in place of the first ones, so that the table stays whole
  // whatever ends the parse.  The room asked for is made at once, so that a
  // large grammar does not pass through copies of a growing buffer.  After
  // a failed EndRewrite (no memory) the table is as before and a later call
  // may end it.
  void BeginRewrite(std::size_t entries, std::size_t text_bytes, std::size_t symbols);
  // The number of a symbol of the parse under way.
  std::uint32_t Intern(std::string_view symbol) { return new_.symbols.Intern(symbol); }
  void Append(std::uint32_t symbol, std::int64_t cumulative, std::string_view alternative);
  void EndRewrite();
  // The bytes the table holds, its room to grow included.
  std::size_t MemoryBytes() const;

 private:
  // Where an entry's text lies, and its symbol.
  struct Entry {
    std::size_t offset;
    std::uint32_t symbol;
    std::uint32_t length;
  };
  struct Part {
    std::string texts;
    SymbolTable symbols;
  };
  // The running sums lie apart from the rest, so that a choice's search
  // among a rule's sums reads no more than a few cache lines.
  std::vector<std::int64_t> sums_;
  std::vector<Entry> entries_;
  // Entries 0 to written_ - 1, those the last parse wrote, are of current_;
  // the rest are kept_.
  Part current_, kept_;
  std::size_t written_ = 0;
  const Part& PartOf(std::size_t i) const { return i < written_ ? current_ : kept_; }
  // The bytes of kept_'s texts that entries still use; the rest is what
  // overwritten entries left, and so are some of its symbols.
  std::size_t kept_bytes_ = 0;

  // The parse under way.
  bool rewriting_ = false;
  std::vector<std::int64_t> new_sums_;
  std::vector<Entry> new_entries_;
  Part new_;
  // Copies the texts and symbols' names of entries first to end from `from`
  // into `into`, where the entries find them from then on; returns the
  // bytes of their texts.  A failure changes no entry.
  std::size_t CopyEntries(const Part& from, Part& into, std::size_t first, std::size_t end);
};

}  // namespace praatwiel
