#include "praatwiel/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analyses/big_count.h"
#include "numeric/components.h"
#include "numeric/dense_lu.h"
#include "analyses/grammar_model.h"
#include "praatwiel/recognise.h"
#include "praatwiel/text.h"
#include "run/sentence.h"

namespace praatwiel {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The best-first search stops after so many partial derivations taken from
// its queue, or so many made, or so many symbols waiting in them, or so many
// steps spent writing out finished sentences: a grammar whose sentences never
// end stops it as well as one with more derivations than can be looked at.
constexpr std::size_t kMostSearchPops = 10'000;
constexpr std::size_t kMostSearchNodes = 200'000;
constexpr std::size_t kMostSearchCells = 10'000'000;
constexpr std::size_t kMostSearchSteps = 20'000'000;

// Recognition gives the exact chance of so many sentences found at most, of
// so many bytes together: the ten to list and those that might still pass
// them.
constexpr std::size_t kMostRecognised = 20;
constexpr std::size_t kMostRecognisedBytes = std::size_t{1} << 24;

// The lengths' spread keeps a chance per symbol per length: past these it
// stops at the length it has reached.
constexpr double kMostLengthValues = 3e7;
constexpr double kMostLengthWork = 3e9;
// Lengths are worked out this many at a time.
constexpr std::int64_t kLengthBlock = 8;
// A cycle of single-symbol alternatives is solved as one dense system, which
// holds the square of its size and costs the cube: past these, the lengths
// are not worked out.  A factorisation cannot be stopped halfway, and one of
// 800 takes some 50 ms.
constexpr std::size_t kMostCycleSize = 800;
constexpr double kMostCycleValues = 2e7;
constexpr double kMostCycleWork = 1e10;

constexpr std::size_t kTop = 10;

// ---------------------------------------------------------------------------
// Stopping

struct StopRequested {};

// Looks at the stop request after about so much work: often enough to
// answer within a millisecond or so, and a count costs less than a look.
class StopCheck {
 public:
  explicit StopCheck(std::stop_token token) : token_(std::move(token)) {}
  // `work`: roughly the simple steps done since the last call.
  void operator()(std::size_t work = 1) {
    if (left_ > work) {
      left_ -= work;
      return;
    }
    left_ = kEvery;
    Now();
  }
  void Now() const {
    if (token_.stop_requested()) throw StopRequested{};
  }
  const std::stop_token& Token() const { return token_; }

 private:
  static constexpr std::size_t kEvery = std::size_t{1} << 16;
  std::stop_token token_;
  std::size_t left_ = kEvery;
};

// `n` copies of `value`, written a piece at a time: the first touch of a
// large allocation takes its time, and a stop request need not wait for it.
template <class T>
std::vector<T> Filled(std::size_t n, T value, StopCheck& stop) {
  constexpr std::size_t kPiece = std::size_t{1} << 18;
  std::vector<T> out;
  out.reserve(n);
  while (out.size() < n) {
    out.resize(std::min(n, out.size() + kPiece), value);
    stop.Now();
  }
  return out;
}

// ---------------------------------------------------------------------------
// A chance with a power of two of its own: a derivation of a few thousand
// choices is less likely than the smallest double, and its chance still
// counts.

class Chance {
 public:
  Chance() = default;
  static Chance Of(double value) {
    Chance c;
    int e = 0;
    c.mantissa_ = std::frexp(value, &e);
    c.exponent_ = e;
    return c;
  }
  bool Zero() const { return mantissa_ == 0; }
  Chance Times(double factor) const {
    Chance c = *this;
    int e = 0;
    c.mantissa_ = std::frexp(mantissa_ * factor, &e);
    c.exponent_ += e;
    return c;
  }
  void Add(const Chance& other) {
    if (other.Zero()) return;
    if (Zero()) {
      *this = other;
      return;
    }
    const Chance& big = exponent_ >= other.exponent_ ? *this : other;
    const Chance& small = exponent_ >= other.exponent_ ? other : *this;
    const std::int64_t apart = big.exponent_ - small.exponent_;
    int e = 0;
    const double sum = big.mantissa_ + (apart > 1100 ? 0.0 : std::ldexp(small.mantissa_, static_cast<int>(-apart)));
    const std::int64_t exponent = big.exponent_;
    mantissa_ = std::frexp(sum, &e);
    exponent_ = exponent + e;
  }
  friend Chance Sum(Chance a, const Chance& b) {
    a.Add(b);
    return a;
  }
  // 0 where it is below the smallest double.
  double Value() const {
    if (Zero() || exponent_ < -1100) return 0;
    return std::ldexp(mantissa_, static_cast<int>(std::min<std::int64_t>(exponent_, 1100)));
  }
  double Log10() const {
    if (Zero()) return -std::numeric_limits<double>::infinity();
    return std::log10(mantissa_) + static_cast<double>(exponent_) * 0.30102999566398119521;
  }
  double Log2() const {
    if (Zero()) return -std::numeric_limits<double>::infinity();
    return std::log2(mantissa_) + static_cast<double>(exponent_);
  }
  static Chance FromLog2(double log2) {
    if (log2 == -std::numeric_limits<double>::infinity()) return {};
    const double whole = std::floor(log2);
    Chance c = Of(std::exp2(log2 - whole));
    c.exponent_ += static_cast<std::int64_t>(whole);
    return c;
  }
  friend bool operator<(const Chance& a, const Chance& b) {
    if (a.Zero() || b.Zero()) return a.Zero() && !b.Zero();
    return a.exponent_ < b.exponent_ || (a.exponent_ == b.exponent_ && a.mantissa_ < b.mantissa_);
  }
  friend bool operator==(const Chance& a, const Chance& b) {
    return a.mantissa_ == b.mantissa_ && (a.Zero() || a.exponent_ == b.exponent_);
  }

 private:
  double mantissa_ = 0;  // in [0.5, 1), or 0 for none
  std::int64_t exponent_ = 0;
};

// ---------------------------------------------------------------------------
// The part of the grammar that a run can reach with chances above 0, its
// symbols numbered from 0, the start.  Every symbol in it has a rule whose
// choices can end (the check has no fout), so each has at least one
// alternative here.

// c / 100 for every chance c in percent, looked up instead of divided.
constexpr auto kChances = [] {
  std::array<double, 101> chances{};
  for (int c = 0; c <= 100; ++c) chances[static_cast<std::size_t>(c)] = c / 100.0;
  return chances;
}();

struct Grammar {
  const GrammarModel* model = nullptr;
  // One alternative as the passes read it, made on the fly: a large grammar
  // has a great many, and a record of each would cost more room, and time
  // to fill, than the rest of the statistics.
  struct Alternative {
    std::uint32_t first = 0, end = 0;  // its symbols in `kids`
    std::uint32_t owner = 0;
    std::uint8_t percent = 0;  // c: it is chosen with chance c / 100
    bool terminal = false;
    std::string_view text;  // a terminal's text without its commas
    double Chance() const { return kChances[percent]; }
    std::string_view Text() const { return text; }
    std::uint32_t Size() const { return end - first; }
  };
  // Per symbol, and one past the last: a symbol's lists of symbols come
  // first, up to its `lists_end`, then its terminals.
  std::vector<std::uint32_t> alternatives_begin, lists_end;
  // Per alternative: its number in the model, its owner, and where its
  // symbols begin in `kids` (and one past the last alternative's).
  std::vector<std::uint32_t> source, owner, kids_first;
  // A symbol's terminals together, which is all that most passes need of them.
  struct Terminals {
    double chance = 0;
    std::uint32_t count = 0;
    std::uint8_t best = 0;  // the largest chance in percent
  };
  std::vector<Terminals> terminals;
  std::vector<std::uint32_t> kids;
  // Each symbol's kids lie together in `kids`: its edges, from here.
  std::vector<std::uint32_t> kids_begin;
  bool sentence_mode = false;

