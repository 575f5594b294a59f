#include "compiled_grammar.h"

#include <algorithm>
#include <limits>
#include <new>

#include "praatwiel/random.h"
#include "sentence.h"

namespace praatwiel {

CompiledGrammar::CompiledGrammar(const RuleTable& table, std::size_t entries)
    : table_(table), table_texts_(table.ParseTexts()), entries_(static_cast<std::uint32_t>(entries)) {
  // Numbers past these would not fit beside the forms they share a number
  // with; such a grammar takes more memory than there is anyway.
  if (entries >= kNone / 2 || table.SymbolCount() >= kNone / 2) throw std::bad_alloc();
  rules_.assign(table.SymbolCount() + 1, kNone);
  // A symbol's rule starts at its first entry and runs on through the
  // entries of the same symbol after it, up to the first sum of 100: later
  // lines of it are never reached.  Its start is noted first, and the room
  // its bodies take is made once, to size.
  sums_.resize(entries);
  for (std::uint32_t j = 0; j < entries_; ++j) {
    sums_[j] = static_cast<std::uint8_t>(std::min<std::int64_t>(table.Cumulative(j), 100));
    // After a failed parse, entries past its own are numbered as an earlier
    // grammar's symbols were, and may be numbered past this one's.
    const std::uint32_t symbol = table.SymbolNumber(j);
    if (symbol < NoRule() && rules_[symbol] == kNone) rules_[symbol] = j;
  }
  auto end_of = [&](std::uint32_t first) {
    std::uint32_t last = first;
    while (sums_[last] < 100 && last + 1 < entries_ && table.SymbolNumber(last + 1) == table.SymbolNumber(first)) {
      ++last;
    }
    return last + 1;
  };
  // An entry is reached by the draws above the sum before it up to its own.
  auto reached = [&](std::uint32_t first, std::uint32_t j) { return sums_[j] > (j == first ? 0 : sums_[j - 1]); };

  std::size_t text_bytes = 0, names = 0, copies = 0, tables = 0;
  for (std::uint32_t symbol = 0; symbol < NoRule(); ++symbol) {
    const std::uint32_t first = rules_[symbol];
    if (first == kNone) continue;
    const std::uint32_t end = end_of(first);
    for (std::uint32_t j = first; j < end; ++j) {
      if (!reached(first, j)) continue;
      // A copied text's commas are few, if any: room for them too costs
      // less than counting them.
      const std::string_view body = table.Alternative(j);
      if (body.starts_with('*')) {
        if (!InTable(j, body)) text_bytes += body.size();
      } else {
        names += 1 + static_cast<std::size_t>(std::count(body.begin(), body.end(), ','));
      }
      if (end - first > kTableReach) ++copies;
    }
    if (end - first > kCountMost || sums_[end - 1] < 100) ++tables;
  }
  if (names >= kNone / 2 || text_bytes >= kNone / 2) throw std::bad_alloc();
  texts_.reserve(text_bytes);
  names_.reserve(names);
  alternatives_.reserve(entries + copies);
  alternatives_.resize(entries);
  table_entries_.reserve(copies);
  tables_.reserve(tables);

  for (std::uint32_t symbol = 0; symbol < NoRule(); ++symbol) {
    const std::uint32_t first = rules_[symbol];
    if (first == kNone) continue;
    const std::uint32_t end = end_of(first);
    if (end - first <= kCountMost && sums_[end - 1] == 100) {
      for (std::uint32_t j = first; j < end; ++j) {
        if (reached(first, j)) CompileBody(j, j);
      }
      continue;
    }
    const bool copied = end - first > kTableReach;
    DrawTable draws{copied ? static_cast<std::uint32_t>(alternatives_.size()) : first, {}};
    std::fill(std::begin(draws.draw), std::end(draws.draw), kNoDraw);
    int r = 1;
    for (std::uint32_t j = first; j < end; ++j) {
      if (!reached(first, j)) continue;
      std::uint32_t alternative = j;
      if (copied) {
        alternative = static_cast<std::uint32_t>(alternatives_.size());
        alternatives_.emplace_back();
        table_entries_.push_back(j);
      }
      CompileBody(alternative, j);
      for (; r <= sums_[j]; ++r) draws.draw[r - 1] = static_cast<std::uint8_t>(alternative - draws.first);
    }
    rules_[symbol] = entries_ + static_cast<std::uint32_t>(tables_.size());
    tables_.push_back(draws);
  }
  start_ = Resolve(table.Symbol(0));
}

void CompiledGrammar::CompileBody(std::uint32_t alternative, std::uint32_t entry) {
  std::string_view body = table_.Alternative(entry);
  Alternative& compiled = alternatives_[alternative];
  if (body.starts_with('*')) {
    compiled.size = -static_cast<std::int32_t>(body.size());
    if (InTable(entry, body)) {
      compiled.begin = static_cast<std::uint32_t>(table_.ParseTextOffset(entry));
      return;
    }
    const std::size_t begin = texts_.size();
    for (std::size_t comma; (comma = body.find(',')) != std::string_view::npos; body.remove_prefix(comma + 1)) {
      texts_.append(body.substr(0, comma));
    }
    texts_.append(body);
    compiled.begin = kCopied | static_cast<std::uint32_t>(begin);
    compiled.size = -static_cast<std::int32_t>(texts_.size() - begin);
    return;
  }
  // Every piece of a comma-separated list, also an empty one, names a symbol.
  compiled.begin = static_cast<std::uint32_t>(names_.size());
  for (;;) {
    const std::size_t comma = body.find(',');
    names_.push_back(Resolve(body.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
  }
  compiled.size = static_cast<std::int32_t>(names_.size() - compiled.begin);
}

bool CompiledGrammar::InTable(std::uint32_t entry, std::string_view text) const {
  // After a failed parse an entry may be one of an earlier grammar's, kept
  // apart; and past kCopied its offset would not fit.
  return text.find(',') == std::string_view::npos && table_.OfLastParse(entry) &&
         table_.ParseTextOffset(entry) < kCopied;
}

std::uint32_t CompiledGrammar::Resolve(std::string_view name) const {
  const std::int64_t number = table_.Find(name);
  return number >= 0 ? static_cast<std::uint32_t>(number) : NoRule();
}

std::string_view CompiledGrammar::NameOf(std::uint32_t symbol, const std::uint32_t* at) const {
  if (symbol != NoRule()) return table_.SymbolText(symbol);
  if (at == nullptr || at < names_.data() || at >= names_.data() + names_.size()) return {};
  // A name that no rule has is found again in the body it stands in: only
  // when it ends a run, so a search of the bodies costs nothing that counts,
  // and no copy of such names is kept (a grammar of words written without
  // "*" is all such names).
  const auto place = static_cast<std::uint32_t>(at - names_.data());
  for (std::uint32_t a = 0; a < alternatives_.size(); ++a) {
    const Alternative& list = alternatives_[a];
    if (list.size <= 0 || place < list.begin || place - list.begin >= static_cast<std::uint32_t>(list.size)) continue;
    std::string_view body = table_.Alternative(EntryOf(a));
    for (std::uint32_t k = list.begin; k < place; ++k) body.remove_prefix(body.find(',') + 1);
    return body.substr(0, body.find(','));
  }
  return {};
}

template <class Draws>
bool CompiledGrammar::Expand(Draws& draws, const std::uint32_t* begin, const std::uint32_t* end, std::string& out,
                             Fault& fault) const {
  // Symbols are expanded depth first, left to right, on an explicit stack so
  // that no grammar can exhaust the call stack.  A frame is the rest of one
  // symbol list; the last symbol of a list gives up its frame before its own
  // body is stacked, so plain right recursion runs in constant space.
  struct Frame {
    const std::uint32_t* next;
    const std::uint32_t* end;
  };
  thread_local std::vector<Frame> stack;
  stack.clear();
  if (begin != end) stack.push_back({begin, end});

  std::int64_t choices = 0;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::uint32_t* const at = top.next++;
    if (top.next == top.end) stack.pop_back();

    const std::uint32_t symbol = *at;
    const std::uint32_t chosen = Choose(symbol, draws.Draw());
    if (chosen == kNone) {
      fault = {Fault::Kind::NotRewritten, symbol, at};
      return false;
    }
    if (++choices > kMaxChoicesPerSentence) {
      fault = {Fault::Kind::TooLong, symbol, at};
      return false;
    }
    const Alternative alternative = alternatives_[chosen];
    if (alternative.size > 0) {
      const std::uint32_t* const names = names_.data() + alternative.begin;
      stack.push_back({names, names + alternative.size});
      continue;
    }
    out.append(TextOf(alternative));
    if (out.size() > kMaxSentenceLength) {
      fault = {Fault::Kind::TooLong, symbol, at};
      return false;
    }
  }
  return true;
}

template bool CompiledGrammar::Expand(Generator&, const std::uint32_t*, const std::uint32_t*, std::string&,
                                      Fault&) const;
template bool CompiledGrammar::Expand(DrawSource&, const std::uint32_t*, const std::uint32_t*, std::string&,
                                      Fault&) const;

}  // namespace praatwiel
