#include "check/branching.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/components.h"
#include "numeric/least_fixed_point.h"
#include "budgets.h"

namespace praatwiel::branching {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// A matrix I - M row by row, each row's entries by column, its diagonal
// always among them.
using Entry = Term;
using Rows = std::vector<std::vector<Entry>>;

// Most rows hold a few terms: a choice names a few symbols.
constexpr std::size_t kShortRow = 16;

// Row `diagonal` of I - M from the terms of M's row, in any order and with
// a column more than once where a choice names a symbol twice.  The terms
// are taken from 1 in the order given.
void SetRow(std::vector<Entry>& row, std::uint32_t diagonal, std::vector<Entry>& terms) {
  terms.insert(terms.begin(), Entry{diagonal, -1.0});
  auto by_column = [](const Entry& a, const Entry& b) { return a.column < b.column; };
  if (terms.size() <= kShortRow) {
    // Sorted by insertion, as stable as std::stable_sort, without the buffer
    // that it takes for every row.  The check of a cycle of 200,000 symbols
    // of three alternatives (X: [45] *a; [30] Y, Z; [25] Z, B, Y.) makes
    // its rows in 757 million instructions so, 1,255 million by
    // std::stable_sort (callgrind; 5.09 and 5.59 billion the whole check).
    for (auto t = terms.begin() + 1; t != terms.end(); ++t) {
      const Entry term = *t;
      auto at = t;
      for (; at != terms.begin() && by_column(term, *(at - 1)); --at) *at = *(at - 1);
      *at = term;
    }
  } else {
    std::stable_sort(terms.begin(), terms.end(), by_column);
  }
  row.clear();
  for (const Entry& term : terms) {
    if (!row.empty() && row.back().column == term.column) {
      row.back().value -= term.value;
    } else {
      row.push_back({term.column, -term.value});
    }
  }
}

struct Budget {
  std::size_t work = numeric::kEliminationWork;
};

struct Elimination {
  enum class Outcome { Solved, SmallPivot, OutOfWork };
  Outcome outcome = Outcome::Solved;
  std::size_t row = 0;  // for a SmallPivot: where, and what it was
  double pivot = 0;
};

// Solves `rows` x = b for `sides` right-hand sides at once, b holding n
// values for each, by Gaussian elimination without row exchanges, keeping
// only the entries that the elimination fills: a cycle's rows stay as short
// as they start.  The matrices here are I - M with M not negative, which
// need no exchanges while M's growth is below break-even: every pivot is
// then positive.  Stops at the first pivot below `smallest`, or when the
// budget runs out.  `rows` are used up; once solved, b holds x.
Elimination Solve(Rows& rows, std::vector<double>& b, std::size_t sides, double smallest, Budget& budget) {
  const std::size_t n = rows.size();
  // The rows past each column with an entry in it, those that its step
  // eliminates from.
  std::vector<std::vector<std::uint32_t>> below(n);
  std::size_t entries = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    entries += rows[i].size();
    for (const Entry& e : rows[i]) {
      if (e.column < i) below[e.column].push_back(i);
    }
  }
  std::vector<Entry> merged;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::vector<Entry>& pivot_row = rows[k];
    // Every column before k is gone from the row, so it starts with the
    // diagonal.
    const double pivot = pivot_row.front().value;
    if (!(pivot >= smallest)) return {Elimination::Outcome::SmallPivot, k, pivot};
    for (const std::uint32_t i : below[k]) {
      std::vector<Entry>& row = rows[i];
      const std::size_t cost = row.size() + pivot_row.size();
      if (cost > budget.work || entries > numeric::kEliminationEntries) {
        budget.work = 0;
        return {Elimination::Outcome::OutOfWork, k, pivot};
      }
      budget.work -= cost;
      const double factor = row.front().value / pivot;
      merged.clear();
      auto a = row.cbegin() + 1;
      auto p = pivot_row.cbegin() + 1;
      while (a != row.cend() || p != pivot_row.cend()) {
        if (p == pivot_row.cend() || (a != row.cend() && a->column < p->column)) {
          merged.push_back(*a++);
        } else if (a == row.cend() || p->column < a->column) {
          merged.push_back({p->column, -factor * p->value});
          if (p->column < i) below[p->column].push_back(i);
          ++entries;
          ++p;
        } else {
          merged.push_back({a->column, a->value - factor * p->value});
          ++a;
          ++p;
        }
      }
      row.swap(merged);
      for (std::size_t s = 0; s < sides; ++s) b[s * n + i] -= factor * b[s * n + k];
    }
  }
  for (std::size_t k = n; k-- > 0;) {
    const std::vector<Entry>& row = rows[k];
    for (std::size_t s = 0; s < sides; ++s) {
      double sum = b[s * n + k];
      for (auto e = row.begin() + 1; e != row.end(); ++e) sum -= e->value * b[s * n + e->column];
      b[s * n + k] = sum / row.front().value;
    }
  }
  return {};
}

