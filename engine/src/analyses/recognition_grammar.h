// The grammar as recognition prepares it once, for any number of texts: its
// alternatives read in place from the analyses' model, what spans nothing,
// the unit steps, the left corners and the terminals' keys.
//
// Some states of the finishing read blanks without writing anything and stay
// where they are (leading and trailing blanks; spaces inside a string): there
// a symbol that makes only such bytes spans nothing.  Those chances depend on
// the kind of bytes only, so they are solved once per grammar as its least
// fixed point (Newton's method per cycle of symbols), and so are the unit
// cycles they open (a rule whose other symbols can all span nothing): per
// pair of kinds, each cycle's (I - U) is inverted once, and a span applies
// the inverse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analyses/finishing.h"
#include "analyses/flat_index.h"
#include "analyses/grammar_model.h"
#include "analyses/stop_check.h"
#include "budgets.h"
#include "praatwiel/recognise.h"

namespace praatwiel::recognition {

// A unit cycle of up to numeric::kDenseLimit symbols is inverted once; a
// larger one is swept within numeric::kUnitSweepWork in every span.
using numeric::kDenseLimit;
using numeric::kLeastUnitSweeps;
using numeric::kUnitSettled;
using numeric::kUnitSweepWork;

// A terminal is indexed by this many of its bytes other than blanks, or all
// of them when it has fewer.
constexpr std::uint32_t kKeyBytes = 8;

constexpr std::uint64_t kKeySeed = 0xCBF29CE484222325ull;
inline std::uint64_t KeyStep(std::uint64_t h, unsigned char c) { return (h ^ c) * 0x100000001B3ull; }
inline std::uint64_t KeyEnd(std::uint64_t h, std::uint32_t length) {
  return MixBits(h + length * 0x9E3779B97F4A7C15ull);
}

struct WordHash {
  std::size_t operator()(std::uint64_t k) const { return static_cast<std::size_t>(MixBits(k)); }
};

// The chart takes what its indexes do not find for kNone.
static_assert(FlatIndex<std::uint64_t, WordHash>::kAbsent == kNone);

// A chart past its budget stops with this.
struct ChartFull {};

// Work between two looks at the stop request and the chart's size.
constexpr std::size_t kWorkBetweenChecks = 4096;

// An alternative as recognition reads it.  Those of chance 0 keep their
// numbers but are never taken.
struct Alt {
  std::uint32_t owner = 0;
  std::uint32_t begin = 0, size = 0;  // its text or list in the model
  std::uint8_t chance = 0;
  std::uint8_t flags = 0;
};
// A plain word is a text of one star and then bytes that are neither
// blanks nor final marks, as most are: its shape is known without a look.
enum : std::uint8_t { kTerminal = 1, kPureBlanks = 2, kPureSpaces = 4, kPlainWord = 8 };

// A unit step between kinds (ku, kv): X spans what Y spans, since the
// symbols before Y span nothing at the start (kind ku) and those after it
// nothing at the end (kind kv).
struct UnitEdge {
  std::uint32_t from, to;
  double sum, best;
  std::uint32_t alt, pos;  // of the best
};
struct UnitGraph {
  std::vector<UnitEdge> edges;                    // by `from`
  std::vector<std::uint32_t> out;                 // edges of symbol s: out[s] .. out[s + 1]
  std::vector<std::uint32_t> in_begin, in_edges;  // edges into symbol s
  std::vector<std::uint32_t> rank;                // every cycle after what it reaches
  std::vector<std::uint32_t> cycle_of;            // index into cycles, or kNone
  std::vector<std::uint32_t> cycle_place;         // a member's place in its cycle
  struct Cycle {
    std::vector<std::uint32_t> members;
    std::vector<double> inverse;  // of I - U, or empty when solved by sweeps
  };
  std::vector<Cycle> cycles;

