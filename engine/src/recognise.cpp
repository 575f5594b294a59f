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
// Chances in the chart are doubles with an exponent of their own
// (`Chance`): a text of hundreds of words is less likely than the smallest
// double, and the chances that meet at one node differ by as much, so no
// single scale per node would keep them all.
#include "praatwiel/recognise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <memory>
#include <queue>
#include <unordered_map>
#include <utility>

#include "components.h"
#include "dense_lu.h"
#include "grammar_model.h"
#include "praatwiel/text.h"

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
  for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
    if (from >> s & 1) to |= r[s];
  }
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

States FreeRun(const Finishing& f, States from, std::string_view bytes) {
  for (const char c : bytes) {
    States next = 0;
    for (std::uint32_t s = 0; s < 2 * kStates && from != 0; ++s) {
      if (!(from >> s & 1)) continue;
      f.Step(s / 2, static_cast<unsigned char>(c), 0, [&](std::uint32_t to, std::uint32_t written, unsigned char e) {
        const std::uint32_t mark = written ? IsMark(e) : s % 2;
        next |= static_cast<States>(1u << (to * 2 + mark));
      });
    }
    from = next;
  }
  return from;
}

bool InKind(Kind kind, unsigned char c) { return kind == kBlanks ? c <= 32 : kind == kSpaces && c == ' '; }

// Cycles of more symbols than this are solved by sweeps instead of a dense
// matrix, as many as kSweepWork allows.
constexpr std::size_t kDenseLimit = 1000;
constexpr std::size_t kSweepWork = 50'000'000;

}  // namespace

// ---------------------------------------------------------------------------
// The grammar, read once

struct Recogniser::Grammar {
  GrammarModel model;
  struct Alt {
    std::uint32_t owner = 0;
    std::int32_t number = 0;  // in its line, from 1
    std::int32_t chance = 0;
    double p = 0;
    bool terminal = false;
    std::string text;    // as the model holds it
    std::string mapped;  // as the finishing reads it: stars are spaces, "*#" is " ."
    std::vector<std::uint32_t> symbols;
  };
  std::vector<Alt> alts;
  std::vector<std::vector<std::uint32_t>> alts_of;  // per symbol, those of chance above 0
  std::size_t symbol_count = 0;

  // Per kind of bytes: the chance that a symbol makes only such bytes (a
  // span of nothing in a state of that kind), the best such derivation's
  // chance and its alternative.
  std::array<std::vector<double>, kKinds> null_sum, null_best;
  std::array<std::vector<std::uint32_t>, kKinds> null_alt;

  // A unit step between kinds (ku, kv): X spans what Y spans, since the
  // symbols before Y span nothing at the start (kind ku) and those after it
  // nothing at the end (kind kv).
  struct UnitEdge {
    std::uint32_t from, to;
    double sum, best;
    std::uint32_t alt, pos;  // of the best
  };
  struct UnitGraph {
    std::vector<UnitEdge> edges;         // by `from`
    std::vector<std::uint32_t> out;      // edges of symbol s: out[s] .. out[s + 1]
    std::vector<std::uint32_t> in_begin, in_edges;  // edges into symbol s
    std::vector<std::uint32_t> rank;     // every cycle after what it reaches
    std::vector<std::uint32_t> cycle_of; // index into cycles, or kNone
    struct Cycle {
      std::vector<std::uint32_t> members;
      std::vector<double> inverse;  // of I - U, or empty when solved by sweeps
    };
    std::vector<Cycle> cycles;
  };
  std::array<UnitGraph, kKinds * kKinds> units;

  // Per symbol: from each state of the finishing writing freely, the
  // states its texts can end in; with and without the final mark's space
  // rule.  Only a text that is not made needs them: made once, then.
  mutable std::array<std::once_flag, 2> free_once;
  mutable std::array<std::vector<Relation>, 2> free_relations;
  const std::vector<Relation>& Free(bool mark) const;

  void Build();
  void SolveNulls(Kind kind);
  void BuildUnits(Kind ku, Kind kv);
};

void Recogniser::Grammar::Build() {
  symbol_count = model.rule_of.size();
  alts_of.assign(symbol_count, {});
  for (const GrammarModel::Rule& rule : model.rules) {
    std::int32_t number = 0;
    for (const GrammarModel::Alternative& a : rule.alternatives) {
      ++number;
      if (a.chance <= 0) continue;  // never chosen
      Alt alt;
      alt.owner = rule.symbol;
      alt.number = number;
      alt.chance = a.chance;
      alt.p = a.chance / 100.0;
      alt.terminal = a.terminal;
      alt.text = model.Text(a);
      const std::span<const std::uint32_t> symbols = model.Symbols(a);
      alt.symbols.assign(symbols.begin(), symbols.end());
      if (a.terminal) {
        // A "#" right after a star is a period; every star a space.
        alt.mapped = alt.text;
        for (std::size_t k = 0; k < alt.mapped.size(); ++k) {
          if (alt.mapped[k] == '*') {
            alt.mapped[k] = ' ';
            if (k + 1 < alt.mapped.size() && alt.mapped[k + 1] == '#') alt.mapped[k + 1] = '.';
          }
        }
      }
      alts_of[rule.symbol].push_back(static_cast<std::uint32_t>(alts.size()));
      alts.push_back(std::move(alt));
    }
  }
  for (std::uint32_t k = 0; k < kKinds; ++k) SolveNulls(static_cast<Kind>(k));
  for (std::uint32_t ku = 0; ku < kKinds; ++ku) {
    for (std::uint32_t kv = 0; kv < kKinds; ++kv) BuildUnits(static_cast<Kind>(ku), static_cast<Kind>(kv));
  }
}

