// The tolerances and work budgets of the analyses' numerics: how near is
// near enough, and how much work a recursive part may take before the
// analysis says that it is too large to work out.
#pragma once

#include <cstddef>

namespace praatwiel::numeric {

// Newton's method on a least fixed point: at most this many steps, and done
// once no value moves by as much as kSettled.  It doubles its correct
// digits a step, but gains only one bit a step near a critical point, where
// the solution is a double root.
inline constexpr int kNewtonSteps = 100;
inline constexpr double kSettled = 1e-14;

// Sweeps (each value in turn from the latest of the others): at least
// kLeastSweeps, and as many more as kSweepWork, in terms looked at, allows.
inline constexpr std::size_t kLeastSweeps = 100;
inline constexpr std::size_t kSweepWork = 20'000'000;

// Recognition's unit cycles too large to invert are swept in every span
// that reaches them, within this many terms looked at.
inline constexpr std::size_t kUnitSweepWork = 50'000'000;

// A Newton step solved as a dense matrix up to this many unknowns: a dense
// solve costs the cube of the part, and a grammar may consist of such parts.
inline constexpr std::size_t kDenseLimit = 100;

// The check's sparse elimination of a recursive part: the entries that it
// may touch, and that it may hold at once.  It keeps a cycle's matrix as
// sparse as the cycle, however long; a part in which symbols lead to many
// others far apart can fill it.  Such a part mixes fast and is solved by
// sweeps instead.
inline constexpr std::size_t kEliminationWork = 20'000'000;
inline constexpr std::size_t kEliminationEntries = 2'000'000;

// A pivot of I - M below this: the recursion is at or past break-even, and
// its mean is infinite.
inline constexpr double kPivotTolerance = 1e-9;

// A probability this close to 1 is 1.  At a critical point, where 1 is a
// double root, no method in double precision gets nearer to it than about
// the square root of the rounding error, 1e-8; a recursion that is only
// that little past the edge shows as an infinite mean instead.
inline constexpr double kOneTolerance = 1e-6;

// Sweeps of a mean, c = M c + b: settled once no value moves by this part
// of itself (of 1 below 1), and infinite once the first passes kEndlessMean.
inline constexpr double kMeanSettled = 1e-13;
inline constexpr double kEndlessMean = 1e15;

}  // namespace praatwiel::numeric
