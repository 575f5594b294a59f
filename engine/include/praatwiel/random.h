// Where the choices of a sentence get their draws.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace praatwiel {

// A source of draws r from 1 to 100, each equally likely.
class DrawSource {
 public:
  virtual ~DrawSource() = default;
  virtual int Draw() = 0;
};

// A small permuted congruential generator (PCG32, XSH RR).  Its output is
// fixed by its seed on every platform, and the draw rejects the top sliver of
// the 32-bit range so that all 100 values are equally likely.
class Generator final : public DrawSource {
 public:
  explicit Generator(std::uint64_t seed) { Seed(seed); }
  void Seed(std::uint64_t seed);
  std::uint32_t Next();
  int Draw() override;

 private:
  std::uint64_t state_ = 0;
};

// The one generator of the process, seeded once from the system's entropy
// source and a high-resolution clock; a seed given later replaces that.
Generator& ProcessGenerator();

// Draws given in advance, for reproducing a worked example; a draw past the
// end of the script is a programming error and throws std::logic_error.
class ScriptedDraws final : public DrawSource {
 public:
  explicit ScriptedDraws(const std::vector<int>& draws) : draws_(draws.begin(), draws.end()) {}
  int Draw() override;
  bool Exhausted() const { return draws_.empty(); }

 private:
  std::deque<int> draws_;
};

}  // namespace praatwiel
