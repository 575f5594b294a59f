// praatwiel-cli: makes sentences from a grammar file without any window.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "check_command.h"
#include "recognise_command.h"
#include "praatwiel/engine.h"
#include "praatwiel/fault.h"

namespace {

constexpr const char* kUsage =
    "Gebruik: praatwiel-cli [--seed N] GRAMMATICABESTAND AANTAL\n"
    "         praatwiel-cli --check GRAMMATICABESTAND\n"
    "         praatwiel-cli --ontleed GRAMMATICABESTAND\n"
    "         praatwiel-cli -h | --help\n"
    "         praatwiel-cli --version\n"
    "Maakt AANTAL zinnen uit het grammaticabestand, een zin per regel.\n"
    "Met --check: meldt elke fout en waarschuwing van het grammaticabestand.\n"
    "Met --ontleed: leest zinnen van de standaardinvoer, een per regel, en geeft per zin\n"
    "de kans en de waarschijnlijkste afleiding, of waar de zin niet te maken is.\n"
    "--seed N (0 tot en met 18446744073709551615) maakt de uitvoer herhaalbaar.\n";

constexpr const char* kWriteError = "Schrijffout op de standaarduitvoer\n";

// A message may quote a grammar's bytes, and a grammar can hold a terminal's
// escape sequences: on standard error every control byte but a tab, and DEL,
// shows as \xHH, so that no grammar can drive the terminal.  The two-character
// line break of the messages becomes one line break; a line break of any
// other shape is the quoted text's, and shows too.
std::string Visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' && i + 1 < text.size() && text[i + 1] == '\r') {
      out.push_back('\n');
      ++i;
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      out.append("\\x").push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Thrown when standard output takes no more: the run stops there.
struct OutputFailed {};

// Writes all of the bytes to standard output, or throws OutputFailed.
void WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw OutputFailed{};
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Boxes become lines on standard error.  Nothing can be done when standard
// error fails, so that is not looked at.
void PrintBox(const std::string& text) {
  std::string out = Visible(text);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

class CliHost final : public praatwiel::RunHost {
 public:
  explicit CliHost(std::string grammar_file) : grammar_file_(std::move(grammar_file)) {}

  std::string CountText() override { return {}; }
  void SetCountText(const std::string&) override {}
  std::string GrammarFile() override { return grammar_file_; }
  void SetCurrentLine(std::int32_t) override {}
  void AppendSentence(const std::string& sentence) override {
    // Gathered here and written in large pieces: a write per short line would
    // cost more than making it.
    out_.append(sentence);
    out_.push_back('\n');
    if (out_.size() >= kChunk) Flush();
  }
  // Throws OutputFailed, which ends the run at the first write that fails.
  void Flush() {
    const std::string pending = std::move(out_);
    out_.clear();
    WriteOut(pending);
  }
  // Sentences made before a box come before it, as in the window.
  void ShowError(const std::string& text) override {
    Flush();
    PrintBox(text);
  }
  void ShowInformation(const std::string& text) override {
    Flush();
    PrintBox(text);
  }
  void GotoGrammarLine() override {}
  void ShowEditor() override {}

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  std::string grammar_file_;
  std::string out_;
};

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
  return arg == "--check" || arg == "--ontleed" || arg == "--seed" || arg == "-h" || arg == "--help" || arg == "--version";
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

// The check: --check GRAMMATICABESTAND.  Its findings quote the grammar, so
// their control bytes show as a message's do, on each line of its own.
int Check(const std::vector<std::string_view>& args) {
  if (args.size() != 2) return Usage();
  std::ostringstream out, err;
  const int status = praatwiel::RunCheckCommand(std::string(args[1]), out, err);
  auto each_line = [](const std::string& text, auto&& take) {
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      take(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
  };
  std::string shown;
  each_line(out.str(), [&](std::string_view line) { shown.append(Visible(line)).push_back('\n'); });
  try {
    WriteOut(shown);
  } catch (const OutputFailed&) {
    std::fputs(kWriteError, stderr);
    return 1;
  }
  each_line(err.str(), [](std::string_view line) { PrintBox(std::string(line)); });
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
  if (first == "--check") return Check(args);
  // --ontleed GRAMMATICABESTAND: the texts come from standard input.
  if (first == "--ontleed") return args.size() == 2 ? praatwiel::RunRecogniseCommand(std::string(args[1])) : Usage();
  return Generate(args);
}
