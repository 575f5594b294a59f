#include "praatwiel/different.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analyses/grammar_model.h"
#include "budgets.h"
#include "praatwiel/dutch_numbers.h"
#include "run/sentence.h"

namespace praatwiel {

namespace {


// log(e^a + e^b), without leaving the doubles for chances far below their
// smallest value.
double LogAdd(double a, double b) {
  if (a < b) std::swap(a, b);
  return a + std::log1p(std::exp(b - a));
}

using Listed = std::unordered_map<std::string, double>;

// Every sentence that a run can make, finished, with the log of its chance
// summed over its derivations.  Nothing when that is more than the budget
// allows (also when the grammar's recursion has no end), or when a
// derivation would end the run (a name that no rule rewrites, a sentence
// past the run's limits): the run's own drawing shows what happens then.
// The derivations are made depth first on an explicit stack; the symbols
// still to expand are a list whose cells later choices share, so going back
// to another choice only drops what was made after it.
std::optional<Listed> ListSentences(const GrammarModel& model) {
  struct Cell {
    std::uint32_t symbol;
    std::int32_t next;
  };
  struct Frame {
    std::int32_t rest;
    const GrammarModel::Rule* rule;
    std::uint32_t next;  // the next alternative of chance above 0, or the end
    std::size_t text, cells;
    double log_chance;
  };
  auto skip_zeros = [&model](Frame& frame) {
    while (frame.next < frame.rule->end && model.chance[frame.next] == 0) ++frame.next;
  };

  Listed listed;
  std::size_t listed_bytes = 0;
  std::int64_t choices = 0;
  std::vector<Cell> cells{{model.start, -1}};
  std::vector<Frame> frames;
  std::string text;
  std::int32_t head = 0;
  double log_chance = 0;
  for (;;) {
    if (head >= 0) {
      const Cell cell = cells[static_cast<std::size_t>(head)];
      const GrammarModel::Rule* const rule = model.RuleOf(cell.symbol);
      if (rule == nullptr) return std::nullopt;
      // A derivation's choices are the frames that stand.
      if (++choices > kMostListedChoices || frames.size() >= static_cast<std::size_t>(kMaxChoicesPerSentence)) {
        return std::nullopt;
      }
      frames.push_back({cell.next, rule, rule->first, text.size(), cells.size(), log_chance});
      skip_zeros(frames.back());
      if (frames.back().next == rule->end) return std::nullopt;
    } else {
      std::string sentence = FinishSentence(text, model.sentence_mode);
      const std::size_t size = sentence.size();
      const auto [at, fresh] = listed.try_emplace(std::move(sentence), log_chance);
      if (!fresh) {
        at->second = LogAdd(at->second, log_chance);
      } else if ((listed_bytes += size + sizeof(Listed::value_type)) > kMostListedBytes) {
        return std::nullopt;
      }
      while (!frames.empty() && frames.back().next == frames.back().rule->end) frames.pop_back();
      if (frames.empty()) return listed;
    }
    Frame& frame = frames.back();
    const GrammarModel::Alternative alternative = model.At(frame.next++);
    skip_zeros(frame);
    text.resize(frame.text);
    cells.resize(frame.cells);
    head = frame.rest;
    log_chance = frame.log_chance + kLogChances[static_cast<std::size_t>(alternative.chance)];
    if (alternative.terminal) {
      text.append(model.Text(alternative));
      if (text.size() >= kMaxSentenceLength) return std::nullopt;
    } else {
      const auto symbols = model.Symbols(alternative);
      for (std::size_t k = symbols.size(); k-- > 0;) {
        cells.push_back({symbols[k], head});
        head = static_cast<std::int32_t>(cells.size() - 1);
      }
    }
  }
}

// A number in (0, 1) from seven draws, as fine as 10^-14.
double Uniform(DrawSource& draws) {
  double digits = 0;
  for (int i = 0; i < 7; ++i) digits = digits * 100 + (draws.Draw() - 1);
  return (digits + 0.5) / 1e14;
}

std::string Sentences(std::int64_t count, const char* many) {
  return count == 1 ? std::string("1 zin") : CountText(count) + many;
}

// Ends the run from inside its host once the sentences are there.
struct Enough {};

// The host that the run makes its sentences for: the new ones go on to the
// caller's host, the repeats are counted.
class DifferentHost final : public RunHost {
 public:
  DifferentHost(RunHost& host, std::int32_t wanted, DrawSource& draws, DifferentSentences& result)
      : host_(host), wanted_(wanted), draws_(draws), result_(result) {}

