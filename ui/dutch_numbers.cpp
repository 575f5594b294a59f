#include "dutch_numbers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace praatwiel {

namespace {

const QLocale& Dutch() {
  static const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
  return dutch;
}

QString Superscript(int number) {
  static const char16_t kDigits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
  QString text;
  for (const QChar digit : QString::number(number)) text += QChar(kDigits[digit.digitValue()]);
  return text;
}

// A number of a million or more, from its logarithm: two digits and a word
// up to the biljoenen, a power of ten past those.
QString Large(double log10_n) {
  static const char* const kWords[] = {"miljoen", "miljard", "biljoen"};
  int thousands = static_cast<int>(std::floor(log10_n / 3));  // 2 for a million
  double mantissa = std::pow(10.0, log10_n - 3 * thousands);
  if (std::round(mantissa * 10) / 10 >= 1000) {  // 999,97 miljoen is 1 miljard
    ++thousands;
    mantissa /= 1000;
  }
  if (thousands - 2 < static_cast<int>(std::size(kWords))) {
    return RoundedNumber(std::max(mantissa, 1.0), 2) + QLatin1Char(' ') + QString::fromLatin1(kWords[thousands - 2]);
  }
  int exponent = static_cast<int>(std::floor(log10_n));
  QString factor = RoundedNumber(std::pow(10.0, log10_n - exponent), 2);
  if (factor == QStringLiteral("10")) {
    ++exponent;
    factor = QStringLiteral("1");
  }
  const QString power = QStringLiteral("10") + Superscript(exponent);
  return factor == QStringLiteral("1") ? power : factor + QStringLiteral(" × ") + power;
}

}  // namespace

QString RoundedNumber(double value, int significant) {
  if (value <= 0) return QStringLiteral("0");
  const int magnitude = static_cast<int>(std::floor(std::log10(value)));
  const int decimals = std::max(0, significant - 1 - magnitude);
  QString text = Dutch().toString(value, 'f', decimals);
  if (decimals > 0) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(Dutch().decimalPoint())) text.chop(Dutch().decimalPoint().size());
  }
  return text;
}

QString Percentage(double chance) {
  if (chance <= 0) return QStringLiteral("0 %");
  if (chance < 1e-6) return QStringLiteral("minder dan 0,0001 %");
  const QString percent = RoundedNumber(100 * chance, 2);
  // Rounded up to all of them, a chance that falls short says so.
  if (chance < 1 && percent == QStringLiteral("100")) return QStringLiteral("bijna 100 %");
  return percent + QStringLiteral(" %");
}

QString ChanceInWords(double log10_probability) {
  if (log10_probability >= 0) return QStringLiteral("1 op 1 (100 %)");
  const double log10_n = -log10_probability;
  QString one_in;
  if (log10_n < 1) {
    one_in = RoundedNumber(std::pow(10.0, log10_n), 2);
  } else if (log10_n < 6) {
    one_in = Dutch().toString(std::round(std::pow(10.0, log10_n)), 'f', 0);
  } else {
    one_in = Large(log10_n);
  }
  // Below 10⁻⁶ the percentage says no more than "minder dan", also where
  // the chance itself is below the smallest double.
  const double chance = log10_probability < -6 ? 0.5e-6 : std::pow(10.0, log10_probability);
  return QStringLiteral("1 op ") + one_in + QStringLiteral(" (") + Percentage(chance) + QLatin1Char(')');
}

QString CountInWords(std::string_view digits) {
  // Exactly, as far as anyone reads a number whole.
  if (digits.size() <= 15) {
    QString text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) text += Dutch().groupSeparator();
      text += QLatin1Char(digits[i]);
    }
    return text;
  }
  const std::string_view head = digits.substr(0, 15);
  const double log10_n = std::log10(std::stod(std::string(head))) + static_cast<double>(digits.size() - head.size());
  return QStringLiteral("ongeveer ") + Large(log10_n) + QStringLiteral(" (%1 cijfers)").arg(digits.size());
}

}  // namespace praatwiel
