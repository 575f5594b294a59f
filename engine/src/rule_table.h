// The rule table: what a parse leaves of a grammar's rule lines, packed for
// the hundreds of thousands of entries of a large grammar.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__) && !defined(PRAATWIEL_NO_SSE2)
#include <emmintrin.h>
#endif
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "symbol_table.h"

namespace praatwiel {

// One alternative of one rule.
struct TGram {
  std::string Symbol;
  // Running sum of the chances of the rule line up to this alternative.  Kept
  // in 64 bits so that huge chances in a faulty line cannot overflow.
  std::int64_t Cumulative = 0;
  std::string Alternative;

  friend bool operator==(const TGram&, const TGram&) = default;
};

// The number of bits set in a word.  For the plain x86-64, which has no
// instruction for it, GCC makes std::popcount a call into its run-time
// library, where clang writes out these few instructions in place; written
// here, they are in place whichever compiler builds the table.
inline std::size_t OnesIn(std::uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555;
  word = (word & 0x3333333333333333) + ((word >> 2) & 0x3333333333333333);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<std::size_t>((word * 0x0101010101010101) >> 56);
}

// Lengths of texts laid back to back, a byte each: most texts are short, and
// the few of 255 bytes or more have theirs kept aside.  Where a text starts
// is kept for every kBlock-th one; the others' starts are added up from it,
// the block's lengths at once (SSE2), or eight at a time where the machine
// lacks it.
class TextLengths {
 public:
  static constexpr std::size_t kBlock = 16;

  std::size_t size() const { return size_; }
  // The rare long text's length is looked up out of the way of the rest.
  std::size_t operator[](std::size_t i) const {
    const std::uint8_t length = bytes_[i];
    return length != kLong ? length : LongLength(i);
  }
  // Where text i starts: from where its block starts, or back from where it
  // ends when a long text lies before text i in the block and none after,
  // since counting past a long text takes a look-up of its length.
  // block_end() is asked only then, and may answer kNoEnd.
  static constexpr std::size_t kNoEnd = static_cast<std::size_t>(-1);
  template <class End>
  std::size_t Start(std::size_t i, std::size_t block_start, End block_end) const {
    if (!long_.empty()) [[unlikely]] {
      const unsigned longs = LongsInBlock(i / kBlock), place = static_cast<unsigned>(i % kBlock);
      if ((longs & ((1u << place) - 1)) != 0 && (longs >> place >> 1) == 0) {
        if (const std::size_t end = block_end(); end != kNoEnd) return end - FromInBlock(i);
      }
    }
    return block_start + InBlock(i / kBlock, 0, i % kBlock);
  }
  // The lengths of text i and those after it in its block.
  std::size_t FromInBlock(std::size_t i) const { return InBlock(i / kBlock, i % kBlock, kBlock); }
  // The lengths of texts first to end, one after the other.
  std::size_t Sum(std::size_t first, std::size_t end) const {
    std::size_t sum = 0;
    for (std::size_t k = first; k < end; ++k) sum += (*this)[k];
    return sum;
  }
  // Text i's length; i == size() adds a text.  A failure changes nothing.
  void Set(std::size_t i, std::size_t length) {
    const auto key = static_cast<std::uint32_t>(i);
    if (length >= kLong) {
      long_[key] = static_cast<std::uint32_t>(length);
    } else if (i < size_ && bytes_[i] == kLong) {
      long_.erase(key);
    }
    if (i == size_) {
      if (size_ == bytes_.size()) {
        try {
          bytes_.resize(size_ + kBlock);
        } catch (...) {
          long_.erase(key);
          throw;
        }
      }
      ++size_;
    }
    bytes_[i] = static_cast<std::uint8_t>(std::min<std::size_t>(length, kLong));
  }
  void reserve(std::size_t n) { bytes_.reserve(RoundUp(n)); }
  // Only to grow: the new texts are empty.
  void resize(std::size_t n) {
    bytes_.resize(RoundUp(n));
    size_ = n;
  }
  std::size_t MemoryBytes() const {
    // A node of the map: the key, the value, a link and the hash.
    return bytes_.capacity() + long_.size() * 4 * sizeof(std::uint64_t);
  }

