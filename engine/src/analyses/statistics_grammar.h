// What the statistics' passes share, one pass a file: the part of the
// grammar that a run can reach, read off the analyses' model once; a chance
// that a long derivation cannot underflow; and the best value per symbol,
// which the search and the lengths both work out.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <queue>
#include <string_view>
#include <utility>
#include <vector>

#include "analyses/grammar_model.h"
#include "analyses/stop_check.h"
#include "numeric/components.h"

namespace praatwiel::statistics {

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

Grammar Reachable(const GrammarModel& model);

// ---------------------------------------------------------------------------
// The best value per symbol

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

}  // namespace praatwiel::statistics
