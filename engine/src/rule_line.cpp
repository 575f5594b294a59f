#include "praatwiel/rule_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "praatwiel/text.h"

namespace praatwiel {

namespace {

// Whether `front` ends at byte `end` of `text`, where that byte is already
// known to be its last.  The byte before the last tells most candidates apart
// without a call.
bool EndsAt(const char* text, std::size_t end, std::string_view front) {
  const std::size_t before = front.size() - 1;
  return before == 0 ||
         (text[end - 1] == front[before - 1] && std::memcmp(text + end - before, front.data(), before) == 0);
}

// Whether `front` stands in `text`.  Searched by its last byte, which in a
// rule line is a ";" or ":" and so rare, where the first byte, a "[", starts
// every alternative.
bool Contains(std::string_view text, std::string_view front) {
  if (front.empty()) return true;
  for (std::size_t from = front.size() - 1; from < text.size();) {
    const void* hit = std::memchr(text.data() + from, front.back(), text.size() - from);
    if (hit == nullptr) return false;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (EndsAt(text.data(), end, front)) return true;
    from = end + 1;
  }
  return false;
}

// One byte more of a text hashed from its end, as the long lines hash their
// segments' ends.
std::uint64_t Step(std::uint64_t hash, char c) {
  return hash * 0x9E3779B97F4A7C15ULL + static_cast<unsigned char>(c) + 1;
}

// ---------------------------------------------------------------------------
// A line of many alternatives
//
// Taking an alternative removes every occurrence of it from the rest of the
// line, searching again from the start after each removal.  An alternative
// holds one ";", its last byte, so an occurrence is a piece of the line that
// ends right at a ";": the text between two ";" (a segment) ends with the
// alternative's text.  Removing it joins what is left of that segment to the
// next one, and the joined segment may end with the text again, which the
// fresh search would find next.  So the removals keep the segments in order,
// and each segment is known by the original segment at its end (its key),
// whose text it always ends with.
//
// Segments whose key ends with the alternative are found through a hash of
// every key's suffixes that begin with a byte that starts some segment (the
// only bytes an alternative can begin with), so the line is read a fixed
// number of times and each removal costs about the bytes it removes.  A
// segment that grew by a join ends with its key; where it is longer than its
// key only its own text tells, and those few are looked up by the suffixes of
// the alternative.
class LongLine {
 public:
  explicit LongLine(std::string_view text) : text_(text) {
    for (std::size_t p = 0; (p = text.find(';', p)) != std::string_view::npos; ++p) {
      end_.push_back(static_cast<std::uint32_t>(p));
    }
    count_ = end_.size();
    end_.push_back(static_cast<std::uint32_t>(text.size()));  // the text after the last ";"
    next_.resize(count_ + 1);
    for (std::size_t i = 0; i <= count_; ++i) next_[i] = static_cast<std::uint32_t>(i);

    for (std::size_t i = 0; i < count_; ++i) {
      const std::string_view key = Key(i);
      if (!key.empty()) starts_[static_cast<unsigned char>(key.front())] = true;
    }
    Index();
  }

  // Whether a ";" is left.
  bool Done() { return First() == count_; }

  // The first alternative, its ";" included; valid until Remove.
  std::string_view Alternative() {
    const std::size_t first = First();
    const auto own = own_.empty() ? own_.end() : own_.find(static_cast<std::uint32_t>(first));
    if (own == own_.end()) return text_.substr(Start(first), end_[first] - Start(first) + 1);
    alternative_ = own->second;
    alternative_.push_back(';');
    return alternative_;
  }

  // Removes the first alternative and every occurrence of it.
  void RemoveFirst() {
    const auto first = static_cast<std::uint32_t>(First());
    // The slot of an alternative a few ahead that will be looked up.
    if (const std::size_t soon = first + 8; soon < count_ && shared_[soon] != 0) {
      std::uint64_t hash = 0;
      ForEachEntry(Key(soon), [&](std::uint64_t h) { hash = h; });
      __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
    }
    // Most alternatives stand once: their key shares its hash with no other
    // entry, and no segment has grown.
    if (own_.empty() && !shared_[first]) {
      Kill(first);
      return;
    }
    std::string_view z = Text(first);
    if (own_.count(first) != 0) {
      z_ = z;
      z = z_;
    }
    Kill(first);
    own_.erase(first);
    grown_key_.erase(first);
    if (z.empty()) return;  // an empty alternative is never removed: its chance fails first

    std::uint64_t hash = 0;
    std::vector<std::uint64_t>& suffix = suffix_hashes_;
    suffix.clear();
    for (std::size_t p = z.size(); p-- > 0;) {
      hash = Step(hash, z[p]);
      suffix.push_back(hash);  // suffix[l - 1]: the hash of the last l bytes
    }

    // Every segment that ends with z now: those whose key does, and those
    // that grew longer than a key that is a shorter suffix of z.
    found_.clear();
    Collect(hash, [&](std::uint32_t id) {
      const std::string_view key = Key(id);
      return key.size() >= z.size() && key.substr(key.size() - z.size()) == z;
    });
    if (!own_.empty()) {
      for (std::size_t l = 1; l < z.size(); ++l) {
        Collect(suffix[l - 1], [&](std::uint32_t id) {
          if (Key(id).size() != l) return false;
          const auto own = own_.find(id);
          return own != own_.end() && own->second.size() >= z.size() &&
                 std::string_view(own->second).ends_with(z);
        });
      }
    }
    std::sort(found_.begin(), found_.end());
    found_.erase(std::unique(found_.begin(), found_.end()), found_.end());

    // Leftmost first; a join may make the next segment end with z, and then
    // that is the leftmost occurrence.
    std::size_t f = 0;
    while (f < found_.size()) {
      std::uint32_t at = found_[f++];
      if (!Alive(at)) continue;
      for (;;) {
        const auto next = static_cast<std::uint32_t>(Find(at + 1));
        const std::string_view text = Text(at);
        const std::size_t left = text.size() - z.size();
        std::string joined;
        if (left > 0) {
          const auto own = own_.find(at);
          if (own != own_.end()) {
            joined = std::move(own->second);
            joined.resize(left);
          } else {
            joined.assign(text.substr(0, left));
          }
          joined.append(Text(next));
        }
        Kill(at);
        own_.erase(at);
        grown_key_.erase(at);
        if (left > 0) {
          const bool keyless = next != count_ && Key(next).empty();
          own_[next] = std::move(joined);
          // A segment that was empty ends, from now on, with what it got.
          if (keyless) grown_key_[next] = static_cast<std::uint32_t>(left);
          if (!all_entries_) {
            all_entries_ = true;
            Index();
          } else if (keyless) {
            AddKey(next);
          }
        }
        if (next == count_ || (f < found_.size() && found_[f] == next)) break;
        if (left == 0 || !Text(next).ends_with(z)) break;
        at = next;
      }
    }
  }

