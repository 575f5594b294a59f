#include "analyses/statistics_passes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/flat_index.h"
#include "praatwiel/text.h"
#include "run/sentence.h"

namespace praatwiel::statistics {

namespace {

std::uint64_t TextHash(std::string_view text) {
  std::uint64_t hash = MixBits(0x9E3779B97F4A7C15ULL ^ text.size());
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    hash = MixBits(hash ^ word) + 0x9E3779B97F4A7C15ULL;
  }
  std::uint64_t word = 0;
  std::memcpy(&word, text.data() + i, text.size() - i);
  return MixBits(hash ^ word);
}

// Makes every derivation, depth first as the run expands, and gives each
// expanded text with its chance.  The symbols still to expand are a list
// whose cells later choices share, so that going back to another choice
// only drops what was made after it.
template <class Take>
void EachDerivation(const Grammar& g, StopCheck& stop, Take&& take) {
  struct Cell {
    std::uint32_t symbol;
    std::int32_t next;
  };
  struct Frame {
    std::int32_t rest;
    std::uint32_t next_alternative, end;
    std::size_t text, cells;
    Chance chance;
  };
  std::vector<Cell> cells{{0, -1}};
  std::vector<Frame> frames;
  std::string text;
  std::int32_t head = 0;
  Chance chance = Chance::Of(1);
  for (;;) {
    stop();
    if (head >= 0) {
      const Cell cell = cells[static_cast<std::size_t>(head)];
      frames.push_back({cell.next, g.alternatives_begin[cell.symbol], g.alternatives_begin[cell.symbol + 1],
                        text.size(), cells.size(), chance});
    } else {
      take(std::string_view(text), chance);
      while (!frames.empty() && frames.back().next_alternative == frames.back().end) frames.pop_back();
      if (frames.empty()) return;
    }
    Frame& frame = frames.back();
    const Grammar::Alternative alternative = g.At(frame.next_alternative++);
    text.resize(frame.text);
    cells.resize(frame.cells);
    head = frame.rest;
    chance = frame.chance.Times(alternative.Chance());
    if (alternative.terminal) {
      text.append(alternative.Text());
      stop(alternative.Text().size());
    } else {
      for (std::uint32_t k = alternative.end; k-- > alternative.first;) {
        cells.push_back({g.kids[k], head});
        head = static_cast<std::int32_t>(cells.size() - 1);
      }
    }
  }
}

}  // namespace

bool TextBefore(std::string_view a, std::string_view b, bool utf8) {
  if (utf8) return a < b;
  static const std::array<std::uint32_t, 256> kCode = [] {
    std::array<std::uint32_t, 256> code{};
    for (int byte = 0; byte < 256; ++byte) {
      const std::string c = Windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
      std::uint32_t value = static_cast<unsigned char>(c[0]) & (c.size() == 1 ? 0x7F : c.size() == 2 ? 0x1F : 0x0F);
      for (std::size_t i = 1; i < c.size(); ++i) value = value << 6 | (static_cast<unsigned char>(c[i]) & 0x3F);
      code[static_cast<std::size_t>(byte)] = value;
    }
    return code;
  }();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return kCode[static_cast<unsigned char>(x)] < kCode[static_cast<unsigned char>(y)];
  });
}

