// A dense linear system factored once (LU with partial pivoting) and solved
// for as many right-hand sides as wanted: the analyses' small recursive
// parts, where a matrix is full enough that sparsity does not pay.  The
// check's parts, which are sparse and can be large, have the elimination of
// branching.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace praatwiel {

class DenseLu {
 public:
  // `a`: n rows of n, one after the other.  False when it is singular, as
  // far as doubles can tell.
  bool Factor(std::vector<double> a, std::size_t n);
  // `x`: the right-hand side in, the solution out.  Only after a Factor
  // that succeeded.
  void Solve(std::vector<double>& x) const;

 private:
  std::size_t n_ = 0;
  std::vector<double> lu_;
  std::vector<std::uint32_t> pivot_;
};

}  // namespace praatwiel
