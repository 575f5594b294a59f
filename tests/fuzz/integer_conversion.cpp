// Text to 32-bit integer against its plain form: the text read as its rules
// are worded, the value kept in a wider integer so that the range checks are
// plain comparisons.  Both must accept the same texts, give the same value,
// and reject with the same message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "grammar_runner.h"
#include "praatwiel/fault.h"

namespace {

using praatwiel::fuzz::Fail;

// Leading spaces, one optional sign, then either decimal digits within the
// range or, after "$", "x", "X", "0x" or "0X", at most eight hex digits not
// counting leading zeros, read as a 32-bit pattern that the sign negates.
// Nothing may follow.
std::optional<std::int32_t> PlainInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const std::string_view rest = text.substr(i);
  std::string_view digits;
  bool hex = true;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    digits = rest.substr(2);
  } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
    digits = rest.substr(1);
  } else {
    digits = rest;
    hex = false;
  }
  if (digits.empty()) return std::nullopt;
  const std::string_view allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  for (const char c : digits) {
    if (allowed.find(c) == std::string_view::npos) return std::nullopt;
  }
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (hex) {
    if (digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
      const std::uint32_t d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      value = value * 16 + d;
    }
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
  }
  if (digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = praatwiel::fuzz::InputText(data, size);
  std::optional<std::int32_t> got;
  std::string message;
  try {
    got = praatwiel::StrToInt32(text);
  } catch (const praatwiel::PlatformFault& fault) {
    message = fault.what();
  }
  const std::optional<std::int32_t> plain = PlainInt(text);
  if (got != plain) {
    Fail("StrToInt32 differs from its plain form",
         std::string(text) + " gave " + (got ? std::to_string(*got) : "a fault") + ", plainly " +
             (plain ? std::to_string(*plain) : "a fault"));
  }
  // A fault's text is a C string: it ends at a NUL of the quoted text.
  const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
  if (!got && message != expected.substr(0, expected.find('\0'))) Fail("the fault's text", message);
  return 0;
}
