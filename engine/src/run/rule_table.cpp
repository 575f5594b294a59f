#include "run/rule_table.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace praatwiel {

RuleTable::RuleTable(std::size_t size) : sums_(size), entries_(size, Entry{0, 0, 0}) { kept_.symbols.Intern(""); }

void RuleTable::BeginRewrite(std::size_t entries, std::size_t text_bytes, std::size_t symbols) {
  EndRewrite();  // one that could not end before
  new_sums_.reserve(entries);
  new_entries_.reserve(entries);
  new_.texts.reserve(text_bytes);
  new_.symbols.Reserve(symbols);
  rewriting_ = true;
}

void RuleTable::Append(std::uint32_t symbol, std::int64_t cumulative, std::string_view alternative) {
  if (alternative.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  const std::size_t offset = new_.texts.size();
  new_.texts.append(alternative);
  try {
    new_sums_.push_back(cumulative);
    new_entries_.push_back({offset, symbol, static_cast<std::uint32_t>(alternative.size())});
  } catch (...) {
    new_sums_.resize(new_entries_.size());
    new_.texts.resize(offset);
    throw;
  }
}

std::size_t RuleTable::CopyEntries(const Part& from, Part& into, std::size_t first, std::size_t end) {
  // Names added before a failure are of no entry, and harm none.
  std::vector<std::uint32_t> symbols(end - first);
  std::size_t bytes = 0;
  for (std::size_t i = first; i < end; ++i) {
    symbols[i - first] = into.symbols.Intern(from.symbols.SymbolText(entries_[i].symbol));
    bytes += entries_[i].length;
  }
  into.texts.reserve(into.texts.size() + bytes);
  for (std::size_t i = first; i < end; ++i) {
    Entry& entry = entries_[i];
    const std::size_t offset = into.texts.size();
    into.texts.append(from.texts, entry.offset, entry.length);
    entry.offset = offset;
    entry.symbol = symbols[i - first];
  }
  return bytes;
}

void RuleTable::EndRewrite() {
  if (!rewriting_) return;
  const std::size_t written = new_entries_.size(), before = written_, size = entries_.size();
  Part empty_kept, empty_new;
  // Entries the last parse wrote and this one did not join the kept ones.
  // When there are none yet, the last parse's part becomes theirs as it is,
  // so that a small grammar after a large one copies nothing; otherwise
  // their texts and names are copied over, each once for every parse that
  // wrote it.  What follows the copy cannot fail.
  const bool take_part = written < before && before == size;
  std::size_t joining = 0;
  if (written < before && !take_part) joining = CopyEntries(current_, kept_, written, before);
  if (take_part) {
    for (std::size_t i = written; i < before; ++i) joining += entries_[i].length;
    kept_ = std::move(current_);
    kept_bytes_ = 0;
  }
  kept_bytes_ += joining;
  for (std::size_t i = before; i < std::min(written, size); ++i) kept_bytes_ -= entries_[i].length;

  // The room made for the parse counted every byte and mark of the
  // grammar's lines; what the entries did not take is given back, or the
  // table would hold it until the next parse.
  if (new_.texts.capacity() - new_.texts.size() > new_.texts.size() / 8) new_.texts.shrink_to_fit();
  if (written >= size) {
    if (new_entries_.capacity() - written > written / 8) {
      new_sums_.shrink_to_fit();
      new_entries_.shrink_to_fit();
    }
    sums_.swap(new_sums_);
    entries_.swap(new_entries_);
    kept_ = std::move(empty_kept);
    kept_bytes_ = 0;
  } else {
    std::copy(new_sums_.begin(), new_sums_.end(), sums_.begin());
    std::copy(new_entries_.begin(), new_entries_.end(), entries_.begin());
  }
  current_ = std::move(new_);
  new_ = std::move(empty_new);
  new_sums_ = std::vector<std::int64_t>();
  new_entries_ = std::vector<Entry>();
  written_ = written;
  rewriting_ = false;

  // Once the kept part is mostly what overwritten entries left, it is made
  // anew without it: at most the work of writing what went out of use.
  const std::size_t kept = entries_.size() - written;
  if (kept_.texts.size() - kept_bytes_ > kept_bytes_ + kept || kept_.symbols.SymbolCount() > 2 * kept + 1024) {
    Part fresh;
    kept_bytes_ = CopyEntries(kept_, fresh, written, entries_.size());
    kept_ = std::move(fresh);
  }
}

std::size_t RuleTable::MemoryBytes() const {
  std::size_t bytes = (sums_.capacity() + new_sums_.capacity()) * sizeof(std::int64_t) +
                      (entries_.capacity() + new_entries_.capacity()) * sizeof(Entry);
  for (const Part* part : {&current_, &kept_, &new_}) bytes += part->texts.capacity() + part->symbols.MemoryBytes();
  return bytes;
}

}  // namespace praatwiel
