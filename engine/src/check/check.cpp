#include "praatwiel/check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "check/branching.h"
#include "check/check_names.h"
#include "check/check_words.h"
#include "check/line_reading.h"
#include "praatwiel/dutch_numbers.h"
#include "run/sentence.h"

namespace praatwiel {

namespace {

// The check of a grammar's lines once they are read: the rules that a run
// never uses, the names, the symbols that never end or that the start never
// reaches, and the branching process's traps.
class Checker {
 public:
  Checker(const GrammarReading& reading, const Wording& wording, Findings& findings)
      : g_(reading), words_(wording), findings_(findings) {}

  // Fills in all of the result but its findings, which are the caller's.
  void Run(CheckResult& result);

 private:
  void ResolveBodies();
  void FindProductive();
  void FindReachable();
  branching::Analysis Branching();

  bool Usable(std::uint32_t symbol) const { return first_rule_[symbol] >= 0; }
  bool NeverEnds(std::uint32_t symbol) const { return Usable(symbol) && !productive_[symbol]; }
  const GrammarReading::RuleLine& FirstRule(std::uint32_t symbol) const {
    return g_.rules[static_cast<std::size_t>(first_rule_[symbol])];
  }

  const GrammarReading& g_;
  const Wording& words_;
  Findings& findings_;

