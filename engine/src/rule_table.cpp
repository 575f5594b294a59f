/*
 * Keeps a packed table of rule entries readable while it is being rewritten in place. BeginRewrite
 * sets the texts, block starts and run symbols aside and opens new ones, Set fills entries
 * strictly in order, and EndRewrite appends the entries not reached to the new ones. The counter
 * written_ is the border: during a rewrite, entries below it are read from the new buffers and the
 * rest from the old. Sums, lengths and run-start bits are overwritten in place, entry by entry.
 * Compact sends the whole table through the same steps into a fresh one.
 */
#include "rule_table.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace praatwiel {

std::size_t TextLengths::LongLength(std::size_t i) const { return long_.at(static_cast<std::uint32_t>(i)); }

// For entry 18 the start is old_starts_[2] less the lengths of entries 18 to 31. In a shorter last
// block the places past the end count 0, and the closing element is the old buffer's end.
std::string_view RuleTable::OldAlternative(std::size_t i) const {
  return {old_texts_.data() + old_starts_[i / kBlock + 1] - lengths_.FromInBlock(i), lengths_[i]};
}

std::size_t TextLengths::LongRest(std::size_t block, unsigned long_texts) const {
  std::size_t rest = 0;
  // Each step clears the lowest set bit. A text of 300 bytes adds 45, as the caller's sum already
  // holds 255 for it.
  for (; long_texts != 0; long_texts &= long_texts - 1) {
    rest += LongLength(block * kBlock + static_cast<std::size_t>(std::countr_zero(long_texts))) - kLong;
  }
  return rest;
}

RuleTable::RuleTable(std::size_t size)
    : starts_((size + kBlock - 1) / kBlock),
      sums_(size),
      run_starts_((size + 63) / 64),
      runs_before_(run_starts_.size(), 1) {
  lengths_.resize(size);
  Intern("");
  // One run of the empty symbol.
  if (size > 0) {
    run_starts_[0] = 1;
    // The later words keep the 1 they were filled with, for the run that starts at entry 0:
    // RunOf(100) is 1 + 0 - 1 = 0.
    runs_before_[0] = 0;
    run_symbols_.push_back(0);
  }
}

void RuleTable::BeginRewrite(std::size_t entries, std::size_t text_bytes) {
  EndRewrite();  // one that could not end before
  // All room is made before anything changes, so that a failure leaves the
  // table as it was.
  const std::size_t most = std::max(entries, size());
  std::string texts;
  texts.reserve(text_bytes);
  std::vector<std::uint32_t> starts, runs_before, run_symbols;
  starts.reserve((most + kBlock - 1) / kBlock);
  runs_before.reserve((most + 63) / 64);
  run_symbols.reserve(entries);
  // Room for the closing element pushed below, so that push_back cannot throw once the table is
  // changing.
  starts_.reserve(starts_.size() + 1);
  runs_before_.reserve(runs_before_.size() + 1);
  sums_.reserve(entries);
  if (!exact_.empty()) exact_.reserve(entries);
  lengths_.reserve(entries);
  run_starts_.reserve((most + 63) / 64);

  // The old starts and run counts get the ends of the old buffer and runs
  // after them.
  starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
  runs_before_.push_back(static_cast<std::uint32_t>(run_symbols_.size()));
  old_starts_ = std::move(starts_);
  starts_ = std::move(starts);
  old_runs_before_ = std::move(runs_before_);
  runs_before_ = std::move(runs_before);
  old_run_symbols_ = std::move(run_symbols_);
  run_symbols_ = std::move(run_symbols);
  old_texts_ = std::move(texts_);
  texts_ = std::move(texts);
  written_ = 0;
  rewriting_ = true;
}

