// What the grammar targets share: a host that writes down everything a run
// shows, a run of one grammar's bytes through the whole file path, and the
// checks that hold for every run whatever the grammar.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "praatwiel/engine.h"
#include "praatwiel/fault.h"
#include "praatwiel/random.h"
#include "run/rule_table.h"

namespace praatwiel::fuzz {

// Stops the process with the reason; libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "\nINVARIANT BROKEN: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size() < 2000 ? detail.size() : 2000), detail.data());
  }
  std::abort();
}

// Everything the run shows, in order, as one text: two runs showed the same
// when their logs are equal.
// With `bulk`, it takes its sentences as praatwiel-cli does, written by the
// run into its buffer, which it reads at every box, whenever the run says it
// is full, and at the end: the log must be the same.
class LogHost final : public RunHost {
 public:
  explicit LogHost(std::string file, bool bulk = false) : file_(std::move(file)), bulk_(bulk) {}

  std::string log;
  std::size_t sentences = 0;
  std::vector<std::string> made;  // the sentences, in order
  bool parsed = false;  // the summary of a good parse was shown
  std::size_t summary_count = 0;
  bool string_mode = false;

  std::string CountText() override { return {}; }
  void SetCountText(const std::string&) override {}
  std::string GrammarFile() override { return file_; }
  void SetCurrentLine(std::int32_t line) override { current_line_ = line; }
  void AppendSentence(const std::string& sentence) override {
    ++sentences;
    made.push_back(sentence);
    CheckSentence(sentence);
    Add('S', sentence);
  }
  SentenceBuffer* BulkSentences() override { return bulk_ ? &buffer_ : nullptr; }
  void WriteSentences() override { TakeBuffer(); }
  // The lines the run left in the buffer, as sentences.
  void TakeBuffer() {
    std::string_view lines = buffer_.Lines();
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      if (end == std::string_view::npos) Fail("the run left a sentence without its line break", lines);
      AppendSentence(std::string(lines.substr(0, end)));
      lines.remove_prefix(end + 1);
    }
    buffer_.Clear();
  }
  void ShowError(const std::string& text) override {
    TakeBuffer();
    Add('E', text);
  }
  void ShowInformation(const std::string& text) override {
    TakeBuffer();
    constexpr std::string_view kHead = "Grammatica bestaat uit ", kTail = " regels.";
    const std::string_view t = text;
    if (t.starts_with(kHead) && t.ends_with(kTail)) {
      parsed = true;
      summary_count = std::strtoull(std::string(t.substr(kHead.size())).c_str(), nullptr, 10);
    }
    Add('I', text);
  }
  void GotoGrammarLine() override { Add('G', std::to_string(current_line_)); }
  void ShowEditor() override { Add('V', {}); }
  void Fault(const std::string& text) { Add('F', text); }
  void Spent() { Add('B', {}); }

 private:
  void Add(char kind, std::string_view text) {
    log.push_back(kind);
    log.append(std::to_string(text.size())).push_back(':');
    log.append(text);
  }
  // What finishing guarantees, whatever the grammar: the marks are gone, the
  // ends are trimmed, an ASCII first letter is a capital and strings hold no
  // space.
  void CheckSentence(std::string_view s) const {
    if (s.find('*') != std::string_view::npos) Fail("a finished sentence holds a mark", s);
    if (!s.empty() && (IsBlank(s.front()) || IsBlank(s.back()))) Fail("a finished sentence is not trimmed", s);
    if (!s.empty() && s.front() >= 'a' && s.front() <= 'z') Fail("a finished sentence starts with a small letter", s);
    if (string_mode && s.find(' ') != std::string_view::npos) Fail("a string holds a space", s);
  }
  static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

  std::string file_;
  std::int32_t current_line_ = 0;
  bool bulk_;
  SentenceBuffer buffer_{24};  // full after a sentence or two
};

