#include "praatwiel/engine.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "praatwiel/text.h"
#include "rule_line.h"
#include "rule_table.h"
#include "sentence.h"
#include "compiled_grammar.h"

namespace praatwiel {

namespace {

constexpr std::size_t kInitialTableSize = 1001;
constexpr std::size_t kReleaseStep = std::size_t{2} << 20;

}  // namespace

// ---------------------------------------------------------------------------
// Parsing

Engine::Engine(DrawSource& draws)
    : table_(std::make_unique<RuleTable>(kInitialTableSize)),
      Gram(*table_),
      draws_(draws),
      generator_(dynamic_cast<Generator*>(&draws)) {}
Engine::~Engine() = default;

bool Engine::ParseGrammar(RunHost& host) {
  compiled_.reset();  // it holds symbol numbers that the parse may renumber

  // Every alternative ends in a ";" or "." of its line, and its body is part
  // of the line: room for that much is made once.  So is room for a symbol
  // of every line with a colon, as many as the table may need.
  std::size_t marks = 0, bytes = 0, rule_lines = 0;
  for (std::int32_t i = 1; i <= LastLine; ++i) {
    const std::string_view line = GramLines[static_cast<std::size_t>(i)];
    // Added up without a branch, so that the compiler can count many at once.
    for (const char c : line) marks += static_cast<std::size_t>((c == ';') | (c == '.'));
    bytes += line.size();
    rule_lines += line.find(':') != std::string_view::npos;
  }
  Gram.BeginRewrite(marks, bytes, std::min(rule_lines, marks) + 1);

  // Entries go to the table as the line parser reads them.
  struct Store {
    RuleTable& table;
    std::size_t k = 0;
    std::uint32_t symbol = 0;
    void Symbol(std::string_view text) { symbol = table.Intern(text); }
    void Alternative(std::int64_t cumulative, std::string_view body) {
      table.Append(symbol, cumulative, body);
      ++k;
    }
  } store{Gram};
  RuleLineParser parser;
  std::size_t read_bytes = 0;  // of the lines read since the list last gave back room

  for (std::int32_t i = 1; i <= LastLine; ++i) {
    host.SetCurrentLine(i);
    // Once the rules read fill the table, their lines' room is given back a
    // few MiB at a time, so that a large grammar is not held twice.
    if (read_bytes >= kReleaseStep) {
      GramLines.ReleaseBefore(static_cast<std::size_t>(i));
      read_bytes = 0;
    }
    const std::string_view source = GramLines[static_cast<std::size_t>(i)];
    read_bytes += source.size();
    // The line is read where it lies: its text is done with once read.
    const RuleLineOutcome outcome =
        parser.ParseInPlace(GramLines.Writable(static_cast<std::size_t>(i)), source.size(), i + 1, store);
    // What is left of a line is written back to the list when the line is
    // done with; nothing reads the list in between.
    GramLines.Set(static_cast<std::size_t>(i), outcome.rest);
    switch (outcome.kind) {
      case RuleLineOutcome::Kind::Empty:
      case RuleLineOutcome::Kind::Rule:
        continue;
      case RuleLineOutcome::Kind::NoInteger:
        // The fault ends the run; the list keeps the line as far as it was
        // changed.  The entries read so far take their places in the table
        // as after any other fault.
        GramLines.ShrinkToFit();
        Gram.EndRewrite();
        throw PlatformFault(outcome.message);
      case RuleLineOutcome::Kind::Fault:
        GramLines.ShrinkToFit();
        host.ShowError(outcome.message);
        if (outcome.to_line) {
          host.SetCurrentLine(i);
          host.GotoGrammarLine();
        }
        host.ShowEditor();
        Gram.EndRewrite();
        return false;
    }
  }
  const std::size_t k = store.k;

  GramLines.ShrinkToFit();  // the rules are in the table now; their lines are mostly empty
  GramCount = static_cast<std::int32_t>(k);
  Gram.EndRewrite();
  compiled_ = std::make_unique<CompiledGrammar>(Gram, k);
  host.ShowInformation("Grammatica bestaat uit " + std::to_string(k) + " regels.");
  return true;
}

// ---------------------------------------------------------------------------
// The run

RunOutcome Engine::MakeSentences(RunHost& host) {
  const std::string count_text = host.CountText();
  if (count_text == "Aantal?") {
    host.ShowError("Geef aantal zinnen op. Voorstel: 3 ");
    host.SetCountText("3");
    return RunOutcome::Ended;
  }
  std::int32_t count = StrToInt32(count_text);
  if (count > 100) {
    count = 100;
    SentenceCount = count;
    host.SetCountText("100");
    host.ShowInformation("Maximum aantal zinnen is 100.");
  }
  return GenerateFromFile(host, count);
}

RunOutcome Engine::GenerateFromFile(RunHost& host, std::int32_t count) {
  // A grammar too large for memory ends its run with a message, like any
  // other fault of the grammar; what the run held is given back first, so
  // that the message and the program have room to go on.
  try {
    return Generate(host, count);
  } catch (const std::bad_alloc&) {
    GramLines.clear();
    compiled_.reset();
    try {
      Gram.EndRewrite();
    } catch (const std::bad_alloc&) {
      // The table stays as it was, the parse's entries aside; the next
      // run's parse puts them in place first.
    }
    host.ShowError(kOutOfMemory);
    return RunOutcome::Ended;
  }
}

RunOutcome Engine::Generate(RunHost& host, std::int32_t count) {
  SentenceCount = count;
  GramLines.clear();
  const std::string file = host.GrammarFile();
  if (file.empty()) {
    host.ShowError("Er is nog geen grammatica geopend...");
    return RunOutcome::Ended;
  }
  std::string text = host.ReadGrammarFile(file);
  GrammarIsUtf8 = IsUtf8WithNonAscii(text);
  GramLines = LineList(std::move(text));
  LastLine = static_cast<std::int32_t>(GramLines.size()) - 1;

  if (GramLines.empty()) throw PlatformFault("List index out of bounds (0)");
  const bool sentence_mode = GramLines[0].starts_with("ZINNEN");

  if (!ParseGrammar(host)) return RunOutcome::Ended;
  if (count <= 0) return RunOutcome::Completed;
  // Without rules there is no start symbol: entry 0 would be one left over
  // from a grammar run earlier.
  if (GramCount == 0) {
    host.ShowError("De grammatica bevat geen regels.");
    host.ShowEditor();
    return RunOutcome::Ended;
  }

  const std::uint32_t start = compiled_->Start();
  std::string expanded;
  std::string message;
  for (std::int32_t s = 0; s < count; ++s) {
    expanded.clear();
    if (!Expand(&start, &start + 1, {}, expanded, message)) {
      host.ShowError(message);
      host.ShowEditor();
      return RunOutcome::Ended;
    }
    FinishSentenceInPlace(expanded, sentence_mode);
    host.AppendSentence(expanded);
  }
  return RunOutcome::Completed;
}

}  // namespace praatwiel