// A Newton step of a recursive part, by the elimination above: the part's
// matrix stays as sparse as the part, however long.  Below the least
// solution the Jacobian's growth is below break-even, so each step's I - J
// needs no row exchanges.
class SparseStep final : public NewtonStep {
 public:
  SparseStep(std::size_t n, Budget& budget) : rows_(n), budget_(budget) {}

  void SetRow(std::uint32_t i, std::vector<Term>& derivatives) override {
    branching::SetRow(rows_[i], i, derivatives);
  }
  Outcome Solve(std::vector<double>& d) override {
    switch (branching::Solve(rows_, d, 1, std::numeric_limits<double>::min(), budget_).outcome) {
      case Elimination::Outcome::OutOfWork:
        return Outcome::TooLarge;
      case Elimination::Outcome::SmallPivot:
        return Outcome::Singular;
      case Elimination::Outcome::Solved:
        break;
    }
    return Outcome::Solved;
  }

 private:
  Rows rows_;
  Budget& budget_;
};

// A symbol whose expansion the process judges: one with a good line that
// can end.  A name that no good line rewrites is a fault of its own and
// counts as ending at once; one that can never end, as never ending, so
// that the sentences that reach it are not counted among those that end.
bool Judged(const Grammar& g, const std::vector<bool>& productive, std::uint32_t symbol) {
  return g.Usable(symbol) && productive[symbol];
}

// The judged names that a symbol's choices can take, read where the
// grammar keeps them, for the walk through its recursive parts.
struct JudgedNames {
  const Grammar& g;
  const std::vector<bool>& productive;
  struct Cursor {
    std::uint32_t entry, ref;
  };
  Cursor First(std::uint32_t s) const { return {g.rules[s].first, g.RefsBegin(g.rules[s].first)}; }
  bool Next(std::uint32_t s, Cursor& at, std::uint32_t& name) const {
    const std::uint32_t end = g.rules[s].end;
    while (at.entry < end) {
      if (g.chance[at.entry] != 0 && at.ref < g.RefsEnd(at.entry)) {
        name = g.refs[at.ref++];
        if (Judged(g, productive, name)) return true;
        continue;
      }
      ++at.entry;
      if (at.entry < end) at.ref = g.RefsBegin(at.entry);
    }
    return false;
  }
};

// The process from the start down, one recursive part (strongly connected
// component) at a time, each once every part that it names is solved.
class Process {
 public:
  Process(const Grammar& grammar, const std::vector<bool>& productive) : g_(grammar), productive_(productive) {}

  Analysis Run(std::uint32_t start);

 private:
  // How a part's own recursion grows, with every name outside it counted as
  // ending: each copy of a member makes fewer than one new copy on average,
  // exactly one, or more.  Unknown: the work ran out.
  enum class Growth { Below, At, Above, Unknown };

  bool Node(std::uint32_t symbol) const { return Judged(g_, productive_, symbol); }
  bool Inside(std::uint32_t symbol) const { return Node(symbol) && local_[symbol] >= 0; }
  std::uint32_t Local(std::uint32_t symbol) const { return static_cast<std::uint32_t>(local_[symbol]); }

