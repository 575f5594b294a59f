/*
 * Turns the checked reading of a grammar's bytes into the model that the analyses share. The check
 * runs first, and its first fout ends the work without a model. Otherwise the first rule line of
 * each symbol becomes its rule. The arrays of alternatives are then moved over whole, or copied
 * without gaps when later lines of a symbol were skipped.
 */
#include "analyses/grammar_model.h"

#include <utility>

#include "check/line_reading.h"
#include "praatwiel/text.h"

namespace praatwiel {

namespace {

// The alternatives of the rules kept, and no others, numbered rule after
// rule: a later line of a symbol that has a rule is one that a run never
// chooses from.
void KeepOnly(GrammarReading& reading, GrammarModel& model) {
  std::vector<std::uint8_t> chance;
  std::vector<std::uint32_t> list_begin, text_begin, lists;
  std::vector<char> texts;
  for (GrammarModel::Rule& rule : model.rules) {
    const auto first = static_cast<std::uint32_t>(chance.size());
    for (std::uint32_t k = rule.first; k < rule.end; ++k) {
      // Each begin is noted before its bytes or symbols are added, also when none follow: equal
      // neighbours in list_begin are what marks an alternative as terminal.
      chance.push_back(reading.chance[k]);
      list_begin.push_back(static_cast<std::uint32_t>(lists.size()));
      text_begin.push_back(static_cast<std::uint32_t>(texts.size()));
      lists.insert(lists.end(), reading.refs.begin() + reading.ref_begin[k], reading.refs.begin() + reading.ref_begin[k + 1]);
      texts.insert(texts.end(), reading.texts.begin() + reading.text_begin[k],
                   reading.texts.begin() + reading.text_begin[k + 1]);
    }
    rule.first = first;
    rule.end = static_cast<std::uint32_t>(chance.size());
  }
  // The entry past the last, without which the size of the last alternative could not be worked
  // out.
  list_begin.push_back(static_cast<std::uint32_t>(lists.size()));
  text_begin.push_back(static_cast<std::uint32_t>(texts.size()));
  model.chance = std::move(chance);
  model.list_begin = std::move(list_begin);
  model.text_begin = std::move(text_begin);
  model.lists = std::move(lists);
  model.texts = std::move(texts);
}

}  // namespace

ModelReading ReadGrammarModel(std::string_view file_bytes) {
  ModelReading out;
  CheckedReading checked = CheckAndRead(file_bytes, /*keep_texts=*/true);
  out.check = std::move(checked.check);
  for (const Finding& finding : out.check.findings) {
    if (finding.kind == FindingKind::Fout) {
      out.fout = finding;
      return out;
    }
  }

  // The check found no fout, so every line read well and the grammar has a
  // rule.
  GrammarReading& reading = checked.reading;
  auto model = std::make_shared<GrammarModel>();
  model->sentence_mode = reading.sentence_mode;
  // Without a NUL, find gives npos and substr takes the whole file.
  model->utf8 = IsUtf8WithNonAscii(file_bytes.substr(0, file_bytes.find('\0')));
  model->rule_of.assign(reading.names.SymbolCount(), -1);
  model->rules.reserve(reading.rules.size());
  bool later_lines = false;
  for (const GrammarReading::RuleLine& line : reading.rules) {
    // A reference into rule_of, so the assignment below is what makes later lines of this symbol
    // be skipped.
    std::int32_t& rule = model->rule_of[line.symbol];
    if (rule >= 0) {
      later_lines = true;
      continue;
    }
    rule = static_cast<std::int32_t>(model->rules.size());
    model->rules.push_back({line.symbol, line.line, line.first, line.end});
  }
  if (later_lines) {
    KeepOnly(reading, *model);
  } else {
    model->chance = std::move(reading.chance);
    model->list_begin = std::move(reading.ref_begin);
    model->text_begin = std::move(reading.text_begin);
    model->lists = std::move(reading.refs);
    model->texts = std::move(reading.texts);
  }
  // Moved only now, since rule_of was sized by its symbol count.
  model->names = std::move(reading.names);
  model->start = model->rules.front().symbol;
  out.model = std::move(model);
  return out;
}

}  // namespace praatwiel
