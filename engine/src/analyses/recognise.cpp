// Recognition is a chart parse in Earley's manner with inside and Viterbi
// probabilities, run over the text paired with the state of the finishing.
//
// The finishing of a sentence (sentence.cpp) loses bytes: blanks at both
// ends, the last space before a final mark, the capital, in strings every
// space.  Read backwards it is a small nondeterministic transducer from the
// expanded text (stars as spaces) to the finished text, built so that every
// expanded text that finishes to the given text has exactly one accepting
// path.  A chart node is a place in the finished text and a state of that
// transducer; a terminal is scanned by running the transducer over its bytes.
//
// Some states read blanks without writing anything and stay where they are
// (leading and trailing blanks; spaces inside a string): there a symbol that
// makes only such bytes spans nothing.  Those chances depend on the kind of
// bytes only, so they are solved once per grammar as its least fixed point
// (Newton's method per cycle of symbols), and so are the unit cycles they
// open (a rule whose other symbols can all span nothing): per pair of kinds,
// each cycle's (I - U) is inverted once, and a span applies the inverse.
// Every other state change moves forward in a fixed order of the states, so
// the chart is processed node after node, each span once.
//
// The chart holds only what the text can reach.  A node predicts a symbol
// only when it can begin with the text there: every terminal's bytes other
// than blanks must stand in the text in a row, so the terminals are indexed
// once per grammar by their first such bytes, and the symbols that can begin
// with those found at a place are marked by walking the grammar's left
// corners upwards from them.  What waits at a node for a symbol completed
// there, when it is a single item with that symbol last, is passed by in one
// step to the top of such a chain (Leo's improvement), so that a
// right-recursive list costs time and room linear in its length.
//
// Chances in the chart are doubles with an exponent of their own
// (`Chance`): a text of hundreds of words is less likely than the smallest
// double, and the chances that meet at one node differ by as much, so no
// single scale per node would keep them all.
#include "praatwiel/recognise.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <memory>
#include <queue>
#include <span>
#include <unordered_map>
#include <utility>

#include "numeric/components.h"
#include "numeric/dense_lu.h"
#include "analyses/flat_index.h"
#include "analyses/grammar_model.h"
#include "praatwiel/text.h"
#include "praatwiel/dutch_numbers.h"

namespace praatwiel {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The finishing's states.  Between the first and the last byte that stays
// ("body"): N no space seen yet, S spaces kept, D the last space dropped
// (only before a final mark); a blank inside the body ("pending") must be
// followed by a byte that is no blank.  Zero-width steps only ever go to a
// later state in this order, or stay.
enum State : std::uint32_t { kLead, kBodyN, kBodyS, kBodyD, kPendN, kPendS, kPendD, kTrail, kStates };

// What a state reads without writing and stays: nothing, any blank, or the
// space alone.
enum Kind : std::uint32_t { kNothing, kBlanks, kSpaces, kKinds };

struct Finishing {
  std::string_view text;
  bool string_mode = false;
  bool mark = false;  // the text ends in a final mark: the last space went
  // Writes anything, for what may follow a beginning of the text.
  bool free = false;

  Kind KindOf(std::uint32_t q) const {
    if (q == kLead || q == kTrail) return kBlanks;
    if (q == kPendN && string_mode) return kSpaces;
    return kNothing;
  }
  bool Accepts(std::size_t i, std::uint32_t q) const {
    if (i != text.size()) return false;
    if (text.empty()) return q == kLead;
    return q == kBodyN || q == kBodyD || q == kTrail;
  }
  // Calls take(next state, bytes of the text written: 0 or 1, the byte
  // written) for every way of reading byte c in state q at place i of the
  // text.
  template <class Take>
  void Step(std::uint32_t q, unsigned char c, std::size_t i, Take&& take) const {
    auto write = [&](std::uint32_t to, unsigned char e) {
      if (free || (i < text.size() && static_cast<unsigned char>(text[i]) == e)) take(to, 1, e);
    };
    const bool blank = c <= 32;
    if (q == kLead) {
      if (blank) {
        take(kLead, 0, 0);
      } else {
        write(kBodyN, c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c);
      }
      return;
    }
    if (q == kTrail) {
      if (blank) take(kTrail, 0, 0);
      return;
    }
    const bool body = q <= kBodyD;
    const std::uint32_t spaces = body ? q - kBodyN : q - kPendN;  // 0 N, 1 S, 2 D
    if (!blank) {
      write(kBodyN + spaces, c);
      return;
    }
    // The trailing blanks begin here: the text must be done with its spaces.
    if (body && (!mark || spaces != 1)) take(kTrail, 0, 0);
    if (string_mode) {
      if (c == ' ') {
        take(kPendN, 0, 0);
      } else {
        write(kPendN, c);
      }
      return;
    }
    if (mark && c == ' ') {
      if (spaces != 2) {
        write(kPendS, ' ');  // a space that a later one follows
        take(kPendD, 0, 0);  // the last space: dropped
      }
      return;
    }
    write(kPendN + spaces, c);
  }
};

bool IsMark(unsigned char c) { return c == '.' || c == '!' || c == '?'; }

// A state of the finishing that writes freely, and whether the last byte it
// wrote was a final mark: 16 of them, a set of them a 16-bit mask.
using States = std::uint16_t;
using Relation = std::array<States, 2 * kStates>;  // the states reached from each

States Apply(const Relation& r, States from) {
  States to = 0;
  for (unsigned bits = from; bits != 0; bits &= bits - 1) to |= r[static_cast<unsigned>(std::countr_zero(bits))];
  return to;
}

// The states from which r reaches one of `to`.
States Before(const Relation& r, States to) {
  States from = 0;
  for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
    if (r[s] & to) from |= static_cast<States>(1u << s);
  }
  return from;
}

// The free states after reading byte c from each free state.
Relation ByteRelation(const Finishing& f, unsigned char c) {
  Relation r{};
  for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
    f.Step(s / 2, c, 0, [&](std::uint32_t to, std::uint32_t written, unsigned char e) {
      const std::uint32_t mark = written ? IsMark(e) : s % 2;
      r[s] |= static_cast<States>(1u << (to * 2 + mark));
    });
  }
  return r;
}

// The bytes of a terminal as the finishing reads them: stars are spaces and
// "*#", the parse's period after a star, is " .".
struct Mapped {
  const char* bytes = nullptr;
  std::uint32_t size = 0;
  unsigned char operator[](std::uint32_t k) const {
    const char c = bytes[k];
    if (c == '*') return ' ';
    if (c == '#' && k > 0 && bytes[k - 1] == '*') return '.';
    return static_cast<unsigned char>(c);
  }
};

// Cycles of more symbols than this are solved by sweeps instead of a dense
// matrix, as many as kSweepWork allows: a dense solve costs the cube of the
// cycle, and a grammar may consist of such cycles.
constexpr std::size_t kDenseLimit = 100;
constexpr std::size_t kSweepWork = 50'000'000;

// A terminal is indexed by this many of its bytes other than blanks, or all
// of them when it has fewer.
constexpr std::uint32_t kKeyBytes = 8;

constexpr std::uint64_t kKeySeed = 0xCBF29CE484222325ull;
std::uint64_t KeyStep(std::uint64_t h, unsigned char c) { return (h ^ c) * 0x100000001B3ull; }
std::uint64_t KeyEnd(std::uint64_t h, std::uint32_t length) { return MixBits(h + length * 0x9E3779B97F4A7C15ull); }

struct Triple {
  std::uint32_t a, b, c;
  bool operator==(const Triple&) const = default;
};
struct TripleHash {
  std::size_t operator()(const Triple& k) const {
    return static_cast<std::size_t>(MixBits((std::uint64_t{k.a} << 32 | k.b) ^ (std::uint64_t{k.c} * 0x9E3779B97F4A7C15ull)));
  }
};
struct WordHash {
  std::size_t operator()(std::uint64_t k) const { return static_cast<std::size_t>(MixBits(k)); }
};

std::uint64_t Pair(std::uint32_t a, std::uint32_t b) { return std::uint64_t{a} << 32 | b; }

// Why a chart stops before its end.
struct Stopped {};
struct ChartFull {};

// Work between two looks at the stop request and the chart's size.
constexpr std::uint32_t kWorkBetweenChecks = 4096;

void CheckStop(const std::stop_token& stop, std::uint32_t& work) {
  if (++work % kWorkBetweenChecks == 0 && stop.stop_requested()) throw Stopped{};
}

}  // namespace

// ---------------------------------------------------------------------------
// The grammar, read once

struct Recogniser::Grammar {
  explicit Grammar(std::shared_ptr<const GrammarModel> shared) : shared_model(std::move(shared)) {}
  std::shared_ptr<const GrammarModel> shared_model;
  const GrammarModel& model = *shared_model;
  // Every alternative of every rule, rule after rule, numbered so; those
  // of chance 0 keep their numbers but are never taken.  They are read in
  // place from the model: a copy of ten million would cost as much as
  // reading them.
  struct Alt {
    std::uint32_t owner = 0;
    std::uint32_t begin = 0, size = 0;  // its text or list in the model
    std::uint8_t chance = 0;
    std::uint8_t flags = 0;
  };
  // A plain word is a text of one star and then bytes that are neither
  // blanks nor final marks, as most are: its shape is known without a look.
  enum : std::uint8_t { kTerminal = 1, kPureBlanks = 2, kPureSpaces = 4, kPlainWord = 8 };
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
  static bool Terminal(const Alt& a) { return a.flags & kTerminal; }
  Mapped MappedOf(const Alt& a) const { return {model.texts.data() + a.begin, a.size}; }
  std::span<const std::uint32_t> Symbols(const Alt& a) const {
    return Terminal(a) ? std::span<const std::uint32_t>() : std::span<const std::uint32_t>(model.lists.data() + a.begin, a.size);
  }
  bool Pure(const Alt& a, Kind kind) const {
    return kind == kBlanks ? (a.flags & kPureBlanks) != 0 : kind == kSpaces && (a.flags & kPureSpaces) != 0;
  }

  // Per kind of bytes: the chance that a symbol makes only such bytes (a
  // span of nothing in a state of that kind), the best such derivation's
  // chance and its alternative.  Empty when no symbol can.
  struct Nulls {
    std::vector<double> sum, best;
    std::vector<std::uint32_t> alt;
  };
  std::array<Nulls, kKinds> nulls;
  double NullSum(Kind k, std::uint32_t s) const { return nulls[k].sum.empty() ? 0.0 : nulls[k].sum[s]; }
  double NullBest(Kind k, std::uint32_t s) const { return nulls[k].best.empty() ? 0.0 : nulls[k].best[s]; }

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
  };
  // A kind whose null table is empty has the graphs of kNothing.
  std::vector<UnitGraph> unit_graphs;
  std::array<std::uint8_t, kKinds * kKinds> unit_of{};
  const UnitGraph& Units(Kind ku, Kind kv) const { return unit_graphs[unit_of[ku * kKinds + kv]]; }

  // The left corners upwards: X is a parent of Y when an alternative of X
  // can begin with Y, the symbols before it spanning nothing.
  std::vector<std::uint32_t> corner_begin, corner_parents;
  // The symbols that can begin with a terminal of blanks only, which may
  // span a place without writing (per symbol; empty when there are none).
  std::vector<bool> blank_start;

  // The terminals by the hash of their first kKeyBytes bytes other than
  // blanks (all of them when fewer), sorted by that hash: those whose hash
  // begins with the bits d lie from key_directory[d] to key_directory[d + 1].
  struct Key {
    std::uint32_t hash, alt;
  };
  std::vector<Key> keys;
  std::vector<std::uint32_t> key_directory;
  std::uint32_t key_shift = 32;
  std::uint32_t key_lengths = 0;  // bit k: some key has k bytes

  // Per symbol: from each state of the finishing writing freely, the
  // states its texts can end in; with and without the final mark's space
  // rule.  Only a text that is not made needs them: made once, then.
  // A terminal's relation depends only on the classes of its bytes (a
  // space, another blank, a final mark, anything else), and a run of those
  // that are no blanks acts as one: most terminals share a handful of
  // shapes, found by a code of their classes (two bits each, after a
  // leading 1) or, past 31 classes, by the classes themselves.  Both marks
  // share the graph of the symbols that alternatives name, upwards.
  struct FreeGraph {
    // Per symbol, the symbols whose alternatives name it (once per place).
    std::vector<std::uint32_t> users_begin, users;
  };
  struct FreeShapes {
    FlatIndex<std::uint64_t, WordHash> by_code;
    std::unordered_map<std::string, std::uint32_t> by_classes;
    std::vector<Relation> relations;
    Relation plain_word{};
  };
  mutable std::once_flag graph_once;
  mutable FreeGraph free_graph;
  mutable std::array<std::once_flag, 2> free_once;
  mutable std::array<std::vector<Relation>, 2> free_relations;
  mutable std::array<FreeShapes, 2> free_shapes;
  const std::vector<Relation>& Free(bool mark, const std::stop_token& stop) const;
  // A terminal's shape: its code, or 0 and its classes.
  std::uint64_t ShapeOf(const Alt& a, std::string& classes) const {
    classes.clear();
    const Mapped m = MappedOf(a);
    for (std::uint32_t k = 0; k < m.size; ++k) {
      const unsigned char c = m[k];
      const char cls = c == ' ' ? 2 : c <= 32 ? 3 : IsMark(c) ? 1 : 0;
      if (cls < 2 && !classes.empty() && classes.back() == cls) continue;
      classes.push_back(cls);
    }
    if (classes.size() > 31) return 0;
    std::uint64_t code = 1;
    for (const char cls : classes) code = code << 2 | static_cast<std::uint64_t>(cls);
    return code;
  }
  // After Free(mark): the relation of a terminal's text.
  const Relation& FreeTerminal(bool mark, const Alt& a) const {
    if (a.flags & kPlainWord) return free_shapes[mark].plain_word;
    std::string classes;
    const std::uint64_t code = ShapeOf(a, classes);
    const FreeShapes& shapes = free_shapes[mark];
    return shapes.relations[code != 0 ? shapes.by_code.Find(code) : shapes.by_classes.at(classes)];
  }
  void BuildFreeGraph(const std::stop_token& stop) const;

  void Build();
  void SolveNulls(Kind kind);
  void BuildUnits(Kind ku, Kind kv, UnitGraph& g) const;
  void BuildCorners();
  void BuildKeys();

  // The first bytes other than blanks of a terminal, at most kKeyBytes.
  std::uint32_t KeyOf(const Alt& a, std::array<unsigned char, kKeyBytes>& key) const {
    const Mapped m = MappedOf(a);
    std::uint32_t k = 0;
    for (std::uint32_t p = 0; p < m.size && k < kKeyBytes; ++p) {
      const unsigned char c = m[p];
      if (c > 32) key[k++] = c;
    }
    return k;
  }
  static std::uint32_t KeyHash(const unsigned char* key, std::uint32_t length) {
    std::uint64_t h = kKeySeed;
    for (std::uint32_t k = 0; k < length; ++k) h = KeyStep(h, key[k]);
    return static_cast<std::uint32_t>(KeyEnd(h, length) >> 32);
  }
};

