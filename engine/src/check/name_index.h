// The names of a grammar's rule lines, searched for the one an unknown name
// most likely meant: what "Bedoel je" offers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace praatwiel {

namespace name_index {

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool SameButCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace name_index

// The names that a line rewrites, found again by a name that is at most two
// edits from one of them, or the same but for case.  The names are kept by
// length and then in byte order, which makes those of one length a trie
// without building one: the names that share a beginning stand together,
// and the bytes that all names of a range share are read once for the whole
// range, however long.  A search walks the names of each length near the
// one looked for, with the edit distance to it, as far as that can still
// end within the edits allowed, the difference in length counted: names
// that differ only near their end, after a long beginning that they share,
// are so told apart without comparing them all.  First one edit is allowed,
// then two.
class NameIndex {
 public:
  // `names` by line: the first of two equally good ones is the answer.  Two
  // lines may give the same name.
  explicit NameIndex(const std::vector<std::string_view>& names) {
    for (std::uint32_t i = 0; i < names.size(); ++i) {
      cases_.push_back({CaseKey(names[i]), i});
      sorted_.push_back({names[i], i});
    }
    std::sort(cases_.begin(), cases_.end());
    std::sort(sorted_.begin(), sorted_.end(), [](const Named& a, const Named& b) {
      return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });
  }

  // The closest name by the rules of "bedoel je", or -1.
  std::int64_t Closest(std::string_view name) {
    // The same name in other case first, then the fewest edits, then the
    // earliest line.
    for (auto at = std::lower_bound(cases_.begin(), cases_.end(), Keyed{CaseKey(name), 0});
         at != cases_.end() && at->first == CaseKey(name); ++at) {
      if (name_index::SameButCase(NameOnLine(at->second), name)) return at->second;  // sorted by line within a key
    }
    for (int edits = 1; edits <= kMostEdits; ++edits) {
      best_ = -1;
      best_score_ = edits + 1;
      for (std::size_t size = name.size() > static_cast<std::size_t>(edits) ? name.size() - edits : 0;
           size <= name.size() + edits; ++size) {
        Search(name, size, edits);
      }
      if (best_ >= 0) return best_;
    }
    return -1;
  }

 private:
  static constexpr int kMostEdits = 2;
  static constexpr int kBand = 2 * kMostEdits + 1;
  using Keyed = std::pair<std::uint64_t, std::uint32_t>;
  struct Named {
    std::string_view name;
    std::uint32_t line;  // its place among the names by line
  };
  // One row of the edit distances of a beginning of d bytes to the
  // beginnings of the name looked for, only where they can be the edits
  // allowed or fewer: those of j = d - 2 .. d + 2 bytes, in band place
  // j - d + 2, capped one above the edits allowed.
  using Row = std::array<std::uint8_t, kBand>;
  // Names that share their first `depth` bytes, at least.
  struct Range {
    std::uint32_t lo, hi;  // in sorted_
    std::size_t depth;
  };

  std::string_view NameOnLine(std::uint32_t line) {
    if (by_line_.empty()) {
      by_line_.resize(sorted_.size());
      for (const Named& named : sorted_) by_line_[named.line] = named.name;
    }
    return by_line_[line];
  }

