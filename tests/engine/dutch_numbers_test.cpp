#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "praatwiel/dutch_numbers.h"

namespace praatwiel {
namespace {

// A mean is rounded half up in decimal, grouped by thousands, and past
// twelve digits written as a power of ten.
TEST(DutchNumbers, WritesAMeanRoundedHalfUpInDecimal) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1.15, "1,2"},  // the nearest double lies below 1.15
      {1.25, "1,3"},  // a double exactly halfway
      {68.75, "68,8"},
      {68.74999999999994, "68,8"},  // as a solve leaves it
      {1.0 / 3, "0,3"},
      {0.04, "0,0"},
      {0.05, "0,1"},
      {9.95, "10,0"},
      {0.0, "0,0"},
      {1.0, "1,0"},
      {999.95, "1.000,0"},
      {1234.5678, "1.234,6"},
      {50001.0, "50.001,0"},
      {99'999'999'999.94, "99.999.999.999,9"},
      {99'999'999'999.96, "ongeveer 10\u00B9\u00B9"},
      {2e12, "ongeveer 2 \u00D7 10\u00B9\u00B2"},
      {6.912e158, "ongeveer 6,9 \u00D7 10\u00B9\u2075\u2078"},
      {9.96e20, "ongeveer 10\u00B2\u00B9"},
      {1.75e308, "ongeveer 1,8 \u00D7 10\u00B3\u2070\u2078"},
  };
  for (const auto& [mean, text] : cases) EXPECT_EQ(MeanText(mean), text) << mean;
}

// One chance for every kind of number: "1 op N" in plain Dutch, with the
// percentage beside it.
TEST(DutchNumbers, WritesAChanceInWords) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "1 op 1 (100 %)"},
      {std::log10(0.5), "1 op 2 (50 %)"},
      {std::log10(0.14), "1 op 7,1 (14 %)"},
      {std::log10(0.0141), "1 op 71 (1,4 %)"},
      {-std::log10(12345.0), "1 op 12.345 (0,0081 %)"},
      {-6.0, "1 op 1 miljoen (0,0001 %)"},
      {-std::log10(3.2e6), "1 op 3,2 miljoen (minder dan 0,0001 %)"},
      {-std::log10(999.97e6), "1 op 1 miljard (minder dan 0,0001 %)"},
      {-std::log10(45e9), "1 op 45 miljard (minder dan 0,0001 %)"},
      {-std::log10(2e12), "1 op 2 biljoen (minder dan 0,0001 %)"},
      {-300.5, "1 op 3,2 \u00D7 10\u00B3\u2070\u2070 (minder dan 0,0001 %)"},
      {-400.0, "1 op 10\u2074\u2070\u2070 (minder dan 0,0001 %)"},  // below the smallest double
  };
  for (const auto& [log10, words] : cases) EXPECT_EQ(ChanceText(log10), words) << log10;
}

TEST(DutchNumbers, WritesCountsAndPercentages) {
  const std::vector<std::pair<std::string, std::string>> counts = {
      {"0", "0"},
      {"1234", "1.234"},
      {"123456789012345", "123.456.789.012.345"},
      {"3200000000000001", "ongeveer 3,2 \u00D7 10\u00B9\u2075 (16 cijfers)"},
      {"1" + std::string(1999, '0'), "ongeveer 10\u00B9\u2079\u2079\u2079 (2000 cijfers)"},
  };
  for (const auto& [digits, words] : counts) EXPECT_EQ(CountText(digits), words) << digits;
  EXPECT_EQ(CountText(std::uint64_t{1'000'000}), "1.000.000");

  const std::vector<std::pair<double, std::string>> chances = {
      {1, "100 %"}, {0.99999, "bijna 100 %"}, {0.0123, "1,2 %"}, {0, "0 %"}, {1e-9, "minder dan 0,0001 %"},
  };
  for (const auto& [chance, words] : chances) EXPECT_EQ(PercentText(chance), words) << chance;
}

// Rounded from the double's exact value, half up: 0.125 lies exactly
// halfway, 0.15 just below.
TEST(DutchNumbers, RoundsANumberHalfUpFromItsExactValue) {
  const std::vector<std::pair<std::pair<double, int>, std::string>> cases = {
      {{0.125, 2}, "0,13"}, {{0.15, 1}, "0,1"}, {{2.5, 1}, "3"},       {{9.96, 2}, "10"},
      {{0.0031, 2}, "0,0031"}, {{12345.6, 2}, "12.346"}, {{0.999, 2}, "1"}, {{0, 2}, "0"},
  };
  for (const auto& [in, text] : cases) EXPECT_EQ(RoundedNumber(in.first, in.second), text) << in.first;
}

}  // namespace
}  // namespace praatwiel
