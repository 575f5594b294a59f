#include "reading/long_line.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "praatwiel/lines.h"

namespace praatwiel {

namespace {

// One byte more of a text hashed from its end, as the long lines hash their
// segments' ends.
std::uint64_t Step(std::uint64_t hash, char c) {
  return hash * 0x9E3779B97F4A7C15ULL + static_cast<unsigned char>(c) + 1;
}

// Asks for the memory at `address` ahead of its use, so that the waits of
// many look-ups overlap; the readers' one hint to the cache.  It pays on
// lines of a million alternatives: without it BM_ParseOneLine/1000000 takes
// 110 ms instead of 85, BM_ParseOneLineRepeats 132 instead of 82,
// BM_ParseOneLineChain 190 instead of 121.
inline void AskForMemory(const void* address) { __builtin_prefetch(address); }

// Segments of a line by the hash of their text, found by where each
// starts; each segment's text is ended by a ";" in the line.  Slots come
// twelve to a cache line, each with a byte of its hash that tells most
// others apart without a look at the text: a search mostly reads one line.
// Texts put in twice are met in the order they went in.
class SegmentTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // Room for `expected` segments.
  SegmentTable(const char* text, std::size_t expected) : text_(text), buckets_(8 * expected / (7 * kSlots) + 1) {}

  void Prefetch(std::uint64_t hash) const { AskForMemory(&buckets_[Home(hash)]); }
  // Asks for the text of the segments with this hash's byte, once the
  // hash's slots are at hand: a text that stands again is compared with it.
  void PrefetchTexts(std::uint64_t hash) const {
    const Bucket& bucket = buckets_[Home(hash)];
    for (std::uint32_t k = 0; k < bucket.used; ++k) {
      if (bucket.tag[k] == Tag(hash)) AskForMemory(text_ + bucket.start[k]);
    }
  }

  // The place of the earliest segment put in, at `from` or later and before
  // `below`, whose text is `key` (which holds no ";"); kNone when none.
  std::uint32_t Find(std::uint64_t hash, std::string_view key, std::uint32_t from = 0,
                     std::uint32_t below = kNone) const {
    if (used_ == 0) return kNone;
    for (std::size_t b = Home(hash);; b = b + 1 == buckets_.size() ? 0 : b + 1) {
      const Bucket& bucket = buckets_[b];
      for (std::uint32_t k = 0; k < bucket.used; ++k) {
        const std::uint32_t start = bucket.start[k];
        if (bucket.tag[k] == Tag(hash) && start >= from && start < below && text_[start + key.size()] == ';' &&
            std::memcmp(text_ + start, key.data(), key.size()) == 0) {
          return start;
        }
      }
      if (bucket.used < kSlots) return kNone;
    }
  }

  // Whether one more would fill more than seven in eight slots: with
  // twelve slots a bucket, a search seldom goes past the first even then.
  bool Full() const { return 8 * (used_ + 1) > 7 * kSlots * buckets_.size(); }
  std::size_t Count() const { return used_; }

  void Insert(std::uint64_t hash, std::size_t start) {
    std::size_t b = Home(hash);
    while (buckets_[b].used == kSlots) b = b + 1 == buckets_.size() ? 0 : b + 1;
    Bucket& bucket = buckets_[b];
    bucket.start[bucket.used] = static_cast<std::uint32_t>(start);
    bucket.tag[bucket.used++] = Tag(hash);
    ++used_;
  }

 private:
  static constexpr std::uint32_t kSlots = 12;
  struct alignas(64) Bucket {
    std::uint32_t start[kSlots] = {};
    std::uint8_t tag[kSlots] = {};
    std::uint32_t used = 0;  // slots filled, from the first
  };
  static std::uint8_t Tag(std::uint64_t hash) { return static_cast<std::uint8_t>(hash >> 56); }
  // Any number of buckets: the room follows what the line needs.
  std::size_t Home(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL >> 32) * buckets_.size() >> 32);
  }

  const char* text_;
  std::vector<Bucket> buckets_;
  std::size_t used_ = 0;
};