void RuleTable::EndRewrite() {
  if (!rewriting_) return;
  // The entries past those written keep their runs: the first of them
  // starts one, unless it goes on with the symbol of the last written.
  std::size_t kept_run = 0;
  bool joins = false;
  if (written_ < size()) {
    kept_run = OldRunOf(written_);
    joins = !run_symbols_.empty() && run_symbols_.back() == old_run_symbols_[kept_run];
    run_symbols_.reserve(run_symbols_.size() + old_run_symbols_.size() - kept_run);
  }
  // The reserves all come before the first change to the entries, so that the appends, the insert
  // and the resize below need no new memory and a failure leaves the rewrite open.
  runs_before_.reserve(run_starts_.size());
  const std::size_t kept = lengths_.Sum(written_, size());
  if (texts_.size() + kept > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  // The room made for the texts counted every byte of the grammar's lines;
  // what the bodies did not take is given back, or the table would hold it
  // until the next parse.
  std::string texts;
  std::string* into = &texts_;
  // With 1000 bytes to hold, 125 spare bytes are left alone and 126 cause a copy.
  if (texts_.capacity() - texts_.size() - kept > (texts_.size() + kept) / 8) {
    texts.reserve(texts_.size() + kept);
    texts.append(texts_);
    into = &texts;
  } else {
    texts_.reserve(texts_.size() + kept);
  }
  starts_.reserve((size() + kBlock - 1) / kBlock);
  for (std::size_t i = written_; i < size(); ++i) {
    if (i % kBlock == 0) starts_.push_back(static_cast<std::uint32_t>(into->size()));
    // This still reads the old buffer, because rewriting_ and written_ stay as they are until the
    // copying is done.
    into->append(Alternative(i));
  }
  if (into == &texts) texts_.swap(texts);
  if (written_ < size()) {
    std::uint64_t& word = run_starts_[written_ / 64];
    const std::uint64_t bit = std::uint64_t{1} << (written_ % 64);
    // If the last new entry and the first kept one share a symbol, the bit is cleared and the kept
    // run's symbol is skipped below, so that bits and run symbols still match one to one.
    word = joins ? word & ~bit : word | bit;
    run_symbols_.insert(run_symbols_.end(), old_run_symbols_.begin() + static_cast<std::ptrdiff_t>(kept_run + joins),
                        old_run_symbols_.end());
    runs_before_.resize(run_starts_.size());
    std::uint32_t before = 0;
    for (std::size_t w = 0; w < run_starts_.size(); ++w) {
      runs_before_[w] = before;
      before += static_cast<std::uint32_t>(OnesIn(run_starts_[w]));
    }
  }
  rewriting_ = false;
  old_texts_ = std::string();
  old_starts_ = std::vector<std::uint32_t>();
  old_runs_before_ = std::vector<std::uint32_t>();
  old_run_symbols_ = std::vector<std::uint32_t>();
  // The room for wide sums goes with the last entry that had one.
  if (!exact_.empty() && std::find(sums_.begin(), sums_.end(), kClamped) == sums_.end()) {
    std::vector<std::uint32_t>().swap(exact_);
  }
}

void RuleTable::Set(std::size_t i, std::uint32_t symbol, std::int64_t cumulative, std::string_view alternative) {
  if (i != written_) throw std::logic_error("RuleTable entries are written in order");
  if (texts_.size() + alternative.size() > std::numeric_limits<std::uint32_t>::max() ||
      i >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  if (i % 64 == 0) {
    if (i / 64 == run_starts_.size()) run_starts_.push_back(0);
    runs_before_.push_back(static_cast<std::uint32_t>(run_symbols_.size()));
  }
  if (i >= size()) {
    sums_.push_back(0);
    if (!exact_.empty()) exact_.push_back(0);
  } else {
    // The old sum's marker must be checked before it is overwritten, or its value would stay
    // behind in wide_.
    if (sums_[i] == kClamped && exact_[i] == kWide) wide_.erase(static_cast<std::uint32_t>(i));
  }
  const bool starts_run = run_symbols_.empty() || run_symbols_.back() != symbol;
  const std::uint64_t bit = std::uint64_t{1} << (i % 64);
  // Only bit i changes: the higher bits still belong to old entries, and OldRunOf counts them.
  // Symbols 5, 5, 9 give bits 1, 0, 1 and run symbols 5, 9.
  run_starts_[i / 64] = starts_run ? run_starts_[i / 64] | bit : run_starts_[i / 64] & ~bit;
  if (starts_run) run_symbols_.push_back(symbol);
  written_ = i + 1;

  // A sum of 100 fits the byte, 300 goes to exact_, and 5000000000 or a negative sum goes to
  // wide_.
  if (cumulative >= 0 && cumulative < kClamped) {
    sums_[i] = static_cast<std::uint8_t>(cumulative);
  } else {
    if (exact_.empty()) {
      exact_.reserve(sums_.capacity());
      exact_.resize(sums_.size());
    }
    sums_[i] = kClamped;
    if (cumulative >= 0 && cumulative < kWide) {
      exact_[i] = static_cast<std::uint32_t>(cumulative);
    } else {
      exact_[i] = kWide;
      wide_[static_cast<std::uint32_t>(i)] = cumulative;
    }
  }
  lengths_.Set(i, alternative.size());
  // The start is taken before the append, while the buffer's size is still this text's offset.
  if (i % kBlock == 0) starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
  texts_.append(alternative);
}

std::size_t RuleTable::MemoryBytes() const {
  // A node of the maps: the key, the value, a link and the hash.
  constexpr std::size_t kNode = 4 * sizeof(std::int64_t);
  return texts_.capacity() + old_texts_.capacity() +
         (starts_.capacity() + old_starts_.capacity()) * sizeof(std::uint32_t) +
         sums_.capacity() + exact_.capacity() * sizeof(std::uint32_t) + lengths_.MemoryBytes() +
         wide_.size() * kNode + run_starts_.capacity() * sizeof(std::uint64_t) +
         (runs_before_.capacity() + run_symbols_.capacity() + old_runs_before_.capacity() +
          old_run_symbols_.capacity()) * sizeof(std::uint32_t) +
         symbols_.MemoryBytes();
}

void RuleTable::Compact() {
  EndRewrite();
  // A table of 1000 entries is rebuilt only from 3025 symbols on.
  if (SymbolCount() <= 2 * size() + 1024) return;
  RuleTable fresh(0);
  fresh.BeginRewrite(size(), texts_.size());
  // Interning again gives numbers only to symbols still in use.
  for (std::size_t i = 0; i < size(); ++i) fresh.Set(i, fresh.Intern(Symbol(i)), Cumulative(i), Alternative(i));
  fresh.EndRewrite();
  *this = std::move(fresh);
}
}  // namespace praatwiel
