// The analyses' look at a stop request, after about so much work: often
// enough to answer within a millisecond or so, and a count costs less than
// a look.
#pragma once

#include <cstddef>
#include <stop_token>
#include <utility>

namespace praatwiel {

struct StopRequested {};

class StopCheck {
 public:
  // `every`: the work between two looks.
  explicit StopCheck(std::stop_token token, std::size_t every = kEvery)
      : token_(std::move(token)), every_(every), left_(every) {}
  // `work`: roughly the simple steps done since the last call.
  void operator()(std::size_t work = 1) {
    if (Due(work)) Now();
  }
  // Whether it is time for a look, which the caller then takes with Now,
  // and with it any look of its own.
  bool Due(std::size_t work = 1) {
    if (left_ > work) {
      left_ -= work;
      return false;
    }
    left_ = every_;
    return true;
  }
  void Now() const {
    if (token_.stop_requested()) throw StopRequested{};
  }
  const std::stop_token& Token() const { return token_; }

 private:
  static constexpr std::size_t kEvery = std::size_t{1} << 16;
  std::stop_token token_;
  std::size_t every_;
  std::size_t left_;
};

}  // namespace praatwiel