  // After the null chances of both kinds are solved.
  void Build(const Recogniser::Grammar& grammar, Kind ku, Kind kv);
};

// The left corners upwards: X is a parent of Y when an alternative of X
// can begin with Y, the symbols before it spanning nothing.
struct LeftCorners {
  std::vector<std::uint32_t> parents_begin, parents;
  // The symbols that can begin with a terminal of blanks only, which may
  // span a place without writing (per symbol; empty when there are none).
  std::vector<bool> blank_start;

  void Build(const Recogniser::Grammar& grammar);
};

// The terminals by the hash of their first kKeyBytes bytes other than
// blanks (all of them when fewer), sorted by that hash: those whose hash
// begins with the bits d lie from directory[d] to directory[d + 1].
struct TerminalKeys {
  struct Key {
    std::uint32_t hash, alt;
  };
  std::vector<Key> sorted;
  std::vector<std::uint32_t> directory;
  std::uint32_t shift = 32;
  std::uint32_t lengths = 0;  // bit k: some key has k bytes

  // Once every key is in `sorted`.
  void Sort();

  // The first bytes other than blanks of a terminal, at most kKeyBytes.
  static std::uint32_t KeyOf(const Mapped& m, std::array<unsigned char, kKeyBytes>& key) {
    std::uint32_t k = 0;
    for (std::uint32_t p = 0; p < m.size && k < kKeyBytes; ++p) {
      const unsigned char c = m[p];
      if (c > 32) key[k++] = c;
    }
    return k;
  }
  static std::uint32_t Hash(const unsigned char* key, std::uint32_t length) {
    std::uint64_t h = kKeySeed;
    for (std::uint32_t k = 0; k < length; ++k) h = KeyStep(h, key[k]);
    return static_cast<std::uint32_t>(KeyEnd(h, length) >> 32);
  }
};

// Per symbol: from each state of the finishing writing freely, the
// states its texts can end in; with and without the final mark's space
// rule.  Only a text that is not made needs them: made once, then, by the
// first thread that asks (beginning.cpp).
// A terminal's relation depends only on the classes of its bytes (a
// space, another blank, a final mark, anything else), and a run of those
// that are no blanks acts as one: most terminals share a handful of
// shapes, found by a code of their classes (two bits each, after a
// leading 1) or, past 31 classes, by the classes themselves.  Both marks
// share the graph of the symbols that alternatives name, upwards.
class FreeRelations {
 public:
  const std::vector<Relation>& Of(const Recogniser::Grammar& grammar, bool mark, StopCheck& stop) const;
  // After Of(mark): the relation of a terminal's text.
  const Relation& OfTerminal(const Recogniser::Grammar& grammar, bool mark, const Alt& a) const;

 private:
  struct Graph {
    // Per symbol, the symbols whose alternatives name it (once per place).
    std::vector<std::uint32_t> users_begin, users;
  };
  struct Shapes {
    FlatIndex<std::uint64_t, WordHash> by_code;
    std::unordered_map<std::string, std::uint32_t> by_classes;
    std::vector<Relation> relations;
    Relation plain_word{};
  };
  void BuildGraph(const Recogniser::Grammar& grammar, StopCheck& stop) const;
  // A terminal's shape: its code, or 0 and its classes.
  static std::uint64_t ShapeOf(const Mapped& m, std::string& classes);

  mutable std::once_flag graph_once_;
  mutable Graph graph_;
  mutable std::array<std::once_flag, 2> once_;
  mutable std::array<std::vector<Relation>, 2> relations_;
  mutable std::array<Shapes, 2> shapes_;
};

}  // namespace praatwiel::recognition

namespace praatwiel {

struct Recogniser::Grammar {
  using Alt = recognition::Alt;
  using Kind = recognition::Kind;

  explicit Grammar(std::shared_ptr<const GrammarModel> shared) : shared_model(std::move(shared)) {}
  std::shared_ptr<const GrammarModel> shared_model;
  const GrammarModel& model = *shared_model;
  // Every alternative of every rule, rule after rule, numbered so.  They are
  // read in place from the model: a copy of ten million would cost as much
  // as reading them.
  std::vector<std::uint32_t> alt_owner;
  std::vector<std::uint8_t> alt_flags;
  std::size_t symbol_count = 0;
  bool any_mark = false;  // some text holds a final mark: a sentence can end in one