// ---------------------------------------------------------------------------
// A long line of many joins
//
// Taking an alternative removes every occurrence of it from the rest of the
// line, searching again from the start after each removal.  An alternative
// holds one ";", its last byte, so an occurrence is the end of the text
// between two ";" (a segment).  Removing it joins what is left of that
// segment to the next one, which the fresh search then comes to first.  So
// whether a segment goes, and when, depends only on the alternatives taken
// before it and on what the segments before it left joined to it: the line
// is settled segment by segment, in order, as the reading reaches each.
//
// A segment goes with the first alternative that its text ends with; of a
// piece joined to it, only alternatives from the one whose removal joined
// it on count.  What a segment leaves when it goes waits for the next one,
// and so do the pieces joined to it after it went.  The pieces that wait
// lie side by side in front of the next segment, the latest joined leftmost,
// so a segment's text at any time is one stretch of the line.
//
// The alternatives taken are found by the hash of their text.  A segment is
// looked up at its ends that begin with a byte that begins some segment (the
// only bytes an alternative can begin with), and only as far back as an
// alternative taken could reach: a longer end can only be an alternative
// that has the shorter one inside it, and for the ends inside alternatives
// a bound of their length is kept.  So what waits is read again only where
// it could matter, also when the joins leave ever more of it.  It costs a
// table of a few bytes an alternative taken, and a byte a segment.
//
// The line is worked on where it lies: what is written, the alternatives
// and the pieces that wait, never passes what is read, and what lies
// between is given back.
class JoiningLongLine {
 public:
  // `starts`: the bytes that begin a segment of `text` (more do no harm).
  // `segments`: at most how many segments the text has.  `places`: null, or
  // the places in the source of the text's bytes, moved with them.
  JoiningLongLine(char* text, std::size_t size, std::size_t segments, const bool (&starts)[256], bool release,
                  std::uint32_t* places)
      : base_(text), places_(places), size_(size), segments_(segments), release_(release), taken_(text, 0) {
    std::copy(std::begin(starts), std::end(starts), std::begin(starts_));
    std::size_t buckets = 64;
    while (buckets < segments) buckets *= 2;
    inner_ends_.assign(buckets, 0);
    Advance(true);
  }

  bool Done() const { return done_; }

  // The first alternative, its ";" included.
  std::string_view Alternative() const { return {base_ + first_, first_end_ - first_ + 1}; }
  const std::uint32_t* AlternativePlaces() const { return places_ == nullptr ? nullptr : places_ + first_; }

  void RemoveFirst() {
    // Once a part of the line is read, as many more are foreseen as that
    // part gave, and a tenth.
    std::size_t expected = 0;
    if (read_segments_ >= kForesee) {
      expected = static_cast<std::size_t>(1.1 * static_cast<double>(taken_.Count() + 1) *
                                          static_cast<double>(segments_) / static_cast<double>(read_segments_));
    }
    // Its text's ends that begin inside it tell how long an alternative
    // that ends with them may be.
    const std::size_t length = first_end_ - first_;
    std::uint64_t hash = 0;
    for (std::size_t p = first_end_; p-- > first_;) {
      hash = Step(hash, base_[p]);
      if (p > first_ && starts_[static_cast<unsigned char>(base_[p])]) {
        std::uint8_t& code = inner_ends_[InnerEnd(hash)];
        code = std::max(code, LengthCode(length));
      }
    }
    if (taken_.Full()) Regrow(std::max(2 * taken_.Count() + 64, expected));
    taken_.Insert(hash, first_);
    longest_ = std::max(longest_, length);
    Advance(true);
  }

  // The line from the first alternative on, as the alternatives taken so far
  // left it.  The line is settled to its end for it, so nothing can be taken
  // afterwards.
  void Rest(std::string& out) {
    if (!done_) {
      rest_start_ = first_;
      Advance(false);
    }
    out.assign(base_ + rest_start_, rest_end_ - rest_start_);
  }

 private:
  static constexpr std::uint32_t kNever = SegmentTable::kNone;

