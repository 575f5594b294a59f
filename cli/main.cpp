// praatwiel-cli: makes sentences from a grammar file without any window.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "check_command.h"
#include "cli_output.h"
#include "recognise_command.h"
#include "praatwiel/engine.h"
#include "praatwiel/fault.h"
#include "statistics_command.h"

using praatwiel::CliHost;
using praatwiel::OutputFailed;
using praatwiel::PrintBox;
using praatwiel::WriteOut;

namespace {

constexpr const char* kUsage =
    "Gebruik: praatwiel-cli [--seed N] GRAMMATICABESTAND AANTAL\n"
    "         praatwiel-cli --check GRAMMATICABESTAND\n"
    "         praatwiel-cli --statistiek GRAMMATICABESTAND\n"
    "         praatwiel-cli --ontleed GRAMMATICABESTAND\n"
    "         praatwiel-cli -h | --help\n"
    "         praatwiel-cli --version\n"
    "Maakt AANTAL zinnen uit het grammaticabestand, een zin per regel.\n"
    "Met --check: meldt elke fout en waarschuwing van het grammaticabestand.\n"
    "Met --statistiek: telt wat de grammatica maakt, als JSON.\n"
    "Met --ontleed: leest zinnen van de standaardinvoer, een per regel, en geeft per zin\n"
    "de kans en de waarschijnlijkste afleiding, of waar de zin niet te maken is.\n"
    "--seed N (0 tot en met 18446744073709551615) maakt de uitvoer herhaalbaar.\n";

constexpr const char* kWriteError = "Schrijffout op de standaarduitvoer\n";

// Decimal digits only, 0 to 2^64 - 1: no sign, no space, nothing else.
std::optional<std::uint64_t> ParseSeed(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The arguments that main tells the commands by.
bool IsCommand(std::string_view arg) {
  return arg == "--check" || arg == "--seed" || arg == "-h" || arg == "--help" || arg == "--version" ||
         arg == "--statistiek" || arg == "--ontleed";
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Asked-for text on standard output: a failed write is the run's failure too.
int PrintAndExit(const std::string& text) {
  try {
    WriteOut(text);
  } catch (const OutputFailed&) {
    std::fputs(kWriteError, stderr);
    return 1;
  }
  return 0;
}

// The run: [--seed N] GRAMMATICABESTAND AANTAL.
int Generate(std::vector<std::string_view> args) {
  std::optional<std::uint64_t> seed;
  if (!args.empty() && args.front() == "--seed") {
    if (args.size() < 2 || !(seed = ParseSeed(args[1]))) return Usage();
    args.erase(args.begin(), args.begin() + 2);
  }
  // A command after --seed is a mistake, not a grammar file of that name; a
  // file so named is still reached as ./--check.
  if (args.size() != 2 || IsCommand(args[0])) return Usage();

  if (seed) praatwiel::ProcessGenerator().Seed(*seed);

  CliHost host{std::string(args[0])};
  praatwiel::Engine engine;
  try {
    int status = 1;
    try {
      const std::int32_t count = praatwiel::StrToInt32(args[1]);
      status = engine.GenerateFromFile(host, count) == praatwiel::RunOutcome::Completed ? 0 : 1;
    } catch (const praatwiel::PlatformFault& fault) {
      host.Flush();
      PrintBox(praatwiel::FaultDisplayText(fault.what()));
    }
    host.Flush();
    return status;
  } catch (const OutputFailed&) {
    std::fputs(kWriteError, stderr);
    return 1;
  }
}

// The statistics: --statistiek GRAMMATICABESTAND.  The JSON escapes every
// control character itself; a fout's line quotes the grammar and shows as
// the check's lines do.
int Statistics(const std::vector<std::string_view>& args) {
  if (args.size() != 2) return Usage();
  std::ostringstream out, err;
  const int status = praatwiel::RunStatisticsCommand(std::string(args[1]), out, err);
  // A string stream that memory cannot grow only sets its bad bit.
  if (out.bad() || err.bad()) {
    PrintBox(praatwiel::kOutOfMemory);
    return 1;
  }
  try {
    WriteOut(out.view());
  } catch (const OutputFailed&) {
    std::fputs(kWriteError, stderr);
    return 1;
  }
  std::string_view rest = err.view();
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    PrintBox(std::string(rest.substr(0, end)));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::string_view first = args.empty() ? std::string_view() : args.front();
  if (first == "-h" || first == "--help") return PrintAndExit(kUsage);
  if (first == "--version") return PrintAndExit("praatwiel-cli " PRAATWIEL_VERSION "\n");
  // Commands other than the run are told by their first argument, here, and
  // read their own arguments after it.
  if (first == "--check") return args.size() == 2 ? praatwiel::RunCheckCommand(std::string(args[1])) : Usage();
  if (first == "--statistiek") return Statistics(args);
  // --ontleed GRAMMATICABESTAND: the texts come from standard input.
  if (first == "--ontleed") return args.size() == 2 ? praatwiel::RunRecogniseCommand(std::string(args[1])) : Usage();
  return Generate(args);
}