void Recogniser::Grammar::Build() {
  symbol_count = model.rule_of.size();
  const std::size_t count = model.AlternativeCount();
  alt_owner.reserve(count);
  alt_flags.reserve(count);
  keys.reserve(count);
  // The model numbers the alternatives rule after rule.
  for (const GrammarModel::Rule& rule : model.rules) {
    for (std::uint32_t k = rule.first; k < rule.end; ++k) {
      const GrammarModel::Alternative a = model.At(k);
      std::uint8_t flags = 0;
      if (a.terminal) {
        flags = kTerminal | kPureBlanks | kPureSpaces;
        const Mapped m{model.texts.data() + a.begin, a.size};
        std::array<unsigned char, kKeyBytes> key;
        std::uint32_t length = 0;
        bool plain = m.size > 1 && m[0] == ' ';
        for (std::uint32_t k = 0; k < m.size; ++k) {
          const unsigned char c = m[k];
          if (c != ' ') flags &= static_cast<std::uint8_t>(~kPureSpaces);
          if (k > 0 && (c <= 32 || IsMark(c))) plain = false;
          if (c <= 32) continue;
          flags &= static_cast<std::uint8_t>(~kPureBlanks);
          any_mark = any_mark || (IsMark(c) && a.chance > 0);
          if (length < kKeyBytes) key[length++] = c;
        }
        if (plain) flags |= kPlainWord;
        if (length > 0 && a.chance > 0) {
          key_lengths |= 1u << length;
          keys.push_back({KeyHash(key.data(), length), static_cast<std::uint32_t>(alt_owner.size())});
        }
      }
      alt_owner.push_back(rule.symbol);
      alt_flags.push_back(flags);
    }
  }

  SolveNulls(kBlanks);
  // Only a string's states read spaces alone.
  if (!model.sentence_mode) SolveNulls(kSpaces);
  std::array<std::uint32_t, kKinds> effective{};
  for (std::uint32_t k = 0; k < kKinds; ++k) effective[k] = nulls[k].sum.empty() ? kNothing : k;
  std::array<std::int32_t, kKinds * kKinds> built;
  built.fill(-1);
  for (std::uint32_t ku = 0; ku < kKinds; ++ku) {
    for (std::uint32_t kv = 0; kv < kKinds; ++kv) {
      const std::uint32_t key = effective[ku] * kKinds + effective[kv];
      if (built[key] < 0) {
        built[key] = static_cast<std::int32_t>(unit_graphs.size());
        unit_graphs.emplace_back();
        BuildUnits(static_cast<Kind>(effective[ku]), static_cast<Kind>(effective[kv]), unit_graphs.back());
      }
      unit_of[ku * kKinds + kv] = static_cast<std::uint8_t>(built[key]);
    }
  }
  BuildCorners();
  BuildKeys();
}

void Recogniser::Grammar::BuildCorners() {
  const std::size_t n = symbol_count;
  const std::vector<double>& nullable = nulls[kBlanks].sum;  // the widest kind
  auto corners = [&](const Alt& alt, auto&& take) {
    const std::span<const std::uint32_t> symbols = Symbols(alt);
    for (const std::uint32_t y : symbols) {
      take(y);
      if (nullable.empty() || nullable[y] == 0) break;
    }
  };
  corner_begin.assign(n + 1, 0);
  ForEachAlt([&](std::uint32_t, const Alt& alt) {
    if (alt.chance > 0 && !Terminal(alt)) corners(alt, [&](std::uint32_t y) { ++corner_begin[y + 1]; });
  });
  for (std::size_t s = 0; s < n; ++s) corner_begin[s + 1] += corner_begin[s];
  corner_parents.resize(corner_begin[n]);
  std::vector<std::uint32_t> fill(corner_begin.begin(), corner_begin.end() - 1);
  ForEachAlt([&](std::uint32_t, const Alt& alt) {
    if (alt.chance > 0 && !Terminal(alt)) corners(alt, [&](std::uint32_t y) { corner_parents[fill[y]++] = alt.owner; });
  });

  // What can begin with blanks alone: their owners and everything above.
  std::vector<std::uint32_t> work;
  ForEachAlt([&](std::uint32_t, const Alt& alt) {
    if (alt.chance == 0 || !(alt.flags & kPureBlanks)) return;
    if (blank_start.empty()) blank_start.assign(n, false);
    if (!blank_start[alt.owner]) {
      blank_start[alt.owner] = true;
      work.push_back(alt.owner);
    }
  });
  while (!work.empty()) {
    const std::uint32_t y = work.back();
    work.pop_back();
    for (std::uint32_t e = corner_begin[y]; e < corner_begin[y + 1]; ++e) {
      const std::uint32_t x = corner_parents[e];
      if (!blank_start[x]) {
        blank_start[x] = true;
        work.push_back(x);
      }
    }
  }
}

void Recogniser::Grammar::BuildKeys() {
  // By the hash's high bits, about four terminals to a directory entry;
  // sorted a byte at a time, since a scatter over the whole array at once
  // would miss the caches for nearly every terminal.
  const auto width = static_cast<std::uint32_t>(std::bit_width(keys.size()));
  const std::uint32_t bits = width > 6 ? width - 2 : 4;
  key_shift = 32 - bits;
  std::vector<Key> other(keys.size());
  for (std::uint32_t low = key_shift; low < 32; low += 8) {
    const std::uint32_t width = std::min<std::uint32_t>(8, 32 - low);
    std::array<std::uint32_t, 257> count{};
    for (const Key& k : keys) ++count[((k.hash >> low) & ((1u << width) - 1)) + 1];
    for (std::size_t d = 0; d < 256; ++d) count[d + 1] += count[d];
    for (const Key& k : keys) other[count[(k.hash >> low) & ((1u << width) - 1)]++] = k;
    keys.swap(other);
  }
  std::vector<Key>().swap(other);
  keys.shrink_to_fit();
  key_directory.assign((std::size_t{1} << bits) + 1, 0);
  for (const Key& k : keys) ++key_directory[(k.hash >> key_shift) + 1];
  for (std::size_t d = 0; d + 1 < key_directory.size(); ++d) key_directory[d + 1] += key_directory[d];
}

void Recogniser::Grammar::BuildFreeGraph(const std::stop_token& stop) const {
  FreeGraph& fg = free_graph;
  std::uint32_t work = 0;
  const std::size_t n = symbol_count;
  fg.users_begin.assign(n + 1, 0);
  ForEachAlt([&](std::uint32_t, const Alt& alt) {
    CheckStop(stop, work);
    if (alt.chance == 0) return;
    for (const std::uint32_t y : Symbols(alt)) ++fg.users_begin[y + 1];
  });
  for (std::size_t s = 0; s < n; ++s) fg.users_begin[s + 1] += fg.users_begin[s];
  fg.users.resize(fg.users_begin[n]);
  std::vector<std::uint32_t> fill(fg.users_begin.begin(), fg.users_begin.end() - 1);
  ForEachAlt([&](std::uint32_t, const Alt& alt) {
    if (alt.chance == 0) return;
    for (const std::uint32_t y : Symbols(alt)) fg.users[fill[y]++] = alt.owner;
  });
}

const std::vector<Relation>& Recogniser::Grammar::Free(bool mark, const std::stop_token& stop) const {
  std::call_once(graph_once, [&] { BuildFreeGraph(stop); });
  std::call_once(free_once[mark], [&] {
    const FreeGraph& fg = free_graph;
    Finishing f;
    f.string_mode = !model.sentence_mode;
    f.mark = mark;
    f.free = true;
    std::uint32_t work = 0;
    const std::array<Relation, 4> byte_relations = {ByteRelation(f, 'a'), ByteRelation(f, '.'), ByteRelation(f, ' '),
                                                    ByteRelation(f, '\t')};
    FreeShapes& shapes = free_shapes[mark];
    for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
      shapes.plain_word[s] = Apply(byte_relations[0], Apply(byte_relations[2], static_cast<States>(1u << s)));
    }
    std::string classes;
    // A terminal's relation, made when its shape is first met.
    auto terminal = [&](const Alt& alt) -> const Relation& {
      if (alt.flags & kPlainWord) return shapes.plain_word;
      const std::uint64_t code = ShapeOf(alt, classes);
      bool added;
      const std::uint32_t next = static_cast<std::uint32_t>(shapes.relations.size());
      std::uint32_t id;
      if (code != 0) {
        id = shapes.by_code.FindOrAdd(code, next, added);
      } else {
        auto [it, fresh] = shapes.by_classes.try_emplace(classes, next);
        id = it->second;
        added = fresh;
      }
      if (added) {
        Relation r;
        for (std::uint32_t s = 0; s < 2 * kStates; ++s) r[s] = static_cast<States>(1u << s);
        for (const char cls : classes) {
          for (std::uint32_t s = 0; s < 2 * kStates; ++s) r[s] = Apply(byte_relations[static_cast<std::size_t>(cls)], r[s]);
        }
        shapes.relations.push_back(r);
      }
      return shapes.relations[id];
    };

    const std::size_t n = symbol_count;
    std::vector<Relation>& r = free_relations[mark];
    r.assign(n, Relation{});
    auto evaluate = [&](std::uint32_t x) {
      Relation reached = r[x];
      const AltList list = ListOf(x);
      for (std::uint32_t k = 0; k < list.count; ++k) {
        const Alt alt = list.At(k);
        if (alt.chance == 0) continue;
        if (Terminal(alt)) {
          const Relation& t = terminal(alt);
          for (std::uint32_t s = 0; s < 2 * kStates; ++s) reached[s] |= t[s];
          continue;
        }
        for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
          States at = static_cast<States>(1u << s);
          for (const std::uint32_t y : Symbols(alt)) {
            if ((at = Apply(r[y], at)) == 0) break;
          }
          reached[s] |= at;
        }
      }
      const bool grew = reached != r[x];
      r[x] = reached;
      return grew;
    };
    // The least relations, on a work list: a symbol again whenever one that
    // it names grew.  The rules last in the file first, since a rule mostly
    // names those after it; in any order the work ends, each relation
    // growing at most 256 times.
    std::vector<std::uint32_t> queue;
    std::vector<bool> queued(n, false);
    for (std::size_t r = model.rules.size(); r-- > 0;) {
      queue.push_back(model.rules[r].symbol);
      queued[model.rules[r].symbol] = true;
    }
    std::reverse(queue.begin(), queue.end());
    while (!queue.empty()) {
      CheckStop(stop, work);
      const std::uint32_t x = queue.back();
      queue.pop_back();
      queued[x] = false;
      if (!evaluate(x)) continue;
      for (std::uint32_t e = fg.users_begin[x]; e < fg.users_begin[x + 1]; ++e) {
        const std::uint32_t user = fg.users[e];
        if (!queued[user]) {
          queued[user] = true;
          queue.push_back(user);
        }
      }
    }
  });
  return free_relations[mark];
}

