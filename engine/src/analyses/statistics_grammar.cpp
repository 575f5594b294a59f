/*
 * Copies the part of the model that a run can reach into flat arrays, breadth first from the
 * start. The list of symbols found is queue and numbering at once, so a symbol's number is its
 * place in that list. Alternatives with chance 0 are passed over, and symbols named only there get
 * no number.
 */
#include "analyses/statistics_grammar.h"

namespace praatwiel::statistics {

Grammar Reachable(const GrammarModel& model) {
  Grammar g;
  // The grammar keeps a pointer, so the model must outlive it.
  g.model = &model;
  g.sentence_mode = model.sentence_mode;
  std::vector<std::uint32_t> number(model.rule_of.size(), kNone);
  std::vector<std::uint32_t> symbols{model.start};
  number[model.start] = 0;
  const std::size_t alternatives = model.AlternativeCount();
  g.source.reserve(alternatives);
  g.owner.reserve(alternatives);
  g.kids_first.reserve(alternatives + 1);
  g.kids.reserve(alternatives);
  g.alternatives_begin.reserve(model.rules.size() + 1);
  g.kids_begin.reserve(model.rules.size() + 1);
  symbols.reserve(model.rules.size());
  auto add = [&](std::uint32_t source, std::uint32_t owner) {
    g.source.push_back(source);
    g.owner.push_back(owner);
    g.kids_first.push_back(static_cast<std::uint32_t>(g.kids.size()));
  };
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const auto self = static_cast<std::uint32_t>(i);
    g.alternatives_begin.push_back(g.AlternativeCount());
    g.kids_begin.push_back(static_cast<std::uint32_t>(g.kids.size()));
    Grammar::Terminals& terminals = g.terminals.emplace_back();
    const GrammarModel::Rule* rule = model.RuleOf(symbols[i]);
    if (rule == nullptr) {
      g.lists_end.push_back(g.AlternativeCount());
      continue;
    }
    // Lists go in before terminals, whatever the rule's order: "a", B C, "b" from alternative 5 on
    // puts B C at 5, `lists_end` at 6 and the terminals at 6 and 7.
    for (std::uint32_t k = rule->first; k < rule->end; ++k) {
      if (model.chance[k] == 0 || model.Terminal(k)) continue;
      add(k, self);
      for (const std::uint32_t symbol : model.Symbols(model.At(k))) {
        if (number[symbol] == kNone) {
          number[symbol] = static_cast<std::uint32_t>(symbols.size());
          symbols.push_back(symbol);
        }
        g.kids.push_back(number[symbol]);
      }
    }
    g.lists_end.push_back(g.AlternativeCount());
    for (std::uint32_t k = rule->first; k < rule->end; ++k) {
      if (model.chance[k] == 0 || !model.Terminal(k)) continue;
      // No kids follow, so a terminal's range in `kids` is empty.
      add(k, self);
      terminals.chance += kChances[model.chance[k]];
      ++terminals.count;
      terminals.best = std::max(terminals.best, model.chance[k]);
    }
  }
  // These closing entries let the last symbol and the last alternative be read as ranges up to the
  // next entry too.
  g.alternatives_begin.push_back(g.AlternativeCount());
  g.kids_begin.push_back(static_cast<std::uint32_t>(g.kids.size()));
  g.kids_first.push_back(static_cast<std::uint32_t>(g.kids.size()));
  return g;
}

}  // namespace praatwiel::statistics
