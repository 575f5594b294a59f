// Numbers as the windows write them for a pupil: a decimal comma, points
// between thousands, millions in words, and a power of ten past those.
#pragma once

#include <QString>

#include <string_view>

namespace praatwiel {

// `value` (0 or more) with at most `significant` digits that count, "1,4",
// "0,0031", "45"; a whole number keeps all of its digits, "12.345".
QString RoundedNumber(double value, int significant);

// A chance as a pupil reads it: "1 op 71 (1,4 %)", "1 op 3,2 miljoen
// (minder dan 0,0001 %)", "1 op 4,5 × 10²¹ (...)".  Taken from the
// logarithm, so that a chance below the smallest double is worded too.
QString ChanceInWords(double log10_probability);

// A chance as a percentage, "1,4 %", "100 %", "minder dan 0,0001 %".
QString Percentage(double chance);

// A count given as its decimal digits: "12.345", "3,2 miljoen" from a
// million on, "ongeveer 4,5 × 10²¹" past the words.
QString CountInWords(std::string_view digits);

}  // namespace praatwiel
