#include "sentence.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "praatwiel/engine.h"
#include "praatwiel/fault.h"
#include "praatwiel/text.h"
#include "rule_table.h"
#include "sentence_index.h"

namespace praatwiel {

namespace {

// A terminal text is shown without its commas.  Most texts a sentence is
// made of are a few bytes long: those are copied byte by byte, which needs no
// call.
inline void AppendTerminal(std::string& out, std::string_view text) {
  if (text.size() <= 8) {
    for (const char c : text) {
      if (c != ',') out.push_back(c);
    }
    return;
  }
  for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos; text.remove_prefix(comma + 1)) {
    out.append(text.substr(0, comma));
  }
  out.append(text);
}

std::string TooLong(std::string_view symbol) {
  return "De zin wordt te lang bij hulpsymbool [" + MessageQuote(symbol) +
         "]...\n\rHerschrijft een regel zichzelf zonder einde?";
}

}  // namespace

std::string NotRewritten(std::string_view symbol) {
  const std::string s = MessageQuote(symbol);
  return "Hulpsymbool [" + s + "] wordt niet herschreven...\n\rMisschien een dubbele punt of komma vergeten in " +
         s + "?";
}

// ---------------------------------------------------------------------------
// The index

void Engine::BuildIndex() {
  auto index = std::make_unique<Index>();
  const auto count = static_cast<std::uint32_t>(GramCount);
  index->rules.resize(Gram.SymbolCount());
  // A symbol's rule starts at its first entry and runs on through the
  // entries of the same symbol after it, up to the first sum of 100.
  for (std::uint32_t first = 0, end = 0; first < count; first = end) {
    const std::uint32_t symbol = Gram.SymbolNumber(first);
    for (end = first + 1; end < count && Gram.SymbolNumber(end) == symbol;) ++end;
    Index::Span& rule = index->rules[symbol];
    if (rule.end != 0) continue;
    std::uint32_t last = first;
    while (Gram.Cumulative(last) < 100 && last + 1 < end) ++last;
    rule = {first, last + 1};
  }

  // Room for the names is made once, to size.
  std::size_t names = 0;
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::string_view body = Gram.Alternative(j);
    if (!body.starts_with('*')) names += 1 + static_cast<std::size_t>(std::count(body.begin(), body.end(), ','));
  }
  // Beyond this count the names' own places would not fit: such a grammar
  // takes more memory than there is anyway.
  if (names >= Index::kMostPlaces) throw std::bad_alloc();
  index->names_begin.reserve(std::size_t{count} + 1);
  index->refs.reserve(names);
  for (std::uint32_t j = 0; j < count; ++j) {
    index->names_begin.push_back(static_cast<std::uint32_t>(index->refs.size()));
    const std::string_view body = Gram.Alternative(j);
    if (!body.starts_with('*')) index->AddList(Gram, body, true);
  }
  index->names_begin.push_back(static_cast<std::uint32_t>(index->refs.size()));
  index->start = index->Resolve(Gram, Gram.Symbol(0), Index::kMostPlaces);
  index_ = std::move(index);
}

// ---------------------------------------------------------------------------
// Making sentences

std::optional<std::string> Engine::ChooseAlternative(std::string_view symbol) {
  const int r = draws_.Draw();
  if (!index_) BuildIndex();
  const std::int64_t j = index_->Pick(Gram, static_cast<std::int32_t>(Gram.Find(symbol)), r);
  if (j < 0) return std::nullopt;
  return std::string(Gram.Alternative(static_cast<std::size_t>(j)));
}

std::optional<std::string> Engine::ExpandSymbols(std::string_view list, std::string& message) {
  if (!index_) BuildIndex();
  // The list's names are resolved into the shared reference list and taken
  // out again, so that the table's own references stay as they were.
  const std::size_t begin = index_->refs.size();
  index_->AddList(Gram, list, false);
  const std::vector<std::int32_t> refs(index_->refs.begin() + static_cast<std::ptrdiff_t>(begin), index_->refs.end());
  index_->refs.resize(begin);

  std::string out;
  if (!ExpandRefs(refs.data(), refs.data() + refs.size(), out, message)) return std::nullopt;
  return out;
}

bool Engine::ExpandRefs(const std::int32_t* begin, const std::int32_t* end, std::string& out,
                        std::string& message) {
  // The process generator is drawn from directly, without a virtual call
  // per choice; any other source goes through its interface.
  if (generator_ != nullptr) return ExpandWith(*generator_, begin, end, out, message);
  return ExpandWith(draws_, begin, end, out, message);
}

template <class Draws>
bool Engine::ExpandWith(Draws& draws, const std::int32_t* begin, const std::int32_t* end, std::string& out,
                        std::string& message) {
  const Index& index = *index_;
  // Symbols are expanded depth first, left to right, on an explicit stack so
  // that no grammar can exhaust the call stack.  A frame is the rest of one
  // symbol list; the last symbol of a list gives up its frame before its own
  // body is stacked, so plain right recursion runs in constant space.
  struct Frame {
    const std::int32_t* next;
    const std::int32_t* end;
  };
  thread_local std::vector<Frame> stack;
  stack.clear();
  if (begin != end) stack.push_back({begin, end});

  std::int64_t choices = 0;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::int32_t ref = *top.next++;
    if (top.next == top.end) stack.pop_back();

    const int r = draws.Draw();
    const std::int64_t j = index.Pick(Gram, ref, r);
    if (j < 0) {
      message = NotRewritten(index.NameOf(Gram, ref));
      return false;
    }
    if (++choices > kMaxChoicesPerSentence) {
      message = TooLong(index.NameOf(Gram, ref));
      return false;
    }
    const Index::Range names = index.Names(static_cast<std::size_t>(j));
    if (names.size > 0) {
      stack.push_back({index.refs.data() + names.begin, index.refs.data() + names.begin + names.size});
      continue;
    }
    AppendTerminal(out, Gram.Alternative(static_cast<std::size_t>(j)));
    if (out.size() > kMaxSentenceLength) {
      message = TooLong(index.NameOf(Gram, ref));
      return false;
    }
  }
  return true;
}

void FinishSentenceInPlace(std::string& text, bool sentence_mode) {
  // Steps 1 to 3 in one pass that moves the text forward over what goes;
  // sentences are short, and a search or a move per step would cost more
  // than looking at each byte once.
  // 1. Every "*#" becomes "*.": the "." cannot start or end another "*#",
  //    so one pass from the left is the same as searching again.
  // 2. Every mark becomes a space.
  // 3. Trim (as Trim does): blanks at the start are not copied, those at the
  //    end are cut after.
  const std::size_t size = text.size();
  std::size_t kept = 0;
  for (std::size_t p = 0; p < size; ++p) {
    char c = text[p];
    if (c == '*') {
      c = ' ';
      if (p + 1 < size && text[p + 1] == '#') text[p + 1] = '.';
    }
    if (kept == 0 && IsBlank(c)) continue;
    text[kept++] = c;
  }
  while (kept > 0 && IsBlank(text[kept - 1])) --kept;
  text.resize(kept);
  // 4. Before a final mark, the last space of the text goes.
  if (!text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?')) {
    if (const std::size_t space = text.rfind(' '); space != std::string::npos) text.erase(space, 1);
  }
  // 5. An ASCII capital.
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  }
  // 6. Strings have no spaces at all.
  if (!sentence_mode) std::erase(text, ' ');
}

std::string FinishSentence(std::string_view expanded, bool sentence_mode) {
  std::string text(expanded);
  FinishSentenceInPlace(text, sentence_mode);
  return text;
}

}  // namespace praatwiel
