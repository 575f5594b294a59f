// An index from small keys to 32-bit values in one array, by open addressing:
// the chart of a text makes millions of entries, and a heap node per entry
// would take more room and time than the entries themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace praatwiel {

template <class Key, class Hash>
class FlatIndex {
 public:
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

  std::uint32_t Find(const Key& key) const {
    if (slots_.empty()) return kAbsent;
    for (std::size_t s = Hash{}(key) & mask_;; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.value == kAbsent) return kAbsent;
      if (slot.key == key) return slot.value;
    }
  }

  // The value of `key`; when there is none, `value` becomes it and `added`
  // is set.
  std::uint32_t FindOrAdd(const Key& key, std::uint32_t value, bool& added) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    for (std::size_t s = Hash{}(key) & mask_;; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.value == kAbsent) {
        slot.key = key;
        slot.value = value;
        used_.push_back(static_cast<std::uint32_t>(s));
        ++size_;
        added = true;
        return value;
      }
      if (slot.key == key) {
        added = false;
        return slot.value;
      }
    }
  }

  // Empties the index in time of its entries, keeping its room.
  void Clear() {
    for (const std::uint32_t s : used_) slots_[s].value = kAbsent;
    used_.clear();
    size_ = 0;
  }

  std::size_t Size() const { return size_; }
  std::size_t Bytes() const { return slots_.capacity() * sizeof(Slot) + used_.capacity() * sizeof(std::uint32_t); }

 private:
  struct Slot {
    Key key{};
    std::uint32_t value = kAbsent;
  };

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    used_.clear();
    for (const Slot& slot : old) {
      if (slot.value == kAbsent) continue;
      std::size_t s = Hash{}(slot.key) & mask_;
      while (slots_[s].value != kAbsent) s = (s + 1) & mask_;
      slots_[s] = slot;
      used_.push_back(static_cast<std::uint32_t>(s));
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> used_;  // the slots in use, for Clear
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

// Mixes the bits of a 64-bit number, so that its low bits choose a slot well.
inline std::uint64_t MixBits(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace praatwiel