  std::uint32_t Size() const { return static_cast<std::uint32_t>(alternatives_begin.size() - 1); }
  std::uint32_t AlternativeCount() const { return static_cast<std::uint32_t>(source.size()); }
  Alternative At(std::uint32_t a) const {
    const GrammarModel::Alternative m = model->At(source[a]);
    return {kids_first[a], kids_first[a + 1], owner[a], m.chance, m.terminal, model->Text(m)};
  }
};

Grammar Reachable(const GrammarModel& model) {
  Grammar g;
  g.model = &model;
  g.sentence_mode = model.sentence_mode;
  std::vector<std::uint32_t> number(model.rule_of.size(), kNone);
  std::vector<std::uint32_t> symbols{model.start};
  number[model.start] = 0;
  const std::size_t alternatives = model.AlternativeCount();
  g.source.reserve(alternatives);
  g.owner.reserve(alternatives);
  g.kids_first.reserve(alternatives + 1);
  g.kids.reserve(alternatives);
  g.alternatives_begin.reserve(model.rules.size() + 1);
  g.kids_begin.reserve(model.rules.size() + 1);
  symbols.reserve(model.rules.size());
  auto add = [&](std::uint32_t source, std::uint32_t owner) {
    g.source.push_back(source);
    g.owner.push_back(owner);
    g.kids_first.push_back(static_cast<std::uint32_t>(g.kids.size()));
  };
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const auto self = static_cast<std::uint32_t>(i);
    g.alternatives_begin.push_back(g.AlternativeCount());
    g.kids_begin.push_back(static_cast<std::uint32_t>(g.kids.size()));
    Grammar::Terminals& terminals = g.terminals.emplace_back();
    const GrammarModel::Rule* rule = model.RuleOf(symbols[i]);
    if (rule == nullptr) {
      g.lists_end.push_back(g.AlternativeCount());
      continue;
    }
    for (std::uint32_t k = rule->first; k < rule->end; ++k) {
      if (model.chance[k] == 0 || model.Terminal(k)) continue;
      add(k, self);
      for (const std::uint32_t symbol : model.Symbols(model.At(k))) {
        if (number[symbol] == kNone) {
          number[symbol] = static_cast<std::uint32_t>(symbols.size());
          symbols.push_back(symbol);
        }
        g.kids.push_back(number[symbol]);
      }
    }
    g.lists_end.push_back(g.AlternativeCount());
    for (std::uint32_t k = rule->first; k < rule->end; ++k) {
      if (model.chance[k] == 0 || !model.Terminal(k)) continue;
      add(k, self);
      terminals.chance += kChances[model.chance[k]];
      ++terminals.count;
      terminals.best = std::max(terminals.best, model.chance[k]);
    }
  }
  g.alternatives_begin.push_back(g.AlternativeCount());
  g.kids_begin.push_back(static_cast<std::uint32_t>(g.kids.size()));
  g.kids_first.push_back(static_cast<std::uint32_t>(g.kids.size()));
  return g;
}

// ---------------------------------------------------------------------------
// Derivations

// The start's count of derivations, or why there is none.  Only for a
// grammar without recursion, whose parts are single symbols, children first.
struct DerivationCount {
  std::optional<BigCount> count;
  GrammarStatistics::Why why = GrammarStatistics::Why::TooManyDigits;
};

DerivationCount CountDerivations(const Grammar& g, const Components& parts, StopCheck& stop) {
  // Per symbol; none when it has more than kMostDerivationDigits digits.
  std::vector<std::optional<BigCount>> count(g.Size());
  std::uint64_t work = 0;
  for (const std::uint32_t s : parts.members) {
    bool large = false;
    for (std::uint32_t k = g.kids_begin[s]; k < g.kids_begin[s + 1]; ++k) large = large || !count[g.kids[k]];
    stop(1 + g.kids_begin[s + 1] - g.kids_begin[s]);
    if (large) continue;
    BigCount total(g.terminals[s].count);
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s] && !large; ++a) {
      const Grammar::Alternative alternative = g.At(a);
      BigCount product(1);
      for (std::uint32_t k = alternative.first; k < alternative.end && !large; ++k) {
        const std::optional<BigCount>& factor = count[g.kids[k]];
        // A product of numbers of d and e digits has at least d + e - 1.
        large = !factor || product.Digits() + factor->Digits() - 1 > kMostDerivationDigits;
        if (large) break;
        // A limb holds nine digits; the product costs one step a pair of limbs.
        const std::uint64_t steps = (product.Digits() + 8) / 9 * ((factor->Digits() + 8) / 9);
        work += steps;
        if (work > kMostDerivationSteps) return {std::nullopt, GrammarStatistics::Why::TooMuchWork};
        stop(steps);
        product = product.Times(*factor);
      }
      total.Add(product);
      large = large || total.Digits() > kMostDerivationDigits;
    }
    // Every count is at least 1, so one too large makes its users too large.
    if (!large) count[s] = std::move(total);
  }
  return {std::move(count[0])};
}

// What making every derivation one by one costs, in the steps of
// kMostCountedSteps, and whether each of them stays within a run's limits.
// Derivations that begin alike share the making of their beginning, so a
// step is a choice as the making goes through it, or a byte of a finished
// sentence, which each derivation writes out on its own.  Only for a grammar
// without recursion whose derivations were counted and are at most
// kMostCountedSteps, so that every count here is a whole number that a
// double holds exactly.
struct MakingCost {
  double steps = 0;
  bool within_run_limits = true;
};

MakingCost CostOfMakingAll(const Grammar& g, const Components& parts, StopCheck& stop) {
  // Per symbol: its derivations, the choices of making them all, their
  // bytes together, and the most choices and bytes of any one of them.
  std::vector<double> count(g.Size()), choices(g.Size()), bytes(g.Size()), most_choices(g.Size()),
      most_bytes(g.Size());
  for (const std::uint32_t s : parts.members) {
    double n = 0, c = 0, b = 0, mc = 0, mb = 0;
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.alternatives_begin[s + 1]; ++a) {
      const Grammar::Alternative alternative = g.At(a);
      // Each symbol of a list is made once after every derivation of those
      // before it.
      double before = 1, list_choices = 1, per_bytes = 0, one_choices = 1, one_bytes = 0;
      if (alternative.terminal) per_bytes = one_bytes = static_cast<double>(alternative.Text().size());
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
        const std::uint32_t kid = g.kids[k];
        list_choices += before * choices[kid];
        before *= count[kid];
        per_bytes += bytes[kid] / count[kid];
        one_choices += most_choices[kid];
        one_bytes += most_bytes[kid];
      }
      n += before;
      c += list_choices;
      b += before * per_bytes;
      mc = std::max(mc, one_choices);
      mb = std::max(mb, one_bytes);
    }
    stop(1 + g.alternatives_begin[s + 1] - g.alternatives_begin[s]);
    count[s] = n;
    choices[s] = c;
    bytes[s] = b;
    most_choices[s] = mc;
    most_bytes[s] = mb;
  }
  return {choices[0] + bytes[0], most_choices[0] <= static_cast<double>(kMaxChoicesPerSentence) &&
                                     most_bytes[0] <= static_cast<double>(kMaxSentenceLength)};
}

// ---------------------------------------------------------------------------
// Sentences

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ULL;
  x ^= x >> 33;
  return x;
}