void Recogniser::Grammar::SolveNulls(Kind kind) {
  const std::size_t n = symbol_count;
  bool any = false;
  ForEachAlt([&](std::uint32_t, const Alt& alt) { any = any || (alt.chance > 0 && Pure(alt, kind)); });
  if (!any) return;
  std::vector<double>& sum = nulls[kind].sum;
  std::vector<double>& best = nulls[kind].best;
  std::vector<std::uint32_t>& best_alt = nulls[kind].alt;
  sum.assign(n, 0.0);
  best.assign(n, 0.0);
  best_alt.assign(n, kNone);

  // Which symbols can span nothing at all: those with a pure text, or a list
  // of such symbols.  users: the list alternatives naming a symbol, once per
  // place.
  std::vector<std::uint32_t> users_begin(n + 1, 0), users;
  for (std::uint32_t each = 0; each < AltCount(); ++each) {
    const Alt alt = AltAt(each);
    if (alt.chance == 0 || Terminal(alt)) continue;
    for (const std::uint32_t s : Symbols(alt)) ++users_begin[s + 1];
  }
  for (std::size_t s = 0; s < n; ++s) users_begin[s + 1] += users_begin[s];
  users.resize(users_begin[n]);
  {
    std::vector<std::uint32_t> fill(users_begin.begin(), users_begin.end() - 1);
    for (std::uint32_t a = 0; a < AltCount(); ++a) {
      if (AltAt(a).chance == 0 || Terminal(AltAt(a))) continue;
      for (const std::uint32_t s : Symbols(AltAt(a))) users[fill[s]++] = a;
    }
  }
  std::vector<bool> possible(n, false);
  std::vector<std::uint32_t> waiting(AltCount(), 0);
  std::vector<std::uint32_t> work;
  for (std::uint32_t a = 0; a < AltCount(); ++a) {
    const Alt alt = AltAt(a);
    if (alt.chance == 0) continue;
    if (Terminal(alt)) {
      if (Pure(alt, kind) && !possible[alt.owner]) {
        possible[alt.owner] = true;
        work.push_back(alt.owner);
      }
    } else {
      waiting[a] = alt.size;
    }
  }
  std::vector<bool> ready(AltCount(), false);
  while (!work.empty()) {
    const std::uint32_t s = work.back();
    work.pop_back();
    for (std::uint32_t e = users_begin[s]; e < users_begin[s + 1]; ++e) {
      const std::uint32_t a = users[e];
      if (--waiting[a] == 0) {
        ready[a] = true;
        const std::uint32_t owner = AltAt(a).owner;
        if (!possible[owner]) {
          possible[owner] = true;
          work.push_back(owner);
        }
      }
    }
  }
  auto counts = [&](std::uint32_t a) {
    return AltAt(a).chance > 0 && (Terminal(AltAt(a)) ? Pure(AltAt(a), kind) : static_cast<bool>(ready[a]));
  };

  // The best derivations by Knuth's generalisation of Dijkstra's method: a
  // chance never grows along a derivation, so the best value left is final.
  {
    std::vector<std::uint32_t> left(AltCount(), 0);
    for (std::uint32_t a = 0; a < AltCount(); ++a) left[a] = Terminal(AltAt(a)) ? 0 : AltAt(a).size;
    std::vector<bool> settled(n, false);
    std::priority_queue<std::pair<double, std::uint32_t>> queue;  // value, alternative
    for (std::uint32_t a = 0; a < AltCount(); ++a) {
      if (AltAt(a).chance > 0 && Terminal(AltAt(a)) && Pure(AltAt(a), kind)) queue.push({P(AltAt(a)), a});
    }
    while (!queue.empty()) {
      const auto [value, a] = queue.top();
      queue.pop();
      const std::uint32_t owner = AltAt(a).owner;
      if (settled[owner]) continue;
      settled[owner] = true;
      best[owner] = value;
      best_alt[owner] = a;
      for (std::uint32_t e = users_begin[owner]; e < users_begin[owner + 1]; ++e) {
        const std::uint32_t b = users[e];
        if (--left[b] == 0) {
          double v = P(AltAt(b));
          for (const std::uint32_t s : Symbols(AltAt(b))) v *= best[s];
          queue.push({v, b});
        }
      }
    }
  }

  // The chances: the least solution of s = f(s), a polynomial system, one
  // cycle of symbols after another.
  std::vector<std::uint32_t> begin(n + 1, 0), targets;
  for (std::uint32_t s = 0; s < n; ++s) {
    begin[s] = static_cast<std::uint32_t>(targets.size());
    if (!possible[s]) continue;
    const auto [b, e] = AltsOf(s);
    for (std::uint32_t a = b; a < e; ++a) {
      if (!Terminal(AltAt(a)) && counts(a)) {
        const std::span<const std::uint32_t> symbols = Symbols(AltAt(a));
        targets.insert(targets.end(), symbols.begin(), symbols.end());
      }
    }
  }
  begin[n] = static_cast<std::uint32_t>(targets.size());
  std::vector<std::uint32_t> local(n, kNone);
  std::vector<double> prefix;
  const Components parts = StrongComponents(begin, targets, &possible);
  for (std::size_t c = 0; c < parts.Count(); ++c) {
    const std::span<const std::uint32_t> cycle = parts.Members(c);
    const std::size_t m = cycle.size();
    for (std::size_t i = 0; i < m; ++i) local[cycle[i]] = static_cast<std::uint32_t>(i);
    const bool self = Cyclic(parts, c, begin, targets);
    std::vector<double> q(m, 0.0);
    auto value = [&](std::uint32_t s) { return local[s] != kNone ? q[local[s]] : sum[s]; };
    auto evaluate = [&](std::size_t i, std::vector<double>* row) {
      double f = 0;
      const auto [b, e] = AltsOf(cycle[i]);
      for (std::uint32_t a = b; a < e; ++a) {
        if (!counts(a)) continue;
        const Alt alt = AltAt(a);
        if (Terminal(alt)) {
          f += P(alt);
          continue;
        }
        const std::span<const std::uint32_t> symbols = Symbols(alt);
        prefix.assign(symbols.size() + 1, 1.0);
        for (std::size_t k = 0; k < symbols.size(); ++k) prefix[k + 1] = prefix[k] * value(symbols[k]);
        f += P(alt) * prefix.back();
        if (row == nullptr) continue;
        double suffix = 1.0;
        for (std::size_t k = symbols.size(); k-- > 0;) {
          const std::uint32_t s = symbols[k];
          if (local[s] != kNone) (*row)[local[s]] += P(alt) * prefix[k] * suffix;
          suffix *= value(s);
        }
      }
      return f;
    };
    if (!self) {
      q[0] = evaluate(0, nullptr);
    } else if (m <= kDenseLimit) {
      // Newton's method from 0 rises to the least solution in few steps.
      std::vector<double> a(m * m), b(m), row(m);
      for (int step = 0; step < 200; ++step) {
        for (std::size_t i = 0; i < m; ++i) {
          std::fill(row.begin(), row.end(), 0.0);
          const double f = evaluate(i, &row);
          for (std::size_t j = 0; j < m; ++j) a[i * m + j] = (i == j ? 1.0 : 0.0) - row[j];
          b[i] = f - q[i];
        }
        DenseLu lu;
        if (!lu.Factor(a, m)) break;
        lu.Solve(b);
        double change = 0;
        for (std::size_t i = 0; i < m; ++i) {
          const double next = std::clamp(q[i] + b[i], 0.0, 1.0);
          change = std::max(change, std::fabs(next - q[i]));
          q[i] = next;
        }
        if (change <= 1e-16) break;
      }
    } else {
      std::size_t size = 0;
      for (const std::uint32_t s : cycle) {
        const auto [b, e] = AltsOf(s);
        size += e - b;
      }
      const std::size_t sweeps = std::max<std::size_t>(100, kSweepWork / std::max<std::size_t>(size, 1));
      for (std::size_t sweep = 0; sweep < sweeps; ++sweep) {
        double change = 0;
        for (std::size_t i = 0; i < m; ++i) {
          const double f = evaluate(i, nullptr);
          change = std::max(change, std::fabs(f - q[i]));
          q[i] = f;
        }
        if (change == 0) break;
      }
    }
    for (std::size_t i = 0; i < m; ++i) {
      sum[cycle[i]] = q[i];
      local[cycle[i]] = kNone;
    }
  }
}

void Recogniser::Grammar::BuildUnits(Kind ku, Kind kv, UnitGraph& g) const {
  const bool plain = nulls[ku].sum.empty() && nulls[kv].sum.empty();
  std::vector<double> suffix, suffix_best;
  std::size_t group = 0;  // the edges of the present owner begin here
  std::uint32_t owner = kNone;
  auto close_group = [&] {
    // One edge per pair of symbols: the sum of their chances, the best of them.
    std::sort(g.edges.begin() + static_cast<std::ptrdiff_t>(group), g.edges.end(),
              [](const UnitEdge& x, const UnitEdge& y) { return x.to < y.to; });
    std::size_t kept = group;
    for (std::size_t k = group; k < g.edges.size(); ++k) {
      const UnitEdge e = g.edges[k];
      if (kept > group && g.edges[kept - 1].to == e.to) {
        UnitEdge& last = g.edges[kept - 1];
        last.sum += e.sum;
        if (e.best > last.best) {
          last.best = e.best;
          last.alt = e.alt;
          last.pos = e.pos;
        }
      } else {
        g.edges[kept++] = e;
      }
    }
    g.edges.resize(kept);
    group = kept;
  };
  ForEachAlt([&](std::uint32_t a, const Alt& alt) {
    if (alt.chance == 0 || Terminal(alt)) return;
    if (alt.owner != owner) {
      close_group();
      owner = alt.owner;
    }
    const std::span<const std::uint32_t> symbols = Symbols(alt);
    const std::size_t k = symbols.size();
    if (plain) {
      if (k == 1) g.edges.push_back({alt.owner, symbols[0], P(alt), P(alt), a, 0});
      return;
    }
    suffix.assign(k + 1, 1.0);
    suffix_best.assign(k + 1, 1.0);
    for (std::size_t j = k; j-- > 0;) {
      suffix[j] = suffix[j + 1] * NullSum(kv, symbols[j]);
      suffix_best[j] = suffix_best[j + 1] * NullBest(kv, symbols[j]);
    }
    double prefix = 1.0, prefix_best = 1.0;
    for (std::size_t j = 0; j < k && prefix > 0; ++j) {
      if (suffix[j + 1] > 0) {
        g.edges.push_back({alt.owner, symbols[j], P(alt) * prefix * suffix[j + 1], P(alt) * prefix_best * suffix_best[j + 1],
                           a, static_cast<std::uint32_t>(j)});
      }
      prefix *= NullSum(ku, symbols[j]);
      prefix_best *= NullBest(ku, symbols[j]);
    }
  });
  close_group();
  g.edges.shrink_to_fit();
  const std::size_t n = symbol_count;
  g.out.assign(n + 1, 0);
  g.in_begin.assign(n + 1, 0);
  if (g.edges.empty()) return;
  for (const UnitEdge& e : g.edges) ++g.out[e.from + 1];
  for (std::size_t s = 0; s < n; ++s) g.out[s + 1] += g.out[s];
  {
    // Rules come in the file's order, symbols are numbered as first named:
    // the edges by symbol, each owner's kept in order.
    std::vector<UnitEdge> sorted(g.edges.size());
    std::vector<std::uint32_t> fill(g.out.begin(), g.out.end() - 1);
    for (const UnitEdge& e : g.edges) sorted[fill[e.from]++] = e;
    g.edges.swap(sorted);
  }
  for (const UnitEdge& e : g.edges) ++g.in_begin[e.to + 1];
  for (std::size_t s = 0; s < n; ++s) g.in_begin[s + 1] += g.in_begin[s];
  g.in_edges.assign(g.edges.size(), 0);
  {
    std::vector<std::uint32_t> fill(g.in_begin.begin(), g.in_begin.end() - 1);
    for (std::uint32_t e = 0; e < g.edges.size(); ++e) g.in_edges[fill[g.edges[e].to]++] = e;
  }
  std::vector<std::uint32_t> targets(g.edges.size());
  for (std::size_t e = 0; e < g.edges.size(); ++e) targets[e] = g.edges[e].to;
  g.rank.assign(n, 0);
  g.cycle_of.assign(n, kNone);
  std::uint32_t rank = 0;
  const Components parts = StrongComponents(g.out, targets);
  for (std::size_t c = 0; c < parts.Count(); ++c) {
    const std::span<const std::uint32_t> component = parts.Members(c);
    const bool cyclic = Cyclic(parts, c, g.out, targets);
    for (const std::uint32_t s : component) g.rank[s] = rank;
    ++rank;
    if (!cyclic) continue;
    if (g.cycle_place.empty()) g.cycle_place.assign(n, kNone);
    UnitGraph::Cycle cycle;
    cycle.members.assign(component.begin(), component.end());
    const std::size_t m = component.size();
    for (std::size_t i = 0; i < m; ++i) {
      g.cycle_of[component[i]] = static_cast<std::uint32_t>(g.cycles.size());
      g.cycle_place[component[i]] = static_cast<std::uint32_t>(i);
    }
    if (m <= kDenseLimit) {
      // The inverse of I - U, column by column.
      std::vector<double> a(m * m, 0.0);
      for (std::size_t i = 0; i < m; ++i) {
        a[i * m + i] = 1.0;
        for (std::uint32_t e = g.out[component[i]]; e < g.out[component[i] + 1]; ++e) {
          const std::uint32_t to = g.edges[e].to;
          if (g.cycle_of[to] == g.cycle_of[component[i]]) a[i * m + g.cycle_place[to]] -= g.edges[e].sum;
        }
      }
      cycle.inverse.assign(m * m, 0.0);
      DenseLu lu;
      if (lu.Factor(std::move(a), m)) {
        std::vector<double> column(m);
        for (std::size_t j = 0; j < m; ++j) {
          std::fill(column.begin(), column.end(), 0.0);
          column[j] = 1.0;
          lu.Solve(column);
          for (std::size_t i = 0; i < m; ++i) cycle.inverse[i * m + j] = column[i];
        }
      }
    }
    g.cycles.push_back(std::move(cycle));
  }
}

// ---------------------------------------------------------------------------
// The chart of one text

namespace {

// A chance as a double and a binary exponent of its own: the chance of a
// text of hundreds of words lies far below the smallest double, and the
// chances that meet at one place of the chart differ by as much.
struct Chance {
  double m = 0;  // 0, or from 0.5 to below 1
  std::int64_t e = 0;

