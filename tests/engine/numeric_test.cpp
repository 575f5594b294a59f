// The recursive parts of a graph and the least fixed points that the check
// and recognition solve part by part.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "numeric/components.h"
#include "numeric/least_fixed_point.h"
#include "budgets.h"

namespace praatwiel {
namespace {

struct Graph {
  std::vector<std::uint32_t> begin, edges;
};

Graph GraphOf(std::uint32_t n, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& arcs) {
  Graph g;
  g.begin.assign(n + 1, 0);
  for (const auto& [from, to] : arcs) ++g.begin[from + 1];
  for (std::uint32_t s = 0; s < n; ++s) g.begin[s + 1] += g.begin[s];
  g.edges.resize(arcs.size());
  std::vector<std::uint32_t> fill(g.begin.begin(), g.begin.end() - 1);
  for (const auto& [from, to] : arcs) g.edges[fill[from]++] = to;
  return g;
}

std::vector<std::uint32_t> MembersOf(const Components& parts, std::size_t c) {
  const auto members = parts.Members(c);
  return {members.begin(), members.end()};
}

// A graph that hands out its own edges, as the check's grammar does.
struct OwnEdges {
  const Graph& g;
  std::uint32_t First(std::uint32_t s) const { return g.begin[s]; }
  bool Next(std::uint32_t s, std::uint32_t& at, std::uint32_t& t) const {
    if (at == g.begin[s + 1]) return false;
    t = g.edges[at++];
    return true;
  }
};

TEST(StrongComponents, ChildrenFirstFromEveryRootOrFromOne) {
  // 0 -> 1 <-> 2, 1 -> 3, 4 -> 0, 5 -> 5.
  const Graph g = GraphOf(6, {{0, 1}, {1, 2}, {1, 3}, {2, 1}, {4, 0}, {5, 5}});
  const Components all = StrongComponents(g.begin, g.edges);
  ASSERT_EQ(all.Count(), 5u);
  EXPECT_EQ(MembersOf(all, 0), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(MembersOf(all, 1), (std::vector<std::uint32_t>{2, 1}));  // deepest first
  EXPECT_EQ(MembersOf(all, 2), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(MembersOf(all, 3), (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(MembersOf(all, 4), (std::vector<std::uint32_t>{5}));
  EXPECT_EQ(all.of[2], 1u);
  EXPECT_EQ(all.of[1], 1u);
  EXPECT_FALSE(Cyclic(all, 0, g.begin, g.edges));
  EXPECT_TRUE(Cyclic(all, 1, g.begin, g.edges));
  EXPECT_TRUE(Cyclic(all, 4, g.begin, g.edges));

  // From 0, in the same order, neither 4 nor 5.
  std::vector<std::vector<std::uint32_t>> from_root;
  ForEachStrongComponent(OwnEdges{g}, 6, 0u, nullptr, [&](std::span<const std::uint32_t> members) {
    from_root.emplace_back(members.begin(), members.end());
  });
  EXPECT_EQ(from_root, (std::vector<std::vector<std::uint32_t>>{{3}, {2, 1}, {0}}));
  // Leaving 2 out breaks the cycle.
  const std::vector<bool> without_2 = {true, true, false, true, true, true};
  const Components rest = StrongComponents(g.begin, g.edges, &without_2);
  ASSERT_EQ(rest.Count(), 5u);
  EXPECT_EQ(MembersOf(rest, 1), (std::vector<std::uint32_t>{1}));
  EXPECT_GE(rest.of[2], rest.Count());
}

TEST(StrongComponents, AChainAsLongAsAGrammarNeedsNoMachineStack) {
  const std::uint32_t n = 1'000'000;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> arcs;
  for (std::uint32_t s = 0; s + 1 < n; ++s) arcs.push_back({s, s + 1});
  const Graph g = GraphOf(n, arcs);
  const Components parts = StrongComponents(g.begin, g.edges);
  ASSERT_EQ(parts.Count(), n);
  EXPECT_EQ(MembersOf(parts, 0), (std::vector<std::uint32_t>{n - 1}));
  EXPECT_EQ(MembersOf(parts, n - 1), (std::vector<std::uint32_t>{0}));
}

// x_i = the sum of a row's products, each a coefficient times unknowns (an
// unknown perhaps more than once).
struct Polynomials {
  struct Product {
    double coefficient;
    std::vector<std::uint32_t> unknowns;
  };
  std::vector<std::vector<Product>> rows;

  double Value(std::uint32_t i, const std::vector<double>& x) const {
    double sum = 0;
    for (const Product& p : rows[i]) {
      double v = p.coefficient;
      for (const std::uint32_t u : p.unknowns) v *= x[u];
      sum += v;
    }
    return sum;
  }
  double WithDerivatives(std::uint32_t i, const std::vector<double>& x, std::vector<Term>& derivatives) const {
    for (const Product& p : rows[i]) {
      for (std::size_t k = 0; k < p.unknowns.size(); ++k) {
        double v = p.coefficient;
        for (std::size_t j = 0; j < p.unknowns.size(); ++j) v *= j == k ? 1.0 : x[p.unknowns[j]];
        derivatives.push_back({p.unknowns[k], v});
      }
    }
    return Value(i, x);
  }
  std::size_t Work() const {
    std::size_t work = 0;
    for (const auto& row : rows) {
      for (const Product& p : row) work += 1 + p.unknowns.size();
    }
    return work;
  }
  bool Solve(std::vector<double>& x, NewtonStep* step = nullptr) const {
    return LeastFixedPoint(
        rows.size(), Work(), [&](std::uint32_t i, const std::vector<double>& at) { return Value(i, at); },
        [&](std::uint32_t i, const std::vector<double>& at, std::vector<Term>& d) { return WithDerivatives(i, at, d); },
        x, step);
  }
};

// A cycle of n: x_i = ending + going_on x_{i+1}^2, whose least solution is
// the least root of going_on y^2 - y + ending.
Polynomials Cycle(std::uint32_t n, double ending, double going_on) {
  Polynomials f;
  for (std::uint32_t i = 0; i < n; ++i) f.rows.push_back({{ending, {}}, {going_on, {(i + 1) % n, (i + 1) % n}}});
  return f;
}

TEST(LeastFixedPoint, TheLeastSolutionNotTheOtherOne) {
  // y = 0.4 + 0.6 y^2 holds at 2/3 and at 1; the chance of ending is 2/3.
  // Both the dense Newton steps and the sweeps of a part too large for
  // them rise to it.
  for (const std::uint32_t n : {std::uint32_t{1}, std::uint32_t{7}, std::uint32_t{numeric::kDenseLimit + 50}}) {
    std::vector<double> x;
    EXPECT_TRUE(Cycle(n, 0.4, 0.6).Solve(x)) << n;
    ASSERT_EQ(x.size(), n);
    for (const double v : x) EXPECT_NEAR(v, 2.0 / 3, 1e-12) << n;
  }
  // Two unknowns that name each other once and themselves never.
  Polynomials pair;
  pair.rows = {{{0.5, {}}, {0.5, {1, 1}}}, {{0.2, {}}, {0.8, {0, 0}}}};
  std::vector<double> x;
  EXPECT_TRUE(pair.Solve(x));
  ASSERT_EQ(x.size(), 2u);
  EXPECT_NEAR(x[0], pair.Value(0, x), 1e-13);
  EXPECT_NEAR(x[1], pair.Value(1, x), 1e-13);
  EXPECT_LT(x[0], 1 - 1e-3);  // and not the solution at 1
}

TEST(LeastFixedPoint, ACriticalPartEndsForSure) {
  // y = 0.5 + 0.5 y^2: 1 is a double root, where plain iteration from 0
  // creeps (after a hundred sweeps it is still 2 % short) and Newton's
  // method gains a bit a step.
  std::vector<double> x;
  EXPECT_TRUE(Cycle(3, 0.5, 0.5).Solve(x));
  for (const double v : x) EXPECT_GT(v, 1 - numeric::kOneTolerance);
}

// Dense steps that count themselves, or that are always too large.
class CountingStep final : public NewtonStep {
 public:
  CountingStep(std::size_t n, bool too_large) : dense_(n), too_large_(too_large) {}
  void SetRow(std::uint32_t i, std::vector<Term>& derivatives) override { dense_.SetRow(i, derivatives); }
  Outcome Solve(std::vector<double>& d) override {
    ++solves;
    return too_large_ ? Outcome::TooLarge : dense_.Solve(d);
  }
  int solves = 0;

 private:
  DenseStep dense_;
  bool too_large_;
};

TEST(LeastFixedPoint, AStepTooLargeGivesWayToSweeps) {
  const Polynomials f = Cycle(5, 0.4, 0.6);
  std::vector<double> by_newton, by_sweeps;
  CountingStep newton(5, false), too_large(5, true);
  EXPECT_TRUE(f.Solve(by_newton, &newton));
  EXPECT_TRUE(f.Solve(by_sweeps, &too_large));
  // Newton's steps double the correct digits: a wrong derivative would
  // take tens of them.
  EXPECT_GT(newton.solves, 2);
  EXPECT_LE(newton.solves, 10);
  EXPECT_EQ(too_large.solves, 1);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(by_newton[i], 2.0 / 3, 1e-13);
    EXPECT_NEAR(by_sweeps[i], 2.0 / 3, 1e-12);
  }
}

TEST(LeastFixedPoint, SweepsThatRunOutOfWorkSaySoAndStayBelow) {
  // A critical part too large for dense steps, each sweep counted as most
  // of the work allowed: the sweeps stop far short of 1.
  Polynomials f = Cycle(numeric::kDenseLimit + 1, 0.5, 0.5);
  std::vector<double> x;
  const bool settled = LeastFixedPoint(
      f.rows.size(), numeric::kSweepWork, [&](std::uint32_t i, const std::vector<double>& at) { return f.Value(i, at); },
      [&](std::uint32_t i, const std::vector<double>& at, std::vector<Term>& d) { return f.WithDerivatives(i, at, d); },
      x);
  EXPECT_FALSE(settled);
  for (const double v : x) {
    EXPECT_GT(v, 0.5);
    EXPECT_LT(v, 0.99);
  }
}

}  // namespace
}  // namespace praatwiel