std::uint64_t TextHash(std::string_view text) {
  std::uint64_t hash = Mix(0x9E3779B97F4A7C15ULL ^ text.size());
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    hash = Mix(hash ^ word) + 0x9E3779B97F4A7C15ULL;
  }
  std::uint64_t word = 0;
  std::memcpy(&word, text.data() + i, text.size() - i);
  return Mix(hash ^ word);
}

// Makes every derivation, depth first as the run expands, and gives each
// expanded text with its chance.  The symbols still to expand are a list
// whose cells later choices share, so that going back to another choice
// only drops what was made after it.
template <class Take>
void EachDerivation(const Grammar& g, StopCheck& stop, Take&& take) {
  struct Cell {
    std::uint32_t symbol;
    std::int32_t next;
  };
  struct Frame {
    std::int32_t rest;
    std::uint32_t next_alternative, end;
    std::size_t text, cells;
    Chance chance;
  };
  std::vector<Cell> cells{{0, -1}};
  std::vector<Frame> frames;
  std::string text;
  std::int32_t head = 0;
  Chance chance = Chance::Of(1);
  for (;;) {
    stop();
    if (head >= 0) {
      const Cell cell = cells[static_cast<std::size_t>(head)];
      frames.push_back({cell.next, g.alternatives_begin[cell.symbol], g.alternatives_begin[cell.symbol + 1],
                        text.size(), cells.size(), chance});
    } else {
      take(std::string_view(text), chance);
      while (!frames.empty() && frames.back().next_alternative == frames.back().end) frames.pop_back();
      if (frames.empty()) return;
    }
    Frame& frame = frames.back();
    const Grammar::Alternative alternative = g.At(frame.next_alternative++);
    text.resize(frame.text);
    cells.resize(frame.cells);
    head = frame.rest;
    chance = frame.chance.Times(alternative.Chance());
    if (alternative.terminal) {
      text.append(alternative.Text());
      stop(alternative.Text().size());
    } else {
      for (std::uint32_t k = alternative.end; k-- > alternative.first;) {
        cells.push_back({g.kids[k], head});
        head = static_cast<std::int32_t>(cells.size() - 1);
      }
    }
  }
}

// A sentence found, in the file's bytes, finished, with the chance of the
// derivations that made it: all of them when every derivation was made,
// otherwise those found (a lower bound).
struct Candidate {
  std::string text;
  Chance chance;
};

// Texts in the order of their characters as the list shows them.  The
// bytes of a UTF-8 file are in that order already; those of a Windows-1252
// file are not quite, 0x80 being the euro sign, after 0xFF's "\xC3\xBF".
bool TextBefore(std::string_view a, std::string_view b, bool utf8) {
  if (utf8) return a < b;
  static const std::array<std::uint32_t, 256> kCode = [] {
    std::array<std::uint32_t, 256> code{};
    for (int byte = 0; byte < 256; ++byte) {
      const std::string c = Windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
      std::uint32_t value = static_cast<unsigned char>(c[0]) & (c.size() == 1 ? 0x7F : c.size() == 2 ? 0x1F : 0x0F);
      for (std::size_t i = 1; i < c.size(); ++i) value = value << 6 | (static_cast<unsigned char>(c[i]) & 0x3F);
      code[static_cast<std::size_t>(byte)] = value;
    }
    return code;
  }();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return kCode[static_cast<unsigned char>(x)] < kCode[static_cast<unsigned char>(y)];
  });
}

// More probable first, then by text.
bool Before(const Chance& chance, std::string_view text, const Candidate& other, bool utf8) {
  return other.chance < chance || (chance == other.chance && TextBefore(text, other.text, utf8));
}

// Every different finished sentence once, with the sum of its derivations'
// chances: texts side by side in one buffer, found through a table of
// places by a hash and then compared byte for byte.  Within the budget of
// kMostCountedSteps it may hold some twenty million sentences, so an entry
// is small: no hash (it is worked out again when the table grows), the
// chance as its logarithm, and entries in blocks, which grow without
// copying.
class SentenceSet {
 public:
  // Room for `expected` sentences from the start, up to 2^25: a table that
  // grows is written again in full, at a random place for each sentence.
  SentenceSet(std::size_t expected, StopCheck& stop) : stop_(stop) {
    std::size_t slots = 1024;
    while (slots < 2 * std::min<std::size_t>(expected, std::size_t{1} << 25)) slots *= 2;
    slots_ = Filled(slots, kNone, stop_);
  }
  void Add(std::string_view text, const Chance& chance) {
    if (2 * (size_ + 1) > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = TextHash(text) & mask;; at = (at + 1) & mask) {
      const std::uint32_t e = slots_[at];
      if (e == kNone) {
        if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<Entry[]>(kBlock));
        slots_[at] = static_cast<std::uint32_t>(size_);
        At(size_++) = {static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size()),
                       chance.Log2()};
        texts_.insert(texts_.end(), text.begin(), text.end());
        return;
      }
      Entry& entry = At(e);
      if (Text(entry) == text) {
        // log2(2^a + 2^b), from the larger.
        const double log2 = chance.Log2();
        const double low = std::min(entry.log2_chance, log2), high = std::max(entry.log2_chance, log2);
        entry.log2_chance = high + std::log2(1 + std::exp2(low - high));
        return;
      }
    }
  }
  std::size_t Size() const { return size_; }
  // The `count` most probable, most probable first.
  std::vector<Candidate> Best(std::size_t count, bool utf8) const {
    std::vector<Candidate> best;
    for (std::size_t e = 0; e < size_; ++e) {
      const Entry& entry = At(e);
      const Chance chance = Chance::FromLog2(entry.log2_chance);
      if (best.size() == count && !Before(chance, Text(entry), best.back(), utf8)) continue;
      const auto place = std::find_if(best.begin(), best.end(), [&](const Candidate& c) {
        return Before(chance, Text(entry), c, utf8);
      });
      best.insert(place, {std::string(Text(entry)), chance});
      if (best.size() > count) best.pop_back();
    }
    return best;
  }

 private:
  // The texts of kMostCountedSteps steps have fewer bytes than 32 bits count.
  struct Entry {
    std::uint32_t begin, size;
    double log2_chance;
  };
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  Entry& At(std::size_t e) { return blocks_[e / kBlock][e % kBlock]; }
  const Entry& At(std::size_t e) const { return blocks_[e / kBlock][e % kBlock]; }
  std::string_view Text(const Entry& entry) const { return {texts_.data() + entry.begin, entry.size}; }
  void Grow() {
    const std::size_t slots = 2 * slots_.size();
    slots_.clear();
    slots_.shrink_to_fit();
    slots_ = Filled(slots, kNone, stop_);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t e = 0; e < size_; ++e) {
      stop_(1 + At(e).size);
      std::size_t at = TextHash(Text(At(e))) & mask;
      while (slots_[at] != kNone) at = (at + 1) & mask;
      slots_[at] = static_cast<std::uint32_t>(e);
    }
  }

  StopCheck& stop_;
  std::vector<char> texts_;
  std::vector<std::unique_ptr<Entry[]>> blocks_;
  std::size_t size_ = 0;
  std::vector<std::uint32_t> slots_;
};

