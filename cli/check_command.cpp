#include "check_command.h"

#include <cmath>
#include <cstdio>

#include "praatwiel/check.h"
#include "praatwiel/fault.h"
#include "praatwiel/lines.h"

namespace praatwiel {

namespace {

std::string Count(std::size_t n, const char* one, const char* more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

// One decimal, with the Dutch decimal comma.
std::string Decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out(text);
  for (char& c : out) {
    if (c == '.') c = ',';
  }
  return out;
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
                        "; " + Count(result.rules, "regel", "regels") + " met " +
                        Count(result.alternatives, "alternatief", "alternatieven");
  if (result.expected_length) {
    summary += "; verwachte zinslengte " + Decimal(*result.expected_length) + " eindsymbolen";
  }
  out << summary << ".\n";
  out.flush();
  return faults == 0 ? 0 : 1;
}

}  // namespace praatwiel
