/*
 * Builds the texts of faults and reads 32-bit integers from text. A file fault joins the path,
 * made absolute, to a cause that is either given or made from an error number, with its closing
 * punctuation removed. Text that is no integer, or is out of range, throws a fault that quotes it
 * whole.
 */
#include "praatwiel/fault.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace praatwiel {

std::string FaultDisplayText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text.push_back('.');
  }
  return text;
}

std::string MessageQuote(std::string_view text) {
  if (text.size() <= kMessageQuoteLength) return std::string(text);
  std::string quoted(text.substr(0, kMessageQuoteLength));
  quoted += "...";
  return quoted;
}

namespace {

PlatformFault NotAnInteger(std::string_view text) {
  return PlatformFault("'" + std::string(text) + "' is not a valid integer value");
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t StrToInt32(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Nothing after the spaces, sign or prefix, as in "-" or "0x", is no number.
  if (i == text.size()) throw NotAnInteger(text);

  if (hex) {
    std::uint32_t value = 0;
    int significant = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexValue(text[i]);
      if (digit < 0) throw NotAnInteger(text);
      // Leading zeros do not count towards the eight digits: "$000000001" has nine and gives 1.
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) throw NotAnInteger(text);
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    // The digits are a 32-bit pattern; a sign negates that pattern.
    const std::uint32_t result = negative ? 0u - value : value;
    // "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives 1.
    return static_cast<std::int32_t>(result);
  }

  std::int64_t value = 0;
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') throw NotAnInteger(text);
    value = value * 10 + (c - '0');
    // Checked at each digit, so that value stays far inside 64 bits however long the text is; the
    // limit for a negative number is one higher, which lets -2147483648 through.
    if (value > limit) throw NotAnInteger(text);
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string SystemErrorText(int error_number) {
  std::string text = std::system_category().message(error_number);
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    // Compared unsigned, so that a byte past ASCII counts as text and ends the trimming.
    if (last > ' ' && last != '.') break;
    text.pop_back();
  }
  return text;
}

std::string FullPath(const std::string& path) {
  std::error_code ignored;
  // On an error this gives an empty path, and the caller's path is then shown as it stands.
  const std::filesystem::path full = std::filesystem::absolute(path, ignored);
  return full.empty() ? path : full.lexically_normal().string();
}

PlatformFault CannotOpenFile(const std::string& path, int error_number) {
  return PlatformFault("Cannot open file \"" + FullPath(path) + "\". " + SystemErrorText(error_number));
}

PlatformFault CannotOpenFile(const std::string& path, std::string_view cause) {
  return PlatformFault("Cannot open file \"" + FullPath(path) + "\". " + std::string(cause));
}

PlatformFault CannotCreateFile(const std::string& path, int error_number) {
  return CannotCreateFile(path, SystemErrorText(error_number));
}

PlatformFault CannotCreateFile(const std::string& path, std::string_view cause) {
  return PlatformFault("Cannot create file \"" + FullPath(path) + "\". " + std::string(cause));
}

}  // namespace praatwiel
