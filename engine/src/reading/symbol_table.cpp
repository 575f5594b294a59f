#include "reading/symbol_table.h"

#include <sodium.h>

#include <cstring>
#include <limits>
#include <new>

namespace praatwiel {

namespace {

// A key of its own in every process, so that no names can be written whose
// hashes meet: SipHash of the name's bytes under a key that nobody outside
// the process knows.  A hash with a fixed key (std::hash) can be run
// backwards, and names made to share all of its bits would each cost a walk
// past all the others.
struct Key {
  unsigned char bytes[crypto_shorthash_KEYBYTES];
  Key() {
    // The key comes from the system's source of randomness (libsodium ends
    // the process when there is none); a failed sodium_init only leaves its
    // faster code paths of other functions unchosen, and SipHash has one.
    if (sodium_init() < 0) {
    }
    crypto_shorthash_keygen(bytes);
  }
};

}  // namespace

SymbolTable::SymbolTable() : starts_{0}, slots_(64) {}

std::uint32_t SymbolTable::HashOf(std::string_view name) {
  static const Key key;
  unsigned char out[crypto_shorthash_BYTES];
  crypto_shorthash(out, reinterpret_cast<const unsigned char*>(name.data()), name.size(), key.bytes);
  std::uint32_t hash;
  std::memcpy(&hash, out, sizeof hash);
  return hash;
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

std::size_t SymbolTable::SlotsLookedAt(std::string_view name) const {
  // The look-up walks one slot at a time from the hash's slot to the one it ends at.
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t hash = HashOf(name);
  return ((SlotOf(name, hash) - (hash & mask)) & mask) + 1;
}

std::size_t SymbolTable::MemoryBytes() const {
  return texts_.capacity() + (starts_.capacity() + slots_.capacity()) * sizeof(std::uint32_t);
}

}  // namespace praatwiel