const std::vector<Relation>& Recogniser::Grammar::Free(bool mark) const {
  std::call_once(free_once[mark], [&] {
    Finishing f;
    f.string_mode = !model.sentence_mode;
    f.mark = mark;
    f.free = true;
    std::vector<Relation> terminal(alts.size());
    for (std::uint32_t a = 0; a < alts.size(); ++a) {
      if (!alts[a].terminal) continue;
      for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
        terminal[a][s] = FreeRun(f, static_cast<States>(1u << s), alts[a].mapped);
      }
    }
    // The least relations: sweeps until nothing grows.
    std::vector<Relation>& r = free_relations[mark];
    r.assign(symbol_count, Relation{});
    for (bool grew = true; grew;) {
      grew = false;
      for (std::uint32_t x = 0; x < symbol_count; ++x) {
        for (std::uint32_t s = 0; s < 2 * kStates; ++s) {
          States reached = r[x][s];
          for (const std::uint32_t a : alts_of[x]) {
            if (alts[a].terminal) {
              reached |= terminal[a][s];
              continue;
            }
            States at = static_cast<States>(1u << s);
            for (const std::uint32_t y : alts[a].symbols) {
              if ((at = Apply(r[y], at)) == 0) break;
            }
            reached |= at;
          }
          if (reached != r[x][s]) {
            r[x][s] = reached;
            grew = true;
          }
        }
      }
    }
  });
  return free_relations[mark];
}

