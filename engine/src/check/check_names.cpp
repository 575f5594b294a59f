#include "check/check_names.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "check/name_index.h"
#include "run/sentence.h"

namespace praatwiel {

namespace {

class NameChecker {
 public:
  NameChecker(const GrammarReading& reading, const NamesInUse& names, const Wording& wording, Findings& findings)
      : g_(reading), n_(names), words_(wording), findings_(findings) {}

  void CheckNames();
  void CheckNamesInTexts();

 private:
  bool Usable(std::uint32_t symbol) const { return n_.first_rule[symbol] >= 0; }
  std::string Suggestion(std::string_view name);
  std::string EmptyNameCause(const GrammarReading::RuleLine& rule, std::uint32_t empty) const;

  const GrammarReading& g_;
  const NamesInUse& n_;
  const Wording& words_;
  Findings& findings_;
  // The names that a line rewrites, by line, and their index, made when
  // first asked.
  std::vector<std::uint32_t> named_symbols_;
  std::optional<NameIndex> index_;
  std::deque<std::string> seen_names_;  // those that differ from their bytes
  std::unordered_map<std::uint32_t, std::string> suggestions_;
};

std::string NameChecker::Suggestion(std::string_view name) {
  if (!index_) {
    std::vector<std::uint32_t> symbols;
    for (std::uint32_t r = 0; r < g_.rules.size(); ++r) {
      if (n_.first_rule[g_.rules[r].symbol] == static_cast<std::int32_t>(r)) symbols.push_back(g_.rules[r].symbol);
    }
    // The names as a reader sees them, so that one with a space of no
    // width or a tab finds the name that looks the same.
    std::vector<std::string_view> names;
    names.reserve(symbols.size());
    for (const std::uint32_t symbol : symbols) {
      const std::string_view text = g_.names.SymbolText(symbol);
      std::string seen = WithoutInvisible(text, words_.Utf8());
      if (seen.size() == text.size()) {
        names.push_back(text);
      } else {
        names.push_back(seen_names_.emplace_back(std::move(seen)));
      }
    }
    index_.emplace(std::move(names));
    named_symbols_ = std::move(symbols);
  }
  const std::int64_t found = index_->Closest(WithoutInvisible(name, words_.Utf8()));
  if (found < 0) return {};
  return std::string(g_.names.SymbolText(named_symbols_[static_cast<std::size_t>(found)]));
}

// How a line comes to name the empty name: every way it does.
std::string NameChecker::EmptyNameCause(const GrammarReading::RuleLine& rule, std::uint32_t empty) const {
  enum : unsigned { kNothing = 1, kFirst = 2, kBetween = 4, kLast = 8 };
  unsigned ways = 0;
  for (std::uint32_t k = rule.first; k < rule.end; ++k) {
    const std::uint32_t begin = g_.RefsBegin(k), end = g_.RefsEnd(k);
    for (std::uint32_t p = begin; p < end; ++p) {
      if (g_.refs[p] != empty) continue;
      ways |= end - begin == 1 ? kNothing : p == begin ? kFirst : p + 1 == end ? kLast : kBetween;
    }
  }
  static constexpr std::pair<unsigned, const char*> kWays[] = {{kNothing, "een alternatief zonder iets na zijn kans"},
                                                               {kFirst, "een komma aan het begin"},
                                                               {kBetween, "twee komma's na elkaar"},
                                                               {kLast, "een komma aan het eind"}};
  std::vector<const char*> told;
  for (const auto& [way, words] : kWays) {
    if ((ways & way) != 0) told.push_back(words);
  }
  std::string text;
  for (std::size_t i = 0; i < told.size(); ++i) {
    if (i > 0) text += i + 1 == told.size() ? " en " : ", ";
    text += told[i];
  }
  return text;
}

void NameChecker::CheckNames() {
  // Per symbol, the last rule line that told it, so that a line tells each
  // once, however many names it has.
  std::vector<std::uint32_t> told_on(g_.names.SymbolCount(), GrammarReading::kNoSymbol);
  for (std::uint32_t r = 0; r < g_.rules.size(); ++r) {
    const GrammarReading::RuleLine& rule = g_.rules[r];
    for (std::uint32_t k = rule.first; k < rule.end; ++k) {
      for (std::uint32_t p = g_.RefsBegin(k); p < g_.RefsEnd(k); ++p) {
        const std::uint32_t ref = g_.refs[p];
        if (Usable(ref) || n_.faulty[ref] || told_on[ref] == r) continue;
        told_on[ref] = r;
        const std::string_view name = g_.names.SymbolText(ref);
        std::string text = "Hulpsymbool " + words_.Name(name) + " wordt niet herschreven";
        std::string suggestion;
        if (name.empty()) {
          text += ": een lege naam, door " + EmptyNameCause(rule, ref) + ".";
        } else {
          auto [at, fresh] = suggestions_.try_emplace(ref);
          if (fresh) at->second = Suggestion(name);
          if (!at->second.empty()) {
            text += "... Bedoel je " + words_.Name(at->second) + "?";
            suggestion = at->second;
          } else if (name.starts_with('*')) {
            text += ": een eindsymbool kan niet in een lijst van hulpsymbolen staan.";
          } else {
            text = Visible(OneLine(NotRewritten(name)), words_.Utf8());
          }
        }
        findings_.Add(rule.line, FindingKind::Fout, std::move(text));
        if (!suggestion.empty()) {
          findings_.Last().unknown_name = name;
          findings_.Last().suggested_name = std::move(suggestion);
        }
      }
    }
  }
}

void NameChecker::CheckNamesInTexts() {
  // A body that starts with a "*" is one terminal, commas and all: the
  // writer who put names after its comma meant a list, and gets the text
  // with the names glued to it.  Words after a comma may well be meant as
  // text, so only names that a line rewrites are told.
  auto defined = [&](std::string_view name) {
    const std::int64_t found = g_.names.Find(name);
    return found >= 0 && (Usable(static_cast<std::uint32_t>(found)) || n_.faulty[static_cast<std::size_t>(found)]);
  };
  std::vector<std::string_view> parts;
  for (const auto& [k, body] : g_.text_bodies) {
    parts.clear();
    for (std::string_view rest = body;;) {
      const std::size_t comma = rest.find(',');
      parts.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    std::string names;
    std::size_t named = 0;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (!defined(parts[i])) continue;
      names += (named++ > 0 ? ", " : "") + words_.Name(parts[i]);
    }
    if (named == 0) continue;
    auto listed = [&](std::string_view first) {
      std::string list(first);
      for (std::size_t i = 1; i < parts.size(); ++i) (list += ", ") += parts[i];
      return words_.Seen(Shown(list));
    };
    std::string text = listed(parts[0]) + words_.Ours(" is één tekst: de komma's vallen weg en ") + names +
                       (named == 1 ? " wordt" : " worden") + " niet herschreven";
    // The mending, when every other part is a name: the text a rule of its
    // own, named after it with a capital, when that name is free and can be
    // one.
    std::string name(parts[0].substr(1));
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    if (named + 1 == parts.size() && !name.empty() && name.find_first_of("#:[]*") == std::string::npos &&
        !defined(name)) {
      text += "... Bedoel je " + listed(name) + " met een herschrijfregel " + words_.Seen(name) + " : [100] " +
              words_.Seen(parts[0]) + ".?";
    } else {
      text += ".";
    }
    findings_.Add(g_.rules[n_.entry_rule[k]].line, FindingKind::Waarschuwing, std::move(text));
  }
}

}  // namespace

void CheckNames(const GrammarReading& reading, const NamesInUse& names, const Wording& wording, Findings& findings) {
  NameChecker checker(reading, names, wording, findings);
  checker.CheckNames();
  checker.CheckNamesInTexts();
}

}  // namespace praatwiel