namespace {

// Every different finished sentence once, with the sum of its derivations'
// chances: texts side by side in one buffer, found through a table of
// places by a hash and then compared byte for byte.  Within the budget of
// kMostCountedSteps it may hold some twenty million sentences, so an entry
// is small: no hash (it is worked out again when the table grows), the
// chance as its logarithm, and entries in blocks, which grow without
// copying.
class SentenceSet {
 public:
  // Room for `expected` sentences from the start, up to 2^25: a table that
  // grows is written again in full, at a random place for each sentence.
  SentenceSet(std::size_t expected, StopCheck& stop) : stop_(stop) {
    std::size_t slots = 1024;
    while (slots < 2 * std::min<std::size_t>(expected, std::size_t{1} << 25)) slots *= 2;
    slots_ = Filled(slots, kNone, stop_);
  }
  void Add(std::string_view text, const Chance& chance) {
    if (2 * (size_ + 1) > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = TextHash(text) & mask;; at = (at + 1) & mask) {
      const std::uint32_t e = slots_[at];
      if (e == kNone) {
        if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<Entry[]>(kBlock));
        slots_[at] = static_cast<std::uint32_t>(size_);
        At(size_++) = {static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size()),
                       chance.Log2()};
        texts_.insert(texts_.end(), text.begin(), text.end());
        return;
      }
      Entry& entry = At(e);
      if (Text(entry) == text) {
        // log2(2^a + 2^b), from the larger.
        const double log2 = chance.Log2();
        const double low = std::min(entry.log2_chance, log2), high = std::max(entry.log2_chance, log2);
        entry.log2_chance = high + std::log2(1 + std::exp2(low - high));
        return;
      }
    }
  }
  std::size_t Size() const { return size_; }
  // The `count` most probable, most probable first.
  std::vector<Candidate> Best(std::size_t count, bool utf8) const {
    std::vector<Candidate> best;
    for (std::size_t e = 0; e < size_; ++e) {
      const Entry& entry = At(e);
      const Chance chance = Chance::FromLog2(entry.log2_chance);
      if (best.size() == count && !Before(chance, Text(entry), best.back(), utf8)) continue;
      const auto place = std::find_if(best.begin(), best.end(), [&](const Candidate& c) {
        return Before(chance, Text(entry), c, utf8);
      });
      best.insert(place, {std::string(Text(entry)), chance});
      if (best.size() > count) best.pop_back();
    }
    return best;
  }

 private:
  // The texts of kMostCountedSteps steps have fewer bytes than 32 bits count.
  struct Entry {
    std::uint32_t begin, size;
    double log2_chance;
  };
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  Entry& At(std::size_t e) { return blocks_[e / kBlock][e % kBlock]; }
  const Entry& At(std::size_t e) const { return blocks_[e / kBlock][e % kBlock]; }
  std::string_view Text(const Entry& entry) const { return {texts_.data() + entry.begin, entry.size}; }
  void Grow() {
    const std::size_t slots = 2 * slots_.size();
    slots_.clear();
    slots_.shrink_to_fit();
    slots_ = Filled(slots, kNone, stop_);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t e = 0; e < size_; ++e) {
      stop_(1 + At(e).size);
      std::size_t at = TextHash(Text(At(e))) & mask;
      while (slots_[at] != kNone) at = (at + 1) & mask;
      slots_[at] = static_cast<std::uint32_t>(e);
    }
  }

  StopCheck& stop_;
  std::vector<char> texts_;
  std::vector<std::unique_ptr<Entry[]>> blocks_;
  std::size_t size_ = 0;
  std::vector<std::uint32_t> slots_;
};

}  // namespace

std::vector<Candidate> CountSentences(const Grammar& g, std::uint64_t derivations, bool utf8, GrammarStatistics& out,
                                      StopCheck& stop) {
  // Each derivation makes at most one sentence more.
  SentenceSet seen(static_cast<std::size_t>(derivations), stop);
  std::string finished;
  EachDerivation(g, stop, [&](std::string_view text, const Chance& chance) {
    finished.assign(text);
    FinishSentenceInPlace(finished, g.sentence_mode);
    seen.Add(finished, chance);
  });
  out.sentences_amount = GrammarStatistics::Amount::Counted;
  out.sentences = seen.Size();
  return seen.Best(kTop + 1, utf8);
}

bool GrowsVisibly(const Grammar& g, const Components& parts, StopCheck& stop) {
  const std::uint32_t n = g.Size();
  // The symbols that can show a character: those with such a terminal, and
  // then each that names one of them, found from the names back.
  std::vector<std::uint32_t> users_begin(n + 1, 0), users;
  for (std::uint32_t k = 0; k < g.kids.size(); ++k) ++users_begin[g.kids[k] + 1];
  for (std::uint32_t s = 0; s < n; ++s) users_begin[s + 1] += users_begin[s];
  users.resize(g.kids.size());
  {
    std::vector<std::uint32_t> fill(users_begin.begin(), users_begin.end() - 1);
    for (std::uint32_t s = 0; s < n; ++s) {
      for (std::uint32_t k = g.kids_begin[s]; k < g.kids_begin[s + 1]; ++k) users[fill[g.kids[k]]++] = s;
    }
  }
  std::vector<bool> shows(n, false);
  std::vector<std::uint32_t> todo;
  for (std::uint32_t each = 0; each < g.AlternativeCount(); ++each) {
    const Grammar::Alternative a = g.At(each);
    if (!a.terminal || shows[a.owner]) continue;
    const std::string_view text = a.Text();
    if (std::any_of(text.begin(), text.end(), [](char c) { return !IsBlank(c) && c != '*'; })) {
      shows[a.owner] = true;
      todo.push_back(a.owner);
    }
  }
  stop(g.AlternativeCount() + g.kids.size());
  while (!todo.empty()) {
    const std::uint32_t s = todo.back();
    todo.pop_back();
    for (std::uint32_t u = users_begin[s]; u < users_begin[s + 1]; ++u) {
      if (shows[users[u]]) continue;
      shows[users[u]] = true;
      todo.push_back(users[u]);
    }
  }
  stop(g.kids.size());
  // A list that names its own part, beside a symbol elsewhere in it that shows.
  for (std::uint32_t each = 0; each < g.AlternativeCount(); ++each) {
    const Grammar::Alternative a = g.At(each);
    std::uint32_t shown = 0;
    for (std::uint32_t k = a.first; k < a.end; ++k) shown += shows[g.kids[k]] ? 1 : 0;
    for (std::uint32_t k = a.first; k < a.end; ++k) {
      if (parts.of[g.kids[k]] == parts.of[a.owner] && shown > (shows[g.kids[k]] ? 1u : 0u)) return true;
    }
  }
  return false;
}

}  // namespace praatwiel::statistics
