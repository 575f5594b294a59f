#include "check_command.h"

#include <string>

#include "praatwiel/check.h"
#include "praatwiel/fault.h"
#include "praatwiel/lines.h"

namespace praatwiel {

namespace {

std::string Count(std::size_t n, const char* one, const char* more) {
  return GroupedDigits(std::to_string(n)) + " " + (n == 1 ? one : more);
}

}  // namespace

int RunCheckCommand(const std::string& path, std::ostream& out, std::ostream& err) {
  std::string bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const PlatformFault& fault) {
    err << FaultDisplayText(fault.what()) << '\n';
    return 1;
  }
  const CheckResult result = CheckGrammar(bytes);
  std::size_t faults = 0, warnings = 0;
  for (const Finding& finding : result.findings) {
    const bool fout = finding.kind == FindingKind::Fout;
    (fout ? faults : warnings) += 1;
    out << path << ':' << finding.line << ": " << (fout ? "fout" : "waarschuwing") << ": " << finding.text << '\n';
  }
  std::string summary = Count(faults, "fout", "fouten") + ", " + Count(warnings, "waarschuwing", "waarschuwingen") +
                        "; " + Count(result.rules, "herschrijfregel", "herschrijfregels") + " met " +
                        Count(result.alternatives, "alternatief", "alternatieven");
  if (result.expected_length) {
    summary += "; verwachte zinslengte " + MeanText(*result.expected_length) + " eindsymbolen";
  }
  out << summary << ".\n";
  out.flush();
  return faults == 0 ? 0 : 1;
}

}  // namespace praatwiel
