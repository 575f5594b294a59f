/*
 * Factors a dense matrix into L and U within one array by partial pivoting, and solves for a
 * right-hand side in place by the recorded row swaps, then forward and back substitution. A Factor
 * that returns false leaves the factors half made.
 */
#include "numeric/dense_lu.h"

#include <cmath>
#include <utility>

namespace praatwiel {

bool DenseLu::Factor(std::vector<double> a, std::size_t n) {
  n_ = n;
  lu_ = std::move(a);
  pivot_.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i) {
      if (std::fabs(lu_[i * n + k]) > std::fabs(lu_[p * n + k])) p = i;
    }
    if (std::fabs(lu_[p * n + k]) < 1e-300) return false;
    pivot_[k] = static_cast<std::uint32_t>(p);
    if (p != k) {
      // Whole rows change places, the multipliers left of column k too, so that Solve can apply
      // every swap before it substitutes.
      for (std::size_t j = 0; j < n; ++j) std::swap(lu_[k * n + j], lu_[p * n + j]);
    }
    for (std::size_t i = k + 1; i < n; ++i) {
      const double factor = lu_[i * n + k] /= lu_[k * n + k];
      if (factor == 0) continue;
      for (std::size_t j = k + 1; j < n; ++j) lu_[i * n + j] -= factor * lu_[k * n + j];
    }
  }
  return true;
}

void DenseLu::Solve(std::vector<double>& x) const {
  const std::size_t n = n_;
  for (std::size_t k = 0; k < n; ++k) std::swap(x[k], x[pivot_[k]]);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < i; ++j) x[i] -= lu_[i * n + j] * x[j];
  }
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = i + 1; j < n; ++j) x[i] -= lu_[i * n + j] * x[j];
    x[i] /= lu_[i * n + i];
  }
}

}  // namespace praatwiel
