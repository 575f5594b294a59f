#include "praatwiel/text.h"

#include <algorithm>
#include <vector>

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
// quadratic on a long line with many hits.  Instead the text is pushed byte by
// byte onto an output stack that never holds an occurrence; when its top ends
// in the pattern, that occurrence is the leftmost one of the whole changed
// text.  It is popped and the replacement is pushed back in front of the
// remaining input, so occurrences the replacement forms with its neighbours
// are found as the fresh search would find them.  The KMP state of each stack
// position makes the "ends in the pattern" test O(1) amortised: a pop only
// lowers the state, so the fallback steps never exceed the pushes.
std::string Substitute(std::string_view text, std::string_view pattern,
                       std::string_view replacement, std::int32_t count) {
  if (pattern.empty() || text.empty() || pattern.size() > text.size() ||
      text.find(pattern) == std::string_view::npos) {
    return std::string(text);
  }

  const std::size_t m = pattern.size();
  std::vector<std::uint32_t> fail(m + 1, 0);
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = fail[k];
    if (pattern[i] == pattern[k]) ++k;
    fail[i + 1] = static_cast<std::uint32_t>(k);
  }

  std::string out;
  out.reserve(text.size());
  std::vector<std::uint32_t> state;  // state[j]: pattern bytes matched after out[0..j)
  state.reserve(text.size() + 1);
  state.push_back(0);

  // Replacements still to be fed, innermost last: each holds how much of the
  // replacement has been pushed.
  std::vector<std::size_t> pending;
  std::size_t input = 0;
  std::int64_t left = count < 0 ? -1 : count;

  for (;;) {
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

    std::size_t k = state.back();
    while (k > 0 && c != pattern[k]) k = fail[k];
    if (c == pattern[k]) ++k;
    out.push_back(c);
    state.push_back(static_cast<std::uint32_t>(k));

    if (k == m) {
      out.resize(out.size() - m);
      state.resize(state.size() - m);
      if (left > 0) --left;
      if (left == 0) {
        out.append(replacement);
        break;
      }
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
  auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsUtf8WithNonAscii(std::string_view text) {
  bool non_ascii = false;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  auto continuation = [&](std::size_t at) { return at < n && (byte(at) & 0xC0) == 0x80; };
  while (i < n) {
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

}  // namespace praatwiel
