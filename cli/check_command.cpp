/*
 * Formats the findings of one grammar check as lines while counting them by kind, then adds the
 * summary and takes the exit status from the count. A PlatformFault or bad_alloc thrown on the way
 * becomes ReportOnGrammarFile's message and status 1.
 */
#include "check_command.h"

#include <string>

#include "grammar_command.h"
#include "praatwiel/check.h"

namespace praatwiel {

namespace {

// Only 1 takes the singular; zero takes the plural, as in "0 fouten".
std::string Count(std::size_t n, const char* one, const char* more) {
  return GroupedDigits(std::to_string(n)) + " " + (n == 1 ? one : more);
}

}  // namespace

int RunCheckCommand(const std::string& path, std::ostream& out, std::ostream& err) {
  return ReportOnGrammarFile(path, err, [&](const std::string& bytes) {
    const CheckResult result = CheckGrammar(bytes);
    std::string text;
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
    out << text;
    out.flush();
    // Warnings alone still pass: three warnings and no fout give 0.
    return faults == 0 ? 0 : 1;
  });
}

}  // namespace praatwiel