  std::vector<std::uint32_t> entry_rule_;  // per entry, its line in the reading
  std::vector<bool> chosen_;               // per entry
  // Per symbol.
  std::vector<std::int32_t> first_rule_;  // index into the reading's rules, -1 when no good line
  std::vector<bool> faulty_;
  std::vector<bool> productive_;
  // The choices as the branching process reads them: per symbol, the
  // entries of its first good line.
  std::vector<branching::Grammar::Rule> choice_rules_;
  branching::Grammar choices_;
};

void Checker::ResolveBodies() {
  const auto entries = static_cast<std::uint32_t>(g_.chance.size());
  entry_rule_.resize(entries);
  chosen_.assign(entries, false);
  for (std::uint32_t r = 0; r < g_.rules.size(); ++r) {
    for (std::uint32_t k = g_.rules[r].first; k < g_.rules[r].end; ++k) entry_rule_[k] = r;
  }

  const std::size_t symbols = g_.names.SymbolCount();
  first_rule_.assign(symbols, -1);
  faulty_.assign(symbols, false);
  choice_rules_.assign(symbols, {});
  choices_ = {choice_rules_, g_.chance, g_.ref_begin, g_.refs};
  for (const std::uint32_t s : g_.faulty_symbols) faulty_[s] = true;
  for (std::uint32_t r = 0; r < g_.rules.size(); ++r) {
    const GrammarReading::RuleLine& rule = g_.rules[r];
    std::int32_t& first = first_rule_[rule.symbol];
    if (first < 0) {
      first = static_cast<std::int32_t>(r);
    } else {
      findings_.Add(rule.line, FindingKind::Waarschuwing,
          "Nog een herschrijfregel voor " + words_.Name(g_.names.SymbolText(rule.symbol)) +
              ": deze wordt nooit gebruikt, alleen de eerste (regel " +
              std::to_string(g_.rules[static_cast<std::size_t>(first)].line) + ").");
    }
  }
  for (std::uint32_t r = 0; r < g_.rules.size(); ++r) {
    const GrammarReading::RuleLine& rule = g_.rules[r];
    if (first_rule_[rule.symbol] != static_cast<std::int32_t>(r)) continue;
    for (std::uint32_t k = rule.first; k < rule.end; ++k) chosen_[k] = g_.chance[k] != 0;
    choice_rules_[rule.symbol] = {rule.first, rule.end};
  }
  for (const GrammarReading::LongText& text : g_.long_texts) {
    if (!chosen_[text.entry]) continue;
    findings_.Add(g_.rules[entry_rule_[text.entry]].line, FindingKind::Waarschuwing,
        "Het eindsymbool " + words_.Quote(Shown(text.start)) + " is " + CountText(text.length) +
            " tekens lang, meer dan de lengtegrens van " + CountText(kMaxSentenceLength) +
            " tekens toelaat: Maak Zinnen stopt met 'De zin wordt te lang' zodra het gekozen wordt.");
  }
  for (const GrammarReading::ZeroChances& zero : g_.zero_chances) {
    const std::int32_t line = g_.rules[entry_rule_[zero.first]].line;
    if (zero.count == 1) {
      findings_.Add(line, FindingKind::Waarschuwing,
          "Het alternatief met kans 0 (" + words_.Seen(Shown(zero.quoted[0])) + ") wordt nooit gekozen.");
      continue;
    }
    std::string quoted;
    for (const std::string& body : zero.quoted) quoted += (quoted.empty() ? "" : "; ") + words_.Seen(Shown(body));
    if (zero.count > zero.quoted.size()) quoted += " en nog " + CountText(zero.count - zero.quoted.size());
    findings_.Add(line, FindingKind::Waarschuwing,
        "De " + CountText(zero.count) + " alternatieven met kans 0 (" + quoted +
            ") worden nooit gekozen.");
  }
}

void Checker::FindProductive() {
  productive_ = branching::Productive(choices_);
  for (std::uint32_t s = 0; s < productive_.size(); ++s) {
    if (NeverEnds(s)) {
      findings_.Add(FirstRule(s).line, FindingKind::Fout,
          "Hulpsymbool " + words_.Name(g_.names.SymbolText(s)) +
              " kan nooit eindigen: elke keuze komt weer bij een hulpsymbool dat niet eindigt, dus een zin die het "
              "bereikt, groeit door tot de lengtegrens.");
    }
  }
}

void Checker::FindReachable() {
  // What the faulty lines name, by their symbol: every piece of their text
  // between the marks that part names (";", ",", "[" and "]") but terminals.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> faulty_names;
  for (std::size_t f = 0; f < g_.faulty_lines.size(); ++f) {
    const std::size_t end = f + 1 < g_.faulty_lines.size() ? g_.faulty_lines[f + 1].offset : g_.faulty_text.size();
    std::string_view text =
        std::string_view(g_.faulty_text).substr(g_.faulty_lines[f].offset, end - g_.faulty_lines[f].offset);
    while (!text.empty()) {
      const std::size_t mark = std::min(text.find_first_of(";,[]"), text.size());
      if (const std::string_view piece = text.substr(0, mark); !piece.starts_with('*')) {
        if (const std::int64_t found = g_.names.Find(piece); found >= 0) {
          faulty_names.push_back({g_.faulty_lines[f].symbol, static_cast<std::uint32_t>(found)});
        }
      }
      text.remove_prefix(std::min(mark + 1, text.size()));
    }
  }
  std::sort(faulty_names.begin(), faulty_names.end());
  // A faulty line that shows no symbol may be any symbol's.
  const std::vector<bool> reached = branching::Reachable(choices_, g_.start, faulty_names, GrammarReading::kNoSymbol);
  for (std::uint32_t s = 0; s < reached.size(); ++s) {
    if (Usable(s) && !reached[s]) {
      findings_.Add(FirstRule(s).line, FindingKind::Waarschuwing,
          "De herschrijfregel voor " + words_.Name(g_.names.SymbolText(s)) + " wordt vanuit het beginsymbool " +
              words_.Name(g_.names.SymbolText(g_.start)) + " nooit bereikt.");
    }
  }
}

branching::Analysis Checker::Branching() {
  const branching::Analysis analysis = branching::Analyse(choices_, productive_, g_.start);
  const std::int32_t start_line = FirstRule(g_.start).line;
  auto cause_text = [&](std::int64_t cause) {
    return words_.Name(g_.names.SymbolText(static_cast<std::uint32_t>(cause)));
  };
  // The recursion to blame, in what it does on average: with more than one
  // new copy of a symbol per copy the expansion may never end; with exactly
  // one it ends, but its mean length is infinite.  (Through a cycle of
  // several symbols the copies are counted from one to the next of the same
  // symbol.)
  auto new_ones = [&](std::int64_t cause, std::string_view how_many, bool main_clause) {
    const std::string name = cause_text(cause), many = words_.Ours(how_many);
    return main_clause ? "Elke " + name + " levert gemiddeld " + many + " nieuwe " + name + " op"
                       : "elke " + name + " gemiddeld " + many + " nieuwe " + name + " oplevert";
  };
  // The culprit that the start line names, when that is its own symbol.
  std::int64_t told = -1;
  if (analysis.ending < 1 - branching::kOneTolerance) {
    const std::int64_t cause = analysis.ending_cause;
    // A symbol that never ends has its own fout on its line.
    const bool never_ends = cause >= 0 && NeverEnds(static_cast<std::uint32_t>(cause));
    std::string text =
        "Maar " + PercentText(analysis.ending) + " van de zinnen eindigt: de andere groeien door tot de lengtegrens";
    if (never_ends) {
      text += ", omdat hulpsymbool " + cause_text(cause) + " nooit kan eindigen.";
    } else {
      text += cause >= 0 ? ", omdat " + new_ones(cause, "meer dan één", false) + "." : ".";
      told = cause;
    }
    findings_.Add(start_line, FindingKind::Waarschuwing, std::move(text));
  } else if (std::isinf(analysis.choices)) {
    const std::int64_t cause = analysis.length_cause;
    std::string text = "De zinnen eindigen, maar zijn vaak extreem lang: hun verwachte lengte is oneindig";
    text += cause >= 0 ? ", omdat " + new_ones(cause, "precies één", false) + "." : ".";
    findings_.Add(start_line, FindingKind::Waarschuwing, std::move(text));
    told = cause;
  } else if (analysis.terminals > static_cast<double>(kMaxSentenceLength)) {
    // Each terminal adds at least one character, its "*", to the sentence.
    findings_.Add(start_line, FindingKind::Waarschuwing,
        words_.Ours("De verwachte zinslengte is " + MeanText(analysis.terminals) +
             " eindsymbolen, meer dan de lengtegrens van " + CountText(kMaxSentenceLength) +
             " tekens toelaat: Maak Zinnen stopt dan vaak met 'De zin wordt te lang'."));
  }
  for (const branching::Culprit& culprit : analysis.culprits) {
    const std::int32_t line = FirstRule(culprit.symbol).line;
    if (culprit.symbol == told && line == start_line) continue;
    findings_.Add(line, FindingKind::Waarschuwing,
        culprit.grows ? new_ones(culprit.symbol, "meer dan één", true) + ", dus een " + cause_text(culprit.symbol) +
                            " eindigt maar in " + PercentText(culprit.ending) + " van de gevallen."
                      : new_ones(culprit.symbol, "precies één", true) + ": de verwachte lengte is oneindig.");
  }
  for (const branching::Unsolved& part : analysis.unsolved) {
    const std::size_t others = part.members - 1;
    findings_.Add(FirstRule(part.symbol).line, FindingKind::Waarschuwing,
        "Hulpsymbool " + cause_text(part.symbol) + " herschrijft zich via " +
            CountText(others) + (others == 1 ? " ander hulpsymbool" : " andere hulpsymbolen") +
            " op te veel manieren om door te rekenen: of de zinnen die het bereiken eindigen, en hoe lang ze "
            "gemiddeld zijn, blijft onbekend.");
  }
  return analysis;
}

void Checker::Run(CheckResult& result) {
  ResolveBodies();
  CheckNames(g_, {first_rule_, faulty_, entry_rule_}, words_, findings_);
  FindProductive();
  for (const GrammarReading::RuleLine& rule : g_.rules) {
    ++result.rules;
    result.alternatives += rule.end - rule.first;
  }
  if (!g_.have_start) {
    // The run would stop at its first choice, for the empty name.
    if (!g_.line_faults) {
      findings_.Add(1, FindingKind::Fout,
                    "Hulpsymbool [] wordt niet herschreven: de grammatica heeft geen enkele herschrijfregel, dus geen "
                    "beginsymbool.");
    }
    return;
  }
  // The traps are looked for over the lines that read well, also while
  // others do not, so that mending one line shows all there is to mend.
  if (g_.start_known) FindReachable();
  if (g_.start_good && productive_[g_.start]) {
    const branching::Analysis analysis = Branching();
    const bool ends = analysis.ending >= 1 - branching::kOneTolerance;
    // A part too large to solve leaves the chance unknown.
    const bool faults = findings_.Faults() > 0;
    if (!faults && !std::isnan(analysis.ending)) result.ending_chance = ends ? 1.0 : analysis.ending;
    if (!faults && ends && std::isfinite(analysis.choices) && std::isfinite(analysis.terminals)) {
      result.expected_length = analysis.terminals;
    }
  }
}

}  // namespace

CheckedReading CheckAndRead(std::string_view file_bytes, bool keep_texts) {
  const Wording wording(file_bytes);
  Findings findings;
  CheckedReading checked{{}, ReadGrammarLines(file_bytes, keep_texts, wording, findings)};
  Checker(checked.reading, wording, findings).Run(checked.check);
  checked.check.findings = findings.Done();
  return checked;
}

CheckResult CheckGrammar(std::string_view file_bytes) { return CheckAndRead(file_bytes, false).check; }

}  // namespace praatwiel