  // The line from the first alternative on, as the removals left it.
  void Rest(std::string& out) {
    out.clear();
    for (std::size_t i = First();; i = Find(i + 1)) {
      out.append(Text(i));
      if (i == count_) break;
      out.push_back(';');
    }
  }

 private:
  std::size_t Start(std::size_t i) const { return i == 0 ? 0 : end_[i - 1] + std::size_t{1}; }
  // The text a segment always ends with: its own bytes in the line, or for
  // one that was empty, what the first join gave it.
  std::string_view Key(std::size_t i) const {
    const std::string_view own = text_.substr(Start(i), end_[i] - Start(i));
    if (!own.empty()) return own;
    const auto grown = grown_key_.find(static_cast<std::uint32_t>(i));
    if (grown == grown_key_.end()) return own;
    const std::string_view text = Text(static_cast<std::uint32_t>(i));
    return text.substr(text.size() - grown->second);
  }

  // A key's suffixes that could be an alternative: those that begin with a
  // byte that begins a segment.
  std::size_t Entries(std::string_view key) const {
    std::size_t entries = 0;
    for (const char c : key) entries += starts_[static_cast<unsigned char>(c)];
    return entries;
  }
  // Calls f(hash) for each entry of a key, the whole key's last.
  template <class F>
  void ForEachEntry(std::string_view key, F&& f) const {
    if (key.empty()) return;
    std::uint64_t hash = 0;
    for (std::size_t p = key.size(); p-- > 1;) {
      hash = Step(hash, key[p]);
      if (starts_[static_cast<unsigned char>(key[p])]) f(hash);
    }
    f(Step(hash, key[0]));
  }
  void AddEntries(std::uint32_t id) {
    ForEachEntry(Key(id), [&](std::uint64_t hash) { Add(hash, id); });
  }
  // The live segments' entries, in a table of at least twice as many slots.
  // Until a segment grows, an alternative is always a whole key, and only
  // entries that share their hash with another can lead to a repeat: the
  // others are sorted out first with two bits a hash, which fit in the cache
  // where the table would not.  Once one has grown, every entry goes in.
  void Index() {
    const std::size_t live = count_ + 1;
    std::size_t buckets = 64;
    while (buckets < 16 * live) buckets *= 2;
    // Two bits a bucket, side by side: seen once, seen twice.
    std::vector<std::uint64_t> seen;
    auto bucket = [&](std::uint64_t hash) { return static_cast<std::size_t>(hash ^ (hash >> 29)) & (buckets - 1); };
    auto word = [&](std::uint64_t hash) { return &seen[bucket(hash) / 32]; };
    auto twice = [&](std::uint64_t hash) { return (seen[bucket(hash) / 32] >> (2 * (bucket(hash) % 32) + 1)) & 1; };
    // Each pass asks for the memory of an entry's bits or slot a few entries
    // ahead of using it, so that the waits for memory overlap.
    constexpr std::size_t kAhead = 16;
    std::pair<std::uint64_t, std::uint32_t> ahead[kAhead];
    std::size_t queued = 0;
    auto pipelined = [&](auto&& prefetch, auto&& use) {
      queued = 0;
      for (std::size_t i = First(); i < count_; i = Find(i + 1)) {
        const auto id = static_cast<std::uint32_t>(i);
        ForEachEntry(Key(id), [&](std::uint64_t hash) {
          if (!prefetch(hash)) return;
          if (queued >= kAhead) use(ahead[queued % kAhead].first, ahead[queued % kAhead].second);
          ahead[queued++ % kAhead] = {hash, id};
        });
      }
      for (std::size_t q = queued > kAhead ? queued - kAhead : 0; q < queued; ++q) {
        use(ahead[q % kAhead].first, ahead[q % kAhead].second);
      }
    };
    std::size_t entries = 0;
    if (!all_entries_) {
      seen.assign(buckets / 32, 0);
      pipelined(
          [&](std::uint64_t hash) {
            __builtin_prefetch(word(hash));
            return true;
          },
          [&](std::uint64_t hash, std::uint32_t) {
            const unsigned shift = 2 * (bucket(hash) % 32);
            std::uint64_t& w = *word(hash);
            const auto state = static_cast<unsigned>((w >> shift) & 3);
            entries += state == 0 ? 0 : state == 1 ? 2 : 1;
            w |= std::uint64_t{state == 0 ? 1u : 3u} << shift;
          });
    } else {
      for (std::size_t i = First(); i < count_; i = Find(i + 1)) entries += Entries(Key(i));
    }
    std::size_t slots = 16;
    while (slots < 2 * entries) slots *= 2;
    slots_.assign(slots, Slot{});
    shared_.assign(count_, 0);
    entries_.clear();
    entries_.reserve(entries);
    if (!all_entries_) {
      // Only the entries whose bucket was hit twice go on: first their bits
      // are read, then their slots.
      std::vector<std::pair<std::uint64_t, std::uint32_t>> candidates;
      pipelined(
          [&](std::uint64_t hash) {
            __builtin_prefetch(word(hash));
            return true;
          },
          [&](std::uint64_t hash, std::uint32_t id) {
            if (twice(hash)) candidates.emplace_back(hash, id);
          });
      for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (c + kAhead < candidates.size()) {
          __builtin_prefetch(&slots_[static_cast<std::size_t>(candidates[c + kAhead].first) & (slots_.size() - 1)]);
        }
        Add(candidates[c].first, candidates[c].second);
      }
      return;
    }
    pipelined(
        [&](std::uint64_t hash) {
          __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
          return true;
        },
        [&](std::uint64_t hash, std::uint32_t id) { Add(hash, id); });
  }
  void AddKey(std::uint32_t id) {
    if (2 * (entries_.size() + Entries(Key(id))) > slots_.size()) {
      Index();  // takes this segment's entries too
      return;
    }
    AddEntries(id);
  }
  std::string_view Text(std::uint32_t i) const {
    const auto own = own_.find(i);
    return own == own_.end() ? Key(i) : std::string_view(own->second);
  }