  static Chance Of(double x, std::int64_t e = 0) {
    if (x == 0) return {};
    int k;
    const double m = std::frexp(x, &k);
    return {m, e + k};
  }
  bool Zero() const { return m == 0; }
  double Log2() const { return std::log2(m) + static_cast<double>(e); }
  // As a double times 2^-shift: for a linear solve among chances alike in size.
  double Scaled(std::int64_t shift) const {
    return m == 0 ? 0.0 : std::ldexp(m, static_cast<int>(std::clamp<std::int64_t>(e - shift, -2000, 2000)));
  }
  friend Chance operator*(Chance a, double p) { return Of(a.m * p, a.e); }
  friend Chance operator*(Chance a, Chance b) { return a.m == 0 || b.m == 0 ? Chance{} : Of(a.m * b.m, a.e + b.e); }
  Chance& operator+=(Chance b) {
    if (b.m == 0) return *this;
    if (m == 0 || b.e > e) std::swap(*this, b);
    if (b.m != 0) *this = Of(m + b.Scaled(e), e);
    return *this;
  }
  friend bool operator<(Chance a, Chance b) {
    if (b.m == 0) return false;
    if (a.m == 0) return true;
    return a.e != b.e ? a.e < b.e : a.m < b.m;
  }
};

struct Item {
  std::uint32_t alt, dot, start;
  Chance in, best;
  // The best derivation: the item before it ended at pred_node (kNone: it
  // began at `start` with only symbols that span nothing there), and the
  // symbol after it spans `child` (a constituent here), or nothing (kNone).
  std::uint32_t pred_node = kNone, pred_item = kNone, child = kNone;
};

enum class Back : std::uint8_t { Terminal, Item, Unit, Leo };

struct Constituent {
  std::uint32_t symbol, start, end;
  Chance in, best;
  Back back = Back::Terminal;
  // The alternative, the complete item, the unit edge, or for a chain passed
  // by in one step the constituent at its foot.
  std::uint32_t ref = kNone;
  std::uint32_t child = kNone;  // a unit edge's constituent spanning the same; a chain's entry
  std::uint32_t next_arrival = kNone;  // made before its node's turn: the next one so made
};

// An alternative predicted at a node, waiting there for its symbol at `dot`,
// those before it spanning nothing (with these chances).
struct SelfWait {
  std::uint32_t alt, dot;
  double in, best;
};

// Everything at a node that a constituent of one symbol beginning there
// moves on: items that began earlier, and alternatives predicted there.
constexpr std::uint32_t kUnknown = 0xFFFFFFFEu;  // a chain's entry, not yet looked at
struct Reaction {
  std::uint32_t node, symbol;
  std::uint32_t waits_begin, waits_end, selfs_begin, selfs_end;
  std::uint32_t leo = kUnknown;  // its chain's entry, or kNone
};

// A completion that leads to one thing only, which the symbol completes: to
// the top of the chain of such steps at once.  A step is an item that began
// earlier, or an alternative predicted at the node with the symbol last and
// only symbols before it that span nothing there.  `in` and `best` are the
// product of the chain's steps.
struct LeoEntry {
  std::uint32_t top_symbol, top_start;
  Chance in, best;
  std::uint32_t node;             // where the step waits
  std::uint32_t item;             // the item, or kNone for a predicted alternative:
  std::uint32_t alt, dot;         // this one
  std::uint32_t up = kNone;       // the entry of the next step
};
constexpr std::uint32_t kOnChain = 0xFFFFFFFDu;  // a reaction on the chain being looked at

struct NodeData {
  std::uint32_t id;
  std::uint32_t arrivals = kNone;
  std::uint32_t items_begin = 0, items_end = 0;
  std::uint32_t reactions_begin = 0, reactions_end = 0;
};

struct Bucket {
  std::vector<std::uint32_t> items, cons;
};

}  // namespace

class Chart {
 public:
  using Grammar = Recogniser::Grammar;
  Chart(const Grammar& g, std::string_view text, bool mark, std::stop_token stop)
      : g_(g),
        n_(text.size()),
        stop_(std::move(stop)),
        budget_(kChartBudget + kChartBytesPerAlternative * g.AltCount()),
        predicted_(g.symbol_count, kNone),
        reaction_node_(g.symbol_count, kNone),
        reaction_slot_(g.symbol_count, 0),
        start_mark_(g.symbol_count, 0) {
    f_.text = text;
    f_.string_mode = !g.model.sentence_mode;
    f_.mark = mark && g.model.sentence_mode;
  }

  void Run();
  // After Run: whether the text is made, its chance and most probable tree.
  Recognition Result();
  // After Run: how far the text can begin a sentence, and the (alternative,
  // offset) pairs of the texts that could go on there.
  std::size_t Beginning(std::vector<std::pair<std::uint32_t, std::uint32_t>>& next);

 private:
  static std::uint32_t PlaceOf(std::uint32_t node) { return node / kStates; }
  static std::uint32_t StateOf(std::uint32_t node) { return node % kStates; }
  Kind KindAt(std::uint32_t node) const { return f_.KindOf(StateOf(node)); }
  Grammar::Alt AltAt(std::uint32_t a) const { return g_.AltAt(a); }

  void Work();
  std::size_t Bytes() const;
  std::uint32_t NodeSlot(std::uint32_t id);
  Bucket& BucketFor(std::uint32_t start);
  std::uint32_t ItemAt(std::uint32_t alt, std::uint32_t dot, std::uint32_t start, bool& added);
  std::uint32_t ConstituentAt(std::uint32_t v, std::uint32_t symbol, std::uint32_t start);
  std::uint32_t ReactionOf(std::uint32_t node, std::uint32_t symbol) const {
    return reaction_index_.Find(Pair(node, symbol));
  }

  void Process(std::uint32_t v);
  void Span(std::uint32_t v, std::uint32_t u, Bucket& bucket);
  void Closure(std::uint32_t v, std::uint32_t u, Bucket& bucket);
  std::uint32_t LeoOf(std::uint32_t reaction);
  void MarkStarts(std::uint32_t place);
  bool Startable(std::uint32_t symbol) const {
    return start_mark_[symbol] == start_stamp_ || (!g_.blank_start.empty() && g_.blank_start[symbol]);
  }
  void Predict(std::uint32_t v);
  void Scan(std::uint32_t v, std::uint32_t alt);

  // The tree of a derivation, made on a stack of its own.
  std::vector<DerivationNode> Tree(std::uint32_t con, bool null_start) const;
  DerivationNode AltNode(std::uint32_t alt) const;

  const Grammar& g_;
  std::size_t n_;
  Finishing f_;
  std::stop_token stop_;
  std::uint32_t work_ = 0;
  // A chart may hold a few entries for every symbol of the grammar at one
  // node, whatever the text: beyond the budget, room for those.
  std::size_t budget_;


 public:
  // What the chart holds, kept by the thread for its next text: a text's
  // chart grows to its size once, not by doubling every time, and its pages
  // are touched once per thread, not once per text.  The nodes in the order
  // made, the present node's items, the constituents by their end, start and
  // symbol, what waits at a node by node and symbol, every scan (node,
  // alternative), the present node's buckets (what ends here, by where it
  // began), and scratch.
  struct Store {
    std::vector<NodeData> nodes;
    FlatIndex<std::uint32_t, WordHash> node_slot;
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> pending;
    std::vector<std::uint32_t> order;
    std::vector<Item> items;
    FlatIndex<Triple, TripleHash> item_index;
    std::vector<Constituent> cons;
    FlatIndex<Triple, TripleHash> con_index;
    std::vector<Reaction> reactions;
    FlatIndex<std::uint64_t, WordHash> reaction_index;
    std::vector<std::uint32_t> waits;
    std::vector<SelfWait> selfs;
    std::vector<LeoEntry> leo;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> scanned;
    std::deque<Bucket> buckets;
    FlatIndex<std::uint64_t, WordHash> bucket_of;
    std::priority_queue<std::uint32_t> bucket_starts;
    std::vector<std::uint32_t> matched;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> new_waits;
    std::vector<std::pair<std::uint32_t, SelfWait>> new_selfs;
    std::vector<std::uint32_t> work_list;
    FlatIndex<std::uint64_t, WordHash> local;
    void Clear();
  };

 private:
  // A thread keeps at most two (a text not made has two charts), and none
  // that grew past this.
  static constexpr std::size_t kKeptBytes = std::size_t{64} << 20;
  static std::unique_ptr<Store> TakeStore();
  static void GiveStore(std::unique_ptr<Store> store, std::size_t bytes);
  struct StoreReturn {
    Chart* chart;
    ~StoreReturn() { GiveStore(std::move(chart->store_), chart->Bytes()); }
  };
  std::unique_ptr<Store> store_ = TakeStore();

  std::vector<NodeData>& nodes_ = store_->nodes;
  FlatIndex<std::uint32_t, WordHash>& node_slot_ = store_->node_slot;
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>>& pending_ = store_->pending;
  std::vector<std::uint32_t>& order_ = store_->order;  // the nodes' slots in the order processed
  std::uint32_t current_ = kNone;                      // the node being processed

  std::vector<Item>& items_ = store_->items;
  FlatIndex<Triple, TripleHash>& item_index_ = store_->item_index;  // of the present node's items
  std::vector<Constituent>& cons_ = store_->cons;
  FlatIndex<Triple, TripleHash>& con_index_ = store_->con_index;  // end, start, symbol
  std::vector<Reaction>& reactions_ = store_->reactions;
  FlatIndex<std::uint64_t, WordHash>& reaction_index_ = store_->reaction_index;  // node, symbol
  std::vector<std::uint32_t>& waits_ = store_->waits;
  std::vector<SelfWait>& selfs_ = store_->selfs;
  std::vector<LeoEntry>& leo_ = store_->leo;
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& scanned_ = store_->scanned;

  std::deque<Bucket>& buckets_ = store_->buckets;
  std::size_t buckets_used_ = 0;
  FlatIndex<std::uint64_t, WordHash>& bucket_of_ = store_->bucket_of;
  std::priority_queue<std::uint32_t>& bucket_starts_ = store_->bucket_starts;

  // Per symbol: the node that last predicted it; whether it can begin at the
  // place last marked.
  std::vector<std::uint32_t> predicted_;
  std::vector<std::uint32_t> reaction_node_, reaction_slot_;  // the present node's entry of a symbol
  std::vector<std::uint32_t> start_mark_;
  std::uint32_t start_stamp_ = 0;
  std::vector<std::uint32_t>& matched_ = store_->matched;  // terminals whose key stands at the marked place
  std::uint32_t marked_for_ = kNone;    // bytes other than blanks before that place
  // The place up to which those bytes are counted, their count, and the
  // first place from there on that holds no blank.
  std::uint32_t count_place_ = 0, count_ = 0, next_solid_ = 0;

  // Scratch of Predict and Closure.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& new_waits_ = store_->new_waits;
  std::vector<std::pair<std::uint32_t, SelfWait>>& new_selfs_ = store_->new_selfs;
  std::vector<std::uint32_t>& work_list_ = store_->work_list;
  FlatIndex<std::uint64_t, WordHash>& local_ = store_->local;
  StoreReturn store_return_{this};
};

void Chart::Store::Clear() {
  nodes.clear();
  node_slot.Clear();
  pending = {};
  order.clear();
  items.clear();
  item_index.Clear();
  cons.clear();
  con_index.Clear();
  reactions.clear();
  reaction_index.Clear();
  waits.clear();
  selfs.clear();
  leo.clear();
  scanned.clear();
  bucket_of.Clear();
  bucket_starts = {};
  matched.clear();
  new_waits.clear();
  new_selfs.clear();
  work_list.clear();
  local.Clear();
}

namespace {
thread_local std::vector<std::unique_ptr<Chart::Store>> kept_stores;
}  // namespace

std::unique_ptr<Chart::Store> Chart::TakeStore() {
  if (kept_stores.empty()) return std::make_unique<Store>();
  std::unique_ptr<Store> store = std::move(kept_stores.back());
  kept_stores.pop_back();
  return store;
}

void Chart::GiveStore(std::unique_ptr<Store> store, std::size_t bytes) {
  if (!store || bytes > kKeptBytes || kept_stores.size() >= 2) return;
  store->Clear();
  kept_stores.push_back(std::move(store));
}

void Chart::Work() {
  if (++work_ % kWorkBetweenChecks != 0) return;
  if (stop_.stop_requested()) throw Stopped{};
  if (Bytes() > budget_) throw ChartFull{};
}

std::size_t Chart::Bytes() const {
  return nodes_.capacity() * sizeof(NodeData) + node_slot_.Bytes() + order_.capacity() * 4 +
         items_.capacity() * sizeof(Item) + item_index_.Bytes() + cons_.capacity() * sizeof(Constituent) +
         con_index_.Bytes() + reactions_.capacity() * sizeof(Reaction) + reaction_index_.Bytes() +
         waits_.capacity() * 4 + selfs_.capacity() * sizeof(SelfWait) + leo_.capacity() * sizeof(LeoEntry) +
         scanned_.capacity() * 8 + bucket_of_.Bytes() + local_.Bytes() + new_selfs_.capacity() * sizeof(new_selfs_[0]) +
         new_waits_.capacity() * 8 + work_list_.capacity() * 4 + matched_.capacity() * 4;
}

std::uint32_t Chart::NodeSlot(std::uint32_t id) {
  bool added;
  const std::uint32_t slot = node_slot_.FindOrAdd(id, static_cast<std::uint32_t>(nodes_.size()), added);
  if (added) {
    nodes_.push_back(NodeData{id});
    pending_.push(id);
  }
  return slot;
}

Bucket& Chart::BucketFor(std::uint32_t start) {
  bool added;
  const std::uint32_t b = bucket_of_.FindOrAdd(start, static_cast<std::uint32_t>(buckets_used_), added);
  if (added) {
    if (buckets_used_ == buckets_.size()) buckets_.emplace_back();
    buckets_[buckets_used_].items.clear();
    buckets_[buckets_used_].cons.clear();
    ++buckets_used_;
    bucket_starts_.push(start);
  }
  return buckets_[b];
}

std::uint32_t Chart::ItemAt(std::uint32_t alt, std::uint32_t dot, std::uint32_t start, bool& added) {
  const std::uint32_t i = item_index_.FindOrAdd(Triple{alt, dot, start}, static_cast<std::uint32_t>(items_.size()), added);
  if (added) {
    Work();
    items_.push_back(Item{alt, dot, start, {}, {}});
  }
  return i;
}

