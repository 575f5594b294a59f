#include <gtest/gtest.h>

#include <random>
#include <string>

#include "praatwiel/text.h"

namespace praatwiel {
namespace {

TEST(TextPrimitives, TakePartsClipAndWrapTheir16BitCounts) {
  // Counts are 16-bit: a caller's -1 arrives as 65535, 65537 as 1.
  EXPECT_EQ(LeftText("ZINNEN!", 6), "ZINNEN");
  EXPECT_EQ(LeftText("abc", static_cast<std::uint16_t>(-1)), "abc");
  EXPECT_EQ(LeftText("abc", 0), "");
  EXPECT_EQ(LeftText("abc", static_cast<std::uint16_t>(65537)), "a");
  EXPECT_EQ(LeftText("", 3), "");

  EXPECT_EQ(RightText("abc.", 1), ".");
  EXPECT_EQ(RightText("", 1), "");
  EXPECT_EQ(RightText("abc", 5), "abc");
  EXPECT_EQ(RightText("abc", 0), "");
  EXPECT_EQ(RightText("abcdef", 2), "ef");

  EXPECT_EQ(MidText("[100]", 2, 3), "100");
  EXPECT_EQ(MidText("abc", 0, 2), "ab");  // start 0 counts as 1, count unchanged
  EXPECT_EQ(MidText("abc;", 1, static_cast<std::uint16_t>(-1)), "abc;");
  EXPECT_EQ(MidText("abc", 4, 1), "");
  EXPECT_EQ(MidText("abc", 2, 0), "");
}

TEST(TextPrimitives, A16BitCountCutsALongerText) {
  const std::string long_text(70000, 'x');
  EXPECT_EQ(LeftText(long_text, static_cast<std::uint16_t>(-1)).size(), 65535u);
  EXPECT_EQ(RightText(long_text, static_cast<std::uint16_t>(70000)).size(), 70000u - 65536u);
}

TEST(TextPrimitives, PosFindsTheLeftmostOccurrenceOrZero) {
  EXPECT_EQ(Pos("b", "abcb"), 2u);
  EXPECT_EQ(Pos("x", "abc"), 0u);
  EXPECT_EQ(Pos("", "abc"), 0u);
  EXPECT_EQ(Pos("a", ""), 0u);
  EXPECT_EQ(Pos("abcd", "abc"), 0u);
}

TEST(TextPrimitives, SubstituteSearchesAgainFromTheStartAfterEachReplacement) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    std::int32_t count;
    const char* expected;
  };
  const Case cases[] = {
      {"aab", "ab", "b", -1, "b"},  // the first replacement forms a new occurrence
      {"aab", "ab", "b", 1, "ab"},
      {"xabab", "ab", "", -1, "x"},
      {"a b  c", " ", "", -1, "abc"},
      {"*..", "*.", "*#", -1, "*#."},
      {"abc", "", "x", -1, "abc"},  // an empty pattern never occurs
      {"abc", "x", "y", 1, "abc"},
      {"", "a", "b", -1, ""},
      {"aaaa", "a", "b", 2, "bbaa"},
      {"abab", "ab", "ba", 1, "baab"},
      {"abab", "ab", "ba", 2, "baba"},  // the second pass finds the "ab" the first one made
      {"aaab", "ab", "b", 2, "ab"},
      {"ab", "ab", "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " -> " + c.replacement);
    EXPECT_EQ(Substitute(c.text, c.pattern, c.replacement, c.count), c.expected);
  }
}

TEST(TextPrimitives, ReverseAndDigits) {
  EXPECT_EQ(ReverseText("abc"), "cba");
  EXPECT_EQ(ReverseText(""), "");
  EXPECT_TRUE(AllDigits(""));
  EXPECT_TRUE(AllDigits("007"));
  for (const char* text : {"5x", "-5", " 5", "5 ", "\xB2"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(AllDigits(text));
  }
}

TEST(TextPrimitives, TrimTakesControlCharactersAndSpacesFromBothEnds) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xE9 "), "\xE9");  // bytes above 127 are text
}

TEST(TextPrimitives, Utf8IsRecognisedOnlyWhenWellFormedAndNotPlainAscii) {
  EXPECT_FALSE(IsUtf8WithNonAscii("plain ascii"));
  EXPECT_TRUE(IsUtf8WithNonAscii("\xC3\xA9\xC3\xA9n"));             // één
  EXPECT_FALSE(IsUtf8WithNonAscii("\xE9\xE9n"));                     // één in Windows-1252
  EXPECT_TRUE(IsUtf8WithNonAscii("\xE2\x82\xAC 5"));                 // euro sign
  EXPECT_TRUE(IsUtf8WithNonAscii("\xF0\x9F\x98\x80"));               // outside the BMP
  EXPECT_FALSE(IsUtf8WithNonAscii("\xC0\xAF"));                      // overlong
  EXPECT_FALSE(IsUtf8WithNonAscii("\xED\xA0\x80"));                  // surrogate
  EXPECT_FALSE(IsUtf8WithNonAscii("\xC3"));                          // cut short
}

TEST(TextPrimitives, Utf8CheckAtTheEdgesOfItsRanges) {
  struct Case {
    const char* bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"\xC2\x80", true},              // U+0080, the first of two bytes
      {"\xDF\xBF", true},              // U+07FF
      {"\xC1\xBF", false},             // overlong U+007F
      {"\xE0\xA0\x80", true},          // U+0800
      {"\xE0\x9F\xBF", false},         // overlong U+07FF
      {"\xED\x9F\xBF", true},          // U+D7FF, just below the surrogates
      {"\xED\xA0\x80", false},         // U+D800
      {"\xED\xBF\xBF", false},         // U+DFFF
      {"\xEE\x80\x80", true},          // U+E000, just above them
      {"\xEF\xBF\xBF", true},          // U+FFFF
      {"\xF0\x90\x80\x80", true},      // U+10000
      {"\xF0\x8F\xBF\xBF", false},     // overlong U+FFFF
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF, the last
      {"\xF4\x90\x80\x80", false},     // past it
      {"\xF5\x80\x80\x80", false},
      {"\xC3\xA9\x80", false},         // a continuation byte alone
      {"\xE2\x82", false},             // cut short
      {"\xF0\x9F\x98", false},
  };
  for (const Case& c : cases) {
    // Also after eight ASCII bytes, which are passed over as one word.
    for (const std::string& text : {std::string(c.bytes), "12345678" + std::string(c.bytes) + "x"}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(IsUtf8WithNonAscii(text), c.utf8);
    }
  }
}