  // Settles the segments from the reading on: up to the next one that stays,
  // which is then the first alternative, or with `take` false, all of them.
  void Advance(bool take) {
    const std::string_view line(base_, size_);
    for (;;) {
      AskAhead(line);
      const std::size_t semicolon = NextSemicolon(line, read_);
      const std::size_t own = out_, end = out_ + (semicolon - read_);
      std::memmove(base_ + own, base_ + read_, end - own);
      if (places_ != nullptr) std::memmove(places_ + own, places_ + read_, (end - own) * sizeof *places_);
      const std::size_t front = waiting_.empty() ? own : waiting_.front().start;
      if (semicolon == size_) {
        // The text after the last ";" takes what waits, and is never taken.
        done_ = true;
        if (take) rest_start_ = front;
        rest_end_ = end;
        return;
      }
      read_ = semicolon + 1;
      ++read_segments_;
      if (release_ && read_ - released_ >= kReleaseStep) {
        GiveBackPages(base_ + std::max(end + 1, released_), base_ + read_);
        released_ = read_;
      }

      const Goes goes = WhenGoes(own, end);
      if (goes.at == kNever) {
        base_[end] = ';';
        if (places_ != nullptr) places_[end] = places_[semicolon];
        out_ = end + 1;
        waiting_.clear();
        if (take) {
          first_ = front;
          first_end_ = end;
          return;
        }
        continue;
      }
      // What was joined to it up to then goes into what it leaves; what
      // came later passes on.
      std::size_t left = own;
      while (!waiting_.empty() && waiting_.back().at <= goes.at) {
        left = waiting_.back().start;
        waiting_.pop_back();
      }
      out_ = end - goes.length;
      if (out_ > left) waiting_.push_back({goes.at, static_cast<std::uint32_t>(left)});
    }
  }

  // The table's slots for the ends of a segment a few ahead of the reading
  // are asked for, so that the waits for memory overlap: they are looked
  // up, and a segment that stays is taken into its whole text's slots.
  void AskAhead(std::string_view line) {
    if (ahead_ == size_) return;
    if (ahead_ < read_) ahead_ = read_;
    for (; ahead_segments_ < kAhead; ++ahead_segments_) {
      const std::size_t semicolon = NextSemicolon(line, ahead_);
      if (semicolon == size_) {
        ahead_ = size_;
        return;
      }
      std::uint64_t hash = 0;
      for (std::size_t p = semicolon; p-- > ahead_;) {
        hash = Step(hash, base_[p]);
        if (starts_[static_cast<unsigned char>(base_[p])]) taken_.Prefetch(hash);
      }
      ahead_ = semicolon + 1;
    }
    --ahead_segments_;
  }

  // When the segment at [own, end), with the pieces that wait in front of
  // it, goes: the place of the alternative that takes it, and its length.
  struct Goes {
    std::uint32_t at = kNever;
    std::size_t length = 0;
  };
  Goes WhenGoes(std::size_t own, std::size_t end) const {
    Goes goes;
    std::uint64_t hash = 0;
    std::size_t p = end;
    // An end longer than this can be no alternative: at first the longest
    // taken, then the longest that ends with the last end looked up.
    std::size_t bound = longest_;
    // Hashes the text back to `start`, looking up each end that could be an
    // alternative among those taken from `from` on; false once the ends are
    // longer than any can be.  So the pieces that wait are only read as far
    // as an alternative taken could reach into them.
    auto back_to = [&](std::size_t start, std::uint32_t from) {
      while (p > start) {
        if (end - p >= bound) return false;
        hash = Step(hash, base_[--p]);
        if (starts_[static_cast<unsigned char>(base_[p])]) {
          const std::uint32_t at = taken_.Find(hash, std::string_view(base_ + p, end - p), from, goes.at);
          if (at != kNever) goes = {at, end - p};
          bound = std::min(bound, LengthOf(inner_ends_[InnerEnd(hash)]));
        }
      }
      return true;
    };
    if (!back_to(own, 0)) return goes;
    for (std::size_t w = waiting_.size(); w-- > 0;) {
      // A piece joined later than the segment goes changes nothing.
      if (waiting_[w].at >= goes.at || !back_to(waiting_[w].start, waiting_[w].at)) break;
    }
    return goes;
  }

  // Room for `expected` alternatives taken, and those taken so far go in
  // again in order, each one's slots asked for a few ahead.
  void Regrow(std::size_t expected) {
    taken_ = SegmentTable(base_, 0);  // the old room goes first
    taken_ = SegmentTable(base_, expected);
    std::pair<std::uint64_t, std::size_t> ring[kAhead];
    std::size_t queued = 0;
    const std::string_view taken(base_, first_);
    for (std::size_t s = 0; s < first_;) {
      const std::size_t e = NextSemicolon(taken, s);
      std::uint64_t hash = 0;
      for (std::size_t p = e; p-- > s;) hash = Step(hash, base_[p]);
      taken_.Prefetch(hash);
      if (queued >= kAhead) taken_.Insert(ring[queued % kAhead].first, ring[queued % kAhead].second);
      ring[queued++ % kAhead] = {hash, s};
      s = e + 1;
    }
    for (std::size_t q = queued > kAhead ? queued - kAhead : 0; q < queued; ++q) {
      taken_.Insert(ring[q % kAhead].first, ring[q % kAhead].second);
    }
  }