  void SolveParts(std::uint32_t start);
  void SolveAlone(std::uint32_t symbol);
  void SolvePart(std::span<const std::uint32_t> order);
  Rows MeanRows(std::span<const std::uint32_t> order) const;
  Growth OwnGrowth(std::span<const std::uint32_t> order);
  bool OutsideEndsSurely(std::span<const std::uint32_t> order) const;
  void EndingChances(std::span<const std::uint32_t> order, bool outside_as_one, std::vector<double>& q);
  void Means(std::span<const std::uint32_t> order, const std::vector<std::uint32_t>& by_line);
  void MeansBySweeps(std::span<const std::uint32_t> order, const std::vector<std::uint32_t>& by_line,
                     const std::vector<double>& b);

  const Grammar& g_;
  const std::vector<bool>& productive_;
  // Per symbol: the chance that its expansion ends, the expected number of
  // choices and of terminals, and the symbol whose own recursion is to
  // blame when one of these goes wrong (-1: none).
  std::vector<double> q_, choices_, terminals_;
  std::vector<std::int64_t> ending_cause_, length_cause_;
  std::vector<std::int32_t> local_;  // a member's place in the part being solved
  Budget budget_;                    // of the part being solved
  bool gave_up_ = false;             // on the part being solved
  Analysis analysis_;
};

Analysis Process::Run(std::uint32_t start) {
  const std::size_t symbols = g_.Symbols();
  q_.assign(symbols, 1.0);
  choices_.assign(symbols, 0.0);
  terminals_.assign(symbols, 0.0);
  ending_cause_.assign(symbols, -1);
  length_cause_.assign(symbols, -1);
  local_.assign(symbols, -1);
  for (std::uint32_t s = 0; s < symbols; ++s) {
    if (g_.Usable(s) && !productive_[s]) {
      q_[s] = 0;
      ending_cause_[s] = s;
    }
  }
  SolveParts(start);
  analysis_.ending = q_[start];
  analysis_.choices = choices_[start];
  analysis_.terminals = terminals_[start];
  analysis_.ending_cause = ending_cause_[start];
  analysis_.length_cause = length_cause_[start];
  return std::move(analysis_);
}

void Process::SolveParts(std::uint32_t start) {
  // Each part comes out after every part that it names, so it is solved
  // once with the values below it known, and a grammar without recursion
  // takes one pass.  The members come deepest first: the order of
  // elimination, in which a cycle's matrix fills no more than it is.
  ForEachStrongComponent(JudgedNames{g_, productive_}, static_cast<std::uint32_t>(g_.Symbols()), start, nullptr,
                         [&](std::span<const std::uint32_t> members) {
                           const std::uint32_t s = members.front();
                           bool cyclic = members.size() > 1;
                           if (!cyclic) {
                             g_.ForChosen(s, [&](std::uint32_t k) {
                               for (std::uint32_t p = g_.RefsBegin(k); p < g_.RefsEnd(k); ++p) {
                                 cyclic = cyclic || g_.refs[p] == s;
                               }
                             });
                           }
                           if (cyclic) {
                             SolvePart(members);
                           } else {
                             SolveAlone(s);
                           }
                         });
}

void Process::SolveAlone(std::uint32_t s) {
  double q = 0, c = 1, t = 0;
  std::int64_t ending = -1, length = -1;
  // Chances in percent need not add up to exactly 1 as doubles.
  bool sure = true;
  g_.ForChosen(s, [&](std::uint32_t k) {
    const double chance = g_.Chance(k);
    double product = chance;
    if (g_.Terminal(k)) t += chance;
    for (std::uint32_t p = g_.RefsBegin(k); p < g_.RefsEnd(k); ++p) {
      const std::uint32_t ref = g_.refs[p];
      product *= q_[ref];
      sure = sure && q_[ref] == 1.0;
      if (ending < 0 && q_[ref] < 1 - numeric::kOneTolerance) ending = ending_cause_[ref];
      if (!Node(ref)) continue;
      c += chance * choices_[ref];
      t += chance * terminals_[ref];
      if (length < 0 && std::isinf(choices_[ref])) length = length_cause_[ref];
    }
    q += product;
  });
  q_[s] = sure ? 1.0 : q;
  choices_[s] = c;
  terminals_[s] = t;
  ending_cause_[s] = ending;
  length_cause_[s] = length;
}

