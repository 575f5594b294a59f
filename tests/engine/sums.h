// The help text's sums grammar, with the CR LF line ends of a file saved on
// the platform the program first ran on.
#pragma once

#include <string>

namespace praatwiel::testing {

inline const std::string kSums =
    "ZINNEN\r\n"
    "Som : [100] cijfer, plus, cijfer, is.\r\n"
    "cijfer: [11] *1; [11] *2; [11] *3; [11] *4; [11] *5; [11] *6; [11] *7; [11] *8; [12] *9.\r\n"
    "plus: [100] *+.\r\n"
    "is: [100] *=.\r\n";

}  // namespace praatwiel::testing
