// The closure of a span under the unit steps: what a symbol spans, the
// symbols above it span too, through cycles of such steps as well.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

#include "analyses/chart.h"

namespace praatwiel::recognition {

// Adds to the constituents of a bucket the chance they gain from unit steps, and finds their best
// derivations through such steps. Apply gathers the bucket's symbols and those above them into a
// working list, settles that list in order of rank, and only then writes the results to the chart.
// A symbol outside a cycle takes one sum over its outgoing edges; a cycle is solved as a linear
// system, followed by a best-first search. The chart's local_ maps a symbol to its place in the
// list.
UnitClosure::UnitClosure(Chart& chart) : chart_(chart), g_(chart.g_) {}

// Meant to run once on a bucket whose own chances are complete, because the result overwrites the
// `in` it started from. With x at 0.1 and a step of 0.2 to y at 0.5, x becomes 0.2; a second run
// would make it 0.3.
void UnitClosure::Apply(std::uint32_t v, std::uint32_t u, Bucket& bucket) {
  const UnitGraph& g = g_.Units(chart_.KindAt(u), chart_.KindAt(v));
  if (g.edges.empty() || bucket.cons.empty()) return;
  // The symbols whose constituents here the unit steps change: those of the
  // bucket and everything above them that something at u waits for.
  struct Local {
    std::uint32_t symbol;
    Chance in, best;
    std::uint32_t back = kNone, con = kNone;
  };
  std::vector<Local> affected;
  chart_.local_.Clear();
  auto local_of = [&](std::uint32_t s) { return chart_.local_.Find(s); };
  for (const std::uint32_t c : bucket.cons) {
    bool added;
    chart_.local_.FindOrAdd(chart_.cons_[c].symbol, static_cast<std::uint32_t>(affected.size()), added);
    if (added) affected.push_back({chart_.cons_[c].symbol, chart_.cons_[c].in, chart_.cons_[c].best, kNone, c});
  }
  // The list grows while it is walked, so it is indexed and the symbol copied: push_back may move
  // the elements. Passing over symbols already listed ends the walk on a cycle.
  for (std::size_t k = 0; k < affected.size(); ++k) {
    const std::uint32_t y = affected[k].symbol;
    for (std::uint32_t e = g.in_begin[y]; e < g.in_begin[y + 1]; ++e) {
      const std::uint32_t x = g.edges[g.in_edges[e]].from;
      if (local_of(x) != kNone || chart_.ReactionOf(u, x) == kNone) continue;
      chart_.Work();
      bool added;
      chart_.local_.FindOrAdd(x, static_cast<std::uint32_t>(affected.size()), added);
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
  // Targets of steps must come before the symbols that step to them, so that the values a symbol
  // reads are final at its turn.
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
        const UnitEdge& edge = g.edges[e];
        lx.in += value(edge.to) * edge.sum;
        // Strictly better only: on a tie the constituent's own derivation, or the earlier edge,
        // stays.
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
    // Advanced before the solve, since a cycle whose chances are all zero leaves this round early
    // through `continue`.
    k = end;
    const UnitGraph::Cycle& cycle = g.cycles[cycle_index];
    const std::size_t m = cycle.members.size();
    r.assign(m, Chance{});
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint32_t s = cycle.members[i];
      const std::uint32_t l = local_of(s);
      if (l == kNone) continue;
      Local& ls = affected[l];
      r[i] = ls.in;
      for (std::uint32_t e = g.out[s]; e < g.out[s + 1]; ++e) {
        const UnitEdge& edge = g.edges[e];
        // Steps inside the cycle are left to the solve; counting them here too would add them
        // twice.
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
        // Rounding can leave a sum just below zero, which is no chance.
        solved[i] = std::max(sum, 0.0);
      }
    } else {
      // Too large to invert: sweeps, x = r + U x, as many as the work allows.
      solved = scaled;
      std::size_t edges = 0;
      for (const std::uint32_t s : cycle.members) edges += g.out[s + 1] - g.out[s];
      // A cycle with 5,000 edges may take 10,000 sweeps; with 10 million the quotient is 5, so the
      // minimum of 10 holds.
      const std::size_t sweeps = std::max(kLeastUnitSweeps, kUnitSweepWork / std::max<std::size_t>(edges, 1));
      for (std::size_t sweep = 0; sweep < sweeps; ++sweep) {
        double change = 0, largest = 0;
        for (std::size_t i = 0; i < m; ++i) {
          chart_.Work();
          const std::uint32_t s = cycle.members[i];
          double sum = scaled[i];
          for (std::uint32_t e = g.out[s]; e < g.out[s + 1]; ++e) {
            const std::uint32_t to = g.edges[e].to;
            if (g.cycle_of[to] == cycle_index) sum += g.edges[e].sum * solved[g.cycle_place[to]];
          }
          change = std::max(change, std::fabs(sum - solved[i]));
          largest = std::max(largest, sum);
          // Stored at once, so later members read the new value within the same sweep.
          solved[i] = sum;
        }
        // The tolerance is finer than a double's rounding at the largest value: that one must stop
        // moving entirely, while far smaller ones may still change a little.
        if (change <= kUnitSettled * largest) break;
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
    // The first valid pop of a symbol is final provided that edge.best is at most 1, as no later
    // path can then beat it.
    while (!queue.empty()) {
      const auto [best, l] = queue.top();
      queue.pop();
      const std::uint32_t s = affected[l].symbol;
      // Improved entries are pushed again, not replaced. If 0.1 rises to 0.2, the pair with 0.1
      // surfaces later and is dropped here.
      if (settled[g.cycle_place[s]] || best < affected[l].best) continue;
      settled[g.cycle_place[s]] = true;
      for (std::uint32_t e = g.in_begin[s]; e < g.in_begin[s + 1]; ++e) {
        const UnitEdge& edge = g.edges[g.in_edges[e]];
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
    if (!l.in.Zero() && l.con == kNone) l.con = chart_.ConstituentAt(v, l.symbol, u);
  }
  for (const Local& l : affected) {
    if (l.con == kNone) continue;
    Constituent& con = chart_.cons_[l.con];
    con.in = l.in;
    // Without a `back` the constituent keeps its own best derivation; only its total chance
    // changes.
    if (l.back != kNone) {
      // This lookup succeeds: `back` is set only for a target with a best above zero, and an
      // unlisted symbol counts as zero.
      const std::uint32_t to = local_of(g.edges[l.back].to);
      con.best = l.best;
      con.back = Back::Unit;
      con.ref = l.back;
      con.child = affected[to].con;
    }
  }
}

}  // namespace praatwiel::recognition
