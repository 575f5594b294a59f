// Grammars too long to write out in a test's table.
#pragma once

#include <string>

namespace praatwiel::testing {

// A chain of `levels` rules, each naming the next twice with chance `go_on`
// and else ending: the mean length grows as (2 go_on / 100)^levels, while
// every sentence ends.
inline std::string DoublingChain(int levels, int go_on) {
  std::string text = "ZINNEN\n";
  for (int i = 0; i < levels; ++i) {
    const std::string next = "s" + std::to_string(i + 1);
    const std::string stop = go_on < 100 ? "[" + std::to_string(100 - go_on) + "] *a; " : "";
    text += "s" + std::to_string(i) + " : " + stop + "[" + std::to_string(go_on) + "] " + next + ", " + next + ".\n";
  }
  return text + "s" + std::to_string(levels) + " : [100] *z.\n";
}

}  // namespace praatwiel::testing