  // The live segments are found by pointers that skip the removed ones.
  std::size_t Find(std::size_t i) {
    while (next_[i] != i) {
      next_[i] = next_[next_[i]];
      i = next_[i];
    }
    return i;
  }
  std::size_t First() { return first_ = Find(first_); }
  bool Alive(std::uint32_t i) const { return next_[i] == i; }
  void Kill(std::uint32_t i) { next_[i] = i + 1; }

  // Hash slots: the high half of a hash and the first of its entries; an
  // entry is a segment and the next entry of the same slot.
  struct Slot {
    std::uint32_t check = 0, head = 0;  // head: entry + 1, 0 when never used
  };
  // The head of a used slot whose entries are all gone: a slot once used
  // stays so, or the searches that passed over it would stop short.
  static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
  struct Entry {
    std::uint32_t id, next;
  };
  std::size_t SlotOf(std::uint64_t hash) const {
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    std::size_t s = static_cast<std::size_t>(hash) & (slots_.size() - 1);
    while (slots_[s].head != 0 && slots_[s].check != check) s = (s + 1) & (slots_.size() - 1);
    return s;
  }
  void Add(std::uint64_t hash, std::uint32_t id) {
    Slot& slot = slots_[SlotOf(hash)];
    slot.check = static_cast<std::uint32_t>(hash >> 32);
    if (slot.head == kNoEntry) slot.head = 0;
    // A key that shares a hash with another entry may have a repeat; every
    // entry of a slot of two or more is marked so.
    if (slot.head != 0) shared_[id] = shared_[entries_[slot.head - 1].id] = 1;
    entries_.push_back({id, slot.head});
    slot.head = static_cast<std::uint32_t>(entries_.size());
  }
  // Adds to found_ the live segments of the hash's entries that `matches`
  // accepts.  Entries of removed segments are dropped on the way, so that no
  // entry is passed over twice after its segment is gone.
  template <class Matches>
  void Collect(std::uint64_t hash, Matches&& matches) {
    Slot& slot = slots_[SlotOf(hash)];
    // A hash that no entry ever had ends at a slot never used: it must stay
    // unused, or looking up absent texts would fill the table until no
    // search could end.
    if (slot.head == 0 || slot.head == kNoEntry) return;
    std::uint32_t* link = &slot.head;
    while (*link != 0) {
      Entry& e = entries_[*link - 1];
      if (!Alive(e.id)) {
        *link = e.next;
        continue;
      }
      if (matches(e.id)) found_.push_back(e.id);
      link = &e.next;
    }
    if (slot.head == 0) slot.head = kNoEntry;
  }

  std::string_view text_;
  std::size_t count_ = 0;            // segments that end in a ";"
  std::vector<std::uint32_t> end_;   // where each segment's ";" is
  std::vector<std::uint32_t> next_;  // itself when live, else a later segment
  std::size_t first_ = 0;
  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  // The texts of segments that grew by a join: few, in any real grammar.
  std::unordered_map<std::uint32_t, std::string> own_;
  std::unordered_map<std::uint32_t, std::uint32_t> grown_key_;
  bool starts_[256] = {};
  std::vector<std::uint32_t> found_;
  std::vector<std::uint64_t> suffix_hashes_;
  std::vector<std::uint8_t> shared_;
  bool all_entries_ = false;
  std::string alternative_;
  std::string z_;
};

// Where the next ";" from `from` on is, or the text's size.  Most segments
// of a long line are short: their first 16 bytes are looked at in one step.
std::size_t NextSemicolon(std::string_view text, std::size_t from) {
#ifdef __SSE2__
  if (from + 16 <= text.size()) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(';'))));
    if (hits != 0) return from + static_cast<std::size_t>(__builtin_ctz(hits));
    from += 16;
  }
