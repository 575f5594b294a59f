// Every sentence that a run makes from a grammar, recognition makes again
// with a chance above 0 and a tree that finishes to it; and no grammar or
// text, however odd, makes recognition stop or hang.
//
// The mode line is never a rule, so it carries what makes the grammar
// deeper and its sentences longer than an input of a few KiB could:
// "diep=N" puts a chain of N rules of one symbol each above the start
// symbol, and "lijst=P" a list of it (P the chance, in percent, of one more),
// recursive to the left, or with "rechts" to the right.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "fuzz_input.h"
#include "grammar_runner.h"
#include "praatwiel/recognise.h"
#include "praatwiel/text.h"
#include "run/sentence.h"

namespace {

using namespace praatwiel;

constexpr std::size_t kMaxDepth = 100'000;

// The number after `key` on the mode line, or 0.
std::size_t Parameter(std::string_view mode_line, std::string_view key) {
  const std::size_t at = mode_line.find(key);
  if (at == std::string_view::npos) return 0;
  std::size_t value = 0;
  for (std::size_t k = at + key.size(); k < mode_line.size() && mode_line[k] >= '0' && mode_line[k] <= '9'; ++k) {
    value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(mode_line[k] - '0'), 1'000'000);
  }
  return value;
}

// The grammar with the chain and the list that its mode line asks for put
// before its first rule, which they lead to; without the chain when
// `chain` is false.  A chain makes the same sentences with the same chances,
// so the run, which spends a draw on each of its rules, makes them without
// it.
std::string Deepened(std::string_view bytes, bool chain) {
  const std::size_t line_end = std::min(bytes.find('\n'), bytes.size());
  const std::string_view mode_line = bytes.substr(0, line_end);
  const std::size_t depth = chain ? std::min(Parameter(mode_line, "diep="), kMaxDepth) : 0;
  const std::size_t more = std::min<std::size_t>(Parameter(mode_line, "lijst="), 99);
  if (depth == 0 && more == 0) return std::string(bytes);
  // The first rule's name, roughly as the run reads it: what a faulty line
  // makes of it is a grammar too.
  std::string_view rest = bytes.substr(std::min(line_end + 1, bytes.size()));
  std::string_view first = rest.substr(0, std::min(rest.find('\n'), rest.size()));
  first = Trim(first.substr(0, std::min(first.find(':'), first.size())));
  std::string out(mode_line);
  out += '\n';
  std::string top(first);
  if (more > 0) {
    const std::string item = depth > 0 ? "Diep0" : std::string(first);
    const bool right = mode_line.find("rechts") != std::string_view::npos;
    out += "Lijst : [" + std::to_string(more) + "] " + (right ? item + ", Lijst" : "Lijst, " + item) + "; [" +
           std::to_string(100 - more) + "] " + item + ".\n";
  }
  for (std::size_t k = 0; k < depth; ++k) {
    out += "Diep" + std::to_string(k) + " : [100] " + (k + 1 < depth ? "Diep" + std::to_string(k + 1) : top) + ".\n";
  }
  out.append(rest);
  return out;
}

// A stop asked for two seconds after the first long or deep recognition of
// an input begins: a long text of an ambiguous grammar may take the cube of
// its length, and a deep chain the chain's length at every place, which is
// allowed; a stop must end either soon.
class Deadline {
 public:
  ~Deadline() {
    if (watchdog_.joinable()) watchdog_.request_stop();
  }
  std::stop_token Token() {
    if (!watchdog_.joinable()) {
      watchdog_ = std::jthread([this](std::stop_token done) {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, done, std::chrono::seconds(2), [] { return false; })) stop_.request_stop();
      });
    }
    return stop_.get_token();
  }

 private:
  std::stop_source stop_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread watchdog_;
};

Recognition RecogniseBounded(const Recogniser& recogniser, const std::string& text, bool deep, Deadline& deadline) {
  if (text.size() <= 200 && !deep) return recogniser.Recognise(text);
  return recogniser.Recognise(text, deadline.Token());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace praatwiel::fuzz;
  static GrammarFile file;
  const std::string_view input = praatwiel::fuzz::InputText(data, size);
  const std::string bytes = Deepened(input, true);

  BudgetedDraws draws(kSeed);
  Engine engine(draws);
  const RunLog run = RunGrammar(engine, file, Deepened(input, false), kSentences);

  const Recogniser recogniser(bytes);
  if (recogniser.Fout()) return 0;
  const bool deep = bytes.size() != size;
  Deadline deadline;
  for (const std::string& sentence : run.made) {
    const Recognition made = RecogniseBounded(recogniser, sentence, deep, deadline);
    if (made.stopped) {
      if (made.made || !made.tree.empty()) Fail("a stopped recognition gives an answer", sentence);
      continue;
    }
    if (made.too_large) continue;
    if (!made.made || made.tree.empty() || !std::isfinite(made.log10_probability) || made.probability > 1) {
      Fail("a sentence of the run is not made with a chance", bytes.substr(0, 2000) + "\n---\n" + sentence);
    }
    // The tree lies parent first, and its terminals finish to the sentence.
    std::string expanded;
    for (std::size_t k = 0; k < made.tree.size(); ++k) {
      const DerivationNode& node = made.tree[k];
      if ((k == 0) != (node.parent == kNoParent) || (k > 0 && node.parent >= k) || node.end <= k ||
          node.end > made.tree.size()) {
        Fail("a tree out of shape", sentence);
      }
      expanded += node.text;
    }
    if (FinishSentence(expanded, recogniser.SentenceMode()) != sentence) Fail("a tree that makes another text", sentence);
    (void)Bracketed(made.tree);
    // One byte more, and one less: a text near a sentence is the hardest to
    // tell apart, and whatever the answer, it comes.
    for (const std::string& near : {sentence + sentence.substr(0, 1), sentence.substr(0, sentence.size() - 1)}) {
      const Recognition r = RecogniseBounded(recogniser, near, deep, deadline);
      if (!r.made && !r.stopped && !r.too_large) (void)ExplainNotMade(near, r);
    }
  }
  return 0;
}