// Every derivation made: the different sentences counted, and the most
// probable of them with their chances, one more than the list shows, whose
// chance bounds every sentence left out.
std::vector<Candidate> CountSentences(const Grammar& g, std::uint64_t derivations, bool utf8, GrammarStatistics& out,
                                      StopCheck& stop) {
  // Each derivation makes at most one sentence more.
  SentenceSet seen(static_cast<std::size_t>(derivations), stop);
  std::string finished;
  EachDerivation(g, stop, [&](std::string_view text, const Chance& chance) {
    finished.assign(text);
    FinishSentenceInPlace(finished, g.sentence_mode);
    seen.Add(finished, chance);
  });
  out.sentences_amount = GrammarStatistics::Amount::Counted;
  out.sentences = seen.Size();
  return seen.Best(kTop + 1, utf8);
}

// For each symbol the best value of its alternatives, where an
// alternative's value comes from those of the symbols it names and is never
// better than any of them: Knuth's generalisation of Dijkstra's method.
// Parts are taken children first, so that a symbol outside any recursion is
// one step; only inside a recursion does a queue order its symbols.
// `value(a, values)` is list a's value from the symbols' values, `own(s)`
// the best of symbol s's terminals.
template <class T, class Better, class Value, class Own>
std::vector<T> BestValues(const Grammar& g, const Components& parts, StopCheck& stop, T worst, Better better, Value value,
                          Own own) {
  const std::uint32_t n = g.Size();
  std::vector<T> values(n, worst);
  std::vector<std::uint32_t> local(n, kNone);
  struct Ranked {
    T value;
    std::uint32_t symbol;
  };
  auto later = [&](const Ranked& a, const Ranked& b) { return better(b.value, a.value); };
  for (std::size_t c = 0; c < parts.Count(); ++c) {
    const std::uint32_t from = parts.begin[c], to = parts.begin[c + 1];
    bool recursive = to - from > 1;
    const std::uint32_t single = parts.members[from];
    for (std::uint32_t k = g.kids_begin[single]; k < g.kids_begin[single + 1] && !recursive; ++k) {
      recursive = g.kids[k] == single;
    }
    stop(1 + g.alternatives_begin[single + 1] - g.alternatives_begin[single]);
    if (!recursive) {
      T b = own(single);
      for (std::uint32_t a = g.alternatives_begin[single]; a < g.lists_end[single]; ++a) {
        const T v = value(a, values);
        if (better(v, b)) b = v;
      }
      values[single] = b;
      continue;
    }
    // Inside the recursion: each alternative waits for the members it names.
    for (std::uint32_t i = from; i < to; ++i) local[parts.members[i]] = i - from;
    std::vector<std::vector<std::uint32_t>> users(to - from);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> waiting;  // alternative, members it waits for
    std::priority_queue<Ranked, std::vector<Ranked>, decltype(later)> queue(later);
    for (std::uint32_t i = from; i < to; ++i) {
      const std::uint32_t s = parts.members[i];
      if (const T v = own(s); better(v, worst)) queue.push({v, s});
      for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
        const Grammar::Alternative alternative = g.At(a);
        std::uint32_t inside = 0;
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
          if (parts.of[g.kids[k]] != c) continue;
          ++inside;
          users[local[g.kids[k]]].push_back(static_cast<std::uint32_t>(waiting.size()));
        }
        if (inside == 0) queue.push({value(a, values), s});
        waiting.emplace_back(a, inside);
      }
    }
    std::vector<bool> done(to - from, false);
    while (!queue.empty()) {
      const Ranked top = queue.top();
      queue.pop();
      stop(8);
      if (done[local[top.symbol]]) continue;
      done[local[top.symbol]] = true;
      values[top.symbol] = top.value;
      for (const std::uint32_t w : users[local[top.symbol]]) {
        if (--waiting[w].second != 0) continue;
        const std::uint32_t a = waiting[w].first;
        if (!done[local[g.owner[a]]]) queue.push({value(a, values), g.owner[a]});
      }
    }
  }
  return values;
}

// What the search found: its sentences, and the most that a sentence it did
// not find can have, the chance of every derivation it left unmade that may
// end.
struct Searched {
  std::vector<Candidate> found;  // most probable first
  Chance unfound;
};

// The most probable derivations, best first: a partial derivation is ranked
// by its chance times the best chance of finishing each symbol it has left,
// so that the first finished derivation taken from the queue is the most
// probable one and those after it come in order.  Equal ranks take the
// latest made first, which goes down to a sentence instead of across.  A
// derivation that makes more choices or bytes than a run allows is left, as
// the run would stop there.  `ending` is at least the chance that a
// sentence ends.
Searched SearchSentences(const Grammar& g, const Components& parts, double ending, bool utf8, GrammarStatistics& out,
                         StopCheck& stop) {
  const std::uint32_t n = g.Size();
  // Each symbol's best chance to finish, as a logarithm so that deep
  // grammars do not run out of doubles: Knuth's generalisation of Dijkstra's
  // method, since an alternative is never more probable than its parts.
  double log_chance[101];
  for (int c = 1; c <= 100; ++c) log_chance[c] = std::log(c / 100.0);
  const std::vector<double> best = BestValues(
      g, parts, stop, -std::numeric_limits<double>::infinity(), std::greater<>(),
      [&](std::uint32_t a, const std::vector<double>& values) {
        const Grammar::Alternative alternative = g.At(a);
        double v = log_chance[alternative.percent];
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) v += values[g.kids[k]];
        return v;
      },
      [&](std::uint32_t s) {
        return g.terminals[s].count > 0 ? log_chance[g.terminals[s].best] : -std::numeric_limits<double>::infinity();
      });
  // An alternative's best chance to finish.
  auto score = [&](std::uint32_t a) {
    const Grammar::Alternative alternative = g.At(a);
    double v = log_chance[alternative.percent];
    for (std::uint32_t k = alternative.first; k < alternative.end; ++k) v += best[g.kids[k]];
    return v;
  };

  // Each symbol's alternatives, most probable to finish first: a partial
  // derivation makes only its best next step at once, and each step, when
  // taken from the queue, the next best beside it, so that the queue holds
  // what may come next and not every alternative of every symbol met.  A
  // symbol's are put in order when the search first meets it.
  std::vector<std::uint32_t> ordered(g.AlternativeCount());
  std::vector<bool> in_order(n, false);
  auto order = [&](std::uint32_t s) {
    if (in_order[s]) return;
    in_order[s] = true;
    const auto from = ordered.begin() + g.alternatives_begin[s], to = ordered.begin() + g.alternatives_begin[s + 1];
    std::iota(from, to, g.alternatives_begin[s]);
    std::sort(from, to, [&](std::uint32_t a, std::uint32_t b) {
      const double sa = score(a), sb = score(b);
      return sa > sb || (sa == sb && a < b);
    });
    stop(static_cast<std::size_t>(to - from) * 8);
  };

  struct Cell {
    std::uint32_t symbol;
    std::int32_t next;
  };
  struct Node {
    std::int32_t parent;
    std::uint32_t place;   // of its alternative in `ordered`, for the parent's first symbol left
    std::int32_t pending;  // the symbols left, a cell, or -1
    std::uint32_t choices;  // made so far
    std::size_t bytes;      // of the expanded text so far
    Chance chance;
    double rank;
  };
  std::vector<Cell> cells{{0, -1}};
  std::vector<Node> nodes{{-1, kNone, 0, 0, 0, Chance::Of(1), best[0]}};
  using Ranked = std::pair<double, std::uint32_t>;  // equal ranks: the latest node first
  std::priority_queue<Ranked> queue;
  queue.emplace(best[0], 0);
  bool left_long = false;  // a derivation past a run's limits was left
  auto step = [&](std::uint32_t parent, std::uint32_t place) {
    const Node& from = nodes[parent];
    const Cell cell = cells[static_cast<std::size_t>(from.pending)];
    order(cell.symbol);
    const std::uint32_t a = ordered[place];
    const Grammar::Alternative alternative = g.At(a);
    const std::uint32_t choices = from.choices + 1;
    const std::size_t bytes = from.bytes + alternative.Text().size();
    if (choices > static_cast<std::uint64_t>(kMaxChoicesPerSentence) || bytes > kMaxSentenceLength) {
      left_long = true;
      return;
    }
    std::int32_t pending = cell.next;
    for (std::uint32_t k = alternative.end; k-- > alternative.first;) {
      cells.push_back({g.kids[k], pending});
      pending = static_cast<std::int32_t>(cells.size() - 1);
    }
    stop(1 + alternative.Size());
    const double rank = from.rank - best[cell.symbol] + score(a);
    nodes.push_back({static_cast<std::int32_t>(parent), place, pending, choices, bytes,
                     from.chance.Times(alternative.Chance()), rank});
    queue.emplace(rank, static_cast<std::uint32_t>(nodes.size() - 1));
  };
  std::unordered_map<std::string, Chance> sentences;
  Chance found;
  std::vector<std::string_view> pieces;
  std::string text;
  std::size_t pops = 0, steps = 0;
  while (!queue.empty() && pops < kMostSearchPops && nodes.size() < kMostSearchNodes &&
         cells.size() < kMostSearchCells && steps < kMostSearchSteps) {
    const std::uint32_t at = queue.top().second;
    queue.pop();
    ++pops;
    const Node node = nodes[at];
    if (node.parent >= 0) {
      const auto parent = static_cast<std::uint32_t>(node.parent);
      const std::uint32_t symbol = cells[static_cast<std::size_t>(nodes[parent].pending)].symbol;
      if (node.place + 1 < g.alternatives_begin[symbol + 1]) step(parent, node.place + 1);
    }
    if (node.pending >= 0) {
      step(at, g.alternatives_begin[cells[static_cast<std::size_t>(node.pending)].symbol]);
      continue;
    }
    pieces.clear();
    for (std::int32_t p = static_cast<std::int32_t>(at); p > 0; p = nodes[static_cast<std::size_t>(p)].parent) {
      const Grammar::Alternative alternative = g.At(ordered[nodes[static_cast<std::size_t>(p)].place]);
      if (alternative.terminal) pieces.push_back(alternative.Text());
    }
    text.clear();
    for (std::size_t i = pieces.size(); i-- > 0;) text.append(pieces[i]);
    steps += node.choices + text.size();
    stop(node.choices + text.size());
    FinishSentenceInPlace(text, g.sentence_mode);
    sentences[text].Add(node.chance);
    found.Add(node.chance);
  }
  out.top_past_limit = out.top_past_limit || left_long;
  Searched searched;
  // An empty queue means that every derivation was made, but for those past
  // a run's limits.
  if (queue.empty() && !left_long) {
    out.sentences_amount = GrammarStatistics::Amount::Counted;
    out.sentences = sentences.size();
  } else {
    searched.unfound = Chance::Of(std::max(0.0, ending - found.Value()));
  }
  searched.found.reserve(sentences.size());
  for (auto& [sentence, chance] : sentences) searched.found.push_back({sentence, chance});
  std::sort(searched.found.begin(), searched.found.end(),
            [utf8](const Candidate& a, const Candidate& b) { return Before(a.chance, a.text, b, utf8); });
  return searched;
}

