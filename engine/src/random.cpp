/*
 * Gives draws from 1 to 100, either from a 64-bit linear congruential state whose output is
 * permuted (PCG), or in order from a queue set beforehand.
 */
#include "praatwiel/random.h"

#include <chrono>
#include <random>
#include <stdexcept>

namespace praatwiel {

namespace {
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;
}  // namespace

void Generator::Seed(std::uint64_t seed) {
  state_ = 0;
  Next();
  state_ += seed;
  Next();
}

std::uint32_t Generator::Next() {
  const std::uint64_t old = state_;
  state_ = old * kMultiplier + kIncrement;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<std::uint32_t>(old >> 59u);
  // The mask makes the left shift 0 when rot is 0, since a shift by 32 would be undefined.
  return (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
}

int Generator::Draw() {
  // 4294967296 % 100 == 96: the lowest 96 values would make 1..96 a shade
  // likelier than 97..100, so they are drawn again.
  constexpr std::uint32_t kReject = 96;
  std::uint32_t x;
  do {
    x = Next();
  } while (x < kReject);
  // The first value kept, 96, gives 97, and 100 gives 1; 42949672 values lead to each result.
  return static_cast<int>(x % 100u) + 1;
}

Generator& ProcessGenerator() {
  // Seeded once, at the first call; later calls return the same generator, its state moved on.
  static Generator generator([] {
    std::random_device entropy;
    const std::uint64_t noise = (std::uint64_t{entropy()} << 32) | entropy();
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return noise ^ ticks;
  }());
  return generator;
}

int ScriptedDraws::Draw() {
  if (draws_.empty()) throw std::logic_error("no scripted draw left");
  const int r = draws_.front();
  draws_.pop_front();
  return r;
}

}  // namespace praatwiel