void Process::SolvePart(std::span<const std::uint32_t> order) {
  const std::size_t n = order.size();
  for (std::size_t i = 0; i < n; ++i) local_[order[i]] = static_cast<std::int32_t>(i);
  // The part is named after its member on the earliest line, and looked
  // through in line order for a cause outside it.
  std::vector<std::uint32_t> by_line(order.begin(), order.end());
  std::sort(by_line.begin(), by_line.end(),
            [&](std::uint32_t a, std::uint32_t b) { return g_.rules[a].first < g_.rules[b].first; });
  const std::uint32_t named = by_line.front();
  budget_ = {};
  gave_up_ = false;

  std::vector<double> q;  // by place
  const Growth growth = OwnGrowth(order);
  // With every name outside the part ending for sure, the part ends for
  // sure exactly when it grows no faster than break-even.
  if ((growth == Growth::Below || growth == Growth::At) && OutsideEndsSurely(order)) {
    q.assign(n, 1.0);
  } else {
    EndingChances(order, false, q);
  }
  // Past break-even by the pivots, but ending for sure by Newton's method:
  // too near to tell, and taken as at it, as the mean is infinite either way.
  const bool at_least_even = growth == Growth::At || growth == Growth::Above;
  bool below_one = false;
  for (std::size_t i = 0; i < n; ++i) {
    q_[order[i]] = q[i];
    below_one = below_one || q[i] < 1 - numeric::kOneTolerance;
  }
  if (below_one) {
    // The part is to blame when it fails to end also with every name
    // outside it ending for sure; otherwise a name outside is.  Its growth
    // tells that where it is known: at break-even or below, the part alone
    // ends for sure.  Newton's method cannot tell it there, since at the
    // critical point chances in hundredths can sum past 1 in doubles and
    // stop it short of 1.
    bool own_fault = false;
    if (growth == Growth::Above || growth == Growth::Unknown) {
      std::vector<double> own;
      EndingChances(order, true, own);
      own_fault = std::any_of(own.begin(), own.end(), [](double v) { return v < 1 - numeric::kOneTolerance; });
    }
    std::int64_t cause = own_fault ? std::int64_t{named} : -1;
    if (own_fault || at_least_even) analysis_.culprits.push_back({named, own_fault, q_[named]});
    if (!own_fault) {
      for (const std::uint32_t member : by_line) {
        g_.ForChosen(member, [&](std::uint32_t k) {
          for (std::uint32_t p = g_.RefsBegin(k); p < g_.RefsEnd(k); ++p) {
            const std::uint32_t ref = g_.refs[p];
            if (cause < 0 && local_[ref] < 0 && q_[ref] < 1 - numeric::kOneTolerance) cause = ending_cause_[ref];
          }
        });
      }
    }
    for (const std::uint32_t s : order) {
      ending_cause_[s] = cause;
      choices_[s] = terminals_[s] = kInfinite;
    }
  } else if (std::any_of(q.begin(), q.end(), [](double v) { return std::isnan(v); })) {
    for (const std::uint32_t s : order) choices_[s] = terminals_[s] = kUnknown;
  } else {
    Means(order, by_line);
    if (at_least_even || length_cause_[named] == named) analysis_.culprits.push_back({named, false, q_[named]});
  }
  if (gave_up_) analysis_.unsolved.push_back({named, n});
  for (const std::uint32_t s : order) local_[s] = -1;
}

Rows Process::MeanRows(std::span<const std::uint32_t> order) const {
  // M: how many copies of each member a choice of a member makes, on
  // average.
  Rows rows(order.size());
  std::vector<Entry> terms;
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    terms.clear();
    g_.ForChosen(order[i], [&](std::uint32_t k) {
      for (std::uint32_t p = g_.RefsBegin(k); p < g_.RefsEnd(k); ++p) {
        if (Inside(g_.refs[p])) terms.push_back({Local(g_.refs[p]), g_.Chance(k)});
      }
    });
    SetRow(rows[i], i, terms);
  }
  return rows;
}

