// A grammar as the analyses read it (recognising a text, counting what a
// grammar makes, listing every sentence): every symbol a number, each
// symbol's rule with its alternatives and their chances, each alternative a
// terminal text or a list of symbols.  It is what the grammar check read,
// kept: the run's own line reading and rule-line parse, done once.  It is
// separate from the run's table, which it never touches.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "praatwiel/check.h"
#include "praatwiel/recognise.h"
#include "reading/symbol_table.h"

namespace praatwiel {

// The analyses' mark for a symbol, alternative or entry that is not there.
inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// c / 100 and log(c / 100) for every chance c in percent, looked up instead
// of worked out for every alternative.
inline constexpr auto kChances = [] {
  std::array<double, 101> chances{};
  for (std::size_t c = 0; c <= 100; ++c) chances[c] = static_cast<double>(c) / 100.0;
  return chances;
}();
inline const std::array<double, 101> kLogChances = [] {
  std::array<double, 101> logs{};
  for (std::size_t c = 0; c <= 100; ++c) logs[c] = std::log(kChances[c]);
  return logs;
}();

struct GrammarModel {
  // One alternative, as the arrays below hold it.
  struct Alternative {
    // Its chance in percent: a choice takes it with probability chance / 100.
    std::uint8_t chance = 0;
    // A body that starts with "*" is one terminal text, which the run adds
    // to a sentence as it stands but for its commas: Text() gives it so,
    // the star included.  Any other body is a list of symbols, one for every
    // comma-separated piece, also an empty one: Symbols() gives them.
    bool terminal = false;
    std::uint32_t begin = 0, size = 0;  // its text in `texts`, or its list in `lists`
  };
  struct Rule {
    std::uint32_t symbol = 0;
    std::int32_t line = 0;        // numbered as messages number lines: the mode line is 1
    std::uint32_t first = 0, end = 0;  // its alternatives
  };

  SymbolTable names;
  // Per symbol number: its rule in `rules`, or -1 when no rule rewrites it.
  // Only a symbol's first rule line counts, as in a run.
  std::vector<std::int32_t> rule_of;
  std::vector<Rule> rules;      // in the file's order
  std::uint32_t start = 0;      // the first rule line's symbol
  bool sentence_mode = false;   // the mode line starts with ZINNEN
  // The file is UTF-8 with non-ASCII bytes, as the editor decodes it: up to
  // its first NUL, where a run's reading ends too.
  bool utf8 = false;

  // The alternatives, numbered rule after rule: per alternative its chance,
  // where its list begins in `lists` and where its text begins in `texts`
  // (each with one more, past the last).  A grammar can have ten million
  // alternatives: an array of each field costs less room than a record per
  // alternative, and these are the very arrays that the check read into.
  std::vector<std::uint8_t> chance;
  std::vector<std::uint32_t> list_begin, text_begin;
  std::vector<std::uint32_t> lists;
  std::vector<char> texts;

  std::uint32_t AlternativeCount() const { return static_cast<std::uint32_t>(chance.size()); }
  bool Terminal(std::uint32_t a) const { return list_begin[a] == list_begin[a + 1]; }
  Alternative At(std::uint32_t a) const {
    const bool terminal = Terminal(a);
    return terminal ? Alternative{chance[a], true, text_begin[a], text_begin[a + 1] - text_begin[a]}
                    : Alternative{chance[a], false, list_begin[a], list_begin[a + 1] - list_begin[a]};
  }

  // A rule's alternatives, for a loop over them.
  struct Alternatives {
    struct Iterator {
      const GrammarModel* model;
      std::uint32_t a;
      Alternative operator*() const { return model->At(a); }
      Iterator& operator++() {
        ++a;
        return *this;
      }
      bool operator!=(const Iterator& other) const { return a != other.a; }
    };
    const GrammarModel* model;
    std::uint32_t from, to;
    Iterator begin() const { return {model, from}; }
    Iterator end() const { return {model, to}; }
    std::size_t size() const { return to - from; }
    Alternative operator[](std::size_t k) const { return model->At(from + static_cast<std::uint32_t>(k)); }
  };
  Alternatives AlternativesOf(const Rule& rule) const { return {this, rule.first, rule.end}; }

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
  std::shared_ptr<const GrammarModel> model;
  std::optional<Finding> fout;
  CheckResult check;  // the check's whole result, for its ending chance and mean length
};

ModelReading ReadGrammarModel(std::string_view file_bytes);

// A recogniser of a grammar already read, which it shares.
Recogniser RecogniserOf(std::shared_ptr<const GrammarModel> model);

}  // namespace praatwiel