  std::string CountText() override { return host_.CountText(); }
  void SetCountText(const std::string& text) override { host_.SetCountText(text); }
  std::string GrammarFile() override { return host_.GrammarFile(); }
  // The bytes that the run reads are the ones listed, should it come to
  // that: a file read twice may have changed in between.
  std::string ReadGrammarFile(const std::string& file) override {
    bytes_ = host_.ReadGrammarFile(file);
    return bytes_;
  }
  void SetCurrentLine(std::int32_t line) override { host_.SetCurrentLine(line); }
  void ShowError(const std::string& text) override { host_.ShowError(text); }
  // A run that goes on after another reads the grammar once more, which
  // the caller has been told about already.
  void ShowInformation(const std::string& text) override {
    if (!quiet_) host_.ShowInformation(text);
  }
  void GotoGrammarLine() override { host_.GotoGrammarLine(); }
  void ShowEditor() override { host_.ShowEditor(); }

  void AppendSentence(const std::string& sentence) override {
    if (seen_.insert(sentence).second) return Hand(sentence);
    ++repeats_;
    if (repeats_ == kRepeatsBeforeListing && !listing_tried_) {
      listing_tried_ = true;
      if (DrawTheRestFromTheList()) throw Enough{};
    }
    if (repeats_ >= kMostRepeatsInARow) {
      result_.short_of = DifferentSentences::Short::GaveUp;
      result_.message = "Gestopt na " + praatwiel::CountText(kMostRepeatsInARow) +
                        " zinnen op rij die er al waren: " + Sentences(result_.made, " verschillende zinnen") +
                        " gevonden.";
      throw Enough{};
    }
  }

  void Quiet() { quiet_ = true; }

 private:
  void Hand(const std::string& sentence) {
    host_.AppendSentence(sentence);
    repeats_ = 0;
    if (++result_.made == wanted_) throw Enough{};
  }

  // The sentences not drawn yet, drawn by their chances one after another,
  // all at once: each gets the key log(E) - log(p) for an exponential draw
  // E, and the smallest key comes first (Efraimidis and Spirakis), which is
  // the same as drawing them one at a time.  False, and nothing handed on,
  // when the grammar cannot be listed.
  bool DrawTheRestFromTheList() {
    const ModelReading reading = ReadGrammarModel(bytes_);
    if (!reading.model) return false;
    const std::optional<Listed> listed = ListSentences(*reading.model);
    if (!listed) return false;
    std::vector<const Listed::value_type*> rest;
    std::size_t drawn = 0;
    for (const auto& entry : *listed) {
      if (seen_.contains(entry.first)) {
        ++drawn;
      } else {
        rest.push_back(&entry);
      }
    }
    // A sentence drawn that the list lacks: the list is not the run's.
    if (drawn != seen_.size()) return false;
    seen_.clear();

    // The draws go to the sentences in an order of their own, not the hash
    // table's.
    std::sort(rest.begin(), rest.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<std::pair<double, std::size_t>> keys(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) keys[i] = {std::log(-std::log(Uniform(draws_))) - rest[i]->second, i};
    const std::size_t take = std::min(rest.size(), static_cast<std::size_t>(wanted_ - result_.made));
    std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(take), keys.end());
    if (take < static_cast<std::size_t>(wanted_ - result_.made)) {
      result_.short_of = DifferentSentences::Short::AllOfTheGrammar;
      result_.message = "De grammatica maakt maar " +
                        Sentences(static_cast<std::int64_t>(listed->size()), " verschillende zinnen") + ".";
    }
    for (std::size_t i = 0; i < take; ++i) {
      host_.AppendSentence(rest[keys[i].second]->first);
      ++result_.made;
    }
    return true;
  }

  RunHost& host_;
  const std::int32_t wanted_;
  DrawSource& draws_;
  DifferentSentences& result_;
  std::string bytes_;
  std::unordered_set<std::string> seen_;
  std::int64_t repeats_ = 0;
  bool quiet_ = false;
  bool listing_tried_ = false;
};

}  // namespace

DifferentSentences MakeDifferentSentences(RunHost& host, std::int32_t wanted, DrawSource& draws) {
  DifferentSentences result;
  Engine engine(draws);
  if (wanted <= 0) {
    result.outcome = engine.GenerateFromFile(host, wanted);
  } else {
    DifferentHost different(host, wanted, draws, result);
    try {
      // A run makes at most as many sentences as its count holds; one that
      // made them all without enough new ones is followed by another.
      while ((result.outcome = engine.GenerateFromFile(different, std::numeric_limits<std::int32_t>::max())) ==
             RunOutcome::Completed) {
        different.Quiet();
      }
    } catch (const Enough&) {
      result.outcome = RunOutcome::Completed;
    }
  }
  result.grammar_is_utf8 = engine.GrammarIsUtf8;
  return result;
}

}  // namespace praatwiel