Process::Growth Process::OwnGrowth(std::span<const std::uint32_t> order) {
  // The growth is the spectral radius of the part's mean matrix M against
  // 1: below it, I - M eliminated without row exchanges has only positive
  // pivots; at it, all but the last, which is 0.  (A part of symbols that
  // can end has a choice that names none of its members, so it does not
  // just pass one copy on for ever.)  Newton's method only creeps towards
  // 1 at the critical point, and each part above one there would take the
  // square root of what it left, so the critical point is decided here.
  Rows rows = MeanRows(order);
  std::vector<double> none;
  const Elimination e = Solve(rows, none, 0, numeric::kPivotTolerance, budget_);
  switch (e.outcome) {
    case Elimination::Outcome::Solved:
      return Growth::Below;
    case Elimination::Outcome::OutOfWork:
      return Growth::Unknown;
    case Elimination::Outcome::SmallPivot:
      break;
  }
  if (e.row + 1 < order.size()) return Growth::Above;
  return e.pivot <= -numeric::kPivotTolerance ? Growth::Above : Growth::At;
}

bool Process::OutsideEndsSurely(std::span<const std::uint32_t> order) const {
  for (const std::uint32_t member : order) {
    bool sure = true;
    g_.ForChosen(member, [&](std::uint32_t k) {
      for (std::uint32_t p = g_.RefsBegin(k); p < g_.RefsEnd(k); ++p) {
        const std::uint32_t ref = g_.refs[p];
        if (!Inside(ref)) sure = sure && q_[ref] == 1.0;
      }
    });
    if (!sure) return false;
  }
  return true;
}

void Process::EndingChances(std::span<const std::uint32_t> order, bool outside_as_one, std::vector<double>& q) {
  // q = f(q) with f_X(q) the sum over X's choices of the chance times the
  // product of the ending chances of the symbols named; its least solution
  // is the chance of ending.
  auto value_of = [&](std::uint32_t ref, const std::vector<double>& x) {
    return Inside(ref) ? x[Local(ref)] : outside_as_one ? 1.0 : q_[ref];
  };
  auto f = [&](std::uint32_t i, const std::vector<double>& x) {
    double sum = 0;
    g_.ForChosen(order[i], [&](std::uint32_t k) {
      double product = g_.Chance(k);
      for (std::uint32_t p = g_.RefsBegin(k); p < g_.RefsEnd(k); ++p) product *= value_of(g_.refs[p], x);
      sum += product;
    });
    return sum;
  };
  std::vector<double> prefix;
  auto f_and_derivatives = [&](std::uint32_t i, const std::vector<double>& x, std::vector<Term>& derivatives) {
    double sum = 0;
    g_.ForChosen(order[i], [&](std::uint32_t k) {
      const double chance = g_.Chance(k);
      const std::uint32_t begin = g_.RefsBegin(k), end = g_.RefsEnd(k);
      // Products of the values before and after each name give the
      // derivatives without dividing by a value that may be 0.
      prefix.assign(end - begin + 1, 1.0);
      for (std::uint32_t p = begin; p < end; ++p) prefix[p - begin + 1] = prefix[p - begin] * value_of(g_.refs[p], x);
      sum += chance * prefix.back();
      double suffix = 1.0;
      for (std::uint32_t p = end; p-- > begin;) {
        const std::uint32_t ref = g_.refs[p];
        if (Inside(ref)) derivatives.push_back({Local(ref), chance * prefix[p - begin] * suffix});
        suffix *= value_of(ref, x);
      }
    });
    return sum;
  };
  std::size_t sweep_work = 0;
  for (const std::uint32_t m : order) {
    g_.ForChosen(m, [&](std::uint32_t k) { sweep_work += 1 + g_.RefsEnd(k) - g_.RefsBegin(k); });
  }
  // Where the elimination would fill and the sweeps do not settle either,
  // the part stays unknown and the check says so.
  SparseStep step(order.size(), budget_);
  if (!LeastFixedPoint(order.size(), sweep_work, f, f_and_derivatives, q, &step)) {
    std::fill(q.begin(), q.end(), kUnknown);
    gave_up_ = true;
  }
}