std::uint32_t Chart::ConstituentAt(std::uint32_t v, std::uint32_t symbol, std::uint32_t start) {
  bool added;
  const std::uint32_t c = con_index_.FindOrAdd(Triple{v, start, symbol}, static_cast<std::uint32_t>(cons_.size()), added);
  if (!added) return c;
  Work();
  cons_.push_back(Constituent{symbol, start, v, {}, {}});
  if (v == current_) {
    BucketFor(start).cons.push_back(c);
  } else {
    NodeData& node = nodes_[NodeSlot(v)];
    cons_[c].next_arrival = node.arrivals;
    node.arrivals = c;
  }
  return c;
}

void Chart::Run() {
  if (stop_.stop_requested()) throw Stopped{};
  // Node numbers are 32 bits: a text past that is more than any chart holds.
  if (n_ >= (kNone / kStates) - 1) throw ChartFull{};
  NodeSlot(0);
  while (!pending_.empty()) {
    const std::uint32_t v = pending_.top();
    pending_.pop();
    Process(v);
  }
  current_ = kNone;
}

void Chart::Process(std::uint32_t v) {
  current_ = v;
  const std::uint32_t slot = node_slot_.Find(v);
  bucket_of_.Clear();
  buckets_used_ = 0;
  item_index_.Clear();
  // The arrivals' list runs newest first; the spans take them oldest first.
  work_list_.clear();
  for (std::uint32_t c = nodes_[slot].arrivals; c != kNone; c = cons_[c].next_arrival) work_list_.push_back(c);
  for (std::size_t k = work_list_.size(); k-- > 0;) BucketFor(cons_[work_list_[k]].start).cons.push_back(work_list_[k]);
  nodes_[slot].items_begin = static_cast<std::uint32_t>(items_.size());
  // From the latest start back: a span's constituents move on only items
  // that began no later than it.
  while (!bucket_starts_.empty()) {
    const std::uint32_t u = bucket_starts_.top();
    bucket_starts_.pop();
    Span(v, u, buckets_[bucket_of_.Find(u)]);
  }
  nodes_[slot].items_end = static_cast<std::uint32_t>(items_.size());
  Predict(v);
  order_.push_back(slot);
}

void Chart::Span(std::uint32_t v, std::uint32_t u, Bucket& bucket) {
  const Kind kv = KindAt(v);

  // Items in the order of their dots: symbols that span nothing here move
  // them on, and complete ones make constituents.
  using Entry = std::pair<std::uint32_t, std::uint32_t>;  // dot, item
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> order;
  for (const std::uint32_t i : bucket.items) order.push({items_[i].dot, i});
  while (!order.empty()) {
    const std::uint32_t i = order.top().second;
    order.pop();
    const Item item = items_[i];
    if (item.in.Zero()) continue;
    const Grammar::Alt& alt = AltAt(item.alt);
    const std::span<const std::uint32_t> symbols = g_.Symbols(alt);
    if (item.dot == symbols.size()) {
      const std::uint32_t c = ConstituentAt(v, alt.owner, u);
      Constituent& con = cons_[c];
      con.in += item.in * Grammar::P(alt);
      if (con.best < item.best * Grammar::P(alt)) {
        con.best = item.best * Grammar::P(alt);
        con.back = Back::Item;
        con.ref = i;
      }
      continue;
    }
    const std::uint32_t y = symbols[item.dot];
    if (g_.NullSum(kv, y) == 0) continue;
    bool added;
    const std::uint32_t j = ItemAt(item.alt, item.dot + 1, u, added);
    if (added) {
      bucket.items.push_back(j);
      order.push({item.dot + 1, j});
    }
    Item& to = items_[j];
    to.in += item.in * g_.NullSum(kv, y);
    if (to.best < item.best * g_.NullBest(kv, y)) {
      to.best = item.best * g_.NullBest(kv, y);
      to.pred_node = v;
      to.pred_item = i;
      to.child = kNone;
    }
  }

  Closure(v, u, bucket);

  // The span's symbols, final now, move on the items that began here with
  // symbols that span nothing, and those that began earlier.
  for (std::size_t k = 0; k < bucket.cons.size(); ++k) {
    const std::uint32_t c = bucket.cons[k];
    const Constituent con = cons_[c];
    if (con.in.Zero()) continue;
    const std::uint32_t r = ReactionOf(u, con.symbol);
    if (r == kNone) continue;
    const Reaction reaction = reactions_[r];
    for (std::uint32_t s = reaction.selfs_begin; s < reaction.selfs_end; ++s) {
      const SelfWait w = selfs_[s];
      const std::span<const std::uint32_t> symbols = g_.Symbols(AltAt(w.alt));
      // A complete one is in the closure already.
      Chance in = con.in * w.in, best = con.best * w.best;
      std::uint32_t pred_node = kNone, pred_item = kNone, child = c;
      for (std::uint32_t dot = w.dot + 1; dot < symbols.size(); ++dot) {
        bool added;
        const std::uint32_t j = ItemAt(w.alt, dot, u, added);
        Item& to = items_[j];
        to.in += in;
        if (to.best < best) {
          to.best = best;
          to.pred_node = pred_node;
          to.pred_item = pred_item;
          to.child = child;
        }
        const std::uint32_t y = symbols[dot];
        if (g_.NullSum(kv, y) == 0) break;
        in = in * g_.NullSum(kv, y);
        best = best * g_.NullBest(kv, y);
        pred_node = v;
        pred_item = j;
        child = kNone;
      }
    }
    if (reaction.waits_begin == reaction.waits_end) continue;
    if (const std::uint32_t e = LeoOf(r); e != kNone) {
      const LeoEntry entry = leo_[e];
      const std::uint32_t t = ConstituentAt(v, entry.top_symbol, entry.top_start);
      Constituent& top = cons_[t];
      top.in += con.in * entry.in;
      if (top.best < con.best * entry.best) {
        top.best = con.best * entry.best;
        top.back = Back::Leo;
        top.ref = c;
        top.child = e;
      }
      continue;
    }
    for (std::uint32_t w = reaction.waits_begin; w < reaction.waits_end; ++w) {
      const Item before = items_[waits_[w]];
      bool added;
      const std::uint32_t j = ItemAt(before.alt, before.dot + 1, before.start, added);
      if (added) BucketFor(before.start).items.push_back(j);
      Item& to = items_[j];
      to.in += before.in * con.in;
      if (to.best < before.best * con.best) {
        to.best = before.best * con.best;
        to.pred_node = u;
        to.pred_item = waits_[w];
        to.child = c;
      }
    }
  }
}

std::uint32_t Chart::LeoOf(std::uint32_t reaction) {
  // Up the chain as far as its entries are unknown, then down again making
  // them.  A chain that comes back to itself (a cycle of unit rules at one
  // node) is no chain: the closure solves those.
  struct Step {
    std::uint32_t reaction, up;
  };
  std::vector<Step> steps;
  std::uint32_t r = reaction;
  while (r != kNone && reactions_[r].leo == kUnknown) {
    Reaction& here = reactions_[r];
    const std::uint32_t waits = here.waits_end - here.waits_begin, selfs = here.selfs_end - here.selfs_begin;
    std::uint32_t up = kNone;
    bool chain = waits + selfs == 1 && !(here.node == 0 && here.symbol == g_.model.start);
    if (chain && waits == 1) {
      const Item& item = items_[waits_[here.waits_begin]];
      chain = item.dot + 1 == AltAt(item.alt).size;
      up = ReactionOf(item.start, AltAt(item.alt).owner);
    } else if (chain) {
      const SelfWait& w = selfs_[here.selfs_begin];
      chain = w.dot + 1 == AltAt(w.alt).size;
      up = ReactionOf(here.node, AltAt(w.alt).owner);
    }
    if (!chain) {
      here.leo = kNone;
      break;
    }
    here.leo = kOnChain;
    steps.push_back({r, up});
    r = up;
  }
  if (r != kNone && reactions_[r].leo == kOnChain) {
    // Round in a cycle: none of it is a chain.
    for (const Step& step : steps) reactions_[step.reaction].leo = kNone;
    return kNone;
  }
  for (std::size_t k = steps.size(); k-- > 0;) {
    const Reaction& here = reactions_[steps[k].reaction];
    LeoEntry entry{};
    entry.node = here.node;
    if (here.waits_end != here.waits_begin) {
      const std::uint32_t i = waits_[here.waits_begin];
      const Item& item = items_[i];
      const Grammar::Alt alt = AltAt(item.alt);
      entry = {alt.owner, item.start, item.in * Grammar::P(alt), item.best * Grammar::P(alt), here.node, i, item.alt, item.dot};
    } else {
      const SelfWait& w = selfs_[here.selfs_begin];
      const Grammar::Alt alt = AltAt(w.alt);
      entry = {alt.owner, here.node, Chance::Of(w.in * Grammar::P(alt)), Chance::Of(w.best * Grammar::P(alt)), here.node,
               kNone, w.alt, w.dot};
    }
    const std::uint32_t up = steps[k].up;
    if (up != kNone && reactions_[up].leo != kNone) {
      const LeoEntry& above = leo_[reactions_[up].leo];
      entry.top_symbol = above.top_symbol;
      entry.top_start = above.top_start;
      entry.in = entry.in * above.in;
      entry.best = entry.best * above.best;
      entry.up = reactions_[up].leo;
    }
    reactions_[steps[k].reaction].leo = static_cast<std::uint32_t>(leo_.size());
    leo_.push_back(entry);
    Work();
  }
  return reactions_[reaction].leo;
}

void Chart::Closure(std::uint32_t v, std::uint32_t u, Bucket& bucket) {
  const Grammar::UnitGraph& g = g_.Units(KindAt(u), KindAt(v));
  if (g.edges.empty() || bucket.cons.empty()) return;
  // The symbols whose constituents here the unit steps change: those of the
  // bucket and everything above them that something at u waits for.
  struct Local {
    std::uint32_t symbol;
    Chance in, best;
    std::uint32_t back = kNone, con = kNone;
  };
  std::vector<Local> affected;
  local_.Clear();
  auto local_of = [&](std::uint32_t s) { return local_.Find(s); };
  for (const std::uint32_t c : bucket.cons) {
    bool added;
    local_.FindOrAdd(cons_[c].symbol, static_cast<std::uint32_t>(affected.size()), added);
    if (added) affected.push_back({cons_[c].symbol, cons_[c].in, cons_[c].best, kNone, c});
  }
  for (std::size_t k = 0; k < affected.size(); ++k) {
    const std::uint32_t y = affected[k].symbol;
    for (std::uint32_t e = g.in_begin[y]; e < g.in_begin[y + 1]; ++e) {
      const std::uint32_t x = g.edges[g.in_edges[e]].from;
      if (local_of(x) != kNone || ReactionOf(u, x) == kNone) continue;
      Work();
      bool added;
      local_.FindOrAdd(x, static_cast<std::uint32_t>(affected.size()), added);
      affected.push_back({x, {}, {}, kNone, kNone});
    }
  }
  // No unit step between any two of them: nothing changes.
  bool steps = false;
  for (std::size_t k = 0; k < affected.size() && !steps; ++k) {
    const std::uint32_t x = affected[k].symbol;
    for (std::uint32_t e = g.out[x]; e < g.out[x + 1] && !steps; ++e) steps = local_of(g.edges[e].to) != kNone;
  }
  if (!steps) return;
  std::vector<std::uint32_t> order(affected.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t sx = affected[x].symbol, sy = affected[y].symbol;
    return g.rank[sx] != g.rank[sy] ? g.rank[sx] < g.rank[sy] : sx < sy;
  });
  auto value = [&](std::uint32_t s) {
    const std::uint32_t l = local_of(s);
    return l == kNone ? Chance{} : affected[l].in;
  };
  auto best_of = [&](std::uint32_t s) {
    const std::uint32_t l = local_of(s);
    return l == kNone ? Chance{} : affected[l].best;
  };
  std::vector<Chance> r;
  std::vector<double> scaled, solved;
  for (std::size_t k = 0; k < order.size();) {
    Local& lx = affected[order[k]];
    const std::uint32_t x = lx.symbol;
    const std::uint32_t cycle_index = g.cycle_of[x];
    if (cycle_index == kNone) {
      for (std::uint32_t e = g.out[x]; e < g.out[x + 1]; ++e) {
        const Grammar::UnitEdge& edge = g.edges[e];
        lx.in += value(edge.to) * edge.sum;
        if (lx.best < best_of(edge.to) * edge.best) {
          lx.best = best_of(edge.to) * edge.best;
          lx.back = e;
        }
      }
      ++k;
      continue;
    }
    // The members of the cycle here lie together, sharing its rank.
    std::size_t end = k;
    while (end < order.size() && g.cycle_of[affected[order[end]].symbol] == cycle_index) ++end;
    k = end;
    const Grammar::UnitGraph::Cycle& cycle = g.cycles[cycle_index];
    const std::size_t m = cycle.members.size();
    r.assign(m, Chance{});
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint32_t s = cycle.members[i];
      const std::uint32_t l = local_of(s);
      if (l == kNone) continue;
      Local& ls = affected[l];
      r[i] = ls.in;
      for (std::uint32_t e = g.out[s]; e < g.out[s + 1]; ++e) {
        const Grammar::UnitEdge& edge = g.edges[e];
        if (g.cycle_of[edge.to] == cycle_index) continue;
        r[i] += value(edge.to) * edge.sum;
        if (ls.best < best_of(edge.to) * edge.best) {
          ls.best = best_of(edge.to) * edge.best;
          ls.back = e;
        }
      }
    }
    // The cycle's chances are alike in size: solved as doubles against the
    // largest exponent among them.
    std::int64_t shift = std::numeric_limits<std::int64_t>::min();
    for (const Chance& c : r) {
      if (!c.Zero()) shift = std::max(shift, c.e);
    }
    if (shift == std::numeric_limits<std::int64_t>::min()) continue;
    scaled.assign(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) scaled[i] = r[i].Scaled(shift);
    solved.assign(m, 0.0);
    if (!cycle.inverse.empty()) {
      for (std::size_t i = 0; i < m; ++i) {
        double sum = 0;
        for (std::size_t j = 0; j < m; ++j) sum += cycle.inverse[i * m + j] * scaled[j];
        solved[i] = std::max(sum, 0.0);
      }
    } else {
      // Too large to invert: sweeps, x = r + U x, as many as the work allows.
      solved = scaled;
      std::size_t edges = 0;
      for (const std::uint32_t s : cycle.members) edges += g.out[s + 1] - g.out[s];
      const std::size_t sweeps = std::max<std::size_t>(10, kSweepWork / std::max<std::size_t>(edges, 1));
      for (std::size_t sweep = 0; sweep < sweeps; ++sweep) {
        double change = 0, largest = 0;
        for (std::size_t i = 0; i < m; ++i) {
          Work();
          const std::uint32_t s = cycle.members[i];
          double sum = scaled[i];
          for (std::uint32_t e = g.out[s]; e < g.out[s + 1]; ++e) {
            const std::uint32_t to = g.edges[e].to;
            if (g.cycle_of[to] == cycle_index) sum += g.edges[e].sum * solved[g.cycle_place[to]];
          }
          change = std::max(change, std::fabs(sum - solved[i]));
          largest = std::max(largest, sum);
          solved[i] = sum;
        }
        if (change <= 1e-17 * largest) break;
      }
    }
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint32_t l = local_of(cycle.members[i]);
      if (l != kNone) affected[l].in = Chance::Of(solved[i], shift);
    }
    // The best derivations inside the cycle, best first.
    std::priority_queue<std::pair<Chance, std::uint32_t>> queue;  // best, local
    std::vector<bool> settled(m, false);
    for (const std::uint32_t s : cycle.members) {
      const std::uint32_t l = local_of(s);
      if (l != kNone) queue.push({affected[l].best, l});
    }
    while (!queue.empty()) {
      const auto [best, l] = queue.top();
      queue.pop();
      const std::uint32_t s = affected[l].symbol;
      if (settled[g.cycle_place[s]] || best < affected[l].best) continue;
      settled[g.cycle_place[s]] = true;
      for (std::uint32_t e = g.in_begin[s]; e < g.in_begin[s + 1]; ++e) {
        const Grammar::UnitEdge& edge = g.edges[g.in_edges[e]];
        if (g.cycle_of[edge.from] != cycle_index || settled[g.cycle_place[edge.from]]) continue;
        const std::uint32_t lf = local_of(edge.from);
        if (lf == kNone) continue;
        if (affected[lf].best < best * edge.best) {
          affected[lf].best = best * edge.best;
          affected[lf].back = g.in_edges[e];
          queue.push({affected[lf].best, lf});
        }
      }
    }
  }
  // Every constituent made first, then filled in: a unit step may point to
  // one that comes later in the order.
  for (Local& l : affected) {
    if (!l.in.Zero() && l.con == kNone) l.con = ConstituentAt(v, l.symbol, u);
  }
  for (const Local& l : affected) {
    if (l.con == kNone) continue;
    Constituent& con = cons_[l.con];
    con.in = l.in;
    if (l.back != kNone) {
      const std::uint32_t to = local_of(g.edges[l.back].to);
      con.best = l.best;
      con.back = Back::Unit;
      con.ref = l.back;
      con.child = affected[to].con;
    }
  }
}