#endif
  const void* hit = std::memchr(text.data() + from, ';', text.size() - from);
  return hit == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// ---------------------------------------------------------------------------
// A long line whose removals take whole segments
//
// As long as no removal has joined segments, the occurrences of an
// alternative are the later segments with its very text, and they go whole.
// So each text's first segment is an alternative and its later ones go,
// unless an alternative is the proper end of a later segment: its removal
// there joins that segment's rest to the next one.  One read of the line,
// before the first alternative is taken, settles which segments go up to
// the alternative that joins, if one does.  When that one is taken, the rest
// of the line is written anew in its place, its occurrences removed and
// their rests joined, and read again from there.  A line with more than one
// alternative that joins, or that would be written anew more than twice its
// length over, is left to LongLine from there on: it is a line of many joins,
// where LongLine's larger index costs less than reading the rest again for
// each.
//
// Only texts that share a hash with another entry (a key's suffixes that
// begin with a byte that begins a segment, as LongLine counts them) can stand
// twice or end another text: a filter of two bits a bucket sorts them out,
// and only they go into the table of first segments, sized once from what
// the filter saw.  What the read leaves
// is a bit a segment, and for each segment that goes the place of the one
// that takes it: a fault ends the line before the later alternatives are
// taken, and the rest of the line then still holds what they would take.
//
// This keeps a few bytes a segment where LongLine keeps dozens, and reads the
// line in order, so that a long line costs about what its bytes cost.
class PlainLongLine {
 public:
  // `text`: the parser's own copy of the line's rest, or the line itself,
  // which a join writes over.  `release`: whether the whole pages of the
  // text read past may go back.
  PlainLongLine(char* text, std::size_t size, bool release)
      : release_(release), rewrite_budget_(kRewrites * size) {
    if (!Read(std::string_view(text, size))) HandOver(text_);
  }

  bool Done() { return long_ ? long_->Done() : segment_ == count_; }

  // The first alternative, its ";" included.
  std::string_view Alternative() {
    return long_ ? long_->Alternative() : text_.substr(start_, end_ - start_ + 1);
  }

  void RemoveFirst() {
    if (long_) {
      long_->RemoveFirst();
      return;
    }
    if (start_ == joins_at_) {
      RemoveJoining();
      return;
    }
    do {
      start_ = end_ + 1;
      if (++segment_ == count_) {
        end_ = text_.size();
        break;
      }
      end_ = NextSemicolon(text_, start_);
    } while (Gone(segment_));
    if (release_ && start_ - released_ >= kReleaseStep) {
      char* const base = const_cast<char*>(text_.data());
      GiveBackPages(base + released_, base + start_);
      released_ = start_;
    }
  }

  // The line from the first alternative on: the segments that the
  // alternatives taken so far left, and the text after the last ";".
  void Rest(std::string& out) {
    if (long_) {
      long_->Rest(out);
      return;
    }
    out.clear();
    const std::size_t tail =
        ForEachLeft(segment_, start_, [&](std::size_t start, std::size_t end) { out.append(text_, start, end - start + 1); });
    out.append(text_, tail);
  }

