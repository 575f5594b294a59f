// `praatwiel-cli --check`: the grammar check of one file, for editors and
// build scripts.
#pragma once

#include <string>

namespace praatwiel {

// Writes one "PATH:LINE: fout: TEXT" or "PATH:LINE: waarschuwing: TEXT" line
// per finding and a summary to standard output, or the run's "Cannot open
// file ..." text, its message for a grammar too large for memory or the
// failed write's, to standard error.  The findings quote the grammar, so
// their control bytes show as a message's do.  Returns the exit status: 0
// without a fout, 1 with one or when the file cannot be read or checked or
// the report cannot be written whole.
int RunCheckCommand(const std::string& path);

}  // namespace praatwiel