void Chart::MarkStarts(std::uint32_t place) {
  // Bytes other than blanks before `place`, and the first of them after it.
  while (count_place_ < place) {
    if (!IsBlank(f_.text[count_place_])) ++count_;
    ++count_place_;
  }
  if (next_solid_ < place) next_solid_ = place;
  while (next_solid_ < n_ && IsBlank(f_.text[next_solid_])) ++next_solid_;
  if (marked_for_ == count_) return;
  marked_for_ = count_;
  ++start_stamp_;
  matched_.clear();
  // The terminals whose key stands here, and at the text's first byte those
  // that the capital makes so.
  std::array<unsigned char, kKeyBytes> window;
  std::uint32_t length = 0;
  for (std::uint32_t p = next_solid_; p < n_ && length < kKeyBytes; ++p) {
    if (!IsBlank(f_.text[p])) window[length++] = static_cast<unsigned char>(f_.text[p]);
  }
  auto look_up = [&] {
    std::uint64_t h = kKeySeed;
    std::array<unsigned char, kKeyBytes> key;
    for (std::uint32_t k = 1; k <= length; ++k) {
      h = KeyStep(h, window[k - 1]);
      if (!(g_.key_lengths >> k & 1)) continue;
      const std::uint32_t hash = static_cast<std::uint32_t>(KeyEnd(h, k) >> 32);
      const std::uint32_t d = hash >> g_.key_shift;
      for (std::uint32_t e = g_.key_directory[d]; e < g_.key_directory[d + 1]; ++e) {
        CheckStop(stop_, work_);
        if (g_.keys[e].hash != hash) continue;
        const std::uint32_t a = g_.keys[e].alt;
        if (g_.KeyOf(AltAt(a), key) == k && std::equal(key.begin(), key.begin() + k, window.begin())) matched_.push_back(a);
      }
    }
  };
  look_up();
  if (next_solid_ == 0 && length > 0 && window[0] >= 'A' && window[0] <= 'Z') {
    window[0] = static_cast<unsigned char>(window[0] - 'A' + 'a');
    look_up();
  }
  work_list_.clear();
  for (const std::uint32_t a : matched_) {
    const std::uint32_t owner = AltAt(a).owner;
    if (start_mark_[owner] != start_stamp_) {
      start_mark_[owner] = start_stamp_;
      work_list_.push_back(owner);
    }
  }
  while (!work_list_.empty()) {
    CheckStop(stop_, work_);
    const std::uint32_t y = work_list_.back();
    work_list_.pop_back();
    for (std::uint32_t e = g_.corner_begin[y]; e < g_.corner_begin[y + 1]; ++e) {
      const std::uint32_t x = g_.corner_parents[e];
      if (start_mark_[x] != start_stamp_) {
        start_mark_[x] = start_stamp_;
        work_list_.push_back(x);
      }
    }
  }
}

void Chart::Predict(std::uint32_t v) {
  const NodeData node = nodes_[node_slot_.Find(v)];
  MarkStarts(PlaceOf(v));
  const Kind kind = KindAt(v);
  new_waits_.clear();
  new_selfs_.clear();
  for (std::uint32_t i = node.items_begin; i < node.items_end; ++i) {
    const Item& item = items_[i];
    const std::span<const std::uint32_t> symbols = g_.Symbols(AltAt(item.alt));
    if (!item.in.Zero() && item.dot < symbols.size()) new_waits_.push_back({symbols[item.dot], i});
  }
  work_list_.clear();
  auto predict = [&](std::uint32_t s) {
    if (predicted_[s] != v && Startable(s)) {
      predicted_[s] = v;
      work_list_.push_back(s);
    }
  };
  if (v == 0) predict(g_.model.start);
  for (const auto& [symbol, item] : new_waits_) predict(symbol);
  while (!work_list_.empty()) {
    const std::uint32_t s = work_list_.back();
    work_list_.pop_back();
    const Grammar::AltList list = g_.ListOf(s);
    for (std::uint32_t k = 0; k < list.count; ++k) {
      Work();
      const std::uint32_t a = list.first + k;
      const Grammar::Alt alt = list.At(k);
      if (alt.chance == 0) continue;
      if (Grammar::Terminal(alt)) {
        // The others are found by their keys, below.
        if (alt.flags & Grammar::kPureBlanks) Scan(v, a);
        continue;
      }
      double in = 1.0, best = 1.0;
      const std::span<const std::uint32_t> symbols = g_.Symbols(alt);
      for (std::uint32_t j = 0; j < symbols.size(); ++j) {
        const std::uint32_t y = symbols[j];
        if (Startable(y)) {
          new_selfs_.push_back({y, SelfWait{a, j, in, best}});
          predict(y);
        }
        if (g_.NullSum(kind, y) == 0) break;
        in *= g_.NullSum(kind, y);
        best *= g_.NullBest(kind, y);
      }
    }
  }
  for (const std::uint32_t a : matched_) {
    if (predicted_[AltAt(a).owner] == v) Scan(v, a);
  }

  // What waits here, by symbol, in the order the symbols first come; the
  // start symbol at the first node always has its entry, which says that
  // the node predicts it.  Each symbol's waits and predictions are counted,
  // then laid out together.
  const std::uint32_t first = static_cast<std::uint32_t>(reactions_.size());
  auto reaction_of = [&](std::uint32_t symbol) {
    if (reaction_node_[symbol] != v) {
      reaction_node_[symbol] = v;
      reaction_slot_[symbol] = static_cast<std::uint32_t>(reactions_.size());
      reactions_.push_back(Reaction{v, symbol, 0, 0, 0, 0});
    }
    return reaction_slot_[symbol];
  };
  if (v == 0) reaction_of(g_.model.start);
  for (const auto& [symbol, item] : new_waits_) ++reactions_[reaction_of(symbol)].waits_end;
  for (const auto& [symbol, wait] : new_selfs_) ++reactions_[reaction_of(symbol)].selfs_end;
  std::uint32_t waits_at = static_cast<std::uint32_t>(waits_.size());
  std::uint32_t selfs_at = static_cast<std::uint32_t>(selfs_.size());
  for (std::uint32_t r = first; r < reactions_.size(); ++r) {
    Reaction& reaction = reactions_[r];
    reaction.waits_begin = waits_at;
    waits_at += reaction.waits_end;
    reaction.waits_end = reaction.waits_begin;
    reaction.selfs_begin = selfs_at;
    selfs_at += reaction.selfs_end;
    reaction.selfs_end = reaction.selfs_begin;
    bool added;
    reaction_index_.FindOrAdd(Pair(v, reaction.symbol), r, added);
    Work();
  }
  waits_.resize(waits_at);
  selfs_.resize(selfs_at);
  for (const auto& [symbol, item] : new_waits_) waits_[reactions_[reaction_slot_[symbol]].waits_end++] = item;
  for (const auto& [symbol, wait] : new_selfs_) selfs_[reactions_[reaction_slot_[symbol]].selfs_end++] = wait;
  NodeData& stored = nodes_[node_slot_.Find(v)];
  stored.reactions_begin = first;
  stored.reactions_end = static_cast<std::uint32_t>(reactions_.size());
}

void Chart::Scan(std::uint32_t v, std::uint32_t a) {
  const Grammar::Alt& alt = AltAt(a);
  const Mapped mapped = g_.MappedOf(alt);
  struct Path {
    std::uint32_t node;
    double count;
  };
  scanned_.push_back({v, a});
  Work();
  std::vector<Path> paths{{v, 1.0}}, next;
  for (std::uint32_t b = 0; b < mapped.size && !paths.empty(); ++b) {
    next.clear();
    for (const Path& p : paths) {
      f_.Step(StateOf(p.node), mapped[b], PlaceOf(p.node), [&](std::uint32_t to, std::uint32_t advance, unsigned char) {
        const std::uint32_t node = (PlaceOf(p.node) + advance) * kStates + to;
        for (Path& q : next) {
          if (q.node == node) {
            q.count += p.count;
            return;
          }
        }
        next.push_back({node, p.count});
      });
    }
    paths.swap(next);
  }
  for (const Path& p : paths) {
    // Back where it began, the text spanned nothing: that is counted in the
    // symbol's chance of spanning nothing.
    if (p.node == v) continue;
    const std::uint32_t c = ConstituentAt(p.node, alt.owner, v);
    Constituent& con = cons_[c];
    con.in += Chance::Of(Grammar::P(alt) * p.count);
    if (con.best < Chance::Of(Grammar::P(alt))) {
      con.best = Chance::Of(Grammar::P(alt));
      con.back = Back::Terminal;
      con.ref = a;
    }
  }
}

Recognition Chart::Result() {
  Recognition result;
  result.log10_probability = -std::numeric_limits<double>::infinity();
  // The text is made where the start symbol spans it from the first node to
  // an accepting one.
  double best_log = -std::numeric_limits<double>::infinity();
  std::uint32_t best_con = kNone;
  double log_sum = -std::numeric_limits<double>::infinity();
  for (std::uint32_t q = 0; q < kStates && n_ > 0; ++q) {
    const std::uint32_t v = static_cast<std::uint32_t>(n_) * kStates + q;
    if (!f_.Accepts(n_, q)) continue;
    const std::uint32_t c = con_index_.Find(Triple{v, 0, g_.model.start});
    if (c == kNone || cons_[c].in.Zero()) continue;
    const double log2_in = cons_[c].in.Log2();
    const double log2_best = cons_[c].best.Log2();
    log_sum = log_sum == -std::numeric_limits<double>::infinity()
                  ? log2_in
                  : std::max(log_sum, log2_in) + std::log2(1 + std::exp2(-std::fabs(log_sum - log2_in)));
    if (log2_best > best_log) {
      best_log = log2_best;
      best_con = c;
    }
  }
  if (n_ == 0 && g_.NullSum(kBlanks, g_.model.start) > 0) {
    log_sum = std::log2(g_.NullSum(kBlanks, g_.model.start));
    result.tree = Tree(kNone, true);
  } else if (best_con != kNone) {
    result.tree = Tree(best_con, false);
  }
  if (log_sum > -std::numeric_limits<double>::infinity()) {
    result.made = true;
    result.log10_probability = log_sum / std::log2(10.0);
    result.probability = std::exp2(log_sum);
  }
  return result;
}