// One file in memory, made once per process and rewritten for each input, so
// that the run reads its grammar through the same path as the program does,
// without waiting for a disk.
class GrammarFile {
 public:
  GrammarFile() : fd_(memfd_create("grammatica", 0)) {
    if (fd_ < 0) Fail("no file in memory");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~GrammarFile() { close(fd_); }
  const std::string& Write(std::string_view bytes) {
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      Fail("cannot write the file in memory");
    }
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

// The table that a good parse leaves: within a line the running sums rise and
// its last one is 100, so the sums fall, and the symbol changes, only after a
// 100; every sum lies in 0..100.
inline void CheckTable(const Engine& engine, const LogHost& host) {
  if (static_cast<std::size_t>(engine.GramCount) != host.summary_count) {
    Fail("the summary does not give the number of entries", host.log);
  }
  const std::size_t count = static_cast<std::size_t>(engine.GramCount);
  for (std::size_t j = 0; j < count; ++j) {
    const std::int64_t sum = engine.Gram.Cumulative(j);
    if (sum < 0 || sum > 100) Fail("a running sum outside 0..100", host.log);
    const bool last = j + 1 == count;
    const bool line_ends = last || engine.Gram.Cumulative(j + 1) < sum ||
                           engine.Gram.SymbolNumber(j + 1) != engine.Gram.SymbolNumber(j);
    if (line_ends && sum != 100) Fail("a rule line of a good parse does not add up to 100", host.log);
  }
}

// The grammar targets' draws: the seeded generator, with a budget for each
// run.  A grammar that rewrites itself without end would otherwise take the
// run's own million choices, which under the sanitizers costs a good part of
// a second a run and, on a loaded machine, more than the fuzzer's timeout; a
// run ends when its budget is spent, so that a timeout means a real hang.
// A finite grammar's three sentences rarely come near it.
struct DrawsSpent {};

class BudgetedDraws final : public DrawSource {
 public:
  static constexpr std::int64_t kDrawsPerRun = 50'000;

  explicit BudgetedDraws(std::uint64_t seed) : generator_(seed) {}
  // Every run starts from the seed, and with it from a full budget.
  void Seed(std::uint64_t seed) {
    generator_.Seed(seed);
    left_ = kDrawsPerRun;
  }
  int Draw() override {
    if (left_ == 0) throw DrawsSpent{};
    --left_;
    return generator_.Draw();
  }

 private:
  Generator generator_;
  std::int64_t left_ = kDrawsPerRun;
};

struct RunLog {
  std::string shown;               // what the run showed, in order
  std::vector<std::string> made;  // its sentences
};

// Runs the grammar's bytes as "Maak Zinnen" runs a saved file, for `count`
// sentences, and checks the run.
inline RunLog RunGrammar(Engine& engine, GrammarFile& file, std::string_view bytes, std::int32_t count,
                         bool bulk = false) {
  LogHost host(file.Write(bytes), bulk);
  // The mode line is the first line; a NUL ends the text before anything.
  const std::string_view text = bytes.substr(0, bytes.find('\0'));
  host.string_mode = !text.starts_with("ZINNEN");
  RunOutcome outcome = RunOutcome::Ended;
  try {
    outcome = engine.GenerateFromFile(host, count);
  } catch (const PlatformFault& fault) {
    host.Fault(fault.what());
  } catch (const DrawsSpent&) {
    host.TakeBuffer();
    host.Spent();
  }
  host.TakeBuffer();
  if (host.parsed) CheckTable(engine, host);
  if (outcome == RunOutcome::Completed && host.sentences != static_cast<std::size_t>(count < 0 ? 0 : count)) {
    Fail("a completed run did not make every sentence", host.log);
  }
  if (host.sentences > static_cast<std::size_t>(count < 0 ? 0 : count)) Fail("more sentences than asked", host.log);
  return {host.log, host.made};
}

inline constexpr std::uint64_t kSeed = 12;
inline constexpr std::int32_t kSentences = 3;

}  // namespace praatwiel::fuzz
