#include "run/compiled_grammar.h"

#include <algorithm>
#include <limits>
#include <new>

#include "praatwiel/random.h"
#include "run/sentence.h"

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
  sums_.assign(entries + 16, 100);
  // After a failed parse, entries past its own are an earlier grammar's,
  // numbered as its symbols were: theirs are found again by name.
  auto symbol_of = [&](std::uint32_t j) {
    return table.OfLastParse(j) ? table.SymbolNumber(j) : Resolve(table.Symbol(j));
  };
  for (std::uint32_t j = 0; j < entries_; ++j) {
    sums_[j] = static_cast<std::uint8_t>(std::min<std::int64_t>(table.Cumulative(j), 100));
    const std::uint32_t symbol = symbol_of(j);
    if (symbol < NoRule() && rules_[symbol] == kNone) rules_[symbol] = j;
  }
  // A rule's entries are those of its line: the line of a failed parse's
  // fault ends short of 100, and what follows it is no part of it.
  auto end_of = [&](std::uint32_t first) {
    const std::uint32_t symbol = symbol_of(first);
    std::uint32_t last = first;
    while (sums_[last] < 100 && last + 1 < entries_ && table.OfLastParse(last + 1) == table.OfLastParse(first) &&
           symbol_of(last + 1) == symbol) {
      ++last;
    }
    return last + 1;
  };
  // An entry is reached by the draws above the sum before it up to its own.
  auto reached = [&](std::uint32_t first, std::uint32_t j) { return sums_[j] > (j == first ? 0 : sums_[j - 1]); };

  std::size_t text_bytes = 0, names = 0, copies = 0, tables = 0;
  std::vector<bool> in_table(entries);  // which texts are read where the table keeps them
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
        in_table[j] = InTable(j, body);
        if (!in_table[j]) text_bytes += body.size();
      } else {
        names += 1 + static_cast<std::size_t>(std::count(body.begin(), body.end(), ','));
      }
      if (end - first > kTableReach) ++copies;
    }
    if (end - first > kCountMost || sums_[end - 1] < 100) ++tables;
  }
  if (names >= kNone / 2 || text_bytes >= kNone / 2) throw std::bad_alloc();
  texts_.reserve(text_bytes + SentenceWriter::kMove);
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
        if (reached(first, j)) CompileBody(j, j, in_table[j]);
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
      CompileBody(alternative, j, in_table[j]);
      for (; r <= sums_[j]; ++r) draws.draw[r - 1] = static_cast<std::uint8_t>(alternative - draws.first);
    }
    rules_[symbol] = entries_ + static_cast<std::uint32_t>(tables_.size());
    tables_.push_back(draws);
  }
  texts_.append(SentenceWriter::kMove, '\0');  // what a move from the last text reads past it
  start_ = Resolve(table.Symbol(0));

  if (rules_.size() * 100 * sizeof(Alternative) <= kRowsMost) {
    rows_.resize(rules_.size() * 100);
    for (std::uint32_t symbol = 0; symbol < rules_.size(); ++symbol) {
      for (int r = 1; r <= 100; ++r) {
        const std::uint32_t chosen = Choose(symbol, r);
        if (chosen != kNone) rows_[symbol * 100 + static_cast<std::size_t>(r) - 1] = alternatives_[chosen];
      }
    }
  }
}

