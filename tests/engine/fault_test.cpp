// The platform's faults as the run shows them.
#include <gtest/gtest.h>

#include <string>

#include "praatwiel/fault.h"

namespace praatwiel {
namespace {

TEST(StrToInt32, ReadsDecimalAndHexadecimalTextOrRaisesTheFault) {
  // Hexadecimal digits fill the 32 bits as they are, so $FFFFFFFF reads as -1 and $80000000 as the
  // lowest value. That value is written as -2147483647 - 1 because 2147483648 does not fit an int.
  const std::map<std::string, std::int32_t> good = {
      {"7", 7},          {" 7", 7},          {"   +7", 7},         {"-3", -3},        {"0", 0},
      {"$A", 10},        {"x0A", 10},        {"0x0A", 10},        {"0XfF", 255},     {"X10", 16},
      {"$FFFFFFFF", -1}, {"$000000001", 1},  {"-$A", -10},        {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},      {"0000000000012", 12}, {"$80000000", -2147483647 - 1},
  };
  for (const auto& [text, value] : good) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StrToInt32(text), value);
  }
  // Spaces may lead but not trail, a tab may not lead, and decimal text just outside the 32-bit
  // range is refused.
  for (const std::string text : {"", " ", "7 ", "zeven", "+", "-", "$", "0x", "$123456789", "2147483648",
                                 "-2147483649", "1e3", "\t7", "7\r", "++7", "$G"}) {
    SCOPED_TRACE(text);
    try {
      StrToInt32(text);
      ADD_FAILURE() << "accepted";
    } catch (const PlatformFault& fault) {
      EXPECT_EQ(std::string(fault.what()), "'" + text + "' is not a valid integer value");
    }
  }
}

// The comparison is with the period's own character code: ")" (0x29) comes before "." (0x2E) and
// gets none, "e" comes after it and gets one, and a final period is not doubled.
TEST(FaultDisplay, AddsAPeriodOnlyAfterACharacterThatComesAfterIt) {
  EXPECT_EQ(FaultDisplayText("'x' is not a valid integer value"), "'x' is not a valid integer value.");
  EXPECT_EQ(FaultDisplayText("List index out of bounds (0)"), "List index out of bounds (0)");
  EXPECT_EQ(FaultDisplayText("Stream write error"), "Stream write error.");
  EXPECT_EQ(FaultDisplayText("al klaar."), "al klaar.");
  EXPECT_EQ(FaultDisplayText(""), "");
}

}  // namespace
}  // namespace praatwiel
