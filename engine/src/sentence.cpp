#include "sentence.h"

#include <algorithm>
#include <functional>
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
#include "compiled_grammar.h"
#include "rule_table.h"

namespace praatwiel {

std::string TooLong(std::string_view symbol) {
  return "De zin wordt te lang bij hulpsymbool [" + MessageQuote(symbol) +
         "]...\n\rHerschrijft een regel zichzelf zonder einde?";
}

std::string NotRewritten(std::string_view symbol) {
  const std::string s = MessageQuote(symbol);
  return "Hulpsymbool [" + s + "] wordt niet herschreven...\n\rMisschien een dubbele punt of komma vergeten in " +
         s + "?";
}

// ---------------------------------------------------------------------------
// Making sentences

std::optional<std::string> Engine::ChooseAlternative(std::string_view symbol) {
  const int r = draws_.Draw();
  if (!compiled_) compiled_ = std::make_unique<CompiledGrammar>(Gram, static_cast<std::size_t>(GramCount));
  const std::uint32_t chosen = compiled_->Choose(compiled_->Resolve(symbol), r);
  if (chosen == CompiledGrammar::kNone) return std::nullopt;
  return std::string(Gram.Alternative(compiled_->EntryOf(chosen)));
}

std::optional<std::string> Engine::ExpandSymbols(std::string_view list, std::string& message) {
  if (!compiled_) compiled_ = std::make_unique<CompiledGrammar>(Gram, static_cast<std::size_t>(GramCount));
  std::vector<std::uint32_t> symbols;
  for (std::string_view rest = list;;) {
    const std::size_t comma = rest.find(',');
    symbols.push_back(compiled_->Resolve(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::string out;
  if (!Expand(symbols.data(), symbols.data() + symbols.size(), list, out, message)) return std::nullopt;
  return out;
}

bool Engine::Expand(const std::uint32_t* begin, const std::uint32_t* end, std::string_view list, std::string& out,
                    std::string& message) {
  const CompiledGrammar& grammar = *compiled_;
  CompiledGrammar::Fault fault{};
  // The process generator is drawn from directly, without a virtual call
  // per choice; any other source goes through its interface.
  if (generator_ != nullptr ? grammar.Expand(*generator_, begin, end, out, fault)
                            : grammar.Expand(draws_, begin, end, out, fault)) {
    return true;
  }
  std::string_view name = grammar.NameOf(fault.symbol, fault.at);
  const std::less<const std::uint32_t*> before;
  if (fault.symbol == grammar.NoRule() && !before(fault.at, begin) && before(fault.at, end)) {
    // A name of the list given, which is none of the grammar's bodies.
    for (const std::uint32_t* p = begin; p < fault.at; ++p) list.remove_prefix(list.find(',') + 1);
    name = list.substr(0, list.find(','));
  }
  message = fault.kind == CompiledGrammar::Fault::Kind::NotRewritten ? NotRewritten(name) : TooLong(name);
  return false;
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