  // Of the line read, this much is read past before its pages go back.
  static constexpr std::size_t kReleaseStep = std::size_t{1} << 20;
  // Slots are asked for this many segments ahead.
  static constexpr std::size_t kAhead = 16;
  // The room for the alternatives taken is foreseen from this many segments.
  static constexpr std::size_t kForesee = 4096;

  // The ends of the alternatives taken that begin inside them, at a byte
  // that begins a segment: by the end's hash, a byte that bounds how long
  // an alternative with that end may be, 0 where none has it.  A text whose
  // end is no such end cannot be the end of an alternative longer than it.
  std::size_t InnerEnd(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash ^ (hash >> 31)) & (inner_ends_.size() - 1);
  }
  // Lengths up to 127 as they are, longer ones as the power of two at or
  // above them.
  static std::uint8_t LengthCode(std::size_t length) {
    if (length < 128) return static_cast<std::uint8_t>(length);
    return static_cast<std::uint8_t>(128 + std::bit_width(length - 1) - 7);
  }
  static std::size_t LengthOf(std::uint8_t code) { return code < 128 ? code : std::size_t{1} << (code - 121); }

  // A piece that waits for the next segment: joined by the alternative at
  // `at`, it starts at `start` and runs to the next piece, or the segment.
  struct Waiting {
    std::uint32_t at, start;
  };

  char* base_;
  std::uint32_t* places_;
  std::size_t size_;
  std::size_t segments_;
  std::size_t read_segments_ = 0;
  bool release_;
  bool starts_[256] = {};
  SegmentTable taken_;  // the alternatives taken
  std::vector<std::uint8_t> inner_ends_;
  std::size_t longest_ = 0;  // the longest alternative taken
  std::vector<Waiting> waiting_;  // left to right: the latest joined first
  std::size_t read_ = 0;          // where the next segment starts
  std::size_t ahead_ = 0;         // where the first segment not yet asked for starts
  std::size_t ahead_segments_ = 0;  // segments asked for and not yet read
  std::size_t out_ = 0;           // where the next segment's text goes
  std::size_t released_ = 0;
  std::size_t first_ = 0, first_end_ = 0;  // the first alternative, and its ";"
  bool done_ = false;
  std::size_t rest_start_ = 0, rest_end_ = 0;  // the rest once settled
};

}  // namespace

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
// length over, is left to JoiningLongLine from there on: it is a line of many
// joins, where a table of every alternative taken costs less than reading the
// rest again for each.
//
// Only texts that share a hash with another entry (a key's suffixes that
// begin with a byte that begins a segment, the ends JoiningLongLine looks up)
// can stand twice or end another text: a filter of two bits a bucket sorts
// them out, and only they go into the table of first segments, sized once
// from what the filter saw.  What the read leaves is a bit a segment, and for
// each segment that goes the place of the one that takes it: a fault ends the
// line before the later alternatives are taken, and the rest of the line then
// still holds what they would take.
//
// This keeps a few bits a segment, and reads the line in order, so that a
// long line costs about what its bytes cost.
class LongLine::Plain {
 public:
  Plain(char* text, std::size_t size, bool release, std::uint32_t* places)
      : release_(release), base_(text), places_(places), rewrite_budget_(kRewrites * size) {
    if (!Read(std::string_view(text, size))) HandOver(text_);
  }

  bool Done() { return long_ ? long_->Done() : segment_ == count_; }

  // The first alternative, its ";" included.
  std::string_view Alternative() {
    return long_ ? long_->Alternative() : text_.substr(start_, end_ - start_ + 1);
  }
  const std::uint32_t* AlternativePlaces() {
    return long_ ? long_->AlternativePlaces() : PlacesAt(text_.data() + start_);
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
  // whether that settles it, or leaves it to JoiningLongLine.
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
    auto ask = [&](std::uint64_t hash) { AskForMemory(&seen[bit(hash) / 64]); };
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
    for (const std::uint64_t word : seen) used += static_cast<std::size_t>(std::popcount(word & 0x5555555555555555ULL));
    for (const std::uint64_t word : twice_bits) shared += static_cast<std::size_t>(std::popcount(word));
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
      AskForMemory(&twice_bits[bucket(hash) / 64]);
    };

