// `praatwiel-cli --statistiek`: what a grammar makes, counted, as one JSON
// object for scripts.
#pragma once

#include <string>

#include "praatwiel/statistics.h"

namespace praatwiel {

// The statistics as a JSON object in UTF-8, ending in a line break.
std::string StatisticsJson(const GrammarStatistics& statistics);

// Writes the JSON object to standard output, whole, or to standard error the
// grammar's first fout as the check writes it ("PATH:LINE: fout: TEXT"),
// the run's "Cannot open file ..." text, its message for a grammar too large
// for memory, which part of the counting memory ran out in, or that
// standard output failed.  Returns the exit status: 0 with the object, 1
// otherwise.
int RunStatisticsCommand(const std::string& path);

}  // namespace praatwiel
