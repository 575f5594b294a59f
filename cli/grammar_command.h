// What the commands that report on a grammar file (--check, --statistiek,
// --ontleed) share: they end alike when they cannot do their work.
#pragma once

#include <new>
#include <ostream>
#include <string>

#include "praatwiel/engine.h"
#include "praatwiel/fault.h"
#include "praatwiel/lines.h"

namespace praatwiel {

// Runs `work` on the grammar file's bytes and returns its exit status.  A
// file that cannot be read gives the run's "Cannot open file ..." text, and
// a grammar too large for memory the run's message, on `err`, with status 1.
// `work` writes its report only once it is whole, so that nothing of it
// stands before such a message.
template <class Work>
int ReportOnGrammarFile(const std::string& path, std::ostream& err, Work&& work) {
  try {
    return work(ReadFileBytes(path));
  } catch (const PlatformFault& fault) {
    err << FaultDisplayText(fault.what()) << '\n';
  } catch (const std::bad_alloc&) {
    err << kOutOfMemory << '\n';
  }
  return 1;
}

}  // namespace praatwiel
