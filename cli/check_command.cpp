/*
 * Turns the check of one grammar into a line per finding and a closing tally. ReportOnGrammar
 * supplies the bytes, flushes the report and handles failures; the lambda only formats and picks
 * the exit status.
 */
#include "check_command.h"

#include <string>

#include "cli_output.h"
#include "grammar_command.h"
#include "praatwiel/check.h"
#include "praatwiel/dutch_numbers.h"

namespace praatwiel {

namespace {

// Just 1 takes the singular, so a count of zero reads with the plural, "fouten".
std::string Count(std::size_t n, const char* one, const char* more) {
  return CountText(n) + " " + (n == 1 ? one : more);
}

}  // namespace

int RunCheckCommand(const std::string& path) {
  return ReportOnGrammar(path, [&](const std::string& bytes, ReportOut& out) {
    // The check finishes before the first line is written, so one that throws leaves no partial
    // report.
    const CheckResult result = CheckGrammar(bytes);
    // Each line on its own: a line break in the path is the path's.
    const std::string where = Visible(path) + ':';
    std::size_t faults = 0, warnings = 0;
    for (const Finding& finding : result.findings) {
      const bool fout = finding.kind == FindingKind::Fout;
      (fout ? faults : warnings) += 1;
      out << where << std::to_string(finding.line) << (fout ? ": fout: " : ": waarschuwing: ")
          << Visible(finding.text) << "\n";
    }
    std::string summary = Count(faults, "fout", "fouten") + ", " +
                          Count(warnings, "waarschuwing", "waarschuwingen") + "; " +
                          Count(result.rules, "herschrijfregel", "herschrijfregels") + " met " +
                          Count(result.alternatives, "alternatief", "alternatieven");
    // Without an expected length the summary ends after the alternatives.
    if (result.expected_length) {
      summary += "; verwachte zinslengte " + MeanText(*result.expected_length) + " eindsymbolen";
    }
    out << summary << ".\n";
    return faults == 0 ? 0 : 1;
  });
}

}  // namespace praatwiel
