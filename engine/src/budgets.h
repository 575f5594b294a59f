// Every budget and tolerance of the check and the analyses in one place:
// how much work or memory each may take before it says that a grammar or a
// text is too large for it, and how near is near enough.  The budgets that
// a caller quotes in its messages are in the public headers: the chart's
// (recognise.h), the count's and the derivations' (statistics.h), the
// repeats in a row of different sentences (different.h).
#pragma once

#include <cstddef>
#include <cstdint>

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
// that reaches them: at least kLeastUnitSweeps times, and as many more as
// kUnitSweepWork, in terms looked at, allows, until no value moves by
// kUnitSettled of the largest.
inline constexpr std::size_t kLeastUnitSweeps = 10;
inline constexpr std::size_t kUnitSweepWork = 50'000'000;
inline constexpr double kUnitSettled = 1e-17;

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

namespace praatwiel::statistics {

// The best-first search stops after so many partial derivations taken from
// its queue, or so many made, or so many symbols waiting in them, or so many
// steps spent writing out finished sentences: a grammar whose sentences never
// end stops it as well as one with more derivations than can be looked at.
inline constexpr std::size_t kMostSearchPops = 10'000;
inline constexpr std::size_t kMostSearchNodes = 200'000;
inline constexpr std::size_t kMostSearchCells = 10'000'000;
inline constexpr std::size_t kMostSearchSteps = 20'000'000;

// Recognition gives the exact chance of so many sentences found at most, of
// so many bytes together: the ten to list and those that might still pass
// them.
inline constexpr std::size_t kMostRecognised = 20;
inline constexpr std::size_t kMostRecognisedBytes = std::size_t{1} << 24;

// The lengths' spread keeps a chance per symbol per length: past these it
// stops at the length it has reached.
inline constexpr double kMostLengthValues = 3e7;
inline constexpr double kMostLengthWork = 3e9;

// A cycle of single-symbol alternatives is solved as one dense system, which
// holds the square of its size and costs the cube: past these, the lengths
// are not worked out.  A factorisation cannot be stopped halfway, and one of
// 800 takes some 50 ms.
inline constexpr std::size_t kMostCycleSize = 800;
inline constexpr double kMostCycleValues = 2e7;
inline constexpr double kMostCycleWork = 1e10;

}  // namespace praatwiel::statistics

namespace praatwiel {

// Drawing again until a new sentence comes is exact, but slow once nearly
// all of the chance lies with sentences already drawn.  After this many
// repeats in a row the grammar's sentences are listed, where they can be,
// and the rest is drawn from the list.
inline constexpr std::int64_t kRepeatsBeforeListing = 1'000;
// The list is given up past so many choices made in all, or so many bytes
// of different sentences: the grammar makes too many to list.
inline constexpr std::int64_t kMostListedChoices = 20'000'000;
inline constexpr std::size_t kMostListedBytes = std::size_t{64} << 20;

}  // namespace praatwiel