  // Notes the names of `size` bytes at most `edits` from `name` that beat
  // the best so far.  Two short names are always a few edits apart: a
  // suggestion must keep something of the name.
  void Search(std::string_view name, std::size_t size, int edits) {
    const auto by_size = [](const Named& named, std::size_t s) { return named.name.size() < s; };
    const auto first = std::lower_bound(sorted_.begin(), sorted_.end(), size, by_size);
    const auto last = std::lower_bound(first, sorted_.end(), size + 1, by_size);
    if (first == last) return;
    const int too_far = edits + 1;
    const auto m = static_cast<std::int64_t>(name.size());
    const auto n = static_cast<std::int64_t>(size);
    rows_.resize(size + 1);
    // The fewest edits that the cell of band place t of row d can end in:
    // what it holds, and one for each byte that one side has left over.
    auto at_least = [&](const Row& row, std::size_t d, int t) {
      const std::int64_t j = static_cast<std::int64_t>(d) - kMostEdits + t;
      const std::int64_t left = (n - static_cast<std::int64_t>(d)) - (m - j);
      return row[static_cast<std::size_t>(t)] + static_cast<int>(left < 0 ? -left : left);
    };
    auto alive = [&](std::size_t d) {
      for (int t = 0; t < kBand; ++t) {
        if (at_least(rows_[d], d, t) <= edits) return true;
      }
      return false;
    };
    for (int t = 0; t < kBand; ++t) {
      const int j = t - kMostEdits;
      rows_[0][static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(j < 0 || j > m || j > edits ? too_far : j);
    }
    // The row one byte deeper: from a substitution, a deletion or an
    // insertion.
    auto step = [&](std::size_t d, unsigned char c) {
      const Row& row = rows_[d];
      Row& next = rows_[d + 1];
      for (int t = 0; t < kBand; ++t) {
        const std::int64_t j = static_cast<std::int64_t>(d) + 1 - kMostEdits + t;
        int best = too_far;
        if (j == 0) {
          best = static_cast<int>(d) + 1;
        } else if (j > 0 && j <= m) {
          best = row[static_cast<std::size_t>(t)] + (c != static_cast<unsigned char>(name[static_cast<std::size_t>(j - 1)]));
          if (t + 1 < kBand) best = std::min(best, row[static_cast<std::size_t>(t) + 1] + 1);
          if (t > 0) best = std::min(best, next[static_cast<std::size_t>(t) - 1] + 1);
        }
        next[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(std::min(best, too_far));
      }
      return alive(d + 1);
    };
    if (!alive(0)) return;

    // Unsigned, as the names are sorted.
    const auto byte_at = [](const Named& named, std::size_t d) { return static_cast<unsigned char>(named.name[d]); };
    ranges_.assign(1, {static_cast<std::uint32_t>(first - sorted_.begin()),
                       static_cast<std::uint32_t>(last - sorted_.begin()), 0});
    while (!ranges_.empty()) {
      const Range range = ranges_.back();
      ranges_.pop_back();
      const std::uint32_t lo = range.lo;
      const std::uint32_t hi = range.hi;
      std::size_t d = range.depth;
      // The bytes that the whole range shares are those that its first and
      // last name share.
      const std::string_view low = sorted_[lo].name, high = sorted_[hi - 1].name;
      const auto shared = static_cast<std::size_t>(
          std::mismatch(low.begin(), low.end(), high.begin(), high.end()).first - low.begin());
      bool going = true;
      for (; d < shared && going; ++d) going = step(d, static_cast<unsigned char>(low[d]));
      if (!going) continue;
      if (d == size) {
        // One name, whole, perhaps on more than one line.
        const int score = rows_[d][static_cast<std::size_t>(m - n + kMostEdits)];
        std::uint32_t line = sorted_[lo].line;
        for (std::uint32_t i = lo + 1; i < hi; ++i) line = std::min(line, sorted_[i].line);
        if (score <= edits && static_cast<std::size_t>(score) < std::min(size, name.size()) &&
            (score < best_score_ || (score == best_score_ && std::int64_t{line} < best_))) {
          best_score_ = score;
          best_ = line;
        }
        continue;
      }
      // The ranges one byte deeper, each taken only when its byte keeps the
      // walk going; it takes that step again, as a later one writes over
      // the row.  With no edit to spare, where no byte of a name is left
      // over to drop, only a byte of the name looked for that comes next
      // without an edit can follow.
      const Row& row = rows_[d];
      unsigned char wanted[kBand];
      std::size_t count = 0;
      bool any = false;
      for (int t = 0; t < kBand && !any; ++t) {
        const std::int64_t j = static_cast<std::int64_t>(d) - kMostEdits + t;
        const int bound = at_least(row, d, t);
        if (bound < edits) {
          any = true;
        } else if (bound == edits && j < m) {
          any = (n - static_cast<std::int64_t>(d)) - (m - j) > 0;
          const auto c = static_cast<unsigned char>(name[static_cast<std::size_t>(j)]);
          if (std::find(wanted, wanted + count, c) == wanted + count) wanted[count++] = c;
        }
      }
      if (!any) {
        for (const unsigned char* c = wanted; c != wanted + count; ++c) {
          const auto from = std::partition_point(sorted_.begin() + lo, sorted_.begin() + hi,
                                                 [&](const Named& named) { return byte_at(named, d) < *c; });
          const auto to = std::partition_point(from, sorted_.begin() + hi,
                                               [&](const Named& named) { return byte_at(named, d) == *c; });
          if (from != to && step(d, *c)) {
            ranges_.push_back({static_cast<std::uint32_t>(from - sorted_.begin()),
                               static_cast<std::uint32_t>(to - sorted_.begin()), d});
          }
        }
        continue;
      }
      for (std::uint32_t from = lo; from < hi;) {
        const unsigned char c = byte_at(sorted_[from], d);
        const auto to = std::partition_point(sorted_.begin() + from, sorted_.begin() + hi,
                                             [&](const Named& named) { return byte_at(named, d) == c; });
        const auto next = static_cast<std::uint32_t>(to - sorted_.begin());
        if (step(d, c)) ranges_.push_back({from, next, d});
        from = next;
      }
    }
  }

  // FNV-1a: a key that two texts share by chance only costs a comparison.
  static std::uint64_t CaseKey(std::string_view name) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(name_index::Lower(c))) * 0x100000001B3ULL;
    return hash;
  }

  std::vector<Keyed> cases_;  // by key, then by line
  std::vector<Named> sorted_;  // by length, then by name
  std::vector<std::string_view> by_line_;
  std::vector<Row> rows_;
  std::vector<Range> ranges_;
  std::int64_t best_ = -1;
  int best_score_ = 0;
};

}  // namespace praatwiel