DerivationNode Chart::AltNode(std::uint32_t a) const {
  const Grammar::Alt& alt = AltAt(a);
  DerivationNode node;
  node.symbol = g_.model.Name(alt.owner);
  const std::int32_t rule = g_.model.rule_of[alt.owner];
  node.line = g_.model.rules[static_cast<std::size_t>(rule)].line;
  node.alternative = static_cast<std::int32_t>(a - g_.model.rules[static_cast<std::size_t>(rule)].first + 1);
  node.chance = alt.chance;
  node.terminal = Grammar::Terminal(alt);
  if (node.terminal) {
    // The parse holds a period after a star as "#"; the tree shows it as
    // the grammar writes it, which the run reads the same.
    node.text.assign(g_.model.texts.data() + alt.begin, alt.size);
    for (std::size_t p = 1; p < node.text.size(); ++p) {
      if (node.text[p] == '#' && node.text[p - 1] == '*') node.text[p] = '.';
    }
  }
  return node;
}

std::vector<DerivationNode> Chart::Tree(std::uint32_t root, bool null_start) const {
  // What is still to be written, each with the node it is a child of: a
  // symbol that spans nothing, a constituent, the children of an item, a
  // step of a chain passed by in one go.
  enum class Task : std::uint8_t { Null, Constituent, ItemChildren, Chain };
  struct Todo {
    Task task;
    std::uint32_t a, b, c;
    std::uint32_t parent;
  };
  std::vector<DerivationNode> tree;
  std::vector<Todo> todo;
  std::vector<Todo> children;  // of one node, in order, to be pushed reversed
  std::vector<std::uint32_t> chain;
  std::vector<std::uint32_t> chains;  // the entries of chains passed by, each top first
  std::uint32_t work = 0;
  auto push_children = [&] {
    for (std::size_t k = children.size(); k-- > 0;) todo.push_back(children[k]);
    children.clear();
  };
  auto add = [&](std::uint32_t alt, std::uint32_t parent) {
    tree.push_back(AltNode(alt));
    tree.back().parent = parent;
    return static_cast<std::uint32_t>(tree.size() - 1);
  };
  // The children of item i (at node `node`) for the symbols before its dot.
  auto item_children = [&](std::uint32_t node, std::uint32_t i, std::uint32_t parent) {
    chain.clear();
    std::uint32_t at_node = node, at = i;
    for (;;) {
      chain.push_back(at_node);
      chain.push_back(at);
      const Item& item = items_[at];
      if (item.pred_node == kNone) break;
      at_node = item.pred_node;
      at = item.pred_item;
    }
    const Item& first = items_[chain[chain.size() - 1]];
    const std::span<const std::uint32_t> symbols = g_.Symbols(AltAt(first.alt));
    for (std::uint32_t j = 0; j + 1 < first.dot; ++j) children.push_back({Task::Null, KindAt(first.start), symbols[j], 0, parent});
    for (std::size_t k = chain.size(); k > 0; k -= 2) {
      const std::uint32_t item_node = chain[k - 2];
      const Item& item = items_[chain[k - 1]];
      if (item.child == kNone) {
        children.push_back({Task::Null, KindAt(item_node), symbols[item.dot - 1], 0, parent});
      } else {
        children.push_back({Task::Constituent, item.child, 0, 0, parent});
      }
    }
  };
  if (null_start) {
    todo.push_back({Task::Null, kBlanks, g_.model.start, 0, kNoParent});
  } else {
    todo.push_back({Task::Constituent, root, 0, 0, kNoParent});
  }
  while (!todo.empty()) {
    CheckStop(stop_, work);
    const Todo t = todo.back();
    todo.pop_back();
    switch (t.task) {
      case Task::Null: {
        const std::uint32_t a = g_.nulls[t.a].alt[t.b];
        const std::uint32_t node = add(a, t.parent);
        for (const std::uint32_t s : g_.Symbols(AltAt(a))) children.push_back({Task::Null, t.a, s, 0, node});
        push_children();
        break;
      }
      case Task::ItemChildren:
        item_children(t.a, t.b, t.parent);
        push_children();
        break;
      case Task::Constituent: {
        const Constituent& con = cons_[t.a];
        switch (con.back) {
          case Back::Terminal:
            add(con.ref, t.parent);
            break;
          case Back::Item:
            item_children(con.end, con.ref, add(items_[con.ref].alt, t.parent));
            push_children();
            break;
          case Back::Unit: {
            const Grammar::UnitGraph& g = g_.Units(KindAt(con.start), KindAt(con.end));
            const Grammar::UnitEdge& edge = g.edges[con.ref];
            const std::uint32_t node = add(edge.alt, t.parent);
            const std::span<const std::uint32_t> symbols = g_.Symbols(AltAt(edge.alt));
            for (std::uint32_t j = 0; j < symbols.size(); ++j) {
              if (j == edge.pos) {
                children.push_back({Task::Constituent, con.child, 0, 0, node});
              } else {
                children.push_back({Task::Null, j < edge.pos ? KindAt(con.start) : KindAt(con.end), symbols[j], 0, node});
              }
            }
            push_children();
            break;
          }
          case Back::Leo: {
            // The chain's entries from the top down; the lowest completes
            // its item with the constituent at the chain's foot.
            const std::size_t from = chains.size();
            for (std::uint32_t e = con.child; e != kNone; e = leo_[e].up) chains.push_back(e);
            std::reverse(chains.begin() + static_cast<std::ptrdiff_t>(from), chains.end());
            todo.push_back({Task::Chain, static_cast<std::uint32_t>(from), con.ref, static_cast<std::uint32_t>(chains.size()), t.parent});
            break;
          }
        }
        break;
      }
      case Task::Chain: {
        // a: this step's place in `chains`, b: the foot's constituent, c: the chain's end there.
        const LeoEntry& entry = leo_[chains[t.a]];
        const std::uint32_t node = add(entry.alt, t.parent);
        if (entry.item != kNone) {
          item_children(entry.node, entry.item, node);
        } else {
          const std::span<const std::uint32_t> symbols = g_.Symbols(AltAt(entry.alt));
          for (std::uint32_t j = 0; j < entry.dot; ++j) children.push_back({Task::Null, KindAt(entry.node), symbols[j], 0, node});
        }
        if (t.a + 1 < t.c) {
          children.push_back({Task::Chain, t.a + 1, t.b, t.c, node});
        } else {
          children.push_back({Task::Constituent, t.b, 0, 0, node});
        }
        push_children();
        break;
      }
    }
  }
  // Each node's end: children lie after their parents.
  for (std::uint32_t k = 0; k < tree.size(); ++k) tree[k].end = k + 1;
  for (std::size_t k = tree.size(); k-- > 1;) {
    DerivationNode& parent = tree[tree[k].parent];
    parent.end = std::max(parent.end, tree[k].end);
  }
  return tree;
}

std::size_t Chart::Beginning(std::vector<std::pair<std::uint32_t, std::uint32_t>>& next) {
  const std::vector<Relation>& free = g_.Free(f_.mark, stop_);
  Finishing writer = f_;
  writer.free = true;
  const std::string_view text = f_.text;
  auto state = [&](std::uint32_t q, std::size_t i) {
    return q * 2 + (i > 0 && IsMark(static_cast<unsigned char>(text[i - 1])) ? 1 : 0);
  };
  // A sentence ends in a body or after it, with its final mark as assumed.
  States accept = 0;
  for (const std::uint32_t q : {kBodyN, kBodyD, kTrail}) {
    for (std::uint32_t mark = 0; mark < 2; ++mark) {
      if (f_.string_mode || (mark == 1) == f_.mark) accept |= static_cast<States>(1u << (q * 2 + mark));
    }
  }

  // Per node and symbol waited for there: the states in which it may end so
  // that the rest of some derivation can still end well.
  FlatIndex<std::uint64_t, WordHash> cont_index;
  std::vector<States> conts;
  auto cont = [&](std::uint32_t u, std::uint32_t symbol) -> States {
    const std::uint32_t k = cont_index.Find(Pair(u, symbol));
    return k == kNone ? 0 : conts[k];
  };
  auto cont_slot = [&](std::uint32_t u, std::uint32_t symbol) {
    bool added;
    const std::uint32_t k = cont_index.FindOrAdd(Pair(u, symbol), static_cast<std::uint32_t>(conts.size()), added);
    if (added) conts.push_back(0);
    return k;
  };
  auto rest = [&](const Grammar::Alt& alt, std::uint32_t after, States then) {
    const std::span<const std::uint32_t> symbols = g_.Symbols(alt);
    for (std::size_t k = symbols.size(); k-- > after;) then = Before(free[symbols[k]], then);
    return then;
  };
  // What was predicted at a node, grouped by the symbol predicted: its
  // alternatives' waits, each for a symbol at a dot.
  struct Wait {
    std::uint32_t symbol, owner;
    std::uint32_t begin, size, dot;  // the alternative's list in the model
  };
  std::vector<Wait> waits;
  // What may follow a wait's symbol: the rest of its list, then `then`.
  auto rest_of = [&](const Wait& w, States then) {
    for (std::uint32_t k = w.size; k-- > w.dot + 1;) then = Before(free[g_.model.lists[w.begin + k]], then);
    return then;
  };
  FlatIndex<std::uint64_t, WordHash> first_of_owner;
  // A node's continuations: from the items that began earlier, then through
  // what was predicted here, owner before what it waits for, on a work list
  // since a symbol may wait here for itself.  `waits` lie grouped by owner.
  auto solve_node = [&](const NodeData& node) {
    const std::uint32_t u = node.id;
    if (u == 0) conts[cont_slot(0, g_.model.start)] |= accept;
    for (std::uint32_t r = node.reactions_begin; r < node.reactions_end; ++r) {
      const Reaction& reaction = reactions_[r];
      const std::uint32_t k = cont_slot(u, reaction.symbol);
      for (std::uint32_t w = reaction.waits_begin; w < reaction.waits_end; ++w) {
        const Item& item = items_[waits_[w]];
        const Grammar::Alt& alt = AltAt(item.alt);
        conts[k] |= rest(alt, item.dot + 1, cont(item.start, alt.owner));
      }
    }
    first_of_owner.Clear();
    work_list_.clear();
    for (std::uint32_t k = 0; k < waits.size(); ++k) {
      cont_slot(u, waits[k].symbol);
      if (k == 0 || waits[k - 1].owner != waits[k].owner) {
        bool added;
        first_of_owner.FindOrAdd(waits[k].owner, k, added);
        work_list_.push_back(waits[k].owner);
      }
    }
    while (!work_list_.empty()) {
      CheckStop(stop_, work_);
      const std::uint32_t owner = work_list_.back();
      work_list_.pop_back();
      const States then = cont(u, owner);
      const std::uint32_t first = first_of_owner.Find(owner);
      if (then == 0 || first == kNone) continue;
      for (std::uint32_t k = first; k < waits.size() && waits[k].owner == owner; ++k) {
        States& c = conts[cont_slot(u, waits[k].symbol)];
        const States grown = c | rest_of(waits[k], then);
        if (grown != c) {
          c = grown;
          work_list_.push_back(waits[k].symbol);
        }
      }
    }
  };

  std::size_t reached = 0;
  auto reach = [&](std::size_t i, std::uint32_t alt, std::uint32_t offset) {
    if (i < reached) return;
    if (i > reached) {
      reached = i;
      next.clear();
    }
    if (alt != kNone && next.size() < 4096) next.push_back({alt, offset});
  };
  // Inside a text scanned at u: where the rest of it, and of the
  // derivation, can be written.
  std::vector<std::uint32_t> paths, following;
  auto reach_in_text = [&](std::uint32_t u, std::uint32_t a, const Grammar::Alt& alt, States then) {
    if (then == 0) return;
    const Mapped mapped = g_.MappedOf(alt);
    auto can_end = [&](std::uint32_t b, States from) {
      if (b == 0) return (Apply(g_.FreeTerminal(f_.mark, alt), from) & then) != 0;
      for (; b < mapped.size && from != 0; ++b) {
        States to = 0;
        for (unsigned bits = from; bits != 0; bits &= bits - 1) {
          const std::uint32_t s = static_cast<std::uint32_t>(std::countr_zero(bits));
          writer.Step(s / 2, mapped[b], 0, [&](std::uint32_t q, std::uint32_t written, unsigned char e) {
            to |= static_cast<States>(1u << (q * 2 + (written ? IsMark(e) : s % 2)));
          });
        }
        from = to;
      }
      return (from & then) != 0;
    };
    paths.assign(1, u);
    for (std::uint32_t b = 0; b < mapped.size && !paths.empty(); ++b) {
      following.clear();
      for (const std::uint32_t p : paths) {
        const std::uint32_t i = PlaceOf(p);
        // Where the words found are all that are kept, another at the same
        // place changes nothing.
        if ((i > reached || (i == reached && next.size() < 4096)) &&
            can_end(b, static_cast<States>(1u << state(StateOf(p), i)))) {
          reach(i, a, b);
        }
        f_.Step(StateOf(p), mapped[b], i, [&](std::uint32_t to, std::uint32_t advance, unsigned char) {
          const std::uint32_t node = (i + advance) * kStates + to;
          if (std::find(following.begin(), following.end(), node) == following.end()) following.push_back(node);
        });
      }
      paths.swap(following);
    }
  };
  // Where a symbol ended and the derivation can go on, and inside the
  // texts scanned.
  auto reach_chart = [&] {
    for (const Constituent& con : cons_) {
      CheckStop(stop_, work_);
      const States here = static_cast<States>(1u << state(StateOf(con.end), PlaceOf(con.end)));
      if (!con.in.Zero() && (cont(con.start, con.symbol) & here)) reach(PlaceOf(con.end), kNone, 0);
    }
    for (const auto& [u, a] : scanned_) {
      CheckStop(stop_, work_);
      const Grammar::Alt alt = AltAt(a);
      reach_in_text(u, a, alt, cont(u, alt.owner));
    }
  };

  for (const std::uint32_t slot : order_) {
    const NodeData& node = nodes_[slot];
    waits.clear();
    for (std::uint32_t r = node.reactions_begin; r < node.reactions_end; ++r) {
      const Reaction& reaction = reactions_[r];
      for (std::uint32_t k = reaction.selfs_begin; k < reaction.selfs_end; ++k) {
        const Grammar::Alt alt = AltAt(selfs_[k].alt);
        waits.push_back({reaction.symbol, alt.owner, alt.begin, alt.size, selfs_[k].dot});
      }
    }
    std::stable_sort(waits.begin(), waits.end(), [](const Wait& x, const Wait& y) { return x.owner < y.owner; });
    solve_node(node);
  }
  reach_chart();

  // Terminals that share fewer than kKeyBytes bytes with the text were not
  // scanned; they reach as far as `reached` only from the nodes after the
  // last kKeyBytes + 1 bytes other than blanks before it.  There every
  // prediction is made again without regard to the text, which also finds
  // the words that could come next.  Such a node may predict the whole
  // grammar: its continuations are kept per symbol while it is solved, and
  // only those of what the chart itself predicted are kept after.
  std::size_t window = reached;
  for (std::uint32_t solid = 0; window > 0 && solid <= kKeyBytes;) {
    --window;
    if (!IsBlank(text[window])) ++solid;
  }
  std::size_t first = order_.size();
  while (first > 0 && PlaceOf(nodes_[order_[first - 1]].id) >= window) --first;
  if (first == order_.size()) return reached;
  // Per symbol: the node that last expanded it, its place in that node's
  // list, its continuation there.
  std::vector<std::uint32_t> seen(g_.symbol_count, kNone), index_in(g_.symbol_count, 0), symbols_here;
  std::vector<States> dense(g_.symbol_count, 0);
  // What the window's terminals reach, kept apart and added after the chart's.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> window_next;
  std::size_t window_reached = 0;
  for (std::size_t k = first; k < order_.size(); ++k) {
    const NodeData& node = nodes_[order_[k]];
    const std::uint32_t u = node.id;
    const Kind kind = KindAt(u);
    symbols_here.clear();
    auto expand = [&](std::uint32_t s) {
      if (seen[s] != u) {
        seen[s] = u;
        dense[s] = 0;
        index_in[s] = static_cast<std::uint32_t>(symbols_here.size());
        symbols_here.push_back(s);
      }
    };
    if (u == 0) {
      expand(g_.model.start);
      dense[g_.model.start] |= accept;
    }
    for (std::uint32_t r = node.reactions_begin; r < node.reactions_end; ++r) {
      const Reaction& reaction = reactions_[r];
      if (reaction.waits_begin == reaction.waits_end) continue;
      expand(reaction.symbol);
      for (std::uint32_t w = reaction.waits_begin; w < reaction.waits_end; ++w) {
        const Item& item = items_[waits_[w]];
        const Grammar::Alt& alt = AltAt(item.alt);
        dense[reaction.symbol] |= rest(alt, item.dot + 1, cont(item.start, alt.owner));
      }
    }
    // Each symbol's alternatives' waits lie together, in the order expanded.
    waits.clear();
    std::vector<std::uint32_t> waits_of(1, 0);
    for (std::size_t e = 0; e < symbols_here.size(); ++e) {
      CheckStop(stop_, work_);
      const std::uint32_t s = symbols_here[e];
      const Grammar::AltList list = g_.ListOf(s);
      for (std::uint32_t k = 0; k < list.count; ++k) {
        const Grammar::Alt alt = list.At(k);
        if (alt.chance == 0 || Grammar::Terminal(alt)) continue;
        const std::span<const std::uint32_t> symbols = g_.Symbols(alt);
        for (std::uint32_t j = 0; j < symbols.size(); ++j) {
          waits.push_back({symbols[j], s, alt.begin, alt.size, j});
          expand(symbols[j]);
          if (g_.NullSum(kind, symbols[j]) == 0) break;
        }
      }
      waits_of.push_back(static_cast<std::uint32_t>(waits.size()));
    }
    // symbols_here[e]'s waits: waits[waits_of[e]] up to waits_of[e + 1].
    work_list_.clear();
    for (std::uint32_t e = 0; e < symbols_here.size(); ++e) work_list_.push_back(e);
    while (!work_list_.empty()) {
      CheckStop(stop_, work_);
      const std::uint32_t e = work_list_.back();
      work_list_.pop_back();
      const States then = dense[symbols_here[e]];
      if (then == 0 || e + 1 >= waits_of.size()) continue;
      for (std::uint32_t w = waits_of[e]; w < waits_of[e + 1]; ++w) {
        States& c = dense[waits[w].symbol];
        const States grown = c | rest_of(waits[w], then);
        if (grown != c) {
          c = grown;
          work_list_.push_back(index_in[waits[w].symbol]);
        }
      }
    }
    // What the chart predicted here keeps its continuation for later nodes.
    for (std::uint32_t r = node.reactions_begin; r < node.reactions_end; ++r) {
      conts[cont_slot(u, reactions_[r].symbol)] = dense[reactions_[r].symbol];
    }
    if (u == 0) conts[cont_slot(0, g_.model.start)] = dense[g_.model.start];
    // The terminals of everything predicted here.  One whose first byte
    // other than a blank is not the text's next such byte (`solid`) gets no
    // further than that byte: once the words to offer are all found and
    // what is reached lies there, it changes nothing.
    std::swap(reached, window_reached);
    next.swap(window_next);
    std::size_t solid = PlaceOf(u);
    while (solid < n_ && IsBlank(text[solid])) ++solid;
    auto fits = [&](const Grammar::Alt& alt) {
      const Mapped m = g_.MappedOf(alt);
      std::uint32_t k = 0;
      while (k < m.size && m[k] <= 32) ++k;
      if (k == m.size || solid == n_) return k == m.size;
      const unsigned char c = m[k], t = static_cast<unsigned char>(text[solid]);
      return c == t || (solid == 0 && c >= 'a' && c <= 'z' && c - 'a' + 'A' == t);
    };
    for (const std::uint32_t s : symbols_here) {
      const States then = dense[s];
      if (then == 0) continue;
      const Grammar::AltList list = g_.ListOf(s);
      for (std::uint32_t k = 0; k < list.count; ++k) {
        CheckStop(stop_, work_);
        const Grammar::Alt alt = list.At(k);
        if (alt.chance == 0 || !Grammar::Terminal(alt)) continue;
        if (next.size() >= 4096 && reached >= solid && !fits(alt)) continue;
        reach_in_text(u, list.first + k, alt, then);
      }
    }
    std::swap(reached, window_reached);
    next.swap(window_next);
  }
  reached = 0;
  next.clear();
  reach_chart();
  if (window_reached > reached) {
    reached = window_reached;
    next.clear();
  }
  if (window_reached == reached) {
    for (const auto& entry : window_next) {
      if (next.size() >= 4096) break;
      next.push_back(entry);
    }
  }
  return reached;
}

