// The text primitives against their plain forms: each written here the
// obvious way, a character at a time or a search from the start after every
// replacement, as slow as it likes.  The input picks a function, its numbers
// and its texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "grammar_runner.h"
#include "praatwiel/text.h"
#include "run/sentence.h"

namespace {

using praatwiel::fuzz::Fail;

std::size_t PlainPos(std::string_view pattern, std::string_view text) {
  if (pattern.empty() || text.empty() || pattern.size() > text.size()) return 0;
  for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < pattern.size() && same; ++k) same = text[at + k] == pattern[k];
    if (same) return at + 1;
  }
  return 0;
}

// Each pass searches the changed text again from its first character.
std::string PlainSubstitute(std::string text, std::string_view pattern, std::string_view replacement,
                            std::int32_t count) {
  for (std::int64_t pass = 0; count < 0 || pass < count; ++pass) {
    const std::size_t p = PlainPos(pattern, text);
    if (p == 0) break;
    text = text.substr(0, p - 1) + std::string(replacement) + text.substr(p - 1 + pattern.size());
  }
  return text;
}

// count characters from the 1-based start; start 0 counts as 1 without
// shortening the count.
std::string PlainPart(std::string_view text, std::uint16_t start, std::uint16_t count) {
  std::string out;
  const std::size_t first = start == 0 ? 1 : start;
  for (std::size_t i = first; i < first + count; ++i) {
    if (i >= 1 && i <= text.size()) out.push_back(text[i - 1]);
  }
  return out;
}

std::string PlainRight(std::string_view text, std::uint16_t count) {
  const std::size_t n = count < text.size() ? count : text.size();
  if (n == 0) return {};
  return PlainPart(text, static_cast<std::uint16_t>(text.size() - n + 1), static_cast<std::uint16_t>(n));
}

bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string PlainTrim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && Blank(text[b])) ++b;
  while (e > b && Blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// Decodes code point by code point; well-formed means every sequence is the
// shortest form of a scalar value (no surrogates, nothing past U+10FFFF).
bool PlainUtf8WithNonAscii(std::string_view text) {
  bool non_ascii = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length;
    std::uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    non_ascii = true;
    i += length;
  }
  return non_ascii;
}

// Finishing a sentence in its six steps, each written with the primitives'
// plain forms, as the steps are worded.
std::string PlainFinish(std::string text, bool sentence_mode) {
  text = PlainSubstitute(text, "*#", "*.", -1);
  text = PlainSubstitute(text, "*", " ", -1);
  text = PlainTrim(text);
  const char last = text.empty() ? '\0' : text.back();
  if (last == '.' || last == '!' || last == '?') {
    std::string reversed(text.rbegin(), text.rend());
    reversed = PlainSubstitute(reversed, " ", "", 1);
    text.assign(reversed.rbegin(), reversed.rend());
  }
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
    text = PlainSubstitute(text, std::string(1, text[0]), std::string(1, static_cast<char>(text[0] - 32)), 1);
  }
  if (!sentence_mode) text = PlainSubstitute(text, " ", "", -1);
  return text;
}

void Expect(bool same, const char* what, std::string_view text) {
  if (!same) Fail(what, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace praatwiel;
  FuzzedDataProvider in(data, size);
  const int what = in.ConsumeIntegralInRange(0, 9);
  switch (what) {
    case 0: {
      const std::string pattern = in.ConsumeRandomLengthString(16);
      const std::string text = in.ConsumeRemainingBytesAsString();
      Expect(Pos(pattern, text) == PlainPos(pattern, text), "Pos", text);
      break;
    }
    case 1: {
      std::int32_t count = in.ConsumeIntegralInRange<std::int32_t>(-1, 40);
      if (count == 0) count = -1;
      const std::string pattern = in.ConsumeRandomLengthString(8);
      std::string replacement = in.ConsumeRandomLengthString(8);
      const std::string text = in.ConsumeRandomLengthString(512);
      // Every occurrence is replaced only where that ends: where each pass
      // makes the text shorter, or where the replacement is the pattern
      // with one character changed into one the pattern lacks, as the
      // parser's and the finishing's replacements are.  Otherwise at most
      // 40 passes.
      if (count < 0 && replacement.size() >= pattern.size() && !pattern.empty()) {
        const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, pattern.size() - 1);
        char other = static_cast<char>(in.ConsumeIntegral<unsigned char>());
        while (pattern.find(other) != std::string::npos) ++other;
        replacement = pattern;
        replacement[at] = other;
      }
      Expect(Substitute(text, pattern, replacement, count) == PlainSubstitute(text, pattern, replacement, count),
             "Substitute", text + "|" + pattern + "|" + replacement + "|" + std::to_string(count));
      break;
    }
    case 2: {
      const auto count = static_cast<std::uint16_t>(in.ConsumeIntegral<std::int32_t>());
      const std::string text = in.ConsumeRemainingBytesAsString();
      Expect(LeftText(text, count) == PlainPart(text, 1, count), "LeftText", text);
      break;
    }
    case 3: {
      const auto count = static_cast<std::uint16_t>(in.ConsumeIntegral<std::int32_t>());
      const std::string text = in.ConsumeRemainingBytesAsString();
      Expect(RightText(text, count) == PlainRight(text, count), "RightText", text);
      break;
    }
    case 4: {
      // The callers' 32-bit values arrive modulo 65536.
      const auto start = static_cast<std::uint16_t>(in.ConsumeIntegral<std::int32_t>());
      const auto count = static_cast<std::uint16_t>(in.ConsumeIntegral<std::int32_t>());
      const std::string text = in.ConsumeRemainingBytesAsString();
      Expect(MidText(text, start, count) == PlainPart(text, start, count), "MidText", text);
      break;
    }
    case 5: {
      const std::string text = in.ConsumeRemainingBytesAsString();
      std::string plain;
      for (std::size_t i = text.size(); i > 0; --i) plain.push_back(text[i - 1]);
      Expect(ReverseText(text) == plain, "ReverseText", text);
      break;
    }
    case 6: {
      const std::string text = in.ConsumeRemainingBytesAsString();
      bool plain = true;
      for (const char c : text) plain = plain && c >= '0' && c <= '9';
      Expect(AllDigits(text) == plain, "AllDigits", text);
      break;
    }
    case 7: {
      const std::string text = in.ConsumeRemainingBytesAsString();
      Expect(std::string(Trim(text)) == PlainTrim(text), "Trim", text);
      break;
    }
    case 8: {
      const std::string text = in.ConsumeRemainingBytesAsString();
      Expect(IsUtf8WithNonAscii(text) == PlainUtf8WithNonAscii(text), "IsUtf8WithNonAscii", text);
      break;
    }
    case 9: {
      const bool sentence_mode = in.ConsumeBool();
      const std::string text = in.ConsumeRandomLengthString(1024);
      Expect(FinishSentence(text, sentence_mode) == PlainFinish(text, sentence_mode), "FinishSentence", text);
      break;
    }
  }
  return 0;
}
