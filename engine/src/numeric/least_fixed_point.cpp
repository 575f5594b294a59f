/*
 * Gathers I - J a row at a time and factors a copy, so that a_ outlasts the solve.
 */
#include "numeric/least_fixed_point.h"

namespace praatwiel {

void DenseStep::SetRow(std::uint32_t i, std::vector<Term>& derivatives) {
  std::fill(row_.begin(), row_.end(), 0.0);
  // Adding merges the terms that share a column.
  for (const Term& t : derivatives) row_[t.column] += t.value;
  for (std::size_t j = 0; j < n_; ++j) a_[i * n_ + j] = (i == j ? 1.0 : 0.0) - row_[j];
}

NewtonStep::Outcome DenseStep::Solve(std::vector<double>& d) {
  if (!lu_.Factor(a_, n_)) return Outcome::Singular;
  lu_.Solve(d);
  return Outcome::Solved;
}

}  // namespace praatwiel