 private:
  // Reads the line `text` before its first alternative is taken; gives
  // whether that settles it, or leaves it to LongLine.
  bool Read(std::string_view text) {
    text_ = text;
    count_ = 0;
    std::fill(std::begin(starts_), std::end(starts_), false);
    segment_ = 0;
    start_ = 0;
    released_ = 0;
    joins_at_ = std::string_view::npos;
    for (std::size_t start = 0;;) {
      const std::size_t semicolon = NextSemicolon(text, start);
      if (semicolon == text.size()) break;
      if (semicolon > start) starts_[static_cast<unsigned char>(text[start])] = true;
      ++count_;
      start = semicolon + 1;
    }

    // Two bits a bucket, side by side: an entry seen once, seen twice.  Most
    // keys give one entry; where they give more, more of them pass the
    // filter, which costs lookups but changes nothing.
    std::size_t buckets = 64;
    while (buckets < 8 * count_) buckets *= 2;
    std::vector<std::uint64_t> seen(buckets / 32);
    auto bucket = [&](std::uint64_t hash) { return static_cast<std::size_t>(hash ^ (hash >> 29)) & (buckets - 1); };
    auto bit = [&](std::uint64_t hash) { return 2 * bucket(hash); };
    auto ask = [&](std::uint64_t hash) { __builtin_prefetch(&seen[bit(hash) / 64]); };
    std::size_t entries = 0;
    Pipelined(ask, [&](const Entry& entry) {
      const std::size_t b = bit(entry.hash);
      std::uint64_t& word = seen[b / 64];
      word |= std::uint64_t{(word >> (b % 64)) & 1 ? 3u : 1u} << (b % 64);
      ++entries;
      return true;
    });
    // From here on only "seen twice" is asked: those bits alone, in half the
    // room, leave more of the cache to the table of first segments.
    std::vector<std::uint64_t> twice_bits(buckets / 64);
    for (std::size_t w = 0; w < twice_bits.size(); ++w) {
      twice_bits[w] = OddBits(seen[2 * w]) | OddBits(seen[2 * w + 1]) << 32;
    }
    // What goes into the table is at most the entries of buckets seen
    // twice: all entries but one in each bucket seen once.  Where texts
    // stand twice that is about twice too many; then it is about as many as
    // buckets seen twice, and one more for each bucket that two texts share,
    // as many as chance gives them.  Room for the smaller, and a tenth more,
    // is made at once.
    std::size_t used = 0, shared = 0;
    for (const std::uint64_t word : seen) used += static_cast<std::size_t>(__builtin_popcountll(word & 0x5555555555555555ULL));
    for (const std::uint64_t word : twice_bits) shared += static_cast<std::size_t>(__builtin_popcountll(word));
    const std::size_t at_most = entries - (used - shared);
    const double load = static_cast<double>(used + shared) / static_cast<double>(buckets);
    const double by_chance = static_cast<double>(buckets) * (1 - std::exp(-load) * (1 + load));
    const std::size_t expected =
        std::min(at_most, static_cast<std::size_t>(1.1 * (static_cast<double>(shared) + by_chance)) + 64);
    std::vector<std::uint64_t>().swap(seen);
    auto twice = [&](std::uint64_t hash) {
      const std::size_t b = bucket(hash);
      return ((twice_bits[b / 64] >> (b % 64)) & 1) != 0;
    };
    auto ask_twice = [&](std::uint64_t hash) {
      __builtin_prefetch(&twice_bits[bucket(hash) / 64]);
    };

    FirstSegments firsts(text, expected);
    gone_.assign(count_ / 64 + 1, 0);
    // Room for every segment's taker is asked for once; only what is
    // written takes memory.
    takers_.clear();
    takers_.reserve(count_);
    auto decide = [&](const Entry& entry) {
      const std::string_view key = text.substr(entry.start, entry.length);
      const std::uint32_t first = firsts.Find(entry.hash, key.substr(entry.from));
      if (entry.from > 0) {
        // An earlier alternative ends this segment and is shorter: taking
        // it joins.  Until it is taken, every removal takes whole segments.
        // A second such alternative makes this a line of joins.
        if (first == 0 || first - 1 == joins_at_) return true;
        if (joins_at_ == std::string_view::npos) {
          joins_at_ = first - 1;
          return true;
        }
        return false;
      }
      if (first != 0) {
        gone_[entry.number / 64] |= std::uint64_t{1} << (entry.number % 64);
        takers_.push_back(first - 1);
        return true;
      }
      if (firsts.Full()) {
        // More texts than the filter foretold: only texts that share buckets
        // by the handful, which chance all but never gives, fill the table.
        // Such a line is left to LongLine rather than read twice here.
        return false;
      }
      firsts.Insert(entry.hash, entry.start);
      return true;
    };
    // The entries that pass the filter wait a few more entries for their
    // slots, in order: each is decided after every entry before it.
    Entry waiting[kAhead];
    std::size_t queued = 0, decided = 0;
    bool read = Pipelined(ask_twice, [&](const Entry& entry) {
      if (!twice(entry.hash)) return true;
      firsts.Prefetch(entry.hash);
      if (queued - decided == kAhead) {
        firsts.PrefetchTexts(waiting[(decided + kAhead / 2) % kAhead].hash);
        if (!decide(waiting[decided++ % kAhead])) return false;
      }
      waiting[queued++ % kAhead] = entry;
      return true;
    });
    while (read && decided < queued) read = decide(waiting[decided++ % kAhead]);
    if (!read) return false;
    end_ = NextSemicolon(text, 0);
    return true;
  }

  // Removes the first alternative, which joins, and every occurrence of it,
  // as the run does: leftmost first, and a segment that a join left ending
  // with it again loses it again.  The line from the next segment on, as
  // the alternatives before this one left it, is written over this one's
  // place: what is written never passes what is read.  Then that is read
  // anew, or left to LongLine.
  void RemoveJoining() {
    char* const base = const_cast<char*>(text_.data());
    z_.assign(text_, start_, end_ - start_);
    char* out = base + start_;
    std::size_t joined = 0;  // the length of a rest waiting at `out` for the next segment
    const std::size_t tail = ForEachLeft(segment_ + 1, end_ + 1, [&](std::size_t start, std::size_t end) {
      std::memmove(out + joined, base + start, end - start);
      const std::size_t length = joined + end - start;
      if (length >= z_.size() && std::memcmp(out + length - z_.size(), z_.data(), z_.size()) == 0) {
        joined = length - z_.size();
      } else {
        out += length;
        *out++ = ';';
        joined = 0;
      }
    });
    std::memmove(out + joined, base + tail, text_.size() - tail);
    out += joined + text_.size() - tail;
    if (release_) GiveBackPages(out, base + text_.size());

    const std::string_view rest(base + start_, static_cast<std::size_t>(out - (base + start_)));
    rewritten_ += rest.size();
    if (rewritten_ <= rewrite_budget_ && Read(rest)) return;
    HandOver(rest);
  }

  // From here on the line is LongLine's, from `rest` on.
  void HandOver(std::string_view rest) {
    std::vector<std::uint64_t>().swap(gone_);
    std::vector<std::uint32_t>().swap(takers_);
    long_ = std::make_unique<LongLine>(rest);
  }

  // Calls f(start, end) for each segment from `number` on, which starts at
  // `start`, that the alternatives taken so far left, `end` being its ";";
  // gives where the text after the last ";" starts.  A segment that goes is
  // still there if what takes it is not taken yet.
  template <class F>
  std::size_t ForEachLeft(std::size_t number, std::size_t start, F&& f) const {
    std::size_t taker = TakersBefore(number);
    for (; number < count_; ++number) {
      const std::size_t end = NextSemicolon(text_, start);
      if (!Gone(number) || takers_[taker++] >= start_) f(start, end);
      start = end + 1;
    }
    return start;
  }

