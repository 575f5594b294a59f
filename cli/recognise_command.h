// `praatwiel-cli --ontleed`: recognises texts from standard input, one per
// line, with the grammar of one file.
#pragma once

#include <string>

namespace praatwiel {

// Writes "KANS<TAB>BOOM" for each text the grammar makes and "0<TAB>" with
// the explanation for each it does not make; the grammar's first fout or the
// file's read fault goes to standard error.  Returns the exit status: 0 when
// every text was made, 1 otherwise.  Throws nothing: a failed write to
// standard output ends it with status 1.
int RunRecogniseCommand(const std::string& path);

}  // namespace praatwiel
