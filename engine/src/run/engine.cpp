#include "praatwiel/engine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "praatwiel/text.h"
#include "reading/rule_line.h"
#include "run/rule_table.h"
#include "run/sentence.h"
#include "run/compiled_grammar.h"

namespace praatwiel {

namespace {

constexpr std::size_t kInitialTableSize = 1001;
constexpr std::size_t kReleaseStep = std::size_t{2} << 20;

// The text of the box that a fault of an expansion ends the run with.
// `list`: the names as written from begin to end, when they are none of
// the grammar's bodies.
std::string MessageOf(const CompiledGrammar& grammar, const CompiledGrammar::Fault& fault,
                      const std::uint32_t* begin, const std::uint32_t* end, std::string_view list) {
  std::string_view name = grammar.NameOf(fault.symbol, fault.at);
  const std::less<const std::uint32_t*> before;
  if (fault.symbol == grammar.NoRule() && !before(fault.at, begin) && before(fault.at, end)) {
    // A name of the list given, which is none of the grammar's bodies.
    for (const std::uint32_t* p = begin; p < fault.at; ++p) list.remove_prefix(list.find(',') + 1);
    name = list.substr(0, list.find(','));
  }
  return fault.kind == CompiledGrammar::Fault::Kind::NotRewritten ? NotRewritten(name) : TooLong(name);
}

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
  sentence_mode_ = !GramLines.empty() && IsSentenceModeLine(GramLines[0]);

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

  if (!ParseGrammar(host)) return RunOutcome::Ended;
  if (count <= 0) return RunOutcome::Completed;
  // Without rules there is no start symbol: entry 0 would be one left over
  // from a grammar run earlier.
  if (GramCount == 0) {
    host.ShowError("De grammatica bevat geen regels.");
    host.ShowEditor();
    return RunOutcome::Ended;
  }

  // Sentences are written where the host keeps them; a host that takes
  // them one at a time gets each from a buffer of the run's own.
  SentenceBuffer* const bulk = host.BulkSentences();
  SentenceBuffer own(0);
  SentenceBuffer& buffer = bulk != nullptr ? *bulk : own;
  std::string message;
  for (std::int32_t left = count; left > 0;) {
    const std::int32_t made = MakeSentences(buffer, bulk != nullptr ? left : 1, message);
    if (made < 0) {
      host.ShowError(message);
      host.ShowEditor();
      return RunOutcome::Ended;
    }
    left -= made;
    if (bulk == nullptr) {
      const std::string_view line = buffer.Lines();
      host.AppendSentence(std::string(line.substr(0, line.size() - 1)));
      buffer.Clear();
    } else if (buffer.Full()) {
      host.WriteSentences();
    }
  }
  return RunOutcome::Completed;
}

// ---------------------------------------------------------------------------
// Making sentences

CompiledGrammar& Engine::Compiled() {
  if (!compiled_) compiled_ = std::make_unique<CompiledGrammar>(Gram, static_cast<std::size_t>(GramCount));
  return *compiled_;
}

std::int32_t Engine::MakeSentences(SentenceBuffer& buffer, std::int32_t count, std::string& message) {
  if (count <= 0) return 0;
  const CompiledGrammar& grammar = Compiled();
  CompiledGrammar::Fault fault{};
  // The process generator is drawn from directly, without a virtual call
  // per choice; any other source goes through its interface.
  const std::int32_t made = generator_ != nullptr ? grammar.Sentences(*generator_, buffer, sentence_mode_, count, fault)
                                                  : grammar.Sentences(draws_, buffer, sentence_mode_, count, fault);
  if (made < 0) message = MessageOf(grammar, fault, nullptr, nullptr, {});
  return made;
}

std::optional<std::string> Engine::ChooseAlternative(std::string_view symbol) {
  const int r = draws_.Draw();
  const CompiledGrammar& grammar = Compiled();
  const std::uint32_t chosen = grammar.Choose(grammar.Resolve(symbol), r);
  if (chosen == CompiledGrammar::kNone) return std::nullopt;
  return std::string(Gram.Alternative(grammar.EntryOf(chosen)));
}

std::optional<std::string> Engine::ExpandSymbols(std::string_view list, std::string& message) {
  const CompiledGrammar& grammar = Compiled();
  std::vector<std::uint32_t> symbols;
  for (std::string_view rest = list;;) {
    const std::size_t comma = rest.find(',');
    symbols.push_back(grammar.Resolve(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  const std::uint32_t* const begin = symbols.data();
  const std::uint32_t* const end = begin + symbols.size();
  std::string out;
  CompiledGrammar::Fault fault{};
  if (generator_ != nullptr ? grammar.Expand(*generator_, begin, end, out, fault)
                            : grammar.Expand(draws_, begin, end, out, fault)) {
    return out;
  }
  message = MessageOf(grammar, fault, begin, end, list);
  return std::nullopt;
}

}  // namespace praatwiel
