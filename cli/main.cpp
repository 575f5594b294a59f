// praatwiel-cli: makes sentences from a grammar file without any window.

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_command.h"
#include "cli_output.h"
#include "recognise_command.h"
#include "praatwiel/different.h"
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
    "         praatwiel-cli --verschillend [--seed N] GRAMMATICABESTAND AANTAL\n"
    "         praatwiel-cli --check GRAMMATICABESTAND\n"
    "         praatwiel-cli --statistiek GRAMMATICABESTAND\n"
    "         praatwiel-cli --ontleed GRAMMATICABESTAND\n"
    "         praatwiel-cli -h | --help\n"
    "         praatwiel-cli --version\n"
    "Maakt AANTAL zinnen uit het grammaticabestand, een zin per regel.\n"
    "Met --verschillend: AANTAL zinnen die allemaal verschillen, elke volgende getrokken\n"
    "met de kansen van de grammatica uit de zinnen die er nog niet waren. Maakt de\n"
    "grammatica er minder, dan komen ze allemaal, met een melding. Kan niet worden\n"
    "nagegaan hoeveel ze er maakt, dan stopt het na 100.000 zinnen op rij die er al waren.\n"
    "Met --check: meldt elke fout en waarschuwing van het grammaticabestand.\n"
    "Met --statistiek: telt wat de grammatica maakt, als JSON.\n"
    "Met --ontleed: leest zinnen van de standaardinvoer, een per regel, en geeft per zin\n"
    "de kans en de waarschijnlijkste afleiding, of waar de zin niet te maken is.\n"
    "--seed N (0 tot en met 18446744073709551615) maakt de uitvoer herhaalbaar.\n"
    "--seed=N is hetzelfde als --seed N.\n"
    "Opties mogen ook na GRAMMATICABESTAND en AANTAL staan; na -- volgen alleen nog\n"
    "GRAMMATICABESTAND en AANTAL, ook als ze met - beginnen.\n"
    "Is GRAMMATICABESTAND -, dan komt de grammatica van de standaardinvoer;\n"
    "met --ontleed kan dat niet.\n";

constexpr const char* kNoGrammarFromInput =
    "Met --ontleed komen de zinnen van de standaardinvoer: het grammaticabestand kan dan niet - zijn.\n";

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

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Asked-for text on standard output: a failed write is the run's failure too.
int PrintAndExit(const std::string& text) {
  try {
    WriteOut(text);
  } catch (const OutputFailed&) {
    PrintBox(praatwiel::kWriteFailed);
    return 1;
  }
  return 0;
}

// The run: [--seed N] GRAMMATICABESTAND AANTAL, with --verschillend no
// sentence twice.  Fewer different sentences than asked for is no fault:
// the message says why, and the status stays 0.
int Generate(const std::string& file, std::string_view count_text, std::optional<std::uint64_t> seed,
             bool different) {
  if (seed) praatwiel::ProcessGenerator().Seed(*seed);

  CliHost host{file};
  try {
    int status = 1;
    try {
      const std::int32_t count = praatwiel::StrToInt32(count_text);
      if (different) {
        const praatwiel::DifferentSentences made =
            praatwiel::MakeDifferentSentences(host, count, praatwiel::ProcessGenerator());
        if (!made.message.empty()) host.ShowInformation(made.message);
        status = made.outcome == praatwiel::RunOutcome::Completed ? 0 : 1;
      } else {
        praatwiel::Engine engine;
        status = engine.GenerateFromFile(host, count) == praatwiel::RunOutcome::Completed ? 0 : 1;
      }
    } catch (const praatwiel::PlatformFault& fault) {
      host.Flush();
      PrintBox(praatwiel::FaultDisplayText(fault.what()));
    }
    host.Flush();
    return status;
  } catch (const OutputFailed&) {
    PrintBox(praatwiel::kWriteFailed);
    return 1;
  }
}

// The options, and for those that getopt_long takes by a name alone, their
// codes past every character's.
enum : int { kCheck = 256, kStatistics, kRecognise, kDifferent, kSeed, kVersion };
constexpr option kOptions[] = {
    {"check", no_argument, nullptr, kCheck},     {"statistiek", no_argument, nullptr, kStatistics},
    {"ontleed", no_argument, nullptr, kRecognise}, {"verschillend", no_argument, nullptr, kDifferent},
    {"seed", required_argument, nullptr, kSeed},  {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},  {nullptr, 0, nullptr, 0},
};

// Whether an argument is --seed (or a name that getopt_long reads as it)
// with its number in the next argument.
bool SeedBeforeItsNumber(std::string_view arg) {
  return arg.size() >= 4 && std::string_view("--seed").starts_with(arg);
}

}  // namespace

int main(int argc, char** argv) {
  // getopt_long would read a negative count, "-5", as options.  An argument
  // of a "-" followed by neither a letter nor another "-" is shown to it
  // without its "-", and the operand gets that back.
  std::vector<char*> args(argv, argv + argc);
  std::vector<const char*> shortened;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (SeedBeforeItsNumber(arg)) {
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
               std::isalpha(static_cast<unsigned char>(arg[1])) == 0) {
      args[i] = argv[i] + 1;
      shortened.push_back(args[i]);
    }
  }
  args.push_back(nullptr);
  auto operand = [&](const char* arg) {
    const bool short_one = std::find(shortened.begin(), shortened.end(), arg) != shortened.end();
    return std::string(short_one ? arg - 1 : arg);
  };

  // The commands other than the run are options; the file and the count
  // are operands, before or after them ("-" first: in the order given,
  // whatever POSIXLY_CORRECT says).  Each command and --seed comes once at
  // most.
  int command = 0;
  std::optional<std::uint64_t> seed;
  bool seed_given = false;
  std::vector<std::string> operands;
  opterr = 0;
  for (int option; (option = getopt_long(argc, args.data(), "-h", kOptions, nullptr)) != -1;) {
    switch (option) {
      case 1:
        operands.push_back(operand(optarg));
        break;
      case 'h':
        return PrintAndExit(kUsage);
      case kVersion:
        return PrintAndExit("praatwiel-cli " PRAATWIEL_VERSION "\n");
      case kSeed:
        if (seed_given || !(seed = ParseSeed(optarg))) return Usage();
        seed_given = true;
        break;
      case kCheck:
      case kStatistics:
      case kRecognise:
      case kDifferent:
        if (command != 0) return Usage();
        command = option;
        break;
      default:
        return Usage();
    }
  }
  // After "--" every argument is an operand.
  for (int i = optind; i < argc; ++i) operands.push_back(operand(args[static_cast<std::size_t>(i)]));

  if (command == 0 || command == kDifferent) {
    return operands.size() == 2 ? Generate(operands[0], operands[1], seed, command == kDifferent) : Usage();
  }
  if (seed_given || operands.size() != 1) return Usage();
  const std::string& file = operands[0];
  switch (command) {
    case kCheck:
      return praatwiel::RunCheckCommand(file);
    case kStatistics:
      return praatwiel::RunStatisticsCommand(file);
    default:
      // The texts come from standard input, so the grammar cannot.
      if (file == "-") {
        std::fputs(kNoGrammarFromInput, stderr);
        return Usage();
      }
      return praatwiel::RunRecogniseCommand(file);
  }
}