  // How many of the segments before `number` go.
  std::size_t TakersBefore(std::size_t number) const {
    std::size_t takers = 0;
    for (std::size_t w = 0; w < number / 64; ++w) takers += static_cast<std::size_t>(__builtin_popcountll(gone_[w]));
    if (number % 64 != 0) {
      takers += static_cast<std::size_t>(
          __builtin_popcountll(gone_[number / 64] & ((std::uint64_t{1} << (number % 64)) - 1)));
    }
    return takers;
  }

  // Of a long line's text read in place, this much is read past before its
  // pages go back.
  static constexpr std::size_t kReleaseStep = std::size_t{1} << 20;
  // A line is written anew for its joins at most this many times its length.
  static constexpr std::size_t kRewrites = 2;

  // Calls f(number, start, key) for each segment that ends in a ";", until
  // f returns false; returns whether it did not.
  template <class F>
  bool ForEachKey(F&& f) const {
    std::size_t start = 0;
    for (std::size_t number = 0; number < count_; ++number) {
      const std::size_t end = NextSemicolon(text_, start);
      if (!f(number, start, text_.substr(start, end - start))) return false;
      start = end + 1;
    }
    return true;
  }
  // Calls f(hash, from) for each entry of a key, the suffix from `from` on,
  // the whole key last, until f returns false; returns whether it did not.
  // LongLine walks its keys the same way; one template for both made this
  // read a tenth slower, so each keeps its own.
  template <class F>
  bool ForEachEntry(std::string_view key, F&& f) const {
    std::uint64_t hash = 0;
    for (std::size_t p = key.size(); p-- > 0;) {
      hash = Step(hash, key[p]);
      if ((p == 0 || starts_[static_cast<unsigned char>(key[p])]) && !f(hash, p)) return false;
    }
    return true;
  }
  // An entry, and the segment it is the end of.
  struct Entry {
    std::uint64_t hash;
    std::uint32_t number, start, length, from;
  };
  // Memory that is read at random is asked for this many entries ahead.
  static constexpr std::size_t kAhead = 64;
  // Calls use(entry) for every entry of every key in order, and ask(hash)
  // kAhead entries before, so that the waits for memory overlap; until use
  // returns false, and returns whether it did not.
  template <class Ask, class Use>
  bool Pipelined(Ask&& ask, Use&& use) const {
    Entry ring[kAhead];
    std::size_t queued = 0;
    const bool all = ForEachKey([&](std::size_t number, std::size_t start, std::string_view key) {
      return ForEachEntry(key, [&](std::uint64_t hash, std::size_t from) {
        ask(hash);
        Entry& slot = ring[queued % kAhead];
        if (queued >= kAhead && !use(slot)) return false;
        slot = {hash, static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(start),
                static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(from)};
        ++queued;
        return true;
      });
    });
    if (!all) return false;
    for (std::size_t q = queued > kAhead ? queued - kAhead : 0; q < queued; ++q) {
      if (!use(ring[q % kAhead])) return false;
    }
    return true;
  }
  // The odd bits of a word, side by side in its low half.
  static std::uint64_t OddBits(std::uint64_t word) {
    word = (word >> 1) & 0x5555555555555555ULL;
    word = (word | word >> 1) & 0x3333333333333333ULL;
    word = (word | word >> 2) & 0x0F0F0F0F0F0F0F0FULL;
    word = (word | word >> 4) & 0x00FF00FF00FF00FFULL;
    word = (word | word >> 8) & 0x0000FFFF0000FFFFULL;
    return (word | word >> 16) & 0x00000000FFFFFFFFULL;
  }
  bool Gone(std::size_t number) const { return (gone_[number / 64] >> (number % 64)) & 1; }

  // The first segments of the texts that may stand twice, by the place where
  // each starts.  Slots come twelve to a cache line, each with a byte of its
  // hash that tells most others apart without a look at the text: a search
  // mostly reads one line.
  class FirstSegments {
   public:
    FirstSegments(std::string_view text, std::size_t expected) : text_(text) {
      std::size_t buckets = 8;
      while (7 * kSlots * buckets < 8 * expected) buckets *= 2;
      buckets_.resize(buckets);
    }
    void Prefetch(std::uint64_t hash) const {
      if (!buckets_.empty()) __builtin_prefetch(&buckets_[static_cast<std::size_t>(hash) & (buckets_.size() - 1)]);
    }
    // Asks for the text of the segments with this hash's byte, once the
    // hash's slots are at hand: a text that stands again is compared with it.
    void PrefetchTexts(std::uint64_t hash) const {
      if (used_ == 0) return;
      const Bucket& bucket = buckets_[static_cast<std::size_t>(hash) & (buckets_.size() - 1)];
      for (std::uint32_t k = 0; k < bucket.used; ++k) {
        if (bucket.tag[k] == Tag(hash)) __builtin_prefetch(text_.data() + bucket.start[k] - 1);
      }
    }
    // The place of the first segment with this text, plus one; 0 when none.
    std::uint32_t Find(std::uint64_t hash, std::string_view key) const {
      if (used_ == 0) return 0;
      const std::size_t mask = buckets_.size() - 1;
      for (std::size_t b = static_cast<std::size_t>(hash) & mask;; b = (b + 1) & mask) {
        const Bucket& bucket = buckets_[b];
        for (std::uint32_t k = 0; k < bucket.used; ++k) {
          if (bucket.tag[k] == Tag(hash) && KeyAt(bucket.start[k] - 1) == key) return bucket.start[k];
        }
        if (bucket.used < kSlots) return 0;
      }
    }
    // Whether one more would fill more than seven in eight slots: with
    // twelve slots a bucket, a search seldom goes past the first even then.
    bool Full() const { return 8 * (used_ + 1) > 7 * kSlots * buckets_.size(); }
    void Insert(std::uint64_t hash, std::uint32_t start) {
      const std::size_t mask = buckets_.size() - 1;
      std::size_t b = static_cast<std::size_t>(hash) & mask;
      while (buckets_[b].used == kSlots) b = (b + 1) & mask;
      Bucket& bucket = buckets_[b];
      bucket.start[bucket.used] = start + 1;
      bucket.tag[bucket.used++] = Tag(hash);
      ++used_;
    }

