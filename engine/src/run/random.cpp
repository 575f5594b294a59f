/*
 * Supplies random draws from one generator, seeded once per process, or replays scripted ones in
 * order.
 */
#include "praatwiel/random.h"

#include <chrono>
#include <random>
#include <stdexcept>

namespace praatwiel {

void Generator::Seed(std::uint64_t seed) {
  // Cleared first, so that earlier draws do not carry over.
  state_ = 0;
  Next();
  state_ += seed;
  Next();
}

Generator& ProcessGenerator() {
  static Generator generator([] {
    std::random_device entropy;
    const std::uint64_t noise = (std::uint64_t{entropy()} << 32) | entropy();
    // The clock varies the seed even where random_device is deterministic.
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return noise ^ ticks;
  }());
  return generator;
}

int ScriptedDraws::Draw() {
  // Calling front() on an empty queue would be undefined.
  if (draws_.empty()) throw std::logic_error("no scripted draw left");
  const int r = draws_.front();
  draws_.pop_front();
  return r;
}

}  // namespace praatwiel
