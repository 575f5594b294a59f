// The Knuth-Morris-Pratt automaton of one pattern, for the removals and
// replacements of every occurrence that must search on from where a change
// joined two pieces, without going back to the start.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace praatwiel {

class KmpMatcher {
 public:
  // `pattern` (not empty) and `fail`, room for the automaton's table, must
  // outlive the matcher.
  KmpMatcher(std::string_view pattern, std::vector<std::uint32_t>& fail) : pattern_(pattern) {
    const std::size_t m = pattern.size();
    fail.assign(m + 1, 0);
    for (std::size_t i = 1, k = 0; i < m; ++i) {
      while (k > 0 && pattern[i] != pattern[k]) k = fail[k];
      if (pattern[i] == pattern[k]) ++k;
      fail[i + 1] = static_cast<std::uint32_t>(k);
    }
    fail_ = fail.data();
  }

  // How much of the pattern a text ends in that ended in `k` bytes of it,
  // once `c` follows; the pattern's size when it then ends in all of it.
  std::size_t Step(std::size_t k, char c) const {
    while (k > 0 && c != pattern_[k]) k = fail_[k];
    return c == pattern_[k] ? k + 1 : k;
  }
  // How much of the pattern `text` ends in, for a text without a whole
  // occurrence: only its last bytes, one fewer than the pattern's, count.
  std::size_t Ending(std::string_view text) const {
    std::size_t k = 0;
    for (const char c : text.substr(text.size() - std::min(text.size(), pattern_.size() - 1))) k = Step(k, c);
    return k;
  }

 private:
  std::string_view pattern_;
  const std::uint32_t* fail_;
};

}  // namespace praatwiel