   private:
    static constexpr std::uint32_t kSlots = 12;
    struct alignas(64) Bucket {
      std::uint32_t start[kSlots] = {};  // where a segment starts, plus one
      std::uint8_t tag[kSlots] = {};
      std::uint32_t used = 0;  // slots filled, from the first
    };
    static std::uint8_t Tag(std::uint64_t hash) { return static_cast<std::uint8_t>(hash >> 56); }
    std::string_view KeyAt(std::size_t start) const {
      return text_.substr(start, NextSemicolon(text_, start) - start);
    }

    std::string_view text_;
    std::vector<Bucket> buckets_;
    std::size_t used_ = 0;
  };

  std::string_view text_;
  bool release_;
  std::unique_ptr<LongLine> long_;  // the reader of a line of many joins
  std::size_t rewrite_budget_;
  std::size_t rewritten_ = 0;
  std::size_t joins_at_ = std::string_view::npos;  // where the alternative that joins starts
  std::string z_;
  std::size_t count_ = 0;  // segments that end in a ";"
  bool starts_[256] = {};
  std::vector<std::uint64_t> gone_;     // a bit a segment
  std::vector<std::uint32_t> takers_;   // for each segment that goes, in order: where its taker starts
  std::size_t segment_ = 0;             // the first alternative's number,
  std::size_t start_ = 0, end_ = 0;     // where it starts and its ";"
  std::size_t released_ = 0;
};

// A line of few alternatives is read in place: the search of the rest for a
// repeat costs less than the hashing would.
class ShortLine {
 public:
  ShortLine(std::string_view rest, std::string& rebuilt, std::vector<std::size_t>& semicolons)
      : rest_(rest), rebuilt_(rebuilt), semicolons_(semicolons) {
    FindEnds();
  }

  bool Done() const { return next_end_ == semicolons_.size(); }

  std::string_view Alternative() const {
    const std::size_t semicolon = semicolons_[next_end_] - static_cast<std::size_t>(rest_.data() - base_);
    return rest_.substr(0, semicolon + 1);
  }

  void RemoveFirst() {
    const std::string_view alternative = Alternative();
    rest_.remove_prefix(alternative.size());
    ++next_end_;
    if (StandsAgain(alternative)) {
      std::string next = Substitute(rest_, alternative, "", -1);
      rebuilt_.swap(next);
      rest_ = rebuilt_;
      FindEnds();
    }
  }

  std::string_view Rest() const { return rest_; }

 private:
  // The places of the rest's ";" in the text that it lies in, found once
  // (and again after a rebuild).  An alternative ends at the next of them,
  // and it can only stand again in the rest where a later one is.
  void FindEnds() {
    base_ = rest_.data();
    next_end_ = 0;
    semicolons_.clear();
    for (std::size_t p = 0; (p = rest_.find(';', p)) != std::string_view::npos; ++p) semicolons_.push_back(p);
  }
  bool StandsAgain(std::string_view front) const {
    const auto from = static_cast<std::size_t>(rest_.data() - base_) + front.size() - 1;
    for (std::size_t e = next_end_; e < semicolons_.size(); ++e) {
      if (semicolons_[e] >= from && EndsAt(base_, semicolons_[e], front)) return true;
    }
    return false;
  }

  std::string_view rest_;
  std::string& rebuilt_;
  std::vector<std::size_t>& semicolons_;
  const char* base_ = nullptr;
  std::size_t next_end_ = 0;
};

// Past this many alternatives a line is read as a long one.
constexpr std::size_t kLongLine = 32;

}  // namespace

