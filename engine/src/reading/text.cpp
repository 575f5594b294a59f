#include "praatwiel/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "reading/kmp_matcher.h"

namespace praatwiel {

namespace {

// count characters from the 1-based start, clipped to the text: start 0
// counts as 1 without shortening the count.
std::string TakePart(std::string_view text, std::size_t start, std::size_t count) {
  if (text.empty() || count == 0) return {};
  if (start == 0) start = 1;
  if (start > text.size()) return {};
  return std::string(text.substr(start - 1, count));
}

}  // namespace

std::size_t Pos(std::string_view pattern, std::string_view text) {
  if (pattern.empty() || text.empty()) return 0;
  const std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : at + 1;
}

// The plain way is to search from the start after every replacement, which is
// quadratic on a long line with many hits.  Here the changed text is built
// left to right in `out`, which never holds an occurrence, and the KMP state
// k tells how much of the pattern the end of `out` already matches.  While k
// is 0 and no replacement text waits to be read, no occurrence can start in
// `out`, so the next one is the next in the input: found with a fast search
// and copied up to in one piece.  Otherwise bytes are fed one by one; when
// `out` ends in the pattern, that is the leftmost occurrence of the whole
// changed text, and its replacement is fed back in front of the remaining
// input, so occurrences it forms with its neighbours are found as the fresh
// search would find them.  After a replacement k is worked out again from the
// last m - 1 bytes of `out`; each replacement consumes m bytes, so this stays
// linear.
std::string Substitute(std::string_view text, std::string_view pattern,
                       std::string_view replacement, std::int32_t count) {
  std::size_t next = pattern.empty() ? std::string_view::npos : text.find(pattern);
  if (next == std::string_view::npos) return std::string(text);

  const std::size_t m = pattern.size();
  thread_local std::vector<std::uint32_t> fail;
  const KmpMatcher matcher(pattern, fail);

  std::string out;
  out.reserve(text.size());
  std::size_t k = 0;
  // Replacements still being fed, innermost last: how much of each is read.
  std::vector<std::size_t> pending;
  std::size_t input = 0;
  std::int64_t left = count < 0 ? -1 : count;

  for (;;) {
    if (pending.empty() && k == 0) {
      if (next != std::string_view::npos && next < input) next = text.find(pattern, input);
      if (next == std::string_view::npos) break;
      out.append(text, input, next - input);
      input = next;
      k = 0;
      // The pattern is next: feed it whole.  The end of `out` may match part
      // of the pattern, but no occurrence starts in `out`, so the one at
      // `next` is the leftmost.
      out.append(pattern);
      input += m;
      k = m;
    } else {
      char c;
      if (!pending.empty()) {
        if (pending.back() == replacement.size()) {
          pending.pop_back();
          continue;
        }
        c = replacement[pending.back()++];
      } else if (input < text.size()) {
        c = text[input++];
      } else {
        break;
      }
      out.push_back(c);
      k = matcher.Step(k, c);
    }

    if (k == m) {
      out.resize(out.size() - m);
      if (left > 0) --left;
      if (left == 0) {
        out.append(replacement);
        break;
      }
      k = matcher.Ending(out);
      if (!replacement.empty()) pending.push_back(0);
    }
  }

  // Whatever is left after the last allowed replacement is copied unchanged:
  // the rest of the replacements being fed, innermost first, then the input.
  while (!pending.empty()) {
    out.append(replacement.substr(pending.back()));
    pending.pop_back();
  }
  out.append(text.substr(input));
  return out;
}

std::string LeftText(std::string_view text, std::uint16_t count) {
  return TakePart(text, 1, count);
}

std::string RightText(std::string_view text, std::uint16_t count) {
  std::size_t n = count;
  if (text.size() < n) n = text.size();
  return TakePart(text, text.size() - n + 1, n);
}

std::string MidText(std::string_view text, std::uint16_t start, std::uint16_t count) {
  return TakePart(text, start, count);
}

std::string ReverseText(std::string_view text) {
  return std::string(text.rbegin(), text.rend());
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsUtf8WithNonAscii(std::string_view text) {
  bool non_ascii = false;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  auto continuation = [&](std::size_t at) { return at < n && (byte(at) & 0xC0) == 0x80; };
  while (i < n) {
    // Plain ASCII is passed over eight bytes at a time.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char b = byte(i);
    if (b < 0x80) {
      ++i;
      continue;
    }
    non_ascii = true;
    if (b >= 0xC2 && b <= 0xDF) {
      if (!continuation(i + 1)) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!continuation(i + 1) || !continuation(i + 2)) return false;
      const unsigned char b1 = byte(i + 1);
      if (b == 0xE0 && b1 < 0xA0) return false;  // overlong
      if (b == 0xED && b1 > 0x9F) return false;  // surrogates
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return false;
      const unsigned char b1 = byte(i + 1);
      if (b == 0xF0 && b1 < 0x90) return false;  // overlong
      if (b == 0xF4 && b1 > 0x8F) return false;  // past U+10FFFF
      i += 4;
    } else {
      return false;
    }
  }
  return non_ascii;
}

std::string Windows1252ToUtf8(std::string_view text) {
  // Only 0x80 to 0x9F differ from Latin-1.
  static constexpr std::uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const std::uint32_t code = byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
    if (code < 0x80) {
      out.push_back(c);
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace praatwiel
