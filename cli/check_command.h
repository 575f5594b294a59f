// `praatwiel-cli --check`: the grammar check of one file, for editors and
// build scripts.
#pragma once

#include <ostream>
#include <string>

namespace praatwiel {

// Writes one "PATH:LINE: fout: TEXT" or "PATH:LINE: waarschuwing: TEXT" line
// per finding and a summary to `out`, or the run's "Cannot open file ..."
// text, or its message for a grammar too large for memory, to `err`.
// Returns the exit status: 0 without a fout, 1 with one or when the file
// cannot be read or checked.
int RunCheckCommand(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace praatwiel
