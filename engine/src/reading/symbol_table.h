// The names of a grammar's symbols, each kept once and known by a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace praatwiel {

// Numbers are given in the order the names are first seen, so that nothing
// a run shows depends on the hash.  The names lie back to back in one
// buffer, found again through an open-addressing table of numbers: a
// grammar of many small rules has a symbol for every few bytes, and a node
// per name would weigh more than its line.
class SymbolTable {
 public:
  SymbolTable();

  // The number of a name, adding it when it is new.
  std::uint32_t Intern(std::string_view name);
  // The number of a name, or -1 when it was never added.
  std::int64_t Find(std::string_view name) const { return Find(name, HashOf(name)); }
  std::int64_t Find(std::string_view name, std::uint32_t hash) const;
  // The hash that Find may be given, for a caller that keeps it with the name.
  static std::uint32_t HashOf(std::string_view name);
  // Makes room for this many names in all, so that a large grammar's table
  // is made once to its size instead of in doubling steps.
  void Reserve(std::size_t names);

  std::string_view SymbolText(std::uint32_t number) const {
    return std::string_view(texts_).substr(starts_[number], starts_[number + 1] - starts_[number]);
  }
  std::size_t SymbolCount() const { return starts_.size() - 1; }
  std::size_t MemoryBytes() const;
  // How many slots a look-up of the name reads, its own or the empty one
  // that ends it included: what a name costs, for the tests.
  std::size_t SlotsLookedAt(std::string_view name) const;

 private:
  std::string texts_;
  std::vector<std::uint32_t> starts_;  // of each name, and the end of the last
  // A name's number plus one, 0 in an empty slot; their count is a power of
  // two, at most three quarters of them in use.
  std::vector<std::uint32_t> slots_;
  std::size_t SlotOf(std::string_view name, std::uint32_t hash) const;
  void Rehash(std::size_t slots);
};

}  // namespace praatwiel
