#include "symbol_table.h"

#include <chrono>
#include <functional>
#include <limits>
#include <new>
#include <random>

namespace praatwiel {

namespace {

// Different in every process, so that no file can be written whose names
// meet in few slots: with std::hash alone, names can be found offline whose
// hashes agree in the bits that choose a slot, and each such name then costs
// a walk past all the others.
std::uint64_t ProcessSeed() {
  auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    seed ^= (std::uint64_t{device()} << 32) | device();
  } catch (...) {
    // No source of entropy: the clock must do.
  }
  return seed;
}

}  // namespace

SymbolTable::SymbolTable() : starts_{0}, slots_(64) {}

std::uint32_t SymbolTable::HashOf(std::string_view name) {
  static const std::uint64_t seed = ProcessSeed();
  // Every bit of the seeded hash bears on every bit of the result (the
  // finaliser of splitmix64), so names whose hashes differ anywhere fall
  // into unrelated slots.
  std::uint64_t x = static_cast<std::uint64_t>(std::hash<std::string_view>{}(name)) ^ seed;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
  return static_cast<std::uint32_t>(x ^ (x >> 31));
}

std::size_t SymbolTable::SlotOf(std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t value = slots_[slot];
    if (value == 0 || SymbolText(value - 1) == name) return slot;
  }
}

void SymbolTable::Rehash(std::size_t slots) {
  std::vector<std::uint32_t> fresh(slots);
  const std::size_t mask = slots - 1;
  // The names are all different: each takes the first empty slot on its way.
  for (std::uint32_t number = 0; number < SymbolCount(); ++number) {
    std::size_t slot = HashOf(SymbolText(number)) & mask;
    while (fresh[slot] != 0) slot = (slot + 1) & mask;
    fresh[slot] = number + 1;
  }
  slots_.swap(fresh);
}

void SymbolTable::Reserve(std::size_t names) {
  std::size_t slots = slots_.size();
  while (4 * names > 3 * slots) slots *= 2;
  if (slots != slots_.size()) Rehash(slots);
  starts_.reserve(names + 1);
}

std::uint32_t SymbolTable::Intern(std::string_view name) {
  const std::uint32_t hash = HashOf(name);
  const std::size_t slot = SlotOf(name, hash);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  if (texts_.size() + name.size() > std::numeric_limits<std::uint32_t>::max() ||
      SymbolCount() + 1 >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  // What fails is undone, so that a failure leaves the table as it was.
  const auto number = static_cast<std::uint32_t>(SymbolCount());
  const std::size_t bytes = texts_.size();
  try {
    texts_.append(name);
    starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
    if (4 * SymbolCount() > 3 * slots_.size()) {
      Rehash(2 * slots_.size());
      return number;
    }
  } catch (...) {
    starts_.resize(number + 1);
    texts_.resize(bytes);
    throw;
  }
  slots_[slot] = number + 1;
  return number;
}

std::int64_t SymbolTable::Find(std::string_view name, std::uint32_t hash) const {
  return std::int64_t{slots_[SlotOf(name, hash)]} - 1;
}

std::size_t SymbolTable::MemoryBytes() const {
  return texts_.capacity() + (starts_.capacity() + slots_.capacity()) * sizeof(std::uint32_t);
}

}  // namespace praatwiel
