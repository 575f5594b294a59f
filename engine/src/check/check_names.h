// The check's findings about the names that the rule lines use: a name that
// no rule rewrites, with the name that was most likely meant ("Bedoel je"),
// and names glued into one terminal text by its commas.
#pragma once

#include <cstdint>
#include <vector>

#include "check/check_words.h"
#include "check/line_reading.h"

namespace praatwiel {

// What the check knows of the names once the lines are read.
struct NamesInUse {
  const std::vector<std::int32_t>& first_rule;   // per symbol: its first good line in the reading, or -1
  const std::vector<bool>& faulty;               // per symbol: a line of it read badly
  const std::vector<std::uint32_t>& entry_rule;  // per entry: its line in the reading
};

void CheckNames(const GrammarReading& reading, const NamesInUse& names, const Wording& wording, Findings& findings);

}  // namespace praatwiel