 private:
  static constexpr std::uint8_t kLong = 0xFF;
  static std::size_t RoundUp(std::size_t n) { return (n + kBlock - 1) / kBlock * kBlock; }
  std::size_t LongLength(std::size_t i) const;
  // A bit for each long text of a block, the first text's lowest.
  unsigned LongsInBlock(std::size_t block) const {
#if defined(__SSE2__) && !defined(PRAATWIEL_NO_SSE2)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_.data() + block * kBlock));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kLong)))));
#else
    unsigned longs = 0;
    for (std::size_t k = 0; k < kBlock; ++k) longs |= bytes_[block * kBlock + k] == kLong ? 1u << k : 0;
    return longs;
#endif
  }
  // The lengths of texts from to to - 1 of a block.  Every block has all its
  // bytes, those past the last text 0, so that the block is read whole and
  // the bytes outside the range masked out.
  std::size_t InBlock(std::size_t block, std::size_t from, std::size_t to) const {
    std::size_t sum = 0;
#if defined(__SSE2__) && !defined(PRAATWIEL_NO_SSE2)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_.data() + block * kBlock));
    const __m128i place = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i in_range = _mm_and_si128(_mm_cmpgt_epi8(place, _mm_set1_epi8(static_cast<char>(from) - 1)),
                                           _mm_cmplt_epi8(place, _mm_set1_epi8(static_cast<char>(to))));
    const __m128i x = _mm_and_si128(bytes, in_range);
    const __m128i sums = _mm_sad_epu8(x, _mm_setzero_si128());  // each half's bytes added up
    sum = static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
#else
    // Eight bytes at a time: added in pairs into four 16-bit lanes, the lanes
    // into the top one.
    static_assert(std::endian::native == std::endian::little, "a text's length is a word's byte in order");
    std::uint64_t words[2];
    std::memcpy(words, bytes_.data() + block * kBlock, sizeof words);
    auto below = [](std::size_t n) { return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1; };
    constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FF, kLanes = 0x0001000100010001;
    for (std::size_t w = 0; w < 2; ++w) {
      const std::size_t low = std::clamp<std::size_t>(from, 8 * w, 8 * w + 8) - 8 * w;
      const std::size_t high = std::clamp<std::size_t>(to, 8 * w, 8 * w + 8) - 8 * w;
      const std::uint64_t x = words[w] & below(high) & ~below(low);
      sum += static_cast<std::size_t>((((x & kLowBytes) + ((x >> 8) & kLowBytes)) * kLanes) >> 48);
    }
#endif
    if (long_.empty()) return sum;
    // A long text's byte counted 255 of its length.
    const unsigned long_texts = LongsInBlock(block) & ((1u << to) - 1) & ~((1u << from) - 1);
    return long_texts == 0 ? sum : sum + LongRest(block, long_texts);
  }
  std::size_t LongRest(std::size_t block, unsigned long_texts) const;

  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> long_;
};

// The rule table: entries of TGram, stored compactly because a large grammar
// has hundreds of thousands of them, and a line can hold a million.  Each
// symbol's text is kept once and named by a number, and an entry's symbol is
// that of the run of entries it lies in (a rule line's entries are one run);
// the alternatives' texts lie back to back in one buffer, in the entries'
// order.  Besides its text an entry takes about two bytes and a half: its
// running sum, its text's length, a quarter for where every 16th entry's text
// starts, a bit for whether a run starts there and the runs counted before
// every 64th entry.  Each run adds four bytes for its symbol's number, which
// in a grammar of many small rules comes near an entry's worth; and while the
// table holds a faulty line's sums, every entry has four bytes more.
class RuleTable {
 public:
  explicit RuleTable(std::size_t size);

  std::size_t size() const { return sums_.size(); }
  TGram operator[](std::size_t i) const {
    return {std::string(Symbol(i)), Cumulative(i), std::string(Alternative(i))};
  }
  std::string_view Symbol(std::size_t i) const { return SymbolText(SymbolNumber(i)); }
  std::int64_t Cumulative(std::size_t i) const {
    if (sums_[i] != kClamped) return sums_[i];
    const std::uint32_t exact = exact_[i];
    return exact != kWide ? exact : wide_.at(static_cast<std::uint32_t>(i));
  }
  // The running sums, each 255 in place of anything larger: all that a
  // choice needs, since after a good parse every sum is at most 100.
  const std::uint8_t* ClampedCumulatives() const { return sums_.data(); }
  std::string_view Alternative(std::size_t i) const {
    // While a parse rewrites the table, the entries it has not reached keep
    // their texts in the old buffer.
    if (rewriting_ && i >= written_) [[unlikely]] return OldAlternative(i);
    const std::size_t block = i / kBlock;
    // A block's texts end where the next one's start.  The last block's end
    // is that of the texts, except while a parse rewrites the table: then
    // the entries after the last one written are elsewhere.
    auto block_end = [&] {
      return block + 1 < starts_.size() ? starts_[block + 1] : rewriting_ ? TextLengths::kNoEnd : texts_.size();
    };
    return {texts_.data() + lengths_.Start(i, starts_[block], block_end), lengths_[i]};
  }
  std::uint32_t SymbolNumber(std::size_t i) const {
    return rewriting_ && i >= written_ ? old_run_symbols_[OldRunOf(i)] : run_symbols_[RunOf(i)];
  }
  // Calls f(first, end, symbol) for each run of entries of one symbol among
  // the first `count`, in order: the longest runs, also where the entries
  // written last meet older ones.
  template <class F>
  void ForEachRun(std::size_t count, F&& f) const {
    std::size_t first = 0, end = 0;
    std::uint32_t symbol = 0;
    auto add = [&](std::size_t from, std::size_t to, std::uint32_t of) {
      if (end == from && symbol == of && end > first) {
        end = to;
        return;
      }
      if (end > first) f(first, end, symbol);
      first = from;
      end = to;
      symbol = of;
    };
    // The runs from entry `from` to entry `to`, the first of them runs[r].
    auto runs_between = [&](std::size_t from, std::size_t to, const std::vector<std::uint32_t>& runs, std::size_t r) {
      while (from < to) {
        const std::size_t next = NextRunStart(from + 1, to);
        add(from, next, runs[r++]);
        from = next;
      }
    };
    const bool old = rewriting_ && written_ < count;
    runs_between(0, old ? written_ : count, run_symbols_, 0);
    if (old) runs_between(written_, count, old_run_symbols_, OldRunOf(written_));
    if (end > first) f(first, end, symbol);
  }