// Whether the grammar makes infinitely many different sentences for certain:
// some recursion it can reach takes, each time round, a symbol beside it
// that can add a character other than a blank or "*", which finishing
// keeps (a "#" becomes a "."); such characters tell the sentences apart by
// their number.
bool GrowsVisibly(const Grammar& g, const Components& parts, StopCheck& stop) {
  const std::uint32_t n = g.Size();
  // The symbols that can show a character: those with such a terminal, and
  // then each that names one of them, found from the names back.
  std::vector<std::uint32_t> users_begin(n + 1, 0), users;
  for (std::uint32_t k = 0; k < g.kids.size(); ++k) ++users_begin[g.kids[k] + 1];
  for (std::uint32_t s = 0; s < n; ++s) users_begin[s + 1] += users_begin[s];
  users.resize(g.kids.size());
  {
    std::vector<std::uint32_t> fill(users_begin.begin(), users_begin.end() - 1);
    for (std::uint32_t s = 0; s < n; ++s) {
      for (std::uint32_t k = g.kids_begin[s]; k < g.kids_begin[s + 1]; ++k) users[fill[g.kids[k]]++] = s;
    }
  }
  std::vector<bool> shows(n, false);
  std::vector<std::uint32_t> todo;
  for (std::uint32_t each = 0; each < g.AlternativeCount(); ++each) {
    const Grammar::Alternative a = g.At(each);
    if (!a.terminal || shows[a.owner]) continue;
    const std::string_view text = a.Text();
    if (std::any_of(text.begin(), text.end(), [](char c) { return !IsBlank(c) && c != '*'; })) {
      shows[a.owner] = true;
      todo.push_back(a.owner);
    }
  }
  stop(g.AlternativeCount() + g.kids.size());
  while (!todo.empty()) {
    const std::uint32_t s = todo.back();
    todo.pop_back();
    for (std::uint32_t u = users_begin[s]; u < users_begin[s + 1]; ++u) {
      if (shows[users[u]]) continue;
      shows[users[u]] = true;
      todo.push_back(users[u]);
    }
  }
  stop(g.kids.size());
  // A list that names its own part, beside a symbol elsewhere in it that shows.
  for (std::uint32_t each = 0; each < g.AlternativeCount(); ++each) {
    const Grammar::Alternative a = g.At(each);
    std::uint32_t shown = 0;
    for (std::uint32_t k = a.first; k < a.end; ++k) shown += shows[g.kids[k]] ? 1 : 0;
    for (std::uint32_t k = a.first; k < a.end; ++k) {
      if (parts.of[g.kids[k]] == parts.of[a.owner] && shown > (shows[g.kids[k]] ? 1u : 0u)) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// The most probable sentences, each with its exact chance

// Recognition takes a stop request where it has one.
template <class R>
Recognition RecogniseUnlessStopped(const R& recogniser, std::string_view text, const std::stop_token& stop) {
  if constexpr (requires { recogniser.Recognise(text, stop); }) {
    return recogniser.Recognise(text, stop);
  } else {
    return recogniser.Recognise(text);
  }
}

// A sentence as the list shows it: decoded as the editor decodes the file,
// and of a long one its beginning only.
GrammarStatistics::Sentence Shown(std::string_view text, bool utf8, const Recognition& recognition) {
  GrammarStatistics::Sentence sentence;
  sentence.text = utf8 ? std::string(text) : Windows1252ToUtf8(text);
  std::size_t characters = 0, cut = sentence.text.size();
  for (std::size_t i = 0; i < sentence.text.size(); ++i) {
    // Each character has one byte that is not a continuation byte.
    if ((static_cast<unsigned char>(sentence.text[i]) & 0xC0) == 0x80) continue;
    if (characters == kLongestShownSentence) cut = i;
    ++characters;
  }
  sentence.text.resize(cut);
  sentence.characters = characters;
  sentence.chance = recognition.probability;
  sentence.log10_chance = recognition.log10_probability;
  return sentence;
}

// The candidates, most probable first by the chance found, get their exact
// chance from recognition, as long as one may still belong among the ten;
// a sentence not found has at most `unfound`, one found at most its chance
// found and that.  `known`: the largest exact chance of a sentence left out
// for certain.
void ExactTop(const std::shared_ptr<const GrammarModel>& model, bool utf8, const std::vector<Candidate>& candidates,
              const Chance& unfound, double known, GrammarStatistics& out, StopCheck& stop) {
  struct Listed {
    std::string_view text;
    Recognition recognition;
  };
  auto before = [utf8](const Listed& a, const Listed& b) {
    return a.recognition.log10_probability > b.recognition.log10_probability ||
           (a.recognition.log10_probability == b.recognition.log10_probability && TextBefore(a.text, b.text, utf8));
  };
  std::optional<Recogniser> recogniser;
  std::vector<Listed> listed;
  Chance unknown = unfound;
  std::size_t recognised = 0, bytes = 0;
  auto tenth = [&] {
    return listed.size() < kTop ? -std::numeric_limits<double>::infinity()
                                : listed.back().recognition.log10_probability;
  };
  for (const Candidate& candidate : candidates) {
    stop.Now();
    const Chance most = Sum(candidate.chance, unfound);
    const bool may_belong = listed.size() < kTop || most.Log10() >= tenth();
    if (!may_belong || recognised == kMostRecognised || bytes + candidate.text.size() > kMostRecognisedBytes) {
      // Those after it have found less.
      if (unfound.Zero()) {
        known = std::max(known, candidate.chance.Value());
      } else if (unknown < most) {
        unknown = most;
      }
      break;
    }
    if (!recogniser) recogniser.emplace(RecogniserOf(model));
    ++recognised;
    bytes += candidate.text.size();
    Listed item{candidate.text, RecogniseUnlessStopped(*recogniser, candidate.text, stop.Token())};
    stop.Now();
    if (!item.recognition.made) {
      if (unknown < most) unknown = most;
      continue;
    }
    listed.insert(std::upper_bound(listed.begin(), listed.end(), item, before), std::move(item));
    if (listed.size() > kTop) {
      known = std::max(known, listed.back().recognition.probability);
      listed.pop_back();
    }
  }
  for (const Listed& item : listed) out.top.push_back(Shown(item.text, utf8, item.recognition));
  out.top_bound = std::max(known, unknown.Value());
  out.top_certain = unknown.Zero() || (listed.size() == kTop && unknown.Log10() < tenth());
}

// ---------------------------------------------------------------------------
// Lengths

// The factored I - P of one cycle of single-symbol alternatives, P their
// chances inside it.  Such a cycle has a way out with a chance above 0,
// since its symbols can end, so I - P is regular.
struct CycleSolver {
  std::vector<std::uint32_t> members;
  DenseLu lu;
};

// The longest sentence of each symbol in terminals, counted up to `cap`:
// cap + 1 stands for anything longer, also without end.
std::vector<std::int64_t> LongestSentences(const Grammar& g, const Components& parts, std::int64_t cap,
                                           StopCheck& stop) {
  std::vector<std::int64_t> longest(g.Size(), 0);
  for (std::size_t c = 0; c < parts.Count(); ++c) {
    std::int64_t value = 0;
    for (std::uint32_t i = parts.begin[c]; i < parts.begin[c + 1]; ++i) {
      const std::uint32_t s = parts.members[i];
      stop(1 + g.kids_begin[s + 1] - g.kids_begin[s]);
      if (g.terminals[s].count > 0) value = std::max<std::int64_t>(value, 1);
      for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
        const Grammar::Alternative alternative = g.At(a);
        std::int64_t sum = 0;
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
          const std::uint32_t kid = g.kids[k];
          if (parts.of[kid] != c) {
            sum = std::min(sum + longest[kid], cap + 1);
          } else if (alternative.Size() > 1) {
            // A recursion that takes other symbols along grows each time round.
            sum = cap + 1;
          }
        }
        value = std::max(value, sum);
      }
    }
    // In a cycle of single-symbol alternatives every member reaches every
    // other's choices.
    for (std::uint32_t i = parts.begin[c]; i < parts.begin[c + 1]; ++i) longest[parts.members[i]] = value;
  }
  return longest;
}

// Lengths past any that is listed, as one.
constexpr std::size_t kFar = std::size_t{1} << 40;

// Each symbol's shortest sentence in terminals, up to kFar.
std::vector<std::size_t> ShortestSentences(const Grammar& g, const Components& parts, StopCheck& stop) {
  return BestValues(
      g, parts, stop, kFar, std::less<>(),
      [&](std::uint32_t a, const std::vector<std::size_t>& values) {
        const Grammar::Alternative alternative = g.At(a);
        std::size_t v = 0;
        for (std::uint32_t k = alternative.first; k < alternative.end; ++k) v = std::min(v + values[g.kids[k]], kFar);
        return v;
      },
      [&](std::uint32_t s) { return g.terminals[s].count > 0 ? std::size_t{1} : kFar; });
}

// How many terminals the other symbols beside a symbol take at least, on the
// way from the start to it, at the fewest (Dijkstra's method): the lengths of
// the start up to L need those of the symbol up to L minus that only.
std::vector<std::size_t> Slack(const Grammar& g, const Components& parts, const std::vector<std::size_t>& shortest,
                               StopCheck& stop) {
  std::vector<std::size_t> slack(g.Size(), kFar);
  slack[0] = 0;
  // From s along each name of its alternatives.
  auto relax = [&](std::uint32_t s, auto&& improved) {
    stop(1 + 2 * (g.kids_begin[s + 1] - g.kids_begin[s]));
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
      const Grammar::Alternative alternative = g.At(a);
      std::size_t all = 0;
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) all = std::min(all + shortest[g.kids[k]], kFar);
      for (std::uint32_t k = alternative.first; k < alternative.end; ++k) {
        const std::uint32_t kid = g.kids[k];
        const std::size_t v = std::min(slack[s] + all - shortest[kid], kFar);
        if (v < slack[kid]) {
          slack[kid] = v;
          improved(kid);
        }
      }
    }
  };
  // Parents first: a symbol outside any recursion has its slack once every
  // symbol naming it has been seen; inside one, the members wait in a queue.
  using Ranked = std::pair<std::size_t, std::uint32_t>;
  std::priority_queue<Ranked, std::vector<Ranked>, std::greater<>> queue;
  for (std::size_t c = parts.Count(); c-- > 0;) {
    const std::uint32_t from = parts.begin[c], to = parts.begin[c + 1];
    if (to - from == 1) {
      relax(parts.members[from], [](std::uint32_t) {});
      continue;
    }
    for (std::uint32_t i = from; i < to; ++i) queue.emplace(slack[parts.members[i]], parts.members[i]);
    while (!queue.empty()) {
      const auto [value, s] = queue.top();
      queue.pop();
      if (value != slack[s]) continue;
      relax(s, [&](std::uint32_t kid) {
        if (parts.of[kid] == c) queue.emplace(slack[kid], kid);
      });
    }
  }
  return slack;
}

