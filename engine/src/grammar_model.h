// A grammar as the analyses read it (recognising a text, counting what a
// grammar makes): every symbol a number, each symbol's rule with its
// alternatives and their chances, each alternative a terminal text or a list
// of symbols.  It is read with the run's own line reading and rule-line
// parse, and it is separate from the run's table, which it never touches.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "praatwiel/check.h"
#include "symbol_table.h"

namespace praatwiel {

struct GrammarModel {
  struct Alternative {
    // Its chance in percent: a choice takes it with probability chance / 100.
    std::int32_t chance = 0;
    // A body that starts with "*" is one terminal text, which the run adds
    // to a sentence as it stands but for its commas: Text() gives it so,
    // the star included.  Any other body is a list of symbols, one for every
    // comma-separated piece, also an empty one: Symbols() gives them.
    bool terminal = false;
    // Where its text or its list lies.  A grammar can have a million
    // alternatives: a string or a vector of each would take more room and
    // time than the rest of the model.
    std::uint32_t begin = 0, size = 0;
  };
  struct Rule {
    std::uint32_t symbol = 0;
    std::int32_t line = 0;  // numbered as messages number lines: the mode line is 1
    std::vector<Alternative> alternatives;
  };

  SymbolTable names;
  // Per symbol number: its rule in `rules`, or -1 when no rule rewrites it.
  // Only a symbol's first rule line counts, as in a run.
  std::vector<std::int32_t> rule_of;
  std::vector<Rule> rules;
  std::uint32_t start = 0;      // the first rule line's symbol
  bool sentence_mode = false;   // the mode line starts with ZINNEN
  bool utf8 = false;            // the file is UTF-8 with non-ASCII bytes

  // The terminal texts and the symbol lists of the alternatives, back to back.
  std::vector<char> texts;
  std::vector<std::uint32_t> lists;

  std::string_view Name(std::uint32_t symbol) const { return names.SymbolText(symbol); }
  // A list has no text, and a text no symbols.
  std::string_view Text(const Alternative& a) const {
    return a.terminal ? std::string_view(texts.data() + a.begin, a.size) : std::string_view();
  }
  std::span<const std::uint32_t> Symbols(const Alternative& a) const {
    return a.terminal ? std::span<const std::uint32_t>() : std::span<const std::uint32_t>(lists.data() + a.begin, a.size);
  }
  const Rule* RuleOf(std::uint32_t symbol) const {
    const std::int32_t r = rule_of[symbol];
    return r < 0 ? nullptr : &rules[static_cast<std::size_t>(r)];
  }
};

// What reading a grammar for an analysis gives: the model, or the grammar's
// first fout as the check finds it (line and text), since an analysis of a
// grammar that cannot run would explain a grammar that does not exist.
struct ModelReading {
  std::optional<GrammarModel> model;
  std::optional<Finding> fout;
  CheckResult check;  // the check's whole result, for its ending chance and mean length
};

ModelReading ReadGrammarModel(std::string_view file_bytes);

}  // namespace praatwiel