// ---------------------------------------------------------------------------

Recogniser::Recogniser(std::string_view file_bytes) {
  ModelReading reading = ReadGrammarModel(file_bytes);
  if (reading.fout) {
    fout_ = std::move(reading.fout);
    return;
  }
  *this = RecogniserOf(std::move(reading.model));
}

Recogniser RecogniserOf(std::shared_ptr<const GrammarModel> model) {
  Recogniser recogniser;
  auto grammar = std::make_unique<Recogniser::Grammar>(std::move(model));
  grammar->Build();
  recogniser.grammar_ = std::move(grammar);
  return recogniser;
}

Recogniser::~Recogniser() = default;
Recogniser::Recogniser(Recogniser&&) noexcept = default;
Recogniser& Recogniser::operator=(Recogniser&&) noexcept = default;

bool Recogniser::SentenceMode() const { return grammar_ && grammar_->model.sentence_mode; }

Recognition Recogniser::Recognise(std::string_view text, std::stop_token stop) const {
  Recognition none;
  none.log10_probability = -std::numeric_limits<double>::infinity();
  if (!grammar_) return none;
  try {
    const bool sentence_mode = grammar_->model.sentence_mode;
    const bool mark = sentence_mode && !text.empty() && IsMark(static_cast<unsigned char>(text.back()));
    Chart chart(*grammar_, text, mark, stop);
    chart.Run();
    Recognition result = chart.Result();
    if (result.made) return result;
    // How far the text can begin a sentence that ends in a final mark, or in
    // none (which decides whether the last space goes).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> next, found;
    std::size_t reached = 0;
    for (const bool ending : {false, true}) {
      // Without a final mark in any text no sentence ends in one.
      if (ending && (!sentence_mode || !grammar_->any_mark)) break;
      std::size_t k;
      if (ending == mark) {
        k = chart.Beginning(found);
      } else {
        Chart other(*grammar_, text, ending, stop);
        other.Run();
        k = other.Beginning(found);
      }
      if (k > reached) {
        reached = k;
        next.clear();
      }
      if (k == reached) next.insert(next.end(), found.begin(), found.end());
    }
    result.prefix_length = reached;
    for (const auto& [a, offset] : next) {
      if (result.next_words.size() >= 10) break;
      const Grammar::Alt alt = grammar_->AltAt(a);
      const Mapped mapped = grammar_->MappedOf(alt);
      std::uint32_t from = offset;
      while (from < mapped.size && mapped[from] <= 32) ++from;
      std::uint32_t to = from;
      while (to < mapped.size && mapped[to] > 32) ++to;
      if (from == to) continue;
      std::string word;
      for (std::uint32_t k = from; k < to; ++k) word.push_back(static_cast<char>(mapped[k]));
      if (reached == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
      if (std::find(result.next_words.begin(), result.next_words.end(), word) == result.next_words.end()) {
        result.next_words.push_back(std::move(word));
      }
    }
    return result;
  } catch (const Stopped&) {
    none.stopped = true;
  } catch (const ChartFull&) {
    none.too_large = true;
  }
  return none;
}

// ---------------------------------------------------------------------------
// Texts

namespace {

// At most `limit` bytes, not cutting a UTF-8 character.
std::string Shortened(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

std::string Quoted(std::string_view text) {
  std::string out = "'";
  out.append(text).push_back('\'');
  return out;
}

}  // namespace

std::string ExplainNotMade(std::string_view text, const Recognition& recognition) {
  if (recognition.too_large) {
    return "Deze zin van " + CountText(text.size()) +
           " bytes is te lang om te ontleden: daarvoor is meer dan " + std::to_string(kChartBudget >> 20) +
           " MB geheugen nodig.";
  }
  std::string words;
  for (const std::string& word : recognition.next_words) {
    if (!words.empty()) words += ", ";
    words += Quoted(word);
  }
  const std::size_t k = std::min(recognition.prefix_length, text.size());
  std::string_view made = text.substr(0, k);
  while (!made.empty() && made.back() == ' ') made.remove_suffix(1);
  std::string_view rest = text.substr(k);
  const bool space = rest.starts_with(' ');
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const std::string next = Shortened(rest.substr(0, std::min(rest.find(' '), rest.size())), 30);

  if (text.empty()) {
    return "Een lege regel is geen zin van deze grammatica." +
           (words.empty() ? std::string() : " Een zin begint bijvoorbeeld met " + words + ".");
  }
  if (made.empty()) {
    return "Geen zin van deze grammatica begint met " + Quoted(next) + "." +
           (words.empty() ? std::string() : " Een zin kan beginnen met " + words + ".");
  }
  const std::string start = "De grammatica kan " + Quoted(Shortened(made, 200)) + " maken, maar ";
  if (rest.empty()) {
    return start + "dat is nog geen hele zin." +
           (words.empty() ? std::string() : " Daarna kan nog " + words + ".");
  }
  // A word that may come, written after a space where none may: the space
  // is what is wrong.
  const auto& may = recognition.next_words;
  const bool only_space = space && std::find(may.begin(), may.end(), next) != may.end();
  return start + (only_space ? std::string("daarna geen spatie.") : "daarna niet " + Quoted(next) + ".") +
         (words.empty() ? " Daar houdt de zin op." : " Daarna kan wel " + words + ".");
}

std::string Bracketed(const std::vector<DerivationNode>& tree) {
  auto quote = [](std::string& out, std::string_view s) {
    if (!s.empty() && s.find_first_of(" ()\"\\") == std::string_view::npos) {
      out.append(s);
      return;
    }
    out.push_back('"');
    for (const char c : s) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  };
  std::string out;
  std::vector<std::uint32_t> open;  // the ends of the nodes not yet closed
  for (std::uint32_t k = 0; k < tree.size(); ++k) {
    while (!open.empty() && open.back() <= k) {
      out.push_back(')');
      open.pop_back();
    }
    if (k > 0) out.push_back(' ');
    out.push_back('(');
    quote(out, tree[k].symbol);
    if (tree[k].terminal) {
      out.push_back(' ');
      quote(out, tree[k].text);
    }
    open.push_back(tree[k].end);
  }
  out.append(open.size(), ')');
  return out;
}

std::string ProbabilityText(const Recognition& recognition) {
  if (!recognition.made) return "0";
  char buffer[64];
  if (recognition.probability > 0 && std::isnormal(recognition.probability)) {
    std::snprintf(buffer, sizeof buffer, "%.9g", recognition.probability);
    return buffer;
  }
  // Below the smallest double: from its logarithm.
  double exponent = std::floor(recognition.log10_probability);
  double mantissa = std::pow(10.0, recognition.log10_probability - exponent);
  std::snprintf(buffer, sizeof buffer, "%.9g", mantissa);
  if (std::string(buffer) == "10") {
    exponent += 1;
    mantissa = 1;
    std::snprintf(buffer, sizeof buffer, "%.9g", mantissa);
  }
  const long long e = static_cast<long long>(exponent);
  char text[96];
  std::snprintf(text, sizeof text, "%se%c%02lld", buffer, e < 0 ? '-' : '+', e < 0 ? -e : e);
  return text;
}

}  // namespace praatwiel