void Recogniser::Grammar::SolveNulls(Kind kind) {
  const std::size_t n = symbol_count;
  std::vector<double>& sum = null_sum[kind];
  std::vector<double>& best = null_best[kind];
  std::vector<std::uint32_t>& best_alt = null_alt[kind];
  sum.assign(n, 0.0);
  best.assign(n, 0.0);
  best_alt.assign(n, kNone);
  if (kind == kNothing) return;

  auto pure = [&](const Alt& alt) {
    return std::all_of(alt.mapped.begin(), alt.mapped.end(), [&](char c) { return InKind(kind, static_cast<unsigned char>(c)); });
  };
  // Which symbols can span nothing at all: those with a pure text, or a list
  // of such symbols.
  std::vector<bool> possible(n, false);
  std::vector<std::uint32_t> waiting(alts.size(), 0);
  std::vector<std::vector<std::uint32_t>> users(n);  // list alternatives, once per place
  std::vector<std::uint32_t> work;
  for (std::uint32_t a = 0; a < alts.size(); ++a) {
    const Alt& alt = alts[a];
    if (alt.terminal) {
      if (pure(alt) && !possible[alt.owner]) {
        possible[alt.owner] = true;
        work.push_back(alt.owner);
      }
    } else {
      waiting[a] = static_cast<std::uint32_t>(alt.symbols.size());
      for (const std::uint32_t s : alt.symbols) users[s].push_back(a);
    }
  }
  std::vector<bool> ready(alts.size(), false);
  while (!work.empty()) {
    const std::uint32_t s = work.back();
    work.pop_back();
    for (const std::uint32_t a : users[s]) {
      if (--waiting[a] == 0) {
        ready[a] = true;
        const std::uint32_t owner = alts[a].owner;
        if (!possible[owner]) {
          possible[owner] = true;
          work.push_back(owner);
        }
      }
    }
  }
  auto counts = [&](std::uint32_t a) { return alts[a].terminal ? pure(alts[a]) : static_cast<bool>(ready[a]); };

  // The best derivations by Knuth's generalisation of Dijkstra's method: a
  // chance never grows along a derivation, so the best value left is final.
  {
    std::vector<std::uint32_t> left(alts.size(), 0);
    for (std::uint32_t a = 0; a < alts.size(); ++a) left[a] = static_cast<std::uint32_t>(alts[a].symbols.size());
    std::vector<bool> settled(n, false);
    std::priority_queue<std::pair<double, std::uint32_t>> queue;  // value, alternative
    for (std::uint32_t a = 0; a < alts.size(); ++a) {
      if (alts[a].terminal && pure(alts[a])) queue.push({alts[a].p, a});
    }
    while (!queue.empty()) {
      const auto [value, a] = queue.top();
      queue.pop();
      const std::uint32_t owner = alts[a].owner;
      if (settled[owner]) continue;
      settled[owner] = true;
      best[owner] = value;
      best_alt[owner] = a;
      for (const std::uint32_t b : users[owner]) {
        if (--left[b] == 0) {
          double v = alts[b].p;
          for (const std::uint32_t s : alts[b].symbols) v *= best[s];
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
    for (const std::uint32_t a : alts_of[s]) {
      if (!alts[a].terminal && ready[a]) targets.insert(targets.end(), alts[a].symbols.begin(), alts[a].symbols.end());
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
      for (const std::uint32_t a : alts_of[cycle[i]]) {
        if (!counts(a)) continue;
        const Alt& alt = alts[a];
        if (alt.terminal) {
          f += alt.p;
          continue;
        }
        prefix.assign(alt.symbols.size() + 1, 1.0);
        for (std::size_t k = 0; k < alt.symbols.size(); ++k) prefix[k + 1] = prefix[k] * value(alt.symbols[k]);
        f += alt.p * prefix.back();
        if (row == nullptr) continue;
        double suffix = 1.0;
        for (std::size_t k = alt.symbols.size(); k-- > 0;) {
          const std::uint32_t s = alt.symbols[k];
          if (local[s] != kNone) (*row)[local[s]] += alt.p * prefix[k] * suffix;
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
      for (const std::uint32_t s : cycle) size += alts_of[s].size();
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

void Recogniser::Grammar::BuildUnits(Kind ku, Kind kv) {
  UnitGraph& g = units[ku * kKinds + kv];
  const std::vector<double>& nu = null_sum[ku];
  const std::vector<double>& nv = null_sum[kv];
  const std::vector<double>& bu = null_best[ku];
  const std::vector<double>& bv = null_best[kv];
  std::vector<UnitEdge> edges;
  std::vector<double> suffix, suffix_best;
  for (std::uint32_t a = 0; a < alts.size(); ++a) {
    const Alt& alt = alts[a];
    if (alt.terminal) continue;
    const std::size_t k = alt.symbols.size();
    suffix.assign(k + 1, 1.0);
    suffix_best.assign(k + 1, 1.0);
    for (std::size_t j = k; j-- > 0;) {
      suffix[j] = suffix[j + 1] * nv[alt.symbols[j]];
      suffix_best[j] = suffix_best[j + 1] * bv[alt.symbols[j]];
    }
    double prefix = 1.0, prefix_best = 1.0;
    for (std::size_t j = 0; j < k && prefix > 0; ++j) {
      if (suffix[j + 1] > 0) {
        edges.push_back({alt.owner, alt.symbols[j], alt.p * prefix * suffix[j + 1],
                         alt.p * prefix_best * suffix_best[j + 1], a, static_cast<std::uint32_t>(j)});
      }
      prefix *= nu[alt.symbols[j]];
      prefix_best *= bu[alt.symbols[j]];
    }
  }
  // One edge per pair of symbols: the sum of their chances, the best of them.
  std::sort(edges.begin(), edges.end(),
            [](const UnitEdge& x, const UnitEdge& y) { return x.from != y.from ? x.from < y.from : x.to < y.to; });
  for (const UnitEdge& e : edges) {
    if (!g.edges.empty() && g.edges.back().from == e.from && g.edges.back().to == e.to) {
      UnitEdge& last = g.edges.back();
      last.sum += e.sum;
      if (e.best > last.best) {
        last.best = e.best;
        last.alt = e.alt;
        last.pos = e.pos;
      }
    } else {
      g.edges.push_back(e);
    }
  }
  const std::size_t n = symbol_count;
  g.out.assign(n + 1, 0);
  for (const UnitEdge& e : g.edges) ++g.out[e.from + 1];
  for (std::size_t s = 0; s < n; ++s) g.out[s + 1] += g.out[s];
  g.in_begin.assign(n + 1, 0);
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
  if (g.edges.empty()) return;
  std::uint32_t rank = 0;
  const Components parts = StrongComponents(g.out, targets);
  for (std::size_t c = 0; c < parts.Count(); ++c) {
    const std::span<const std::uint32_t> component = parts.Members(c);
    const bool cyclic = Cyclic(parts, c, g.out, targets);
    for (const std::uint32_t s : component) g.rank[s] = rank;
    ++rank;
    if (!cyclic) continue;
    UnitGraph::Cycle cycle;
    cycle.members.assign(component.begin(), component.end());
    const std::size_t m = component.size();
    for (std::size_t i = 0; i < m; ++i) g.cycle_of[component[i]] = static_cast<std::uint32_t>(g.cycles.size());
    if (m <= kDenseLimit) {
      // The inverse of I - U, column by column.
      std::vector<std::uint32_t> local(n, kNone);
      for (std::size_t i = 0; i < m; ++i) local[component[i]] = static_cast<std::uint32_t>(i);
      std::vector<double> a(m * m, 0.0);
      for (std::size_t i = 0; i < m; ++i) {
        a[i * m + i] = 1.0;
        for (std::uint32_t e = g.out[component[i]]; e < g.out[component[i] + 1]; ++e) {
          if (local[g.edges[e].to] != kNone) a[i * m + local[g.edges[e].to]] -= g.edges[e].sum;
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

enum class Back : std::uint8_t { Terminal, Item, Unit };

struct Constituent {
  std::uint32_t symbol, start;
  Chance in, best;
  Back back = Back::Terminal;
  std::uint32_t ref = kNone;    // the alternative, the complete item or the unit edge
  std::uint32_t child = kNone;  // for a unit edge: the constituent spanning the same
};

struct SelfWait {
  std::uint32_t alt, dot;
  double in, best;
};

struct ItemKey {
  std::uint32_t alt, dot, start;
  bool operator==(const ItemKey&) const = default;
};
struct ItemKeyHash {
  std::size_t operator()(const ItemKey& k) const {
    std::uint64_t h = (std::uint64_t{k.alt} << 32 | k.start) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>((h ^ (h >> 29)) + k.dot * 0xBF58476D1CE4E5B9ull);
  }
};

struct Bucket {
  std::vector<std::uint32_t> items, constituents;
};

struct NodeData {
  std::vector<Item> items;
  std::unordered_map<ItemKey, std::uint32_t, ItemKeyHash> item_index;
  std::vector<Constituent> constituents;
  std::unordered_map<std::uint64_t, std::uint32_t> constituent_index;  // symbol, start
  std::map<std::uint32_t, Bucket> buckets;                             // by start
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> waiting;
  std::unordered_map<std::uint32_t, std::vector<SelfWait>> self_waiting;
  // For a beginning of the text: per symbol waited for here, the states in
  // which it may end so that the rest of some derivation can still end well.
  std::unordered_map<std::uint32_t, States> cont;
};

}  // namespace

class Chart {
 public:
  using Grammar = Recogniser::Grammar;
  // `mark`: whether the finished sentence ends in a final mark, when that is
  // not the text's own ending (for a beginning of a sentence).
  Chart(const Grammar& g, std::string_view text, std::optional<bool> mark = std::nullopt)
      : g_(g),
        n_(text.size()),
        nodes_((text.size() + 1) * kStates),
        predicted_(g.symbol_count, kNone),
        mark_(g.symbol_count, kNone),
        val_(g.symbol_count),
        val_best_(g.symbol_count),
        back_edge_(g.symbol_count, kNone),
        con_of_(g.symbol_count, kNone) {
    f_.text = text;
    f_.string_mode = !g.model.sentence_mode;
    f_.mark = g.model.sentence_mode && !text.empty() && IsMark(static_cast<unsigned char>(text.back()));
    if (mark) {
      f_.mark = *mark && g.model.sentence_mode;
      record_ = true;
    }
  }

  Recognition Run();
  // After Run of a chart made with a mark: how far the text can begin a
  // sentence, and the (alternative, offset) pairs of the texts that could go
  // on there.
  std::size_t Beginning(std::vector<std::pair<std::uint32_t, std::uint32_t>>& next);

 private:
  static std::uint32_t PlaceOf(std::uint32_t node) { return node / kStates; }
  static std::uint32_t StateOf(std::uint32_t node) { return node % kStates; }
  NodeData& Node(std::uint32_t v) {
    if (!nodes_[v]) nodes_[v] = std::make_unique<NodeData>();
    return *nodes_[v];
  }
  std::uint32_t ItemAt(std::uint32_t v, std::uint32_t alt, std::uint32_t dot, std::uint32_t start, bool& added);
  std::uint32_t ConstituentAt(std::uint32_t v, std::uint32_t symbol, std::uint32_t start, bool& added);

  void Predict(std::uint32_t v);
  void Scan(std::uint32_t v, std::uint32_t alt);
  void Span(std::uint32_t v, std::uint32_t u, Bucket& bucket);
  void Closure(std::uint32_t v, std::uint32_t u, Bucket& bucket);

  DerivationNode NullTree(Kind kind, std::uint32_t symbol) const;
  DerivationNode AltNode(std::uint32_t alt) const;
  DerivationNode ConstituentTree(std::uint32_t v, std::uint32_t c) const;
  void ItemChildren(std::uint32_t v, std::uint32_t item, std::vector<DerivationNode>& out) const;

  const Grammar& g_;
  std::size_t n_;
  Finishing f_;
  std::vector<std::unique_ptr<NodeData>> nodes_;
  std::vector<std::uint32_t> predicted_;
  // Scratch of a span's unit closure, per symbol.
  std::vector<std::uint32_t> mark_;
  std::uint32_t stamp_ = 0;
  std::vector<Chance> val_, val_best_;
  std::vector<std::uint32_t> back_edge_, con_of_;
  // Every scan, by node and alternative, kept for Beginning.
  bool record_ = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> scanned_;
};

std::uint32_t Chart::ItemAt(std::uint32_t v, std::uint32_t alt, std::uint32_t dot, std::uint32_t start, bool& added) {
  NodeData& node = Node(v);
  auto [it, fresh] = node.item_index.try_emplace(ItemKey{alt, dot, start}, static_cast<std::uint32_t>(node.items.size()));
  if (!fresh) {
    added = false;
    return it->second;
  }
  added = true;
  node.items.push_back(Item{alt, dot, start, {}, {}});
  return static_cast<std::uint32_t>(node.items.size() - 1);
}

std::uint32_t Chart::ConstituentAt(std::uint32_t v, std::uint32_t symbol, std::uint32_t start, bool& added) {
  NodeData& node = Node(v);
  const std::uint64_t key = (std::uint64_t{symbol} << 32) | start;
  auto [it, fresh] = node.constituent_index.try_emplace(key, static_cast<std::uint32_t>(node.constituents.size()));
  added = fresh;
  if (fresh) {
    node.constituents.push_back(Constituent{symbol, start, {}, {}});
    node.buckets[start].constituents.push_back(it->second);
  }
  return it->second;
}

void Chart::Predict(std::uint32_t v) {
  NodeData& node = Node(v);
  const Kind kind = f_.KindOf(StateOf(v));
  const std::vector<double>& nulls = g_.null_sum[kind];
  const std::vector<double>& bests = g_.null_best[kind];
  std::vector<std::uint32_t> work;
  auto predict = [&](std::uint32_t s) {
    if (predicted_[s] != v) {
      predicted_[s] = v;
      work.push_back(s);
    }
  };
  if (v == 0) predict(g_.model.start);
  for (const auto& [symbol, items] : node.waiting) predict(symbol);
  while (!work.empty()) {
    const std::uint32_t s = work.back();
    work.pop_back();
    for (const std::uint32_t a : g_.alts_of[s]) {
      const Grammar::Alt& alt = g_.alts[a];
      if (alt.terminal) {
        Scan(v, a);
        continue;
      }
      double in = 1.0, best = 1.0;
      for (std::uint32_t j = 0; j < alt.symbols.size(); ++j) {
        const std::uint32_t y = alt.symbols[j];
        node.self_waiting[y].push_back({a, j, in, best});
        predict(y);
        if (nulls[y] == 0) break;
        in *= nulls[y];
        best *= bests[y];
      }
    }
  }
}

void Chart::Scan(std::uint32_t v, std::uint32_t a) {
  const Grammar::Alt& alt = g_.alts[a];
  struct Path {
    std::uint32_t node;
    double count;
  };
  if (record_) scanned_.push_back({v, a});
  std::vector<Path> paths{{v, 1.0}}, next;
  for (std::size_t b = 0; b < alt.mapped.size() && !paths.empty(); ++b) {
    next.clear();
    for (const Path& p : paths) {
      f_.Step(StateOf(p.node), static_cast<unsigned char>(alt.mapped[b]), PlaceOf(p.node),
              [&](std::uint32_t to, std::uint32_t advance, unsigned char) {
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
    bool added;
    const std::uint32_t c = ConstituentAt(p.node, alt.owner, v, added);
    Constituent& con = Node(p.node).constituents[c];
    con.in += Chance::Of(alt.p * p.count);
    if (con.best < Chance::Of(alt.p)) {
      con.best = Chance::Of(alt.p);
      con.back = Back::Terminal;
      con.ref = a;
    }
  }
}

void Chart::Span(std::uint32_t v, std::uint32_t u, Bucket& bucket) {
  NodeData& node = Node(v);
  const Kind kv = f_.KindOf(StateOf(v));
  const std::vector<double>& nulls = g_.null_sum[kv];
  const std::vector<double>& bests = g_.null_best[kv];

  // Items in the order of their dots: symbols that span nothing here move
  // them on, and complete ones make constituents.
  using Entry = std::pair<std::uint32_t, std::uint32_t>;  // dot, item
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> order;
  for (const std::uint32_t i : bucket.items) order.push({node.items[i].dot, i});
  while (!order.empty()) {
    const std::uint32_t i = order.top().second;
    order.pop();
    const Item item = node.items[i];
    if (item.in.Zero()) continue;
    const Grammar::Alt& alt = g_.alts[item.alt];
    if (item.dot == alt.symbols.size()) {
      bool added;
      const std::uint32_t c = ConstituentAt(v, alt.owner, u, added);
      Constituent& con = node.constituents[c];
      con.in += item.in * alt.p;
      if (con.best < item.best * alt.p) {
        con.best = item.best * alt.p;
        con.back = Back::Item;
        con.ref = i;
      }
      continue;
    }
    const std::uint32_t y = alt.symbols[item.dot];
    if (nulls[y] == 0) continue;
    bool added;
    const std::uint32_t j = ItemAt(v, item.alt, item.dot + 1, u, added);
    if (added) {
      bucket.items.push_back(j);
      order.push({item.dot + 1, j});
    }
    Item& to = node.items[j];
    to.in += item.in * nulls[y];
    if (to.best < item.best * bests[y]) {
      to.best = item.best * bests[y];
      to.pred_node = v;
      to.pred_item = i;
      to.child = kNone;
    }
  }

  Closure(v, u, bucket);

  // The span's symbols, final now, move on the items that began here with
  // symbols that span nothing, and those that began earlier.
  NodeData& start = Node(u);
  for (std::size_t k = 0; k < bucket.constituents.size(); ++k) {
    const std::uint32_t c = bucket.constituents[k];
    const Constituent con = node.constituents[c];
    if (con.in.Zero()) continue;
    if (const auto found = start.self_waiting.find(con.symbol); found != start.self_waiting.end()) {
      for (const SelfWait& w : found->second) {
        const Grammar::Alt& alt = g_.alts[w.alt];
        // A complete one is in the closure already.
        Chance in = con.in * w.in, best = con.best * w.best;
        std::uint32_t pred_node = kNone, pred_item = kNone, child = c;
        for (std::uint32_t dot = w.dot + 1; dot < alt.symbols.size(); ++dot) {
          bool added;
          const std::uint32_t j = ItemAt(v, w.alt, dot, u, added);
          Item& to = node.items[j];
          to.in += in;
          if (to.best < best) {
            to.best = best;
            to.pred_node = pred_node;
            to.pred_item = pred_item;
            to.child = child;
          }
          const std::uint32_t y = alt.symbols[dot];
          if (nulls[y] == 0) break;
          in = in * nulls[y];
          best = best * bests[y];
          pred_node = v;
          pred_item = j;
          child = kNone;
        }
      }
    }
    if (const auto found = start.waiting.find(con.symbol); found != start.waiting.end()) {
      for (const std::uint32_t w : found->second) {
        const Item before = start.items[w];
        bool added;
        const std::uint32_t j = ItemAt(v, before.alt, before.dot + 1, before.start, added);
        if (added) node.buckets[before.start].items.push_back(j);
        Item& to = node.items[j];
        to.in += before.in * con.in;
        if (to.best < before.best * con.best) {
          to.best = before.best * con.best;
          to.pred_node = u;
          to.pred_item = w;
          to.child = c;
        }
      }
    }
  }
}

void Chart::Closure(std::uint32_t v, std::uint32_t u, Bucket& bucket) {
  const Grammar::UnitGraph& g = g_.units[f_.KindOf(StateOf(u)) * kKinds + f_.KindOf(StateOf(v))];
  if (g.edges.empty() || bucket.constituents.empty()) return;
  NodeData& node = Node(v);
  ++stamp_;
  std::vector<std::uint32_t> affected;
  for (const std::uint32_t c : bucket.constituents) {
    const Constituent& con = node.constituents[c];
    mark_[con.symbol] = stamp_;
    val_[con.symbol] = con.in;
    val_best_[con.symbol] = con.best;
    back_edge_[con.symbol] = kNone;
    con_of_[con.symbol] = c;
    affected.push_back(con.symbol);
  }
  for (std::size_t k = 0; k < affected.size(); ++k) {
    const std::uint32_t y = affected[k];
    for (std::uint32_t e = g.in_begin[y]; e < g.in_begin[y + 1]; ++e) {
      const std::uint32_t x = g.edges[g.in_edges[e]].from;
      if (mark_[x] == stamp_) continue;
      mark_[x] = stamp_;
      val_[x] = val_best_[x] = Chance{};
      back_edge_[x] = con_of_[x] = kNone;
      affected.push_back(x);
    }
  }
  std::sort(affected.begin(), affected.end(),
            [&](std::uint32_t x, std::uint32_t y) { return g.rank[x] != g.rank[y] ? g.rank[x] < g.rank[y] : x < y; });
  auto value = [&](std::uint32_t s) { return mark_[s] == stamp_ ? val_[s] : Chance{}; };
  auto best_of = [&](std::uint32_t s) { return mark_[s] == stamp_ ? val_best_[s] : Chance{}; };
  std::vector<Chance> r;
  std::vector<double> scaled;
  for (std::size_t k = 0; k < affected.size();) {
    const std::uint32_t x = affected[k];
    const std::uint32_t cycle_index = g.cycle_of[x];
    if (cycle_index == kNone) {
      for (std::uint32_t e = g.out[x]; e < g.out[x + 1]; ++e) {
        const Grammar::UnitEdge& edge = g.edges[e];
        val_[x] += value(edge.to) * edge.sum;
        if (val_best_[x] < best_of(edge.to) * edge.best) {
          val_best_[x] = best_of(edge.to) * edge.best;
          back_edge_[x] = e;
        }
      }
      ++k;
      continue;
    }
    const Grammar::UnitGraph::Cycle& cycle = g.cycles[cycle_index];
    const std::size_t m = cycle.members.size();
    // Every member reaches every other, so all of them are here.
    k += m;
    r.assign(m, Chance{});
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint32_t s = cycle.members[i];
      r[i] = val_[s];
      for (std::uint32_t e = g.out[s]; e < g.out[s + 1]; ++e) {
        const Grammar::UnitEdge& edge = g.edges[e];
        if (g.cycle_of[edge.to] == cycle_index) continue;
        r[i] += value(edge.to) * edge.sum;
        if (val_best_[s] < best_of(edge.to) * edge.best) {
          val_best_[s] = best_of(edge.to) * edge.best;
          back_edge_[s] = e;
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
    std::vector<double> solved(m, 0.0);
    if (!cycle.inverse.empty()) {
      for (std::size_t i = 0; i < m; ++i) {
        double sum = 0;
        for (std::size_t j = 0; j < m; ++j) sum += cycle.inverse[i * m + j] * scaled[j];
        solved[i] = std::max(sum, 0.0);
      }
    } else {
      // Too large to invert: sweeps, x = r + U x.
      solved = scaled;
      for (int sweep = 0; sweep < 10000; ++sweep) {
        double change = 0;
        for (std::size_t i = 0; i < m; ++i) {
          const std::uint32_t s = cycle.members[i];
          double sum = scaled[i];
          for (std::uint32_t e = g.out[s]; e < g.out[s + 1]; ++e) {
            const std::uint32_t to = g.edges[e].to;
            if (g.cycle_of[to] != cycle_index) continue;
            const auto at = std::find(cycle.members.begin(), cycle.members.end(), to) - cycle.members.begin();
            sum += g.edges[e].sum * solved[static_cast<std::size_t>(at)];
          }
          change = std::max(change, std::fabs(sum - solved[i]));
          solved[i] = sum;
        }
        if (change <= 1e-17) break;
      }
    }
    for (std::size_t i = 0; i < m; ++i) val_[cycle.members[i]] = Chance::Of(solved[i], shift);
    // The best derivations inside the cycle, best first.
    std::priority_queue<std::pair<Chance, std::uint32_t>> queue;
    for (const std::uint32_t s : cycle.members) queue.push({val_best_[s], s});
    std::vector<bool> settled(m, false);
    std::unordered_map<std::uint32_t, std::size_t> local;
    for (std::size_t i = 0; i < m; ++i) local[cycle.members[i]] = i;
    while (!queue.empty()) {
      const auto [best, s] = queue.top();
      queue.pop();
      if (settled[local[s]] || best < val_best_[s]) continue;
      settled[local[s]] = true;
      for (std::uint32_t e = g.in_begin[s]; e < g.in_begin[s + 1]; ++e) {
        const Grammar::UnitEdge& edge = g.edges[g.in_edges[e]];
        if (g.cycle_of[edge.from] != cycle_index || settled[local[edge.from]]) continue;
        if (val_best_[edge.from] < best * edge.best) {
          val_best_[edge.from] = best * edge.best;
          back_edge_[edge.from] = g.in_edges[e];
          queue.push({val_best_[edge.from], edge.from});
        }
      }
    }
  }
  // Written back in the order solved, so that what a unit step points to
  // exists before it.
  for (const std::uint32_t s : affected) {
    if (val_[s].Zero()) continue;
    if (con_of_[s] == kNone) {
      bool added;
      con_of_[s] = ConstituentAt(v, s, u, added);
    }
    Constituent& con = node.constituents[con_of_[s]];
    con.in = val_[s];
    if (back_edge_[s] != kNone) {
      con.best = val_best_[s];
      con.back = Back::Unit;
      con.ref = back_edge_[s];
      con.child = con_of_[g.edges[back_edge_[s]].to];
    }
  }
}

Recognition Chart::Run() {
  Recognition result;
  const std::uint32_t count = static_cast<std::uint32_t>(nodes_.size());
  Node(0);
  for (std::uint32_t v = 0; v < count; ++v) {
    if (!nodes_[v]) continue;
    NodeData& node = *nodes_[v];
    if (v > 0) {
      if (node.constituents.empty() && node.items.empty()) continue;
      for (auto it = node.buckets.end(); it != node.buckets.begin();) {
        --it;
        Span(v, it->first, it->second);
      }
      node.buckets.clear();
      for (std::uint32_t k = 0; k < node.items.size(); ++k) {
        const Item& item = node.items[k];
        const Grammar::Alt& alt = g_.alts[item.alt];
        if (!item.in.Zero() && item.dot < alt.symbols.size()) node.waiting[alt.symbols[item.dot]].push_back(k);
      }
    }
    Predict(v);
  }

  // The text is made where the start symbol spans it from the first node to
  // an accepting one.
  const double log2_10 = std::log2(10.0);
  double best_log = -std::numeric_limits<double>::infinity();
  std::uint32_t best_node = kNone, best_con = kNone;
  double log_sum = -std::numeric_limits<double>::infinity();
  for (std::uint32_t q = 0; q < kStates; ++q) {
    const std::uint32_t v = static_cast<std::uint32_t>(n_) * kStates + q;
    if (n_ == 0 || !f_.Accepts(n_, q) || !nodes_[v]) continue;
    const auto found = nodes_[v]->constituent_index.find((std::uint64_t{g_.model.start} << 32) | 0u);
    if (found == nodes_[v]->constituent_index.end()) continue;
    const Constituent& con = nodes_[v]->constituents[found->second];
    if (con.in.Zero()) continue;
    const double log2_in = con.in.Log2();
    const double log2_best = con.best.Log2();
    log_sum = log_sum == -std::numeric_limits<double>::infinity()
                  ? log2_in
                  : std::max(log_sum, log2_in) + std::log2(1 + std::exp2(-std::fabs(log_sum - log2_in)));
    if (log2_best > best_log) {
      best_log = log2_best;
      best_node = v;
      best_con = found->second;
    }
  }
  if (n_ == 0 && g_.null_sum[kBlanks][g_.model.start] > 0) {
    log_sum = std::log2(g_.null_sum[kBlanks][g_.model.start]);
    result.tree = NullTree(kBlanks, g_.model.start);
  } else if (best_node != kNone) {
    result.tree = ConstituentTree(best_node, best_con);
  }
  if (log_sum > -std::numeric_limits<double>::infinity()) {
    result.made = true;
    result.log10_probability = log_sum / log2_10;
    result.probability = std::exp2(log_sum);
    return result;
  }
  result.log10_probability = -std::numeric_limits<double>::infinity();
  return result;
}

std::size_t Chart::Beginning(std::vector<std::pair<std::uint32_t, std::uint32_t>>& next) {
  const std::vector<Relation>& free = g_.Free(f_.mark);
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
  auto cont = [&](std::uint32_t u, std::uint32_t symbol) -> States {
    if (!nodes_[u]) return 0;
    const auto found = nodes_[u]->cont.find(symbol);
    return found == nodes_[u]->cont.end() ? 0 : found->second;
  };
  // What may follow a symbol waited for at a node: the rest of the rule
  // that waits for it, then what may follow that rule's symbol where it
  // began; left to right through the nodes, and at one node until nothing
  // grows, since a rule may wait there for its own symbol.
  auto rest = [&](const Grammar::Alt& alt, std::uint32_t after, States then) {
    for (std::size_t k = alt.symbols.size(); k-- > after;) then = Before(free[alt.symbols[k]], then);
    return then;
  };
  for (std::uint32_t u = 0; u < nodes_.size(); ++u) {
    if (!nodes_[u]) continue;
    NodeData& node = *nodes_[u];
    if (u == 0) node.cont[g_.model.start] |= accept;
    for (const auto& [symbol, items] : node.waiting) {
      States& c = node.cont[symbol];
      for (const std::uint32_t i : items) {
        const Item& item = node.items[i];
        const Grammar::Alt& alt = g_.alts[item.alt];
        c |= rest(alt, item.dot + 1, cont(item.start, alt.owner));
      }
    }
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [symbol, waits] : node.self_waiting) {
        States c = node.cont[symbol];
        for (const SelfWait& w : waits) {
          const Grammar::Alt& alt = g_.alts[w.alt];
          c |= rest(alt, w.dot + 1, cont(u, alt.owner));
        }
        if (c != node.cont[symbol]) {
          node.cont[symbol] = c;
          grew = true;
        }
      }
    }
  }

  std::size_t reached = 0;
  next.clear();
  auto reach = [&](std::size_t i, std::uint32_t alt, std::uint32_t offset) {
    if (i < reached) return;
    if (i > reached) {
      reached = i;
      next.clear();
    }
    if (alt != kNone && next.size() < 4096) next.push_back({alt, offset});
  };
  // Where a symbol ended and the derivation can go on...
  for (std::uint32_t v = 0; v < nodes_.size(); ++v) {
    if (!nodes_[v]) continue;
    const States here = static_cast<States>(1u << state(StateOf(v), PlaceOf(v)));
    for (const Constituent& con : nodes_[v]->constituents) {
      if (!con.in.Zero() && (cont(con.start, con.symbol) & here)) {
        reach(PlaceOf(v), kNone, 0);
        break;
      }
    }
  }
  // ...and inside a text, where the rest of it and of the derivation can.
  for (const auto& [u, a] : scanned_) {
    const Grammar::Alt& alt = g_.alts[a];
    const States then = cont(u, alt.owner);
    std::vector<std::uint32_t> paths{u}, following;
    for (std::uint32_t b = 0; b < alt.mapped.size() && !paths.empty(); ++b) {
      following.clear();
      for (const std::uint32_t p : paths) {
        const std::uint32_t i = PlaceOf(p);
        const States from = static_cast<States>(1u << state(StateOf(p), i));
        if (FreeRun(writer, from, std::string_view(alt.mapped).substr(b)) & then) reach(i, a, b);
        f_.Step(StateOf(p), static_cast<unsigned char>(alt.mapped[b]), i,
                [&](std::uint32_t to, std::uint32_t advance, unsigned char) {
                  const std::uint32_t node = (i + advance) * kStates + to;
                  if (std::find(following.begin(), following.end(), node) == following.end()) {
                    following.push_back(node);
                  }
                });
      }
      paths.swap(following);
    }
  }
  return reached;
}

DerivationNode Chart::AltNode(std::uint32_t a) const {
  const Grammar::Alt& alt = g_.alts[a];
  DerivationNode node;
  node.symbol = g_.model.Name(alt.owner);
  node.line = g_.model.RuleOf(alt.owner)->line;
  node.alternative = alt.number;
  node.chance = alt.chance;
  node.terminal = alt.terminal;
  if (alt.terminal) {
    // The parse holds a period after a star as "#"; the tree shows it as
    // the grammar writes it, which the run reads the same.
    node.text = alt.text;
    for (std::size_t p = 1; p < node.text.size(); ++p) {
      if (node.text[p] == '#' && node.text[p - 1] == '*') node.text[p] = '.';
    }
  }
  return node;
}

DerivationNode Chart::NullTree(Kind kind, std::uint32_t symbol) const {
  const std::uint32_t a = g_.null_alt[kind][symbol];
  DerivationNode node = AltNode(a);
  for (const std::uint32_t s : g_.alts[a].symbols) node.children.push_back(NullTree(kind, s));
  return node;
}

DerivationNode Chart::ConstituentTree(std::uint32_t v, std::uint32_t c) const {
  const Constituent& con = nodes_[v]->constituents[c];
  switch (con.back) {
    case Back::Terminal:
      return AltNode(con.ref);
    case Back::Item: {
      const Item& item = nodes_[v]->items[con.ref];
      DerivationNode node = AltNode(item.alt);
      ItemChildren(v, con.ref, node.children);
      return node;
    }
    case Back::Unit:
      break;
  }
  const Grammar::UnitGraph& g = g_.units[f_.KindOf(StateOf(con.start)) * kKinds + f_.KindOf(StateOf(v))];
  const Grammar::UnitEdge& edge = g.edges[con.ref];
  DerivationNode node = AltNode(edge.alt);
  const std::vector<std::uint32_t>& symbols = g_.alts[edge.alt].symbols;
  for (std::uint32_t j = 0; j < symbols.size(); ++j) {
    if (j < edge.pos) {
      node.children.push_back(NullTree(f_.KindOf(StateOf(con.start)), symbols[j]));
    } else if (j == edge.pos) {
      node.children.push_back(ConstituentTree(v, con.child));
    } else {
      node.children.push_back(NullTree(f_.KindOf(StateOf(v)), symbols[j]));
    }
  }
  return node;
}

void Chart::ItemChildren(std::uint32_t v, std::uint32_t i, std::vector<DerivationNode>& out) const {
  const Item& item = nodes_[v]->items[i];
  const std::vector<std::uint32_t>& symbols = g_.alts[item.alt].symbols;
  if (item.pred_node == kNone) {
    for (std::uint32_t j = 0; j + 1 < item.dot; ++j) out.push_back(NullTree(f_.KindOf(StateOf(item.start)), symbols[j]));
  } else {
    ItemChildren(item.pred_node, item.pred_item, out);
  }
  if (item.child == kNone) {
    out.push_back(NullTree(f_.KindOf(StateOf(v)), symbols[item.dot - 1]));
  } else {
    out.push_back(ConstituentTree(v, item.child));
  }
}

// ---------------------------------------------------------------------------

Recogniser::Recogniser(std::string_view file_bytes) {
  ModelReading reading = ReadGrammarModel(file_bytes);
  if (reading.fout) {
    fout_ = std::move(reading.fout);
    return;
  }
  auto grammar = std::make_unique<Grammar>();
  grammar->model = std::move(*reading.model);
  grammar->Build();
  grammar_ = std::move(grammar);
}

Recogniser::~Recogniser() = default;
Recogniser::Recogniser(Recogniser&&) noexcept = default;
Recogniser& Recogniser::operator=(Recogniser&&) noexcept = default;

bool Recogniser::SentenceMode() const { return grammar_ && grammar_->model.sentence_mode; }

Recognition Recogniser::Recognise(std::string_view text) const {
  if (!grammar_) {
    Recognition none;
    none.log10_probability = -std::numeric_limits<double>::infinity();
    return none;
  }
  Recognition result = Chart(*grammar_, text).Run();
  if (result.made) return result;
  // How far the text can begin a sentence that ends in a final mark, or in
  // none (which decides whether the last space goes).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> next, found;
  std::size_t reached = 0;
  for (const bool mark : {false, true}) {
    if (mark && !grammar_->model.sentence_mode) break;
    Chart chart(*grammar_, text, mark);
    chart.Run();
    const std::size_t k = chart.Beginning(found);
    if (k > reached) {
      reached = k;
      next.clear();
    }
    if (k == reached) next.insert(next.end(), found.begin(), found.end());
  }
  result.prefix_length = reached;
  for (const auto& [a, offset] : next) {
    if (result.next_words.size() >= 10) break;
    const std::string& mapped = grammar_->alts[a].mapped;
    std::size_t from = offset;
    while (from < mapped.size() && IsBlank(mapped[from])) ++from;
    std::size_t to = from;
    while (to < mapped.size() && !IsBlank(mapped[to])) ++to;
    if (from == to) continue;
    std::string word = mapped.substr(from, to - from);
    if (reached == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    if (std::find(result.next_words.begin(), result.next_words.end(), word) == result.next_words.end()) {
      result.next_words.push_back(std::move(word));
    }
  }
  return result;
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

std::string Bracketed(const DerivationNode& node) {
  auto quote = [](std::string_view s) {
    if (!s.empty() && s.find_first_of(" ()\"\\") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (const char c : s) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
    return out;
  };
  std::string out = "(";
  out.append(quote(node.symbol));
  if (node.terminal) out.append(" ").append(quote(node.text));
  for (const DerivationNode& child : node.children) out.append(" ").append(Bracketed(child));
  out.push_back(')');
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