void SpreadLengths(const Grammar& g, const Components& parts, GrammarStatistics& out, StopCheck& stop) {
  const std::uint32_t n = g.Size();
  const std::int64_t longest = LongestSentences(g, parts, kLongestListedLength, stop)[0];
  // Complete once every length is listed.
  const bool all = longest <= kLongestListedLength;
  const std::int64_t last = std::min(longest, kLongestListedLength);

  // The single-symbol alternatives: each length's chances of a symbol depend
  // on those of the same length through them only.
  std::vector<std::uint32_t> unit_begin(n + 1, 0), unit;
  for (std::uint32_t s = 0; s < n; ++s) {
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
      if (const Grammar::Alternative alternative = g.At(a); alternative.Size() == 1) unit.push_back(g.kids[alternative.first]);
    }
    unit_begin[s + 1] = static_cast<std::uint32_t>(unit.size());
  }
  const Components unit_parts = StrongComponents(unit_begin, unit);
  stop(unit.size() + n);
  std::vector<CycleSolver> solvers;
  double cycle_values = 0, cycle_work = 0;
  std::vector<std::uint32_t> solver_of(unit_parts.Count(), kNone), local(n, kNone);
  for (std::size_t c = 0; c < unit_parts.Count(); ++c) {
    if (!Cyclic(unit_parts, c, unit_begin, unit)) continue;
    solver_of[c] = static_cast<std::uint32_t>(solvers.size());
    CycleSolver& solver = solvers.emplace_back();
    solver.members.assign(unit_parts.members.begin() + unit_parts.begin[c],
                          unit_parts.members.begin() + unit_parts.begin[c + 1]);
    const std::size_t m = solver.members.size();
    const auto size = static_cast<double>(m);
    cycle_values += size * size;
    // Factored once, and solved once for each length.
    cycle_work += size * size * (size + static_cast<double>(last));
    if (m > kMostCycleSize || cycle_values > kMostCycleValues || cycle_work > kMostCycleWork) return;
    for (std::size_t i = 0; i < m; ++i) local[solver.members[i]] = static_cast<std::uint32_t>(i);
    std::vector<double> matrix(m * m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
      matrix[i * m + i] = 1;
      const std::uint32_t s = solver.members[i];
      for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
        const Grammar::Alternative alternative = g.At(a);
        if (alternative.Size() != 1) continue;
        const std::uint32_t kid = g.kids[alternative.first];
        if (unit_parts.of[kid] == c) matrix[i * m + local[kid]] -= alternative.Chance();
      }
    }
    stop.Now();
    if (!solver.lu.Factor(std::move(matrix), m)) return;
    stop(m * m);
  }

  // Each symbol's lists by kind: of two symbols or more, and the single
  // symbols outside its cycle.
  std::vector<std::uint32_t> lists_begin(n + 1, 0), lists, units_begin(n + 1, 0);
  std::vector<std::pair<std::uint32_t, double>> units;
  for (std::uint32_t s = 0; s < n; ++s) {
    for (std::uint32_t a = g.alternatives_begin[s]; a < g.lists_end[s]; ++a) {
      const Grammar::Alternative alternative = g.At(a);
      if (alternative.Size() > 1) {
        lists.push_back(a);
      } else if (const std::uint32_t kid = g.kids[alternative.first]; unit_parts.of[kid] != unit_parts.of[s]) {
        units.emplace_back(kid, alternative.Chance());
      }
    }
    lists_begin[s + 1] = static_cast<std::uint32_t>(lists.size());
    units_begin[s + 1] = static_cast<std::uint32_t>(units.size());
  }

  // The chances by length of every symbol, and of every list of k > 2
  // symbols those of its first j symbols together, for j from 2 to k - 1,
  // so that a list's chance of a length is one sum over its last symbol.
  std::vector<std::uint32_t> prefixes_begin(lists.size() + 1, 0);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const std::uint32_t size = g.At(lists[i]).Size();
    prefixes_begin[i + 1] = prefixes_begin[i] + (size > 2 ? size - 2 : 0);
  }
  // Only the lengths that the start's lengths read are worked out: those of
  // a symbol up to the start's less its slack, those of a list's first
  // symbols less what the rest of the list takes at least besides.
  const std::vector<std::size_t> shortest = ShortestSentences(g, parts, stop);
  const std::vector<std::size_t> slack = Slack(g, parts, shortest, stop);
  std::vector<std::size_t> rest(prefixes_begin.back(), 0);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const Grammar::Alternative alternative = g.At(lists[i]);
    std::size_t after = 0;
    for (std::uint32_t j = alternative.Size() - 1; j-- > 1;) {
      after = std::min(after + shortest[g.kids[alternative.first + j + 1]], kFar);
      rest[prefixes_begin[i] + j - 1] = after;
    }
  }
  const std::size_t arrays = n + prefixes_begin.back();
  // Each array's lengths lie together, from 0 (never above 0, since every
  // sentence has a terminal) to `room` - 1; when the lengths outgrow the
  // room, it doubles.  A grammar with too many arrays to hold even two
  // lengths of each has none worked out.
  if (static_cast<double>(arrays) * 2 > kMostLengthValues) return;
  std::size_t room = static_cast<std::size_t>(
      std::min<double>({static_cast<double>(last) + 1, 32, std::floor(kMostLengthValues / static_cast<double>(arrays))}));
  std::vector<double> chance = Filled(arrays * room, 0.0, stop);
  // The first length of each with a chance above 0, or 0 while there is
  // none, and the last length worked out.
  std::vector<std::size_t> first = Filled<std::size_t>(arrays, 0, stop);
  std::vector<std::size_t> computed = Filled<std::size_t>(arrays, 0, stop);
  auto at = [&](std::size_t array, std::size_t length) { return chance[array * room + length]; };

  // The chance that a concatenation of `left` and `right` has length
  // `length`: every part has at least one terminal, so only shorter lengths
  // of both are read.
  std::size_t work = 0;
  auto convolve = [&](std::size_t left, std::size_t right, std::size_t length) {
    const std::size_t from = first[left], right_first = first[right];
    if (from == 0 || right_first == 0 || from + right_first > length) return 0.0;
    const double* l = chance.data() + left * room;
    const double* r = chance.data() + right * room + length;
    double sum = 0;
    for (std::size_t m = from; m + right_first <= length; ++m) sum += l[m] * r[-static_cast<std::ptrdiff_t>(m)];
    work += length - right_first - from + 1;
    stop(length - right_first - from + 1);
    return sum;
  };

  // Lengths go in blocks: each block passes over the symbols once, children
  // first, so that the arrays a list reads were written just before; a pass
  // per length would read the whole grammar's arrays from memory each time.
  // A recursion reads its own shorter lengths, so inside one it goes length
  // by length, and at each length through its cycles of single symbols
  // children first.
  std::vector<std::uint32_t> inside_begin(parts.Count() + 1, 0), inside(unit_parts.Count());
  for (std::size_t c = 0; c < unit_parts.Count(); ++c) ++inside_begin[parts.of[unit_parts.members[unit_parts.begin[c]]] + 1];
  for (std::size_t whole = 0; whole < parts.Count(); ++whole) inside_begin[whole + 1] += inside_begin[whole];
  {
    std::vector<std::uint32_t> fill(inside_begin.begin(), inside_begin.end() - 1);
    for (std::size_t c = 0; c < unit_parts.Count(); ++c) {
      inside[fill[parts.of[unit_parts.members[unit_parts.begin[c]]]]++] = static_cast<std::uint32_t>(c);
    }
  }
  std::vector<double> x;
  auto put = [&](std::size_t array, std::size_t length, double v) {
    chance[array * room + length] = v;
    computed[array] = length;
    if (first[array] == 0 && v > 0) first[array] = length;
  };
  // A symbol's chance of a length but for its single symbols inside its
  // cycle, which the cycle's solve adds.
  auto of_length = [&](std::uint32_t s, std::size_t l) {
    double v = l == 1 ? g.terminals[s].chance : 0.0;
    for (std::uint32_t k = lists_begin[s]; k < lists_begin[s + 1]; ++k) {
      const Grammar::Alternative alternative = g.At(lists[k]);
      std::size_t left = g.kids[alternative.first];
      for (std::uint32_t j = 1; j + 1 < alternative.Size(); ++j) {
        const std::size_t p = prefixes_begin[k] + j - 1, prefix = n + p;
        for (std::size_t upto = l > rest[p] ? l - rest[p] : 0; computed[prefix] < upto;) {
          const std::size_t length = computed[prefix] + 1;
          put(prefix, length, convolve(left, g.kids[alternative.first + j], length));
        }
        left = prefix;
      }
      v += alternative.Chance() * convolve(left, g.kids[alternative.end - 1], l);
    }
    for (std::uint32_t k = units_begin[s]; k < units_begin[s + 1]; ++k) v += units[k].second * at(units[k].first, l);
    return v;
  };
  double covered = 0;
  for (std::int64_t done = 0; done < last;) {
    const auto from = static_cast<std::size_t>(done) + 1;
    const auto to = static_cast<std::size_t>(std::min<std::int64_t>(done + kLengthBlock, last));
    if (static_cast<double>(work) > kMostLengthWork) break;
    if (to >= room) {
      const std::size_t more = std::min<std::size_t>(std::max(2 * room, to + 1), static_cast<std::size_t>(last) + 1);
      if (static_cast<double>(arrays) * static_cast<double>(more + room) > kMostLengthValues) break;
      std::vector<double> moved = Filled(arrays * more, 0.0, stop);
      for (std::size_t a = 0; a < arrays; ++a) {
        std::copy_n(chance.begin() + static_cast<std::ptrdiff_t>(a * room), room,
                    moved.begin() + static_cast<std::ptrdiff_t>(a * more));
        stop(room);
      }
      chance = std::move(moved);
      room = more;
    }
    for (std::size_t whole = 0; whole < parts.Count(); ++whole) {
      if (inside_begin[whole + 1] - inside_begin[whole] == 1 && solver_of[inside[inside_begin[whole]]] == kNone &&
          parts.begin[whole + 1] - parts.begin[whole] == 1) {
        // Most symbols are in no recursion.
        const std::uint32_t s = parts.members[parts.begin[whole]];
        const std::size_t limit = slack[s] >= to ? 0 : to - slack[s];
        for (std::size_t l = computed[s] + 1; l <= limit; ++l) put(s, l, of_length(s, l));
        continue;
      }
      std::size_t lowest = to + 1;
      for (std::uint32_t i = parts.begin[whole]; i < parts.begin[whole + 1]; ++i) {
        lowest = std::min(lowest, computed[parts.members[i]] + 1);
      }
      for (std::size_t l = lowest; l <= to; ++l) {
        for (std::uint32_t u = inside_begin[whole]; u < inside_begin[whole + 1]; ++u) {
          const std::uint32_t c = inside[u];
          const std::uint32_t members_from = unit_parts.begin[c], members_to = unit_parts.begin[c + 1];
          // A cycle of single symbols shares its slack: each reaches the others.
          const std::uint32_t one = unit_parts.members[members_from];
          if (l <= computed[one] || slack[one] >= to || l > to - slack[one]) continue;
          if (solver_of[c] == kNone) {
            const std::uint32_t s = unit_parts.members[members_from];
            put(s, l, of_length(s, l));
            continue;
          }
          x.clear();
          for (std::uint32_t i = members_from; i < members_to; ++i) x.push_back(of_length(unit_parts.members[i], l));
          solvers[solver_of[c]].lu.Solve(x);
          work += x.size() * x.size();
          stop(x.size() * x.size());
          for (std::uint32_t i = members_from; i < members_to; ++i) {
            put(unit_parts.members[i], l, std::max(x[i - members_from], 0.0));
          }
        }
      }
    }
    done = static_cast<std::int64_t>(to);
    bool enough = false;
    for (std::size_t l = from; l <= to && !enough; ++l) {
      const double v = at(0, l);
      if (v > 0) out.lengths.push_back({static_cast<std::int64_t>(l), v});
      covered += v;
      out.lengths_up_to = static_cast<std::int64_t>(l);
      // Without a known ending chance, it is not known how many are enough.
      enough = !all && out.ending_chance && covered >= kListedLengthShare * *out.ending_chance;
    }
    if (enough) break;
  }
  out.lengths_complete = all && out.lengths_up_to == last;
}

}  // namespace

