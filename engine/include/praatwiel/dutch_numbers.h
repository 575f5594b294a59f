// Numbers in Dutch, as the check, the command line and the windows all write
// them: a decimal comma, points between thousands, millions in words and a
// power of ten past what anyone reads whole ("3,2 × 10¹⁵").  One rule for
// each kind of quantity, wherever it is shown; texts in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace praatwiel {

// A count, given as its decimal digits: exactly, in groups of three, up to
// fifteen digits ("12.345"), "ongeveer 3,2 × 10¹⁵ (16 cijfers)" past them.
std::string CountText(std::string_view digits);
std::string CountText(std::uint64_t count);

// A mean (a sentence's expected length): rounded half up to one decimal,
// "1,0", "50.001,0"; from 10^11 on, past the twelve digits that a mean is
// trusted to, "ongeveer 6,9 × 10¹⁵⁸".  `mean` is finite and not negative.
std::string MeanText(double mean);

// A chance as a percentage with two digits that count: "1,4 %", "100 %",
// "bijna 100 %" for one just short of certain, "minder dan 0,0001 %".
std::string PercentText(double chance);

// A chance as a pupil reads it: "1 op 71 (1,4 %)", "1 op 3,2 miljoen
// (minder dan 0,0001 %)", "1 op 4,5 × 10²¹ (...)".  Taken from the
// logarithm, so that a chance below the smallest double is worded too.
std::string ChanceText(double log10_probability);

// `value` (0 or more) with at most `significant` digits that count, "1,4",
// "0,0031", "45"; a whole number keeps all of its digits, "12.345".  Rounded
// half up from the double's exact value.
std::string RoundedNumber(double value, int significant);

}  // namespace praatwiel