  std::uint32_t AltCount() const { return static_cast<std::uint32_t>(alt_owner.size()); }
  Alt AltAt(std::uint32_t a) const {
    const GrammarModel::Alternative m = model.At(a);
    return {alt_owner[a], m.begin, m.size, m.chance, alt_flags[a]};
  }
  // A symbol's alternatives, for a loop over them: alternative first + k is At(k).
  struct AltList {
    const GrammarModel* model = nullptr;
    const std::uint8_t* flags = nullptr;
    std::uint32_t first = 0, count = 0, owner = 0;
    Alt At(std::uint32_t k) const {
      const GrammarModel::Alternative m = model->At(first + k);
      return {owner, m.begin, m.size, m.chance, flags[k]};
    }
  };
  AltList ListOf(std::uint32_t symbol) const {
    const std::int32_t r = model.rule_of[symbol];
    if (r < 0) return {};
    const GrammarModel::Rule& rule = model.rules[static_cast<std::size_t>(r)];
    return {&model, alt_flags.data() + rule.first, rule.first, rule.end - rule.first, symbol};
  }
  // f(number, alternative) for every alternative, rule after rule.
  template <class F>
  void ForEachAlt(F&& f) const {
    for (const GrammarModel::Rule& rule : model.rules) {
      const AltList list = ListOf(rule.symbol);
      for (std::uint32_t k = 0; k < list.count; ++k) f(list.first + k, list.At(k));
    }
  }
  std::pair<std::uint32_t, std::uint32_t> AltsOf(std::uint32_t symbol) const {
    const std::int32_t r = model.rule_of[symbol];
    if (r < 0) return {0, 0};
    const GrammarModel::Rule& rule = model.rules[static_cast<std::size_t>(r)];
    return {rule.first, rule.end};
  }
  static double P(const Alt& a) { return a.chance / 100.0; }
  static bool Terminal(const Alt& a) { return a.flags & recognition::kTerminal; }
  recognition::Mapped MappedOf(const Alt& a) const { return {model.texts.data() + a.begin, a.size}; }
  std::span<const std::uint32_t> Symbols(const Alt& a) const {
    return Terminal(a) ? std::span<const std::uint32_t>() : std::span<const std::uint32_t>(model.lists.data() + a.begin, a.size);
  }
  bool Pure(const Alt& a, Kind kind) const {
    return kind == recognition::kBlanks ? (a.flags & recognition::kPureBlanks) != 0
                                        : kind == recognition::kSpaces && (a.flags & recognition::kPureSpaces) != 0;
  }

  // Per kind of bytes: the chance that a symbol makes only such bytes (a
  // span of nothing in a state of that kind), the best such derivation's
  // chance and its alternative.  Empty when no symbol can.
  struct Nulls {
    std::vector<double> sum, best;
    std::vector<std::uint32_t> alt;
  };
  std::array<Nulls, recognition::kKinds> nulls;
  double NullSum(Kind k, std::uint32_t s) const { return nulls[k].sum.empty() ? 0.0 : nulls[k].sum[s]; }
  double NullBest(Kind k, std::uint32_t s) const { return nulls[k].best.empty() ? 0.0 : nulls[k].best[s]; }

  // A kind whose null table is empty has the graphs of kNothing.
  std::vector<recognition::UnitGraph> unit_graphs;
  std::array<std::uint8_t, recognition::kKinds * recognition::kKinds> unit_of{};
  const recognition::UnitGraph& Units(Kind ku, Kind kv) const {
    return unit_graphs[unit_of[ku * recognition::kKinds + kv]];
  }

  recognition::LeftCorners corners;
  recognition::TerminalKeys keys;
  recognition::FreeRelations free;

  void Build();
  void SolveNulls(Kind kind);
};

}  // namespace praatwiel