RuleLineOutcome RuleLineParser::Parse(std::string_view source, char* writable, std::int32_t number,
                                      const Callbacks& callbacks) {
  using Kind = RuleLineOutcome::Kind;
  auto n = [number] { return std::to_string(number); };
  auto fault = [](std::string message, bool to_line, std::string_view rest) {
    return RuleLineOutcome{Kind::Fault, std::move(message), to_line, rest};
  };

  // The texts are cut with full-width counts, so a line longer than 65,535
  // characters is read whole; for shorter lines they give exactly what the
  // 16-bit primitives give.
  if (const std::size_t c = source.find("//"); c != std::string_view::npos) source = source.substr(0, c);
  if (source.empty()) return {Kind::Empty, {}, false, source};

  // The period is looked for first, so that a line without one, however
  // long, is only copied where spaces must go.
  if (const std::size_t end = source.find_last_not_of(' '); end == std::string_view::npos || source[end] != '.') {
    std::string_view rest = source;
    if (source.find(' ') != std::string_view::npos) {
      if (writable != nullptr) {
        const std::size_t kept = static_cast<std::size_t>(std::remove(writable, writable + source.size(), ' ') - writable);
        rest = source.substr(0, kept);
      } else {
        rebuilt_.clear();
        for (std::size_t at = 0; at < source.size();) {
          const std::size_t space = std::min(source.find(' ', at), source.size());
          rebuilt_.append(source, at, space - at);
          at = space + 1;
        }
        rest = rebuilt_;
      }
    }
    return fault("Fout: Punt ontbreekt in regel: \n\r" + MessageQuote(rest) + n() + ": " + ".", false, rest);
  }

  // In one pass every space goes (removing one can never join others into
  // a new one), a period right after a "*" becomes the "#" of a protected
  // period terminal, and every other period a semicolon.  Pairs "*." cannot
  // overlap, so this is what replacing them from the left gives.  The room
  // is not cleared first: of a long line of spaces only what is written
  // takes memory.  A line that may be written over is its own room: the
  // text only ever gets shorter, so each byte is written at or before where
  // it was read.
  if (writable == nullptr && room_size_ < source.size()) {
    room_.reset();
    room_.reset(new char[source.size()]);
    room_size_ = source.size();
  }
  char* const begin = writable != nullptr ? writable : room_.get();
  char* out = begin;
  const char* const from = source.data();
  const std::size_t size = source.size();
  for (std::size_t i = 0; i < size; ++i) {
    char c = from[i];
    if (c == ' ') {
      // A run of spaces is passed over eight at a time.
      std::uint64_t eight;
      while (i + 8 < size && (std::memcpy(&eight, from + i + 1, 8), eight == 0x2020202020202020ULL)) i += 8;
      continue;
    }
    if (c == '.') c = out != begin && out[-1] == '*' ? '#' : ';';
    *out++ = c;
  }
  const std::string_view line(begin, static_cast<std::size_t>(out - begin));

  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return fault("Fout in regel " + n() + ": " + "Geen dubbele punt.", false, line);
  const std::string symbol(line.substr(0, colon));
  callbacks.symbol(callbacks.sink, symbol);

  // The left side, and then each alternative, is taken from the front of
  // the line, and every occurrence of it is removed.  For a line that
  // starts with the text that is: drop the start, then remove every
  // occurrence from the rest; so the rest is only searched, and rebuilt
  // only when the text stands in it again.
  std::string_view rest = line;
  auto remove_every = [&](std::string_view front) {
    std::string next = Substitute(rest, front, "", -1);
    rebuilt_.swap(next);
    rest = rebuilt_;
  };
  const std::string_view left_side = line.substr(0, colon + 1);
  rest.remove_prefix(left_side.size());
  if (Contains(rest, left_side)) remove_every(left_side);

  std::int64_t sum = 0;
  auto read = [&](auto& line, auto&& rest_of_line) -> RuleLineOutcome {
    while (!line.Done()) {
      const std::string_view alternative = line.Alternative();
      // Places counted from 1, 0 when absent.
      auto place = [&](char c) {
        const auto at = std::find(alternative.begin(), alternative.end(), c);
        return at == alternative.end() ? 0 : static_cast<std::size_t>(at - alternative.begin()) + 1;
      };
      const std::size_t open = place('[');
      const std::size_t close = place(']');
      // No "]", or one before the "[", makes the count negative: the chance
      // text then runs to the end of the alternative and holds its ";".
      const std::int64_t count = static_cast<std::int64_t>(close) - static_cast<std::int64_t>(open) - 1;
      const std::string_view after_open = alternative.substr(open);
      const std::string_view chance = count < 0 ? after_open : after_open.substr(0, static_cast<std::size_t>(count));
      if (!AllDigits(chance)) {
        return fault("Fout in kansnotatie in regel " + n() + "\n\r [" + MessageQuote(symbol) + " : " +
                         MessageQuote(alternative) + "]",
                     true, rest_of_line());
      }
      try {
        sum += StrToInt32(chance);
      } catch (const PlatformFault& conversion) {
        // The fault ends the run; the list keeps the line as far as it was
        // changed.  A long chance is quoted short, as a line is.
        std::string message = chance.size() <= kMessageQuoteLength
                                  ? std::string(conversion.what())
                                  : "'" + MessageQuote(chance) + "' is not a valid integer value";
        return {Kind::NoInteger, std::move(message), false, rest_of_line()};
      }
      // The body follows the "]"; the alternative's only ";" is its last
      // character, and it goes.
      callbacks.alternative(callbacks.sink, sum, alternative.substr(close, alternative.size() - close - 1));
      line.RemoveFirst();
    }
    if (sum != 100) {
      return fault("In regel " + n() + " [" + MessageQuote(symbol) + "] klopt de som der kansen niet: " +
                       std::to_string(sum) + ".\n\rOf ontbreekt er een puntkomma?",
                   true, rest_of_line());
    }
    return {Kind::Rule, {}, false, rest_of_line()};
  };

  std::size_t semicolons = 0;
  for (std::size_t p = 0; semicolons <= kLongLine && (p = NextSemicolon(rest, p)) < rest.size(); ++p) ++semicolons;
  if (semicolons > kLongLine && rest.size() < std::numeric_limits<std::uint32_t>::max()) {
    // A line read where it lies gives back what is read of it: the rest of
    // a line that the left side was taken from lies in room of the parser's.
    const bool in_place = writable != nullptr && rest.data() == begin + colon + 1;
    // The rest lies in the line, the parser's room or its rebuilt line:
    // memory of the parse's own, which a join may write over.
    PlainLongLine line(const_cast<char*>(rest.data()), rest.size(), in_place);
    return read(line, [&] {
      line.Rest(kept_);
      return std::string_view(kept_);
    });
  }
  ShortLine short_line(rest, rebuilt_, semicolons_);
  return read(short_line, [&] { return short_line.Rest(); });
}

}  // namespace praatwiel
