#include "check/check_words.h"

#include <algorithm>
#include <cstdio>

#include "praatwiel/dutch_numbers.h"
#include "praatwiel/text.h"
#include "praatwiel/fault.h"

namespace praatwiel {

namespace {

// Whether a character takes no room or passes for a space: a reader cannot
// tell it is there, while the parse keeps it as it keeps any other.
bool Invisible(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) ||
         c == 0x3000 || c == 0xFEFF;
}

void AppendVisible(std::uint32_t c, std::string& out) {
  if (c == '\t') {
    out += "<tab>";
  } else if (c == 0xA0) {
    out += "<harde spatie>";
  } else {
    char code[16];
    std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
    out += code;
  }
}

// Each character of a text with whether a reader can see it: `take(bytes,
// code, hidden)`.
template <class Take>
void ForEachCharacter(std::string_view text, bool utf8, Take&& take) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t size = 1;
    std::uint32_t c = lead;
    if (utf8 && lead >= 0xC0) {
      size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      // A quote cut short can end inside a character, its "..." after it.
      if (i + size > text.size()) size = 1;
      for (std::size_t b = 1; b < size; ++b) {
        if ((static_cast<unsigned char>(text[i + b]) & 0xC0) != 0x80) size = 1;
      }
      if (size > 1) {
        c = lead & (0x7F >> size);
        for (std::size_t b = 1; b < size; ++b) c = (c << 6) | (static_cast<unsigned char>(text[i + b]) & 0x3F);
      }
    }
    // In Windows-1252 the bytes 0x80 to 0x9F are printable, but for five
    // that it leaves undefined.
    const bool hidden = utf8 || lead < 0x80 ? Invisible(c)
                                             : c == 0xA0 || c == 0xAD || c == 0x81 || c == 0x8D || c == 0x8F ||
                                                   c == 0x90 || c == 0x9D;
    take(text.substr(i, size), c, hidden);
    i += size;
  }
}

// The digit of a superscript digit in UTF-8 at the text's start, or -1.
int SuperscriptDigit(std::string_view text) {
  if (text.size() >= 2 && text[0] == '\xC2') {
    if (text[1] == '\xB9') return 1;
    if (text[1] == '\xB2') return 2;
    if (text[1] == '\xB3') return 3;
  }
  if (text.size() >= 3 && text[0] == '\xE2' && text[1] == '\x81') {
    const auto c = static_cast<unsigned char>(text[2]);
    if (c == 0xB0) return 0;
    if (c >= 0xB4 && c <= 0xB9) return c - 0xB0;
  }
  return -1;
}

}  // namespace

std::string OneLine(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\n' && i + 1 < message.size() && message[i + 1] == '\r') {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(message[i]);
    }
  }
  return out;
}

std::string Visible(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  ForEachCharacter(text, utf8, [&](std::string_view bytes, std::uint32_t c, bool hidden) {
    if (hidden) {
      AppendVisible(c, out);
    } else {
      out.append(bytes);
    }
  });
  return out;
}

std::string WithoutInvisible(std::string_view text, bool utf8) {
  std::string out;
  ForEachCharacter(text, utf8, [&](std::string_view bytes, std::uint32_t, bool hidden) {
    if (!hidden) out.append(bytes);
  });
  return out;
}

std::string Shown(std::string_view text) {
  std::string out(text);
  for (std::size_t p = 1; p < out.size(); ++p) {
    if (out[p] == '#' && out[p - 1] == '*') out[p] = '.';
  }
  return out;
}

Wording::Wording(std::string_view file_bytes)
    : utf8_(IsUtf8WithNonAscii(file_bytes)),
      windows1252_(!utf8_ &&
                   std::any_of(file_bytes.begin(), file_bytes.end(), [](char c) { return (c & 0x80) != 0; })) {}

std::string Wording::Ours(std::string_view text) const {
  if (!windows1252_) return std::string(text);
  std::string out;
  bool exponent = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Windows-1252 has superscripts of 1, 2 and 3 only: there a power of
    // ten's exponent is written after a "^".
    if (const int digit = SuperscriptDigit(text.substr(i)); digit >= 0) {
      if (!exponent) out.push_back('^');
      exponent = true;
      out.push_back(static_cast<char>('0' + digit));
      i += digit >= 1 && digit <= 3 ? 1 : 2;
      continue;
    }
    exponent = false;
    const auto c = static_cast<unsigned char>(text[i]);
    // Ours hold letters of Latin-1 only: two bytes each, C2 or C3 first.
    if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string Wording::Seen(std::string_view text) const { return Visible(MessageQuote(text), utf8_); }

std::string Wording::Quote(std::string_view text) const {
  std::string out(1, '\'');
  out += Seen(text);
  out.push_back('\'');
  return out;
}

std::string Wording::Name(std::string_view symbol) const {
  std::string out(1, '[');
  out += Seen(symbol);
  out.push_back(']');
  return out;
}

void Findings::Add(std::int32_t line, FindingKind kind, std::string text) {
  if (kind == FindingKind::Fout) ++faults_;
  if (!findings_.empty() && findings_.back().line == line && findings_.back().kind == kind &&
      findings_.back().text == text) {
    if (repeats_.empty() || repeats_.back().first != findings_.size() - 1) repeats_.push_back({findings_.size() - 1, 1});
    ++repeats_.back().second;
    return;
  }
  findings_.push_back({line, kind, std::move(text), {}, {}, {}});
}

std::vector<Finding> Findings::Done() {
  for (const auto& [at, times] : repeats_) {
    std::string& text = findings_[at].text;
    const std::string count = " (" + CountText(times) + " keer)";
    text.insert(text.ends_with('.') ? text.size() - 1 : text.size(), count);
  }
  repeats_.clear();
  std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return std::move(findings_);
}

}  // namespace praatwiel
