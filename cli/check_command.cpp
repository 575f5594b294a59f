#include "check_command.h"

#include <new>
#include <string>

#include "praatwiel/check.h"
#include "praatwiel/engine.h"
#include "praatwiel/fault.h"
#include "praatwiel/lines.h"

namespace praatwiel {

namespace {

std::string Count(std::size_t n, const char* one, const char* more) {
  return GroupedDigits(std::to_string(n)) + " " + (n == 1 ? one : more);
}

}  // namespace

int RunCheckCommand(const std::string& path, std::ostream& out, std::ostream& err) {
  // A grammar too large for memory ends the check as it ends the run; the
  // findings are written only once they are all there, so that none stand
  // before the message.
  std::string text;
  int status = 1;
  try {
    const CheckResult result = CheckGrammar(ReadFileBytes(path));
    std::size_t faults = 0, warnings = 0;
    for (const Finding& finding : result.findings) {
      const bool fout = finding.kind == FindingKind::Fout;
      (fout ? faults : warnings) += 1;
      text += path + ':' + std::to_string(finding.line) + ": " + (fout ? "fout" : "waarschuwing") + ": " +
              finding.text + '\n';
    }
    text += Count(faults, "fout", "fouten") + ", " + Count(warnings, "waarschuwing", "waarschuwingen") + "; " +
            Count(result.rules, "herschrijfregel", "herschrijfregels") + " met " +
            Count(result.alternatives, "alternatief", "alternatieven");
    if (result.expected_length) {
      text += "; verwachte zinslengte " + MeanText(*result.expected_length) + " eindsymbolen";
    }
    text += ".\n";
    status = faults == 0 ? 0 : 1;
  } catch (const PlatformFault& fault) {
    err << FaultDisplayText(fault.what()) << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    err << kOutOfMemory << '\n';
    return 1;
  }
  out << text;
  out.flush();
  return status;
}

}  // namespace praatwiel
