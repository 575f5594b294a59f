// praatwiel-cli: makes sentences from a grammar file without any window.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "check_command.h"
#include "praatwiel/engine.h"
#include "praatwiel/fault.h"

namespace {

constexpr const char* kUsage =
    "Gebruik: praatwiel-cli [--seed N] GRAMMATICABESTAND AANTAL\n"
    "       praatwiel-cli --check GRAMMATICABESTAND\n"
    "Maakt AANTAL zinnen uit het grammaticabestand, een zin per regel.\n"
    "Met --check: meldt elke fout en waarschuwing van het grammaticabestand.\n";

// Boxes become lines on standard error; the two-character line break of the
// messages becomes one.
void PrintBox(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  out.push_back('\n');
  std::fflush(stdout);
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
    // Gathered here and written in large pieces: a million short lines
    // through stdio's per-call locking would cost more than making them.
    out_.append(sentence);
    out_.push_back('\n');
    if (out_.size() >= kChunk) Flush();
  }
  void Flush() {
    std::fwrite(out_.data(), 1, out_.size(), stdout);
    out_.clear();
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

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--check") {
    if (args.size() != 2) return Usage();
    return praatwiel::RunCheckCommand(std::string(args[1]), std::cout, std::cerr);
  }
  bool seeded = false;
  std::uint64_t seed = 0;
  if (!args.empty() && args.front() == "--seed") {
    if (args.size() < 2) return Usage();
    const std::string text(args[1]);
    char* end = nullptr;
    errno = 0;
    seed = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text.front() == '-' || *end != '\0' || errno != 0) return Usage();
    seeded = true;
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2) return Usage();

  if (seeded) praatwiel::ProcessGenerator().Seed(seed);

  CliHost host{std::string(args[0])};
  praatwiel::Engine engine;
  int status = 1;
  try {
    const std::int32_t count = praatwiel::StrToInt32(args[1]);
    status = engine.GenerateFromFile(host, count) == praatwiel::RunOutcome::Completed ? 0 : 1;
  } catch (const praatwiel::PlatformFault& fault) {
    host.Flush();
    PrintBox(praatwiel::FaultDisplayText(fault.what()));
  }
  host.Flush();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("Schrijffout op de standaarduitvoer\n", stderr);
    return 1;
  }
  return status;
}
