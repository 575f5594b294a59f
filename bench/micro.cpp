// Micro benchmarks of the engine: the text primitive the parser leans on, the
// parse per grammar line, and one sentence of each whole-process workload.
// The grammars have the shapes that bench/make_grammars.py writes for the
// whole-process runs; keep the two in step.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "cli_output.h"
#include "praatwiel/check.h"
#include "praatwiel/engine.h"
#include "praatwiel/lines.h"
#include "praatwiel/random.h"
#include "praatwiel/text.h"
#include "run/rule_table.h"

namespace {

class QuietHost final : public praatwiel::RunHost {
 public:
  std::string CountText() override { return {}; }
  void SetCountText(const std::string&) override {}
  std::string GrammarFile() override { return {}; }
  void SetCurrentLine(std::int32_t) override {}
  void AppendSentence(const std::string&) override {}
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowInformation(const std::string&) override {}
  void GotoGrammarLine() override {}
  void ShowEditor() override {}

  std::vector<std::string> errors;
};

// --- Grammars -------------------------------------------------------------

// The sums grammar of the help text, as the examples ship it.
std::string Sums() { return praatwiel::ReadFileBytes(PRAATWIEL_EXAMPLES "/sommen.grammatica"); }

// Goes on for 99 of the 100 draws: the stopping alternative stands in the
// middle, where its chance counts exactly.
const char* const kDeep =
    "ZINNEN\n"
    "Zin: [50] woord, Zin; [1] woord; [49] woord, Zin.\n"
    "woord: [100] *la.\n";

// Rules of ten alternatives; the two in the middle lead on to later rules,
// and the start rule names twelve rules spread over the table.
std::string Wide(int rules) {
  std::string text = "ZINNEN\nStart: [100] ";
  for (int k = 0; k < 12; ++k) {
    text.append(k ? ", r" : "r").append(std::to_string(static_cast<long long>(k) * rules / 12));
  }
  text.append(".\n");
  for (int i = 0; i < rules; ++i) {
    const std::string n = std::to_string(i);
    text.append("r").append(n).append(":");
    for (int j = 0; j < 10; ++j) {
      text.append(j ? "; [10] " : " [10] ");
      if (j == 4 && i + 1 < rules) {
        text.append("r").append(std::to_string(i + 1));
      } else if (j == 5 && i + 3 < rules) {
        text.append("r").append(std::to_string(i + 2)).append(", r").append(std::to_string(i + 3));
      } else {
        text.append("*w").append(n).append("x").append(std::to_string(j));
      }
    }
    text.append(".\n");
  }
  return text;
}

// Rule lines of `length` characters made mostly of spaces.
std::string Spaces(int length, int lines) {
  std::string text = "ZINNEN\nStart: [100] *a.\n";
  for (int i = 0; i < lines; ++i) {
    std::string line = "s";
    line.append(std::to_string(i)).append(": [100] *a");
    line.resize(static_cast<std::size_t>(length) - 1, ' ');
    text.append(line).append(".\n");
  }
  return text;
}

void Load(praatwiel::Engine& engine, const praatwiel::LineList& lines) {
  engine.GramLines = lines;
  engine.LastLine = static_cast<std::int32_t>(lines.size()) - 1;
}

// --- Substitute -----------------------------------------------------------

// The parser's first step on every line: all spaces out.  A line of n spaces
// must cost n, not n squared.
void BM_SubstituteRemoveSpaces(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::string line = "x:[100]*a";
  line.resize(length - 1, ' ');
  line.push_back('.');
  for (auto _ : state) {
    std::string out = praatwiel::Substitute(line, " ", "", -1);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(length));
}
BENCHMARK(BM_SubstituteRemoveSpaces)->Arg(16383)->Arg(32767)->Arg(65535);

// Period terminals protected: many "*." on one long line become "*#".
void BM_SubstituteStarPeriod(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::string line;
  while (line.size() + 4 <= length) line += "*a*.";
  for (auto _ : state) {
    std::string out = praatwiel::Substitute(line, "*.", "*#", -1);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_SubstituteStarPeriod)->Arg(16383)->Arg(32767)->Arg(65535);

// --- ParseGrammar per line ------------------------------------------------

// Copying the lines in is not timed: the parse rewrites them in place.
// `earlier`, when given, is parsed once first, untimed.
void ParseBenchmark(benchmark::State& state, const std::string& text, const std::string& earlier = {}) {
  const praatwiel::LineList lines(text);
  praatwiel::Generator draws(1);
  praatwiel::Engine engine(draws);
  QuietHost host;
  if (!earlier.empty()) {
    Load(engine, praatwiel::LineList(earlier));
    engine.ParseGrammar(host);
  }
  for (auto _ : state) {
    state.PauseTiming();
    Load(engine, lines);
    state.ResumeTiming();
    const bool ok = engine.ParseGrammar(host);
    benchmark::DoNotOptimize(ok);
  }
  if (!host.errors.empty()) state.SkipWithError(host.errors.front().c_str());
  const auto rule_lines = static_cast<double>(lines.size() - 1);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(lines.size() - 1));
  // Bytes of the grammar file per second: the parse's speed apart from
  // starting a process and reading the file.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  // Time per line: the figure that must stay flat as the grammar grows.
  state.counters["per_line"] =
      benchmark::Counter(rule_lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseWide(benchmark::State& state) { ParseBenchmark(state, Wide(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ParseWide)->Arg(1000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// The sums grammar's parse on an engine that parsed a grammar of that many
// wide rules before (0: none).  The entries the large grammar leaves past
// the small one take no part in its run, and should cost its parse nothing.
void BM_ParseSumsAfter(benchmark::State& state) {
  ParseBenchmark(state, Sums(), state.range(0) > 0 ? Wide(static_cast<int>(state.range(0))) : std::string());
}
BENCHMARK(BM_ParseSumsAfter)->Arg(0)->Arg(80000)->Unit(benchmark::kMicrosecond);

// The time this thread has run, in seconds: on a machine shared with other
// work the wall clock also counts the waits for a core, which fall on the
// two sides of a comparison unevenly.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The grammar check of the same grammar, with the parse of the run in the
// same iterations: `vs_parse` is the check's time over the parse's, both
// measured side by side in processor time of this thread.  The check reads
// the file's bytes, splitting its lines included; the parse gets its lines
// already split.  `findings`: as many as the grammar has.
void CheckBenchmark(benchmark::State& state, const std::string& text, std::size_t findings) {
  const praatwiel::LineList lines(text);
  praatwiel::Generator draws(1);
  praatwiel::Engine engine(draws);
  QuietHost host;
  double check_seconds = 0, parse_seconds = 0;
  for (auto _ : state) {
    const double begin = ThreadSeconds();
    const praatwiel::CheckResult result = praatwiel::CheckGrammar(text);
    const double seconds = ThreadSeconds() - begin;
    benchmark::DoNotOptimize(result.findings.data());
    if (result.findings.size() != findings) {
      state.SkipWithError(result.findings.empty() ? "no findings" : result.findings.front().text.c_str());
      return;
    }
    state.SetIterationTime(seconds);
    check_seconds += seconds;

    Load(engine, lines);
    const double parse_begin = ThreadSeconds();
    const bool ok = engine.ParseGrammar(host);
    parse_seconds += ThreadSeconds() - parse_begin;
    benchmark::DoNotOptimize(ok);
  }
  if (!host.errors.empty()) state.SkipWithError(host.errors.front().c_str());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(lines.size() - 1));
  state.counters["vs_parse"] = parse_seconds > 0 ? check_seconds / parse_seconds : 0;
}

void BM_CheckWide(benchmark::State& state) { CheckBenchmark(state, Wide(static_cast<int>(state.range(0))), 0); }
BENCHMARK(BM_CheckWide)->Arg(1000)->Arg(80000)->UseManualTime()->Unit(benchmark::kMillisecond);

// `names` defined names and as many that no rule rewrites, each near one
// of them, all named by the start line: every one of those gets a "Bedoel
// je".  With `prefix` the names are it and a number, all of one length, and
// the undefined ones that number with one or two letters after it; without,
// they are random letters, and the undefined ones miss a letter.
std::string Word(int number);

std::string NearNames(int names, const std::string& prefix) {
  std::vector<std::string> defined, near;
  std::uint32_t seed = 7;
  for (int i = 0; i < names; ++i) {
    std::string name = prefix;
    if (prefix.empty()) {
      for (int c = 0; c < 20; ++c) name.push_back(static_cast<char>('a' + (seed = seed * 1103515245 + 12345) / 65536 % 26));
      near.push_back(name.substr(0, 10) + name.substr(11));
    } else {
      name += Word(i);
      near.push_back(name + (i % 2 != 0 ? "x" : "xy"));
    }
    defined.push_back(std::move(name));
  }
  std::string text = "ZINNEN\nZin : [100] ";
  for (int i = 0; i < names; ++i) text.append(i ? ", " : "").append(near[static_cast<std::size_t>(i)]);
  text.append(", ").append(defined[0]).append(".\n");
  for (const std::string& name : defined) text.append(name).append(" : [100] *w.\n");
  return text;
}

// Names that share a long beginning, and names that share none.
void BM_CheckSuggestionsSharedPrefix(benchmark::State& state) {
  const auto names = static_cast<int>(state.range(0));
  CheckBenchmark(state, NearNames(names, "lange_gemeenschappelijke_naam_"), static_cast<std::size_t>(2 * names - 1));
}
BENCHMARK(BM_CheckSuggestionsSharedPrefix)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CheckSuggestionsRandom(benchmark::State& state) {
  const auto names = static_cast<int>(state.range(0));
  CheckBenchmark(state, NearNames(names, ""), static_cast<std::size_t>(2 * names - 1));
}
BENCHMARK(BM_CheckSuggestionsRandom)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// One rule line of the given length, mostly spaces.
void BM_ParseSpacesLine(benchmark::State& state) {
  ParseBenchmark(state, Spaces(static_cast<int>(state.range(0)), 1));
}
BENCHMARK(BM_ParseSpacesLine)->Arg(16383)->Arg(32767)->Arg(65535)->Unit(benchmark::kMicrosecond);

void SentenceBenchmark(benchmark::State& state, const std::string& text);

// --- Many alternatives on one line -------------------------------------------

// A word's number in seven digits.  Every word has the same length, so that
// twice the alternatives make twice the bytes: with plain numbers the words
// grow longer with the count, and a line of twice the alternatives would be
// 2.03 times as long.
std::string Word(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%07d", number);
  return text;
}

// `alternatives` alternatives "[0] *wNNNNNNN" after a first "[100] *w...",
// written `per_line` to a rule line.  With `repeats` the second half of each
// line holds the first half again, so every alternative there goes with its
// twin.
std::string Alternatives(int alternatives, int per_line, bool repeats) {
  std::string text = "ZINNEN\n";
  for (int first = 0; first < alternatives; first += per_line) {
    const int count = std::min(per_line, alternatives - first);
    text.append("r").append(std::to_string(first)).append(":");
    for (int j = 0; j < count; ++j) {
      const int word = repeats && j >= count / 2 ? first + j - count / 2 : first + j;
      text.append(j ? "; [" : " [").append(word == first ? "100" : "0").append("] *w").append(Word(word));
    }
    text.append(".\n");
  }
  return text;
}

void BM_ParseOneLine(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  ParseBenchmark(state, Alternatives(n, n, false));
}
BENCHMARK(BM_ParseOneLine)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ParseOneLineRepeats(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  ParseBenchmark(state, Alternatives(n, n, true));
}
BENCHMARK(BM_ParseOneLineRepeats)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same line with a first alternative "[100] *a" that ends every tenth
// word: taking it joins each of those to the word after it.
void BM_ParseOneLineJoins(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::string text = "ZINNEN\nr0: [100] *a";
  for (int word = 1; word < n; ++word) text.append("; [0] *w").append(Word(word)).append(word % 10 == 9 ? " [100] *a" : "");
  text.append(".\n");
  ParseBenchmark(state, text);
}
BENCHMARK(BM_ParseOneLineJoins)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A line where every other alternative ends the next segment: taking it
// joins the "x" before it to the word after, which then goes with its twin.
void BM_ParseOneLineManyJoins(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::string text = "ZINNEN\nr0: [100] *w" + Word(0);
  for (int word = 1; word < n; ++word) {
    text.append(word % 2 ? "; [0] *w" : "; x[0] *w").append(Word(word - 1 + word % 2));
  }
  text.append(".\n");
  ParseBenchmark(state, text);
}
BENCHMARK(BM_ParseOneLineManyJoins)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A join early on that lasts to the line's end, and words that all end in a
// byte that begins a segment, so that every word has the same short end: a
// reader that looks for each alternative among the segments' ends met all
// the words again for each one taken.
void BM_ParseOneLineSharedEnds(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::string text = "ZINNEN\nr0: [100] *a; [0] *p; [0] *q; x[0] *q";
  for (int word = 4; word < n - 2; ++word) text.append("; [0] *").append(Word(word)).append("b");
  text.append("; x[0] *p; b[0] *z.\n");
  ParseBenchmark(state, text);
}
BENCHMARK(BM_ParseOneLineSharedEnds)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A long alternative of "a", then half the words, then the other half each
// with an "a" before it: each of those goes with its word and leaves the
// "a" to the next, so what waits grows all down the line, and the long
// alternative could end any of it.
void BM_ParseOneLineChain(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::string text = "ZINNEN\nr0: [100] *s; [0] *" + std::string(static_cast<std::size_t>(n / 8), 'a');
  for (int word = 0; word < n / 2; ++word) text.append("; [0] *z").append(Word(word));
  for (int word = 0; word < n / 2; ++word) text.append("; a[0] *z").append(Word(word));
  text.append(".\n");
  ParseBenchmark(state, text);
}
BENCHMARK(BM_ParseOneLineChain)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One read of the same line and nothing else: a search for a byte that is
// not in it, right after the line is copied, as the parse gets it.  Linear
// by construction; its growth is what the machine's caches add to one pass
// over the line at these sizes.
void BM_ReadOneLine(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const praatwiel::LineList lines(Alternatives(n, n, false));
  praatwiel::LineList copy;
  for (auto _ : state) {
    state.PauseTiming();
    copy = lines;
    state.ResumeTiming();
    const std::string_view line = copy[1];
    benchmark::DoNotOptimize(std::memchr(line.data(), '#', line.size()));
  }
}
BENCHMARK(BM_ReadOneLine)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same alternatives, ten to a line.
void BM_ParseTenPerLine(benchmark::State& state) {
  ParseBenchmark(state, Alternatives(static_cast<int>(state.range(0)), 10, false));
}
BENCHMARK(BM_ParseTenPerLine)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// --- A choice among many alternatives ------------------------------------------

// A sentence of 1,000 choices from one rule of `alternatives` alternatives.
std::string OneWideRule(int alternatives) {
  std::string text = "ZINNEN\nStart: [100] ";
  for (int k = 0; k < 1000; ++k) text.append(k ? ", keuze" : "keuze");
  text.append(".\nkeuze:");
  // Chances that add up to 100, spread over the whole rule.
  for (int j = 0; j < alternatives; ++j) {
    const int chance = static_cast<int>((static_cast<long long>(j + 1) * 100) / alternatives -
                                        (static_cast<long long>(j) * 100) / alternatives);
    text.append(j ? "; [" : " [").append(std::to_string(chance)).append("] *w").append(std::to_string(j));
  }
  text.append(".\n");
  return text;
}

void BM_Choose(benchmark::State& state) {
  SentenceBenchmark(state, OneWideRule(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);  // choices of the wide rule
}
BENCHMARK(BM_Choose)->Arg(2)->Arg(4)->Arg(8)->Arg(10)->Arg(16)->Arg(17)->Arg(30000);

// --- One sentence of each workload ------------------------------------------

void SentenceBenchmark(benchmark::State& state, const std::string& text) {
  praatwiel::Generator draws(1);
  praatwiel::Engine engine(draws);
  QuietHost host;
  Load(engine, praatwiel::LineList(text));
  if (!engine.ParseGrammar(host)) {
    state.SkipWithError(host.errors.empty() ? "parse failed" : host.errors.front().c_str());
    return;
  }
  // As the run makes them, into a buffer like the command's.
  praatwiel::SentenceBuffer buffer;
  std::string message;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    if (engine.MakeSentences(buffer, 1, message) < 0) {
      state.SkipWithError(message.c_str());
      return;
    }
    bytes += static_cast<std::int64_t>(buffer.Lines().size());
    benchmark::DoNotOptimize(buffer.Lines().data());
    buffer.Clear();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(bytes);
}

// The sums as praatwiel-cli makes them: the engine's run from the file into
// the command's own host, which gathers the sentences and writes them in large
// pieces, here to /dev/null.  An iteration is one run of 10,000 sentences, so
// that reading and parsing the four-line file weigh little; `sentence` is the
// time per sentence.
void BM_SentenceSums(benchmark::State& state) {
  constexpr int kSentences = 10'000;
  praatwiel::Generator draws(1);
  praatwiel::Engine engine(draws);
  // Its summary box goes to standard error once a run: there too.
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  bool ok = true;
  for (auto _ : state) {
    praatwiel::CliHost host(PRAATWIEL_EXAMPLES "/sommen.grammatica");
    ok = engine.GenerateFromFile(host, kSentences) == praatwiel::RunOutcome::Completed;
    host.Flush();
    if (!ok) break;
  }
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(null);
  close(saved_out);
  close(saved_err);
  if (!ok) state.SkipWithError("the run ended with a message");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSentences);
  state.counters["sentence"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSentences,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SentenceSums);

void BM_SentenceWide(benchmark::State& state) { SentenceBenchmark(state, Wide(static_cast<int>(state.range(0)))); }
// The same sentence shape over a table eighty times larger: a choice that
// scanned the table would show here.
BENCHMARK(BM_SentenceWide)->Arg(1000)->Arg(80000);

void BM_SentenceDeep(benchmark::State& state) { SentenceBenchmark(state, kDeep); }
BENCHMARK(BM_SentenceDeep);

}  // namespace

BENCHMARK_MAIN();