// The plain loop that Substitute must agree with: search from the start,
// replace, and search from the start again.
std::string ReferenceSubstitute(std::string text, const std::string& pattern, const std::string& replacement,
                                std::int32_t count) {
  if (pattern.empty()) return text;
  auto step = [&] {
    const std::size_t at = text.find(pattern);
    if (at == std::string::npos) return false;
    text.replace(at, pattern.size(), replacement);
    return true;
  };
  if (count < 0) {
    while (step()) {
    }
  } else {
    for (std::int32_t i = 0; i < count; ++i) step();
  }
  return text;
}

TEST(TextPrimitives, SubstituteAgreesWithThePlainLoopOnRandomTexts) {
  std::mt19937 random(20261216);
  auto text_of = [&](std::size_t max_length, const char* alphabet, std::size_t letters) {
    std::string s(random() % (max_length + 1), ' ');
    for (char& c : s) c = alphabet[random() % letters];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = text_of(40, "ab*.", 4);
    std::string pattern = text_of(4, "ab*.", 4);
    if (pattern.empty()) pattern = "a";
    // Replacements that cannot form the pattern without end: a shorter text,
    // or the pattern with one byte changed into one the pattern lacks.
    std::string replacement;
    if (round % 2 == 0) {
      replacement = text_of(pattern.size() - 1, "ab*.", 4);
    } else {
      replacement = pattern;
      replacement[random() % replacement.size()] = '#';
    }
    const std::int32_t count = round % 3 == 0 ? static_cast<std::int32_t>(random() % 4) + 1 : -1;
    SCOPED_TRACE("text '" + text + "' pattern '" + pattern + "' replacement '" + replacement + "' count " +
                 std::to_string(count));
    ASSERT_EQ(Substitute(text, pattern, replacement, count), ReferenceSubstitute(text, pattern, replacement, count));
  }
}

}  // namespace
}  // namespace praatwiel