GrammarStatistics ComputeStatistics(std::string_view file_bytes, std::stop_token stop_token) {
  using Amount = GrammarStatistics::Amount;
  using Why = GrammarStatistics::Why;
  GrammarStatistics out;
  StopCheck stop(std::move(stop_token));
  ModelReading reading = ReadGrammarModel(file_bytes);
  if (reading.fout) {
    out.fout = std::move(reading.fout);
    return out;
  }
  const GrammarModel& model = *reading.model;
  out.ending_chance = reading.check.ending_chance;
  out.expected_length = reading.check.expected_length;
  // The check works the ending chance out far closer than this; a bound of
  // what a sentence not found can have stays above it.
  const double ending = out.ending_chance ? std::min(1.0, *out.ending_chance + 1e-9) : 1.0;
  // The editor decodes the text up to its first NUL, where a run's reading
  // ends too.
  const bool utf8 = IsUtf8WithNonAscii(file_bytes.substr(0, file_bytes.find('\0')));

  const char* part = "het aantal afleidingen";
  bool sentences_done = false;
  try {
    stop.Now();
    const Grammar g = Reachable(model);
    const Components parts = StrongComponents(g.kids_begin, g.kids);
    bool recursive = false;
    for (std::size_t c = 0; c < parts.Count() && !recursive; ++c) recursive = Cyclic(parts, c, g.kids_begin, g.kids);

    std::optional<BigCount> count;
    if (recursive) {
      out.derivations_amount = Amount::Infinite;
    } else {
      DerivationCount counted = CountDerivations(g, parts, stop);
      count = std::move(counted.count);
      out.derivations_why = counted.why;
      if (count) {
        out.derivations_amount = Amount::Counted;
        out.derivations = count->Decimal();
      }
    }

    part = "de verschillende zinnen";
    std::vector<Candidate> candidates;
    Chance unfound;
    double known = 0;
    const MakingCost cost = count && count->AtMost(kMostCountedSteps) ? CostOfMakingAll(g, parts, stop) : MakingCost{};
    if (count && count->AtMost(kMostCountedSteps) && cost.within_run_limits &&
        cost.steps <= static_cast<double>(kMostCountedSteps)) {
      candidates = CountSentences(g, *count->AtMost(kMostCountedSteps), utf8, out, stop);
      if (candidates.size() > kTop) {
        known = candidates.back().chance.Value();
        candidates.pop_back();
      }
    } else {
      if (recursive) {
        out.sentences_why = Why::Recursion;
        if (GrowsVisibly(g, parts, stop)) out.sentences_amount = Amount::Infinite;
      } else {
        out.sentences_why = count && count->AtMost(kMostCountedSteps) && !cost.within_run_limits ? Why::TooLong
                                                                                                 : Why::TooMuchWork;
      }
      // Those the search may not meet before it stops.
      out.top_past_limit = !cost.within_run_limits;
      Searched searched = SearchSentences(g, parts, ending, utf8, out, stop);
      candidates = std::move(searched.found);
      unfound = searched.unfound;
    }
    sentences_done = true;

    part = "de lengtes van de zinnen";
    SpreadLengths(g, parts, out, stop);

    // Last, since recognition builds its own indices of the grammar.
    part = "de waarschijnlijkste zinnen";
    ExactTop(reading.model, utf8, candidates, unfound, known, out, stop);
  } catch (const StopRequested&) {
    out.stopped = true;
    if (!sentences_done) out.sentences_why = Why::Stopped;
  } catch (const std::bad_alloc&) {
    out.out_of_memory = part;
  }
  return out;
}

}  // namespace praatwiel
