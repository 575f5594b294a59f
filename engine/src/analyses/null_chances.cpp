// The chances that a symbol spans nothing, per kind of bytes, solved once per
// grammar: which symbols can, the best derivation of each, and the least
// fixed point of their chances, one cycle of symbols after another.
#include <cstdint>
#include <queue>
#include <span>
#include <utility>
#include <vector>

#include "analyses/recognition_grammar.h"
#include "numeric/components.h"
#include "numeric/least_fixed_point.h"

namespace praatwiel {

using namespace recognition;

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
    auto value = [&](const std::vector<double>& x, std::uint32_t s) { return local[s] != kNone ? x[local[s]] : sum[s]; };
    auto evaluate = [&](std::uint32_t i, const std::vector<double>& x, std::vector<Term>* derivatives) {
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
        for (std::size_t k = 0; k < symbols.size(); ++k) prefix[k + 1] = prefix[k] * value(x, symbols[k]);
        f += P(alt) * prefix.back();
        if (derivatives == nullptr) continue;
        double suffix = 1.0;
        for (std::size_t k = symbols.size(); k-- > 0;) {
          const std::uint32_t s = symbols[k];
          if (local[s] != kNone) derivatives->push_back({local[s], P(alt) * prefix[k] * suffix});
          suffix *= value(x, s);
        }
      }
      return f;
    };
    if (!self) {
      q[0] = evaluate(0, q, nullptr);
    } else {
      std::size_t work = 0;
      for (const std::uint32_t s : cycle) {
        const auto [b, e] = AltsOf(s);
        for (std::uint32_t a = b; a < e; ++a) work += 1 + (Terminal(AltAt(a)) ? 0 : Symbols(AltAt(a)).size());
      }
      // Where the sweeps run out of work, their last values stand: below the
      // chances, never above them.
      LeastFixedPoint(
          m, work, [&](std::uint32_t i, const std::vector<double>& x) { return evaluate(i, x, nullptr); },
          [&](std::uint32_t i, const std::vector<double>& x, std::vector<Term>& d) { return evaluate(i, x, &d); }, q);
    }
    for (std::size_t i = 0; i < m; ++i) {
      sum[cycle[i]] = q[i];
      local[cycle[i]] = kNone;
    }
  }
}

}  // namespace praatwiel
