// The least solution of x = f(x), for f a system of polynomials without a
// negative coefficient whose least solution lies in [0, 1]^n: the chance
// that an expansion ends, or that a symbol spans nothing, one recursive
// part of a grammar at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "numeric/dense_lu.h"
#include "budgets.h"

namespace praatwiel {

// An entry of a row of a matrix.
struct Term {
  std::uint32_t column;
  double value;
};

// The linear system of one Newton step, (I - J) d = f(x) - x.
class NewtonStep {
 public:
  enum class Outcome { Solved, Singular, TooLarge };
  // Row i of the Jacobian J: f_i's partial derivatives in any order, a
  // column perhaps more than once; may reorder them.
  virtual void SetRow(std::uint32_t i, std::vector<Term>& derivatives) = 0;
  // Once every row is set: the right-hand side in, d out.
  virtual Outcome Solve(std::vector<double>& d) = 0;

 protected:
  ~NewtonStep() = default;
};

// As one dense matrix, LU with partial pivoting.
class DenseStep final : public NewtonStep {
 public:
  explicit DenseStep(std::size_t n) : n_(n), a_(n * n), row_(n) {}
  void SetRow(std::uint32_t i, std::vector<Term>& derivatives) override;
  Outcome Solve(std::vector<double>& d) override;

 private:
  std::size_t n_;
  std::vector<double> a_, row_;
  DenseLu lu_;
};

namespace least_fixed_point {

// x = f(x) again and again, each value from the latest of the others: from
// 0 it rises to the least solution.
template <class Value>
bool Sweeps(std::size_t n, std::size_t sweep_work, const Value& value, std::vector<double>& x) {
  const std::size_t sweeps = std::max(numeric::kLeastSweeps, numeric::kSweepWork / std::max<std::size_t>(sweep_work, 1));
  x.assign(n, 0.0);
  for (std::size_t sweep = 0; sweep < sweeps; ++sweep) {
    double change = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const double next = value(i, x);
      change = std::max(change, std::fabs(next - x[i]));
      x[i] = next;
    }
    if (change < numeric::kSettled) return true;
  }
  return false;
}

}  // namespace least_fixed_point

// The least solution of the system of `n` unknowns whose f_i(x) is
// `value(i, x)`; `with_derivatives(i, x, derivatives)` gives it too, and
// appends f_i's partial derivatives to `derivatives`.  `sweep_work`: the
// terms that one evaluation of every f_i looks at.
//
// Newton's method from 0, each value kept in [0, 1]: it rises to the least
// solution, also near a critical point, where plain iteration creeps.  Its
// steps are solved by `step`, or, without one, as a dense matrix up to
// numeric::kDenseLimit unknowns.  A larger system, or one whose step is too
// large, is solved by sweeps from 0 instead, within the work of
// numeric::kSweepWork.  A singular step ends the method where it stands, as
// near as doubles can tell.  False when the sweeps run out of work before x
// settles: x then holds their last values, below the solution.
template <class Value, class WithDerivatives>
bool LeastFixedPoint(std::size_t n, std::size_t sweep_work, const Value& value,
                     const WithDerivatives& with_derivatives, std::vector<double>& x, NewtonStep* step = nullptr) {
  std::optional<DenseStep> dense;
  if (step == nullptr) {
    if (n > numeric::kDenseLimit) return least_fixed_point::Sweeps(n, sweep_work, value, x);
    step = &dense.emplace(n);
  }
  x.assign(n, 0.0);
  std::vector<double> d(n);
  std::vector<Term> derivatives;
  for (int round = 0; round < numeric::kNewtonSteps; ++round) {
    for (std::uint32_t i = 0; i < n; ++i) {
      derivatives.clear();
      const double f = with_derivatives(i, x, derivatives);
      step->SetRow(i, derivatives);
      d[i] = f - x[i];
    }
    switch (step->Solve(d)) {
      case NewtonStep::Outcome::TooLarge:
        return least_fixed_point::Sweeps(n, sweep_work, value, x);
      case NewtonStep::Outcome::Singular:
        return true;
      case NewtonStep::Outcome::Solved:
        break;
    }
    double change = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double next = std::clamp(x[i] + d[i], 0.0, 1.0);
      change = std::max(change, std::fabs(next - x[i]));
      x[i] = next;
    }
    if (change < numeric::kSettled) return true;
  }
  return true;
}

}  // namespace praatwiel
