#include "check_command.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "praatwiel/check.h"
#include "praatwiel/fault.h"
#include "praatwiel/lines.h"

namespace praatwiel {

namespace {

// Digits in groups of three with a period between them, as Dutch writes
// large numbers: 50001 is "50.001".
std::string Grouped(std::string_view digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
  return out;
}

std::string Count(std::size_t n, const char* one, const char* more) {
  return Grouped(std::to_string(n)) + " " + (n == 1 ? one : more);
}

// One decimal, with the Dutch decimal comma: "50.001,0".
std::string Decimal(double value) {
  char text[512];
  std::snprintf(text, sizeof text, "%.1f", value);
  const std::string_view whole(text, std::strlen(text) - 2);
  return Grouped(whole) + "," + text[whole.size() + 1];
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
    summary += "; verwachte zinslengte " + Decimal(*result.expected_length) + " eindsymbolen";
  }
  out << summary << ".\n";
  out.flush();
  return faults == 0 ? 0 : 1;
}

}  // namespace praatwiel
