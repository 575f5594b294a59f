/*
 * Long addition and multiplication in base 10^9, limb by limb with a carry, and the way back to
 * text or a machine number. The constructor, Add and Times each leave a nonzero top limb, or no
 * limbs for 0; Decimal, Digits and the defaulted comparison rely on that. Add works in place,
 * while Times builds a new number.
 */
#include "analyses/big_count.h"

#include <cstdint>

namespace praatwiel {

BigCount::BigCount(std::uint64_t value) {
  for (; value != 0; value /= kBase) limbs_.push_back(static_cast<std::uint32_t>(value % kBase));
}

void BigCount::Add(const BigCount& other) {
  if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
  std::uint32_t carry = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    // At most 999,999,999 twice plus a carry of 1, so the sum fits in 32 bits and one subtraction
    // of kBase is enough.
    std::uint32_t sum = limbs_[i] + carry + (i < other.limbs_.size() ? other.limbs_[i] : 0);
    carry = sum >= kBase ? 1 : 0;
    if (carry != 0) sum -= kBase;
    limbs_[i] = sum;
    // Past the other number's limbs and without a carry, the higher limbs stay as they are.
    if (carry == 0 && i >= other.limbs_.size()) return;
  }
  if (carry != 0) limbs_.push_back(carry);
}

BigCount BigCount::Times(const BigCount& other) const {
  BigCount product;
  if (limbs_.empty() || other.limbs_.empty()) return product;
  // Each step adds less than 10^18 to a column that stays below 10^9 after
  // its carry has gone on, so a 64-bit column never overflows.
  std::vector<std::uint64_t> columns(limbs_.size() + other.limbs_.size(), 0);
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < other.limbs_.size(); ++j) {
      const std::uint64_t column = columns[i + j] + std::uint64_t{limbs_[i]} * other.limbs_[j] + carry;
      columns[i + j] = column % kBase;
      carry = column / kBase;
    }
    // Stays inside `columns`: a product never has more limbs than its factors together.
    for (std::size_t k = i + other.limbs_.size(); carry != 0; ++k) {
      const std::uint64_t column = columns[k] + carry;
      columns[k] = column % kBase;
      carry = column / kBase;
    }
  }
  while (!columns.empty() && columns.back() == 0) columns.pop_back();
  product.limbs_.assign(columns.begin(), columns.end());
  return product;
}

std::string BigCount::Decimal() const {
  if (limbs_.empty()) return "0";
  std::string text = std::to_string(limbs_.back());
  for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(limbs_[i]);
    // Lower limbs need their leading zeros: limbs {5, 1} give "1" and "000000005", so 1000000005.
    text.append(9 - limb.size(), '0').append(limb);
  }
  return text;
}

std::size_t BigCount::Digits() const {
  if (limbs_.empty()) return 1;
  return 9 * (limbs_.size() - 1) + std::to_string(limbs_.back()).size();
}

std::optional<std::uint64_t> BigCount::AtMost(std::uint64_t bound) const {
  std::uint64_t value = 0;
  for (std::size_t i = limbs_.size(); i-- > 0;) {
    // Tested before multiplying, since the next line would otherwise wrap around and could pass
    // for a small value.
    if (value > (UINT64_MAX - limbs_[i]) / kBase) return std::nullopt;
    value = value * kBase + limbs_[i];
  }
  if (value > bound) return std::nullopt;
  return value;
}

}  // namespace praatwiel
