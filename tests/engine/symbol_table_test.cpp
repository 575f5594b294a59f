#include "reading/symbol_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "colliding_names.h"

namespace praatwiel {
namespace {

std::size_t SlotsLookedAtForAll(const std::vector<std::string>& names) {
  SymbolTable table;
  for (const std::string& name : names) table.Intern(name);
  std::size_t looked = 0;
  for (std::uint32_t number = 0; number < names.size(); ++number) {
    EXPECT_EQ(table.Find(names[number]), number);
    looked += table.SlotsLookedAt(names[number]);
  }
  return looked;
}

// Names that share all 64 bits of std::hash, as a grammar's writer can make
// them, cost the table what as many other names cost.  Keyed on std::hash
// they would all start at one slot, and the n-th name would read n slots.
TEST(SymbolTable, NamesMadeToShareStdHashCostWhatOthersCost) {
  constexpr std::size_t kNames = 3000;
  const std::vector<std::string> colliding = colliding_names::Make(kNames, true);
  const std::vector<std::string> plain = colliding_names::Make(kNames, false);
#if defined(__GLIBCXX__) && SIZE_MAX == UINT64_MAX
  // The names are what they claim to be.
  const std::hash<std::string_view> hash;
  for (const std::string& name : colliding) ASSERT_EQ(hash(name), hash(colliding[0])) << name;
  ASSERT_NE(hash(plain[0]), hash(plain[1]));
#endif
  const std::size_t colliding_slots = SlotsLookedAtForAll(colliding);
  const std::size_t plain_slots = SlotsLookedAtForAll(plain);
  EXPECT_LE(colliding_slots, 2 * plain_slots) << "plain names read " << plain_slots << " slots";
}

}  // namespace
}  // namespace praatwiel