void Process::Means(std::span<const std::uint32_t> order, const std::vector<std::uint32_t>& by_line) {
  // c = M c + b: the choices of the part's own names times their means, plus
  // what the names outside it add.  The mean is finite exactly when the
  // recursion dies out faster than it branches (spectral radius of M below
  // 1); then I - M has only positive pivots without any row exchange.
  const std::size_t n = order.size();
  // Both right-hand sides, the choices' and then the terminals'.
  std::vector<double> b(2 * n, 0.0);
  for (std::uint32_t i = 0; i < n; ++i) {
    b[i] = 1.0;
    g_.ForChosen(order[i], [&](std::uint32_t k) {
      const double chance = g_.Chance(k);
      if (g_.Terminal(k)) b[n + i] += chance;
      for (std::uint32_t p = g_.RefsBegin(k); p < g_.RefsEnd(k); ++p) {
        const std::uint32_t ref = g_.refs[p];
        if (!Node(ref) || Inside(ref)) continue;
        b[i] += chance * choices_[ref];
        b[n + i] += chance * terminals_[ref];
      }
    });
  }
  auto all = [&](double c, double t) {
    for (const std::uint32_t s : order) {
      choices_[s] = c;
      terminals_[s] = t;
    }
  };
  if (std::any_of(b.begin(), b.end(), [](double v) { return std::isnan(v); })) return all(kUnknown, kUnknown);
  if (std::any_of(b.begin(), b.end(), [](double v) { return std::isinf(v); })) {
    // One infinite mean reached from inside makes every member's infinite.
    all(kInfinite, kInfinite);
    std::int64_t cause = -1;
    for (const std::uint32_t member : by_line) {
      g_.ForChosen(member, [&](std::uint32_t k) {
        for (std::uint32_t p = g_.RefsBegin(k); p < g_.RefsEnd(k); ++p) {
          const std::uint32_t ref = g_.refs[p];
          if (cause < 0 && Node(ref) && local_[ref] < 0 && std::isinf(choices_[ref])) cause = length_cause_[ref];
        }
      });
      if (cause >= 0) break;
    }
    for (const std::uint32_t s : order) length_cause_[s] = cause;
    return;
  }
  const std::vector<double> outside(b);
  Rows rows = MeanRows(order);
  const Elimination e = Solve(rows, b, 2, numeric::kPivotTolerance, budget_);
  switch (e.outcome) {
    case Elimination::Outcome::OutOfWork:
      return MeansBySweeps(order, by_line, outside);
    case Elimination::Outcome::SmallPivot:
      all(kInfinite, kInfinite);
      for (const std::uint32_t s : order) length_cause_[s] = by_line.front();
      return;
    case Elimination::Outcome::Solved:
      break;
  }
  for (std::size_t i = 0; i < n; ++i) {
    choices_[order[i]] = b[i];
    terminals_[order[i]] = b[n + i];
  }
}

void Process::MeansBySweeps(std::span<const std::uint32_t> order, const std::vector<std::uint32_t>& by_line,
                            const std::vector<double>& b) {
  // c = M c + b again and again: it settles when the mean is finite and
  // grows without bound when it is not.
  const std::size_t n = order.size();
  const Rows rows = MeanRows(order);  // I - M
  std::size_t size = n;
  for (const std::vector<Entry>& row : rows) size += row.size();
  std::vector<double> c(n, 0.0), t(n, 0.0);
  const std::size_t sweeps = std::max(numeric::kLeastSweeps, numeric::kSweepWork / size);
  for (std::size_t sweep = 0; sweep < sweeps; ++sweep) {
    double change = 0;
    for (std::size_t i = 0; i < n; ++i) {
      double nc = b[i], nt = b[n + i];
      for (const Entry& e : rows[i]) {
        const double weight = (e.column == i ? 1.0 : 0.0) - e.value;
        nc += weight * c[e.column];
        nt += weight * t[e.column];
      }
      change = std::max(change, std::fabs(nc - c[i]) / std::max(1.0, nc));
      c[i] = nc;
      t[i] = nt;
    }
    if (c[0] > numeric::kEndlessMean) {
      for (const std::uint32_t s : order) {
        choices_[s] = terminals_[s] = kInfinite;
        length_cause_[s] = by_line.front();
      }
      return;
    }
    if (change < numeric::kMeanSettled) {
      for (std::size_t i = 0; i < n; ++i) {
        choices_[order[i]] = c[i];
        terminals_[order[i]] = t[i];
      }
      return;
    }
  }
  for (const std::uint32_t s : order) choices_[s] = terminals_[s] = kUnknown;
  gave_up_ = true;
}

}  // namespace

