#include "praatwiel/dutch_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace praatwiel {

namespace {

std::string GroupedDigits(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
  return out;
}

std::string Superscript(int number) {
  static const char* const kDigits[] = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                        "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string text;
  for (const char digit : std::to_string(number)) text += kDigits[digit - '0'];
  return text;
}

// The one way of writing a power of ten: "3,2 × 10¹⁵", and "10¹⁵" for a
// factor of 1.
std::string PowerText(const std::string& factor, int exponent) {
  const std::string power = "10" + Superscript(exponent);
  return factor == "1" ? power : factor + " \u00D7 " + power;
}

// A number of a million or more, from its logarithm: two digits and a word
// up to the biljoenen, a power of ten past those.
std::string Large(double log10_n) {
  static const char* const kWords[] = {"miljoen", "miljard", "biljoen"};
  int thousands = static_cast<int>(std::floor(log10_n / 3));  // 2 for a million
  double mantissa = std::pow(10.0, log10_n - 3 * thousands);
  if (std::round(mantissa * 10) / 10 >= 1000) {  // 999,97 miljoen is 1 miljard
    ++thousands;
    mantissa /= 1000;
  }
  if (thousands - 2 < static_cast<int>(std::size(kWords))) {
    return RoundedNumber(std::max(mantissa, 1.0), 2) + ' ' + kWords[thousands - 2];
  }
  int exponent = static_cast<int>(std::floor(log10_n));
  std::string factor = RoundedNumber(std::pow(10.0, log10_n - exponent), 2);
  if (factor == "10") {
    ++exponent;
    factor = "1";
  }
  return PowerText(factor, exponent);
}

}  // namespace

std::string RoundedNumber(double value, int significant) {
  if (!(value > 0)) return "0";
  const int magnitude = static_cast<int>(std::floor(std::log10(value)));
  const int decimals = std::max(0, significant - 1 - magnitude);
  // The double's exact decimal digits (a double has at most 1,074 after the
  // point), so that a tie is a tie and rounds up.
  const int exact = decimals + 1100;
  std::string digits(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", exact, value)), '\0');
  std::snprintf(digits.data(), digits.size() + 1, "%.*f", exact, value);
  const std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = digits.substr(point + 1, static_cast<std::size_t>(decimals));
  if (digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5') {
    std::size_t carry = fraction.size();
    while (carry > 0 && fraction[carry - 1] == '9') fraction[--carry] = '0';
    if (carry > 0) {
      ++fraction[carry - 1];
    } else {
      std::size_t w = whole.size();
      while (w > 0 && whole[w - 1] == '9') whole[--w] = '0';
      if (w > 0) {
        ++whole[w - 1];
      } else {
        whole.insert(whole.begin(), '1');
      }
    }
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = GroupedDigits(whole);
  if (!fraction.empty()) text += ',' + fraction;
  return text;
}

std::string CountText(std::string_view digits) {
  // Exactly, as far as anyone reads a number whole.
  if (digits.size() <= 15) return GroupedDigits(digits);
  const std::string head(digits.substr(0, 15));
  const double log10_n = std::log10(std::strtod(head.c_str(), nullptr)) + static_cast<double>(digits.size() - 15);
  return "ongeveer " + Large(log10_n) + " (" + std::to_string(digits.size()) + " cijfers)";
}

std::string CountText(std::uint64_t count) { return CountText(std::to_string(count)); }

std::string MeanText(double mean) {
  // The mean to twelve significant digits first: the solves leave their
  // errors below that, so that a mean that is a tie in decimal, as 1,15 is,
  // rounds up as a tie and not down as its nearest double lies.
  char scientific[32];
  std::snprintf(scientific, sizeof scientific, "%.11e", mean);  // "d.ddddddddddde+XX"
  std::int64_t digits = scientific[0] - '0';
  for (int i = 2; i <= 12; ++i) digits = digits * 10 + (scientific[i] - '0');
  const int exponent = std::atoi(scientific + 14);
  auto tenth = [](std::int64_t tenths) { return std::string(1, static_cast<char>('0' + tenths % 10)); };
  if (exponent <= 10) {
    // The tenths are digits * 10^(exponent - 10).
    const int dropped = 10 - exponent;
    std::int64_t tenths = 0;
    if (dropped <= 12) {
      std::int64_t unit = 1;
      for (int i = 0; i < dropped; ++i) unit *= 10;
      tenths = (digits + unit / 2) / unit;
    }
    return GroupedDigits(std::to_string(tenths / 10)) + "," + tenth(tenths);
  }
  std::int64_t two = (digits + 5'000'000'000) / 10'000'000'000;
  int power = exponent;
  if (two == 100) {
    two = 10;
    ++power;
  }
  std::string factor = std::to_string(two / 10);
  if (two % 10 != 0) {
    factor.push_back(',');
    factor.push_back(static_cast<char>('0' + two % 10));
  }
  return "ongeveer " + PowerText(factor, power);
}

std::string PercentText(double chance) {
  if (chance <= 0) return "0 %";
  if (chance < 1e-6) return "minder dan 0,0001 %";
  const std::string percent = RoundedNumber(100 * chance, 2);
  // Rounded up to all of them, a chance that falls short says so.
  if (chance < 1 && percent == "100") return "bijna 100 %";
  return percent + " %";
}

std::string ChanceText(double log10_probability) {
  if (log10_probability >= 0) return "1 op 1 (100 %)";
  const double log10_n = -log10_probability;
  std::string one_in;
  if (log10_n < 1) {
    one_in = RoundedNumber(std::pow(10.0, log10_n), 2);
  } else if (log10_n < 6) {
    one_in = GroupedDigits(std::to_string(std::llround(std::pow(10.0, log10_n))));
  } else {
    one_in = Large(log10_n);
  }
  // Below 10⁻⁶ the percentage says no more than "minder dan", also where
  // the chance itself is below the smallest double.
  const double chance = log10_probability < -6 ? 0.5e-6 : std::pow(10.0, log10_probability);
  return "1 op " + one_in + " (" + PercentText(chance) + ")";
}

}  // namespace praatwiel