    SegmentTable firsts(text.data(), expected);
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
        if (first == SegmentTable::kNone || first == joins_at_) return true;
        if (joins_at_ == std::string_view::npos) {
          joins_at_ = first;
          return true;
        }
        return false;
      }
      if (first != SegmentTable::kNone) {
        gone_[entry.number / 64] |= std::uint64_t{1} << (entry.number % 64);
        takers_.push_back(first);
        return true;
      }
      if (firsts.Full()) {
        // More texts than the filter foretold: only texts that share buckets
        // by the handful, which chance all but never gives, fill the table.
        // Such a line is left to JoiningLongLine rather than read twice here.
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
  // anew, or left to JoiningLongLine.
  void RemoveJoining() {
    char* const base = const_cast<char*>(text_.data());
    std::uint32_t* const places = PlacesAt(base);
    // Moves `count` bytes from `from` to `to`, and their places alike.
    auto move = [&](char* to, std::size_t from, std::size_t count) {
      std::memmove(to, base + from, count);
      if (places != nullptr) std::memmove(places + (to - base), places + from, count * sizeof *places);
    };
    z_.assign(text_, start_, end_ - start_);
    char* out = base + start_;
    std::size_t joined = 0;  // the length of a rest waiting at `out` for the next segment
    const std::size_t tail = ForEachLeft(segment_ + 1, end_ + 1, [&](std::size_t start, std::size_t end) {
      move(out + joined, start, end - start);
      const std::size_t length = joined + end - start;
      if (length >= z_.size() && std::memcmp(out + length - z_.size(), z_.data(), z_.size()) == 0) {
        joined = length - z_.size();
      } else {
        out += length;
        if (places != nullptr) places[out - base] = places[end];
        *out++ = ';';
        joined = 0;
      }
    });
    move(out + joined, tail, text_.size() - tail);
    out += joined + text_.size() - tail;
    if (release_) GiveBackPages(out, base + text_.size());

    const std::string_view rest(base + start_, static_cast<std::size_t>(out - (base + start_)));
    rewritten_ += rest.size();
    if (rewritten_ <= rewrite_budget_ && Read(rest)) return;
    HandOver(rest);
  }

  // From here on the line is JoiningLongLine's, from `rest` on, which lies
  // in the text.  The bytes that begin its segments began segments of the
  // text before it, if it was not read.
  void HandOver(std::string_view rest) {
    std::vector<std::uint64_t>().swap(gone_);
    std::vector<std::uint32_t>().swap(takers_);
    long_ = std::make_unique<JoiningLongLine>(const_cast<char*>(rest.data()), rest.size(), count_, starts_, release_,
                                              PlacesAt(rest.data()));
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
    for (std::size_t w = 0; w < number / 64; ++w) takers += static_cast<std::size_t>(std::popcount(gone_[w]));
    if (number % 64 != 0) {
      takers += static_cast<std::size_t>(
          std::popcount(gone_[number / 64] & ((std::uint64_t{1} << (number % 64)) - 1)));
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
  // JoiningLongLine hashes a text's ends the same way, in one pass over
  // each text.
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

  // The places beside a byte of the text, which never leaves the room it
  // was given in; null when untraced.
  std::uint32_t* PlacesAt(const char* byte) const { return places_ == nullptr ? nullptr : places_ + (byte - base_); }

  std::string_view text_;
  bool release_;
  const char* base_;
  std::uint32_t* places_;
  std::unique_ptr<JoiningLongLine> long_;  // the reader of a line of many joins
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

LongLine::LongLine(char* text, std::size_t size, bool release, std::uint32_t* places)
    : plain_(std::make_unique<Plain>(text, size, release, places)) {}
LongLine::~LongLine() = default;
bool LongLine::Done() { return plain_->Done(); }
std::string_view LongLine::Alternative() { return plain_->Alternative(); }
const std::uint32_t* LongLine::AlternativePlaces() { return plain_->AlternativePlaces(); }
void LongLine::RemoveFirst() { plain_->RemoveFirst(); }
void LongLine::Rest(std::string& out) { plain_->Rest(out); }

}  // namespace praatwiel