std::vector<bool> Productive(const Grammar& grammar) {
  // Each chosen entry waits for the usable symbols that it names; a symbol
  // can end once one of its entries waits for none.
  const std::size_t symbols = grammar.Symbols();
  const std::size_t entries = grammar.chance.size();
  std::vector<bool> productive(symbols, false);
  std::vector<std::uint32_t> waiting(entries, 0), owner(entries, 0);
  std::vector<std::uint32_t> user_begin(symbols + 1, 0);
  for (std::uint32_t s = 0; s < symbols; ++s) {
    grammar.ForChosen(s, [&](std::uint32_t k) {
      owner[k] = s;
      for (std::uint32_t p = grammar.RefsBegin(k); p < grammar.RefsEnd(k); ++p) {
        if (grammar.Usable(grammar.refs[p])) {
          ++waiting[k];
          ++user_begin[grammar.refs[p] + 1];
        }
      }
    });
  }
  for (std::size_t s = 0; s < symbols; ++s) user_begin[s + 1] += user_begin[s];
  std::vector<std::uint32_t> users(user_begin[symbols]);
  {
    std::vector<std::uint32_t> fill(user_begin.begin(), user_begin.end() - 1);
    for (std::uint32_t s = 0; s < symbols; ++s) {
      grammar.ForChosen(s, [&](std::uint32_t k) {
        for (std::uint32_t p = grammar.RefsBegin(k); p < grammar.RefsEnd(k); ++p) {
          if (grammar.Usable(grammar.refs[p])) users[fill[grammar.refs[p]]++] = k;
        }
      });
    }
  }
  std::vector<std::uint32_t> queue;
  auto ends = [&](std::uint32_t k) {
    if (!productive[owner[k]]) {
      productive[owner[k]] = true;
      queue.push_back(owner[k]);
    }
  };
  for (std::uint32_t s = 0; s < symbols; ++s) {
    grammar.ForChosen(s, [&](std::uint32_t k) {
      if (waiting[k] == 0) ends(k);
    });
  }
  while (!queue.empty()) {
    const std::uint32_t symbol = queue.back();
    queue.pop_back();
    for (std::uint32_t u = user_begin[symbol]; u < user_begin[symbol + 1]; ++u) {
      if (--waiting[users[u]] == 0) ends(users[u]);
    }
  }
  return productive;
}

std::vector<bool> Reachable(const Grammar& grammar, std::uint32_t start,
                            std::span<const std::pair<std::uint32_t, std::uint32_t>> also_named,
                            std::uint32_t anywhere) {
  std::vector<bool> reached(grammar.Symbols(), false);
  std::vector<std::uint32_t> stack;
  auto reach = [&](std::uint32_t symbol) {
    if (!reached[symbol]) {
      reached[symbol] = true;
      stack.push_back(symbol);
    }
  };
  auto reach_also_named_by = [&](std::uint32_t symbol) {
    auto at = std::lower_bound(also_named.begin(), also_named.end(),
                               std::pair<std::uint32_t, std::uint32_t>{symbol, 0});
    for (; at != also_named.end() && at->first == symbol; ++at) reach(at->second);
  };
  reach(start);
  reach_also_named_by(anywhere);
  while (!stack.empty()) {
    const std::uint32_t symbol = stack.back();
    stack.pop_back();
    grammar.ForChosen(symbol, [&](std::uint32_t k) {
      for (std::uint32_t p = grammar.RefsBegin(k); p < grammar.RefsEnd(k); ++p) reach(grammar.refs[p]);
    });
    if (!also_named.empty()) reach_also_named_by(symbol);
  }
  return reached;
}

Analysis Analyse(const Grammar& grammar, const std::vector<bool>& productive, std::uint32_t start) {
  return Process(grammar, productive).Run(start);
}

}  // namespace praatwiel::branching