  // The symbols' names, which the entries give by number.
  std::uint32_t Intern(std::string_view symbol) { return symbols_.Intern(symbol); }
  std::int64_t Find(std::string_view symbol) const { return symbols_.Find(symbol); }
  void ReserveSymbols(std::size_t symbols) { symbols_.Reserve(symbols); }
  std::string_view SymbolText(std::uint32_t number) const { return symbols_.SymbolText(number); }
  std::size_t SymbolCount() const { return symbols_.SymbolCount(); }

  // A parse writes the table anew from entry 0 on, in order, between these
  // two; the entries past the last one it writes keep what they held.  The
  // room asked for, for entries and their texts, is made at once, so that a
  // large grammar does not pass through copies of a growing buffer; the old
  // texts lie aside meanwhile, and at the end only the kept entries' texts
  // join the new ones.  After a failed EndRewrite (no memory) the table
  // stays whole and a later call may end it.
  void BeginRewrite(std::size_t entries, std::size_t text_bytes);
  void EndRewrite();
  // Writes entry i, the next one in order (0 in a new table), growing the
  // table when i is past its end.
  void Set(std::size_t i, std::uint32_t symbol, std::int64_t cumulative, std::string_view alternative);
  // The bytes the table holds, its room to grow included.
  std::size_t MemoryBytes() const;
  // Ends a rewrite, and drops symbols that no entry uses any more once they
  // outweigh the rest.  Symbol numbers change; nothing may hold them across
  // this call.
  void Compact();

 private:
  // Chances are never negative, so a running sum only grows, and on a line
  // that adds up it stays at most 100: a byte holds it.  Only a faulty line's
  // sums reach 255; while the table holds one, every entry has room for 32
  // bits of its sum beside, and the few past 32 bits are kept aside.
  static constexpr std::uint8_t kClamped = 0xFF;
  static constexpr std::uint32_t kWide = 0xFFFFFFFF;
  std::string texts_;
  std::string old_texts_;
  bool rewriting_ = false;
  // Where the text of every kBlock-th entry starts; an entry's own start is
  // its block's plus the lengths of the entries before it there.  The old
  // starts are those of the entries a rewrite has not reached, with the old
  // buffer's end after them.
  static constexpr std::size_t kBlock = TextLengths::kBlock;
  std::vector<std::uint32_t> starts_;
  // An entry a rewrite has not reached is found back from the end of its
  // block: the entries after it there are old ones too, while those before
  // it may be new.
  std::string_view OldAlternative(std::size_t i) const;
  std::vector<std::uint32_t> old_starts_;
  std::vector<std::uint8_t> sums_;
  std::vector<std::uint32_t> exact_;  // empty while no sum reaches kClamped
  TextLengths lengths_;
  std::unordered_map<std::uint32_t, std::int64_t> wide_;
  // Where the runs of entries of one symbol start, a bit per entry; the
  // number of runs that start before every 64th entry; and each run's
  // symbol.  A grammar of many small rules has a run for almost every entry.
  // While a parse rewrites the table, the entries it has not reached keep
  // the bits they had, and their runs are counted back from the end of the
  // old runs, whose number closes old_runs_before_.
  std::vector<std::uint64_t> run_starts_;
  std::vector<std::uint32_t> runs_before_;
  std::vector<std::uint32_t> run_symbols_;
  std::vector<std::uint32_t> old_runs_before_;
  std::vector<std::uint32_t> old_run_symbols_;
  std::size_t RunOf(std::size_t i) const {
    const std::uint64_t up_to_i = (std::uint64_t{2} << (i % 64)) - 1;
    return runs_before_[i / 64] + OnesIn(run_starts_[i / 64] & up_to_i) - 1;
  }
  std::size_t OldRunOf(std::size_t i) const {
    const std::uint64_t after_i = ~((std::uint64_t{2} << (i % 64)) - 1);
    const std::size_t later = OnesIn(run_starts_[i / 64] & after_i) +
                              old_runs_before_.back() - old_runs_before_[i / 64 + 1];
    return old_run_symbols_.size() - later - 1;
  }
  // The first run start from entry `from` on, or `to` when none comes before it.
  std::size_t NextRunStart(std::size_t from, std::size_t to) const {
    while (from < to) {
      const std::uint64_t word = run_starts_[from / 64] >> (from % 64);
      if (word != 0) return std::min(from + static_cast<std::size_t>(std::countr_zero(word)), to);
      from = (from / 64 + 1) * 64;
    }
    return to;
  }
  std::size_t written_ = 0;  // entries written since the rewrite began
  SymbolTable symbols_;
};

}  // namespace praatwiel
