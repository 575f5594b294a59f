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

  std::uint32_t Next() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
  }

  int Draw() override {
    // 4294967296 % 100 == 96: the lowest 96 values would make 1..96 a shade
    // likelier than 97..100, so they are drawn again.
    std::uint32_t x;
    do {
      x = Next();
    } while (x < 96u);
    return static_cast<int>(x % 100u) + 1;
  }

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
