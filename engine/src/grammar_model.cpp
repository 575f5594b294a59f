#include "grammar_model.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "praatwiel/lines.h"
#include "praatwiel/text.h"
#include "rule_line.h"

namespace praatwiel {

ModelReading ReadGrammarModel(std::string_view file_bytes) {
  ModelReading reading;
  reading.check = CheckGrammar(file_bytes);
  for (const Finding& finding : reading.check.findings) {
    if (finding.kind == FindingKind::Fout) {
      reading.fout = finding;
      return reading;
    }
  }

  // The check found no fout, so every line reads well and the grammar has
  // a rule; the run reads the file only up to its first NUL, as LineSpans does.
  GrammarModel model;
  const auto spans = LineSpans(file_bytes);
  model.sentence_mode = file_bytes.substr(spans[0].first, spans[0].second).starts_with("ZINNEN");
  model.utf8 = IsUtf8WithNonAscii(file_bytes);
  // The check counted the rule lines: room for a rule and a name of each is
  // made once, not in doubling steps.
  model.rules.reserve(reading.check.rules);
  model.rule_of.reserve(reading.check.rules);
  model.names.Reserve(reading.check.rules);
  // The texts and lists take at most the file's bytes; past what 32-bit
  // places reach, the grammar is more than memory holds anyway.
  if (file_bytes.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  model.texts.reserve(file_bytes.size());

  struct Sink {
    GrammarModel& model;
    std::int32_t line = 0;
    std::int64_t before = 0;
    GrammarModel::Rule* rule = nullptr;
    GrammarModel::Rule discarded;  // a later line of a symbol that has a rule
    std::size_t most = 0;          // the line's alternatives at most: one more than its ";"
    void Symbol(std::string_view text) {
      const std::uint32_t symbol = model.names.Intern(text);
      if (symbol >= model.rule_of.size()) model.rule_of.resize(symbol + 1, -1);
      before = 0;
      if (model.rule_of[symbol] >= 0) {
        discarded = {};
        rule = &discarded;
        return;
      }
      model.rule_of[symbol] = static_cast<std::int32_t>(model.rules.size());
      model.rules.push_back({symbol, line, {}});
      rule = &model.rules.back();
      // Room for the line's alternatives at once, not in doubling steps.
      rule->alternatives.reserve(most);
    }
    void Alternative(std::int64_t cumulative, std::string_view body) {
      GrammarModel::Alternative alternative;
      alternative.chance = static_cast<std::int32_t>(cumulative - before);
      before = cumulative;
      if (body.starts_with('*')) {
        alternative.terminal = true;
        alternative.begin = static_cast<std::uint32_t>(model.texts.size());
        for (const char c : body) {
          if (c != ',') model.texts.push_back(c);
        }
        alternative.size = static_cast<std::uint32_t>(model.texts.size() - alternative.begin);
      } else {
        alternative.begin = static_cast<std::uint32_t>(model.lists.size());
        for (;;) {
          const std::size_t comma = body.find(',');
          const std::uint32_t symbol = model.names.Intern(body.substr(0, comma));
          if (symbol >= model.rule_of.size()) model.rule_of.resize(symbol + 1, -1);
          model.lists.push_back(symbol);
          if (comma == std::string_view::npos) break;
          body.remove_prefix(comma + 1);
        }
        alternative.size = static_cast<std::uint32_t>(model.lists.size() - alternative.begin);
      }
      rule->alternatives.push_back(std::move(alternative));
    }
  } sink{model, 0, 0, nullptr, {}, 0};

  RuleLineParser parser;
  for (std::size_t i = 1; i < spans.size(); ++i) {
    sink.line = static_cast<std::int32_t>(i + 1);
    const std::string_view line = file_bytes.substr(spans[i].first, spans[i].second);
    // A comment's ";" separates nothing: the run cuts the line at "//".
    const std::string_view rule_part = line.substr(0, line.find("//"));
    sink.most = static_cast<std::size_t>(std::count(rule_part.begin(), rule_part.end(), ';')) + 1;
    parser.Parse(line, sink.line, sink);
  }
  // Pointers into `rules` may have moved while it grew, but every line was
  // done with before the next one began.
  model.start = model.rules.front().symbol;
  reading.model = std::move(model);
  return reading;
}

}  // namespace praatwiel
