// A count too large for 64 bits: how many ways a grammar has to make its
// sentences grows with every level of its rules, and a handful of levels
// passes any machine number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace praatwiel {

// An unsigned integer of any size.  Its limbs hold nine decimal digits each,
// so that its decimal text is its limbs written out, without a division.
class BigCount {
 public:
  BigCount() = default;
  explicit BigCount(std::uint64_t value);

  void Add(const BigCount& other);
  BigCount Times(const BigCount& other) const;

  std::string Decimal() const;
  // Its number of decimal digits: 1 for 0.
  std::size_t Digits() const;
  // The value when it is at most `bound`.
  std::optional<std::uint64_t> AtMost(std::uint64_t bound) const;

  friend bool operator==(const BigCount&, const BigCount&) = default;

 private:
  static constexpr std::uint32_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;  // least significant first, no leading zero limb; empty for 0
};

}  // namespace praatwiel
