// What the commands that report on a grammar file (--check, --statistiek,
// --ontleed) share: they end alike when they cannot do their work, and a
// report comes out whole or not without a word.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include "cli_output.h"
#include "grammar_input.h"
#include "praatwiel/check.h"
#include "praatwiel/engine.h"
#include "praatwiel/fault.h"
#include "praatwiel/lines.h"

namespace praatwiel {

// Standard output for a report, written in large pieces as the report is
// made, and every write looked at: a string stream that runs out of memory
// only sets a bit that nobody reads, and cuts the report without a word.
class ReportOut {
 public:
  ReportOut() = default;
  ReportOut(const ReportOut&) = delete;
  ReportOut& operator=(const ReportOut&) = delete;

  // Throws OutputFailed when standard output takes no more, and bad_alloc.
  ReportOut& operator<<(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kWritePiece) Flush();
    return *this;
  }
  void Flush() {
    WriteOut(pending_);
    pending_.clear();
  }

 private:
  std::string pending_;
};

// The grammar's fout that keeps a command from its work, as the check
// writes it ("PATH:LINE: fout: TEXT"), on standard error.
inline void PrintFout(const std::string& path, const Finding& fout) {
  PrintBox(path + ':' + std::to_string(fout.line) + ": fout: " + fout.text);
}

// Runs `work(bytes, out)` on the grammar file's bytes ("-": standard input)
// and returns its exit status, once all that it wrote to `out` is written.
// A file that cannot be read gives the run's "Cannot open file ..." text, a
// grammar or report too large for memory the run's message, and a write
// that fails "Schrijffout op de standaarduitvoer", on standard error with
// status 1.  `work` writes its report once it has the whole of it, so that
// nothing of it stands before a message of the grammar, or, where the report
// answers standard input, each answer as it is made.
template <class Work>
int ReportOnGrammar(const std::string& path, Work&& work) {
  try {
    ReportOut out;
    const int status = work(ReadGrammarBytes(path), out);
    out.Flush();
    return status;
  } catch (const PlatformFault& fault) {
    PrintBox(FaultDisplayText(fault.what()));
  } catch (const std::bad_alloc&) {
    PrintBox(kOutOfMemory);
  } catch (const OutputFailed&) {
    PrintBox(kWriteFailed);
  }
  return 1;
}

}  // namespace praatwiel