void CompiledGrammar::CompileBody(std::uint32_t alternative, std::uint32_t entry, bool in_table) {
  std::string_view body = table_.Alternative(entry);
  Alternative& compiled = alternatives_[alternative];
  if (body.starts_with('*')) {
    compiled.size = -static_cast<std::int32_t>(body.size());
    if (in_table) {
      compiled.begin = static_cast<std::uint32_t>(table_.ParseTextOffset(entry));
      return;
    }
    // Commas go first: a star and a "#" that a comma parts stand together
    // in the sentence.
    const std::size_t begin = texts_.size();
    for (std::size_t comma; (comma = body.find(',')) != std::string_view::npos; body.remove_prefix(comma + 1)) {
      texts_.append(body.substr(0, comma));
    }
    texts_.append(body);
    // Every "*#" becomes "*." (the "." starts no other), every star a space.
    for (std::size_t p = begin; p < texts_.size(); ++p) {
      if (texts_[p] != '*') continue;
      texts_[p] = ' ';
      if (p + 1 < texts_.size() && texts_[p + 1] == '#') texts_[++p] = '.';
    }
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
  // Finished, the text is the table's but for its first byte when no comma
  // or star follows that star, nor a "#" right after it.  Texts are short:
  // one look at each byte costs less than a search for each.
  if (text.size() > 1 && text[1] == '#') return false;
  bool other = false;
  for (std::size_t i = 1; i < text.size(); ++i) other |= text[i] == ',' || text[i] == '*';
  if (other) return false;
  // After a failed parse an entry may be one of an earlier grammar's, kept
  // apart; past kCopied its offset would not fit; and a move from near the
  // end of the table's texts would read past them.
  return table_.OfLastParse(entry) && table_.ParseTextOffset(entry) < kCopied &&
         table_.ParseTextOffset(entry) + SentenceWriter::kMove <= table_texts_.size();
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

// The expanded text, stars and all, as the table keeps the terminals.
struct CompiledGrammar::Expanded {
  const CompiledGrammar& grammar;
  std::string& text;
  struct Cursor {};
  Cursor Start() const { return {}; }
  bool Append(Cursor&, std::uint32_t chosen, Alternative) {
    for (const char c : grammar.table_.Alternative(grammar.EntryOf(chosen))) {
      if (c != ',') text.push_back(c);
    }
    return text.size() <= kMaxSentenceLength;
  }
  bool Finish(Cursor&) { return false; }
};

template <bool kByRows, class Draws, class Out>
bool CompiledGrammar::Walk(Draws& draws, const std::uint32_t* begin, const std::uint32_t* end, Out& out,
                           Fault& fault) const {
  // Symbols are expanded depth first, left to right, on an explicit stack so
  // that no grammar can exhaust the call stack.  The list under way is
  // next..last; the stack holds the rests of the lists it interrupted.  The
  // last symbol of a list gives up its list before its own body starts, so
  // plain right recursion runs in constant space.
  struct Frame {
    const std::uint32_t* next;
    const std::uint32_t* end;
  };
  thread_local std::vector<Frame> stack;
  stack.clear();
  typename Out::Cursor cursor = out.Start();

  do {
    const std::uint32_t* next = begin;
    const std::uint32_t* last = end;
    std::int64_t left = kMaxChoicesPerSentence;
    for (;;) {
      if (next == last) {
        if (stack.empty()) break;
        next = stack.back().next;
        last = stack.back().end;
        stack.pop_back();
        continue;
      }
      const std::uint32_t* const at = next++;
      const std::uint32_t symbol = *at;
      std::uint32_t chosen = kNone;
      Alternative alternative;
      if constexpr (kByRows) {
        alternative = rows_[std::size_t{symbol} * 100 + static_cast<std::size_t>(draws.Draw()) - 1];
        if (alternative.size != 0) chosen = 0;  // which one only the expanded text needs
      } else {
        chosen = Choose(symbol, draws.Draw());
        if (chosen != kNone) alternative = alternatives_[chosen];
      }
      if (chosen == kNone) {
        fault = {Fault::Kind::NotRewritten, symbol, at};
        return false;
      }
      if (--left < 0) {
        fault = {Fault::Kind::TooLong, symbol, at};
        return false;
      }
      if (alternative.size > 0) {
        if (next != last) stack.push_back({next, last});
        next = names_.data() + alternative.begin;
        last = next + alternative.size;
        continue;
      }
      if (!out.Append(cursor, chosen, alternative)) {
        fault = {Fault::Kind::TooLong, symbol, at};
        return false;
      }
    }
  } while (out.Finish(cursor));
  return true;
}

// Sentences' terminals, written finished where they are kept.  The places
// of the texts ride in the cursor, which the expansion keeps in locals.
struct CompiledGrammar::Written {
  const CompiledGrammar& grammar;
  SentenceWriter& writer;
  std::int32_t made = 0;
  struct Cursor {
    SentenceWriter::Cursor place;
    const char* table_texts;
    const char* texts;
  };
  Cursor Start() const { return {writer.Start(), grammar.table_texts_.data(), grammar.texts_.data()}; }
  bool Append(Cursor& cursor, std::uint32_t, Alternative text) {
    const char* const base = (text.begin & kCopied) != 0 ? cursor.texts : cursor.table_texts;
    return writer.Append(cursor.place, base + (text.begin & ~kCopied), static_cast<std::size_t>(-text.size));
  }
  bool Finish(Cursor& cursor) {
    ++made;
    return writer.Finish(cursor.place);
  }
};

template <class Draws>
std::int32_t CompiledGrammar::Sentences(Draws& draws, SentenceBuffer& buffer, bool sentence_mode, std::int32_t count,
                                        Fault& fault) const {
  SentenceWriter writer(buffer, sentence_mode, count);
  Written out{*this, writer};
  const bool done = rows_.empty() ? Walk<false>(draws, &start_, &start_ + 1, out, fault)
                                  : Walk<true>(draws, &start_, &start_ + 1, out, fault);
  return done ? out.made : -1;
}

template <class Draws>
bool CompiledGrammar::Expand(Draws& draws, const std::uint32_t* begin, const std::uint32_t* end, std::string& out,
                             Fault& fault) const {
  Expanded expanded{*this, out};
  return Walk<false>(draws, begin, end, expanded, fault);
}

template std::int32_t CompiledGrammar::Sentences(Generator&, SentenceBuffer&, bool, std::int32_t, Fault&) const;
template std::int32_t CompiledGrammar::Sentences(DrawSource&, SentenceBuffer&, bool, std::int32_t, Fault&) const;
template bool CompiledGrammar::Expand(Generator&, const std::uint32_t*, const std::uint32_t*, std::string&,
                                      Fault&) const;
template bool CompiledGrammar::Expand(DrawSource&, const std::uint32_t*, const std::uint32_t*, std::string&,
                                      Fault&) const;

}  // namespace praatwiel
