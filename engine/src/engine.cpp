#include "praatwiel/engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "praatwiel/text.h"
#include "rule_line.h"
#include "rule_table.h"
#include "sentence.h"

namespace praatwiel {

namespace {

constexpr std::size_t kInitialTableSize = 1001;
constexpr std::size_t kReleaseStep = std::size_t{2} << 20;

// The message of a run that memory cannot hold.
constexpr const char* kOutOfMemory = "Niet genoeg geheugen voor deze grammatica.";

// A terminal text is shown without its commas.  Most texts a sentence is
// made of are a few bytes long: those are copied byte by byte, which needs no
// call.
inline void AppendTerminal(std::string& out, std::string_view text) {
  if (text.size() <= 8) {
    for (const char c : text) {
      if (c != ',') out.push_back(c);
    }
    return;
  }
  for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos; text.remove_prefix(comma + 1)) {
    out.append(text.substr(0, comma));
  }
  out.append(text);
}

std::string TooLong(std::string_view symbol) {
  return "De zin wordt te lang bij hulpsymbool [" + MessageQuote(symbol) +
         "]...\n\rHerschrijft een regel zichzelf zonder einde?";
}

}  // namespace

std::string NotRewritten(std::string_view symbol) {
  const std::string s = MessageQuote(symbol);
  return "Hulpsymbool [" + s + "] wordt niet herschreven...\n\rMisschien een dubbele punt of komma vergeten in " +
         s + "?";
}

// ---------------------------------------------------------------------------
// The index that a successful parse leaves for making sentences

// Every symbol name is resolved once, so that a choice is an array step and a
// search among the few entries of one rule line, not a scan of the table.
struct Engine::Index {
  // A choice takes the first entry of the symbol, in table order, whose
  // Cumulative reaches the draw.  After a good parse the symbol's first line
  // is a run of entries ending at 100, so later lines are never reached; and
  // since no chance is negative, the sums from first to last never fall.
  struct Span {
    std::uint32_t first, last;
  };
  // Rules up to this long are counted through, without a branch that
  // guesses wrong; longer ones are first narrowed down by halves.  The entry
  // a draw chooses is the first plus the number of sums below the draw.
  static constexpr std::uint32_t kCountedRule = 16;
  // A symbol's rule in one number, since a grammar of many small rules has
  // as many symbols as entries: most rules are short and start early enough
  // to be told as first * kCountedRule + (last - first); any other is
  // kLongRule plus its place in long_rules.
  static constexpr std::uint32_t kNoRule = 0xFFFFFFFF;
  static constexpr std::uint32_t kLongRule = 0x80000000;
  std::vector<std::uint32_t> rules;  // per symbol number
  std::vector<Span> long_rules;

  void SetRule(std::uint32_t symbol, std::uint32_t first, std::uint32_t last) {
    if (last - first < kCountedRule && first < kLongRule / kCountedRule) {
      rules[symbol] = first * kCountedRule + (last - first);
    } else {
      rules[symbol] = kLongRule + static_cast<std::uint32_t>(long_rules.size());
      long_rules.push_back({first, last});
    }
  }

  // A body that starts with "*" is a terminal text, shown without its
  // commas straight from the table; any other is a list of names, each of
  // which has its place in refs.  The k-th list's names run from
  // names_begin[k] to names_begin[k + 1].  An entry's list is told by a
  // byte, kListed plus the number of lists before it among its 64 entries
  // (0 for a terminal text), and the number of lists before those 64.
  static constexpr std::uint8_t kListed = 0x80;
  std::vector<std::uint8_t> listed;
  std::vector<std::uint32_t> listed_before;
  std::vector<std::uint32_t> names_begin;
  // Past this many references a name's own place would not fit beside it.
  static constexpr std::size_t kMostPlaces = std::size_t{1} << 30;

  struct Range {
    std::uint32_t begin, size;
  };
  // The places in refs of the names of entry j's body; none for a terminal text.
  Range Names(std::size_t j) const {
    const std::uint8_t list = listed[j];
    if (list == 0) return {0, 0};
    const std::size_t k = listed_before[j / 64] + (list & ~kListed);
    return {names_begin[k], names_begin[k + 1] - names_begin[k]};
  }
  // Symbols of the bodies: a symbol number; for a name that no rule has,
  // ~2r where r is its own place here, and its text is found again in the
  // table when it is shown, or ~(2n + 1) for unknown_names[n], the names of
  // lists from elsewhere.  A grammar of words written without "*" is all
  // such names, and a copy of each would take more than the grammar.
  std::vector<std::int32_t> refs;
  std::vector<std::string> unknown_names;
  std::int32_t start = 0;

  // Every piece of a comma-separated list, also an empty one, names a symbol.
  // The names are resolved a few at a time: a large table's slots are far
  // apart in memory, and each name's slot is asked for when the name is read,
  // so that the waits for them overlap.  The references added are final only
  // after ResolvePending.  `in_table`: whether the list is a body of the
  // table, where its names can be found again.
  void AddList(const RuleTable& table, std::string_view list, bool in_table) {
    for (;;) {
      const std::size_t comma = list.find(',');
      const std::string_view name = list.substr(0, comma);
      const std::uint32_t hash = RuleTable::HashOf(name);
      table.PrefetchSlot(hash);
      pending[pending_count++] = {name, hash, refs.size(), in_table};
      refs.push_back(0);
      if (pending_count == pending.size()) ResolvePending(table);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }

  void ResolvePending(const RuleTable& table) {
    for (std::size_t p = 0; p < pending_count; ++p) {
      const std::size_t place = pending[p].in_table ? pending[p].ref : kMostPlaces;
      refs[pending[p].ref] = Resolve(table, pending[p].text, pending[p].hash, place);
    }
    pending_count = 0;
  }

  // `place`: the name's place in refs when it can be found again there, or
  // kMostPlaces.
  std::int32_t Resolve(const RuleTable& table, std::string_view name, std::uint32_t hash, std::size_t place) {
    const std::int64_t number = table.Find(name, hash);
    if (number >= 0) return static_cast<std::int32_t>(number);
    if (place < kMostPlaces) return ~static_cast<std::int32_t>(2 * place);
    if (unknown_names.size() >= kMostPlaces) throw std::bad_alloc();
    unknown_names.emplace_back(name);
    return ~static_cast<std::int32_t>(2 * (unknown_names.size() - 1) + 1);
  }

  struct Pending {
    std::string_view text;
    std::uint32_t hash;
    std::size_t ref;
    bool in_table;
  };
  std::array<Pending, 16> pending;
  std::size_t pending_count = 0;

  // A name as the grammar writes it.  A name that no rule has is looked
  // for among the bodies: it is shown once, when it ends a sentence.
  std::string_view NameOf(const RuleTable& table, std::int32_t ref) const {
    if (ref >= 0) return table.SymbolText(static_cast<std::uint32_t>(ref));
    const auto unknown = static_cast<std::size_t>(~ref);
    if (unknown % 2 == 1) return unknown_names[unknown / 2];
    const std::size_t place = unknown / 2;
    for (std::size_t j = 0; j < listed.size(); ++j) {
      const Range names = Names(j);
      if (place < names.begin || place >= std::size_t{names.begin} + names.size) continue;
      std::string_view list = table.Alternative(j);
      for (std::size_t k = names.begin; k < place; ++k) list.remove_prefix(list.find(',') + 1);
      return list.substr(0, list.find(','));
    }
    return {};  // not reached: every such place is in a body
  }

  // The entry that draw r chooses for a symbol, or -1 when none rewrites it.
  std::int64_t Pick(const RuleTable& table, std::int32_t ref, int r) const {
    if (ref < 0 || static_cast<std::size_t>(ref) >= rules.size()) return -1;
    const std::uint32_t rule = rules[static_cast<std::size_t>(ref)];
    if (rule == kNoRule) return -1;
    std::uint32_t low, count;
    if (rule < kLongRule) {
      low = rule / kCountedRule;
      count = rule % kCountedRule + 1;
    } else {
      const Span span = long_rules[rule - kLongRule];
      low = span.first;
      count = span.last - span.first + 1;
    }
    if (r <= 0) return low;  // no sum is negative
    // Every sum is at most 100, so a larger draw compares with them all as
    // 255 does; sums and draw are then bytes, which count many at a time.
    const auto draw = static_cast<std::uint8_t>(std::min(r, 255));
    const std::uint8_t* sums = table.ClampedCumulatives();
    // A long rule is searched by halves: the first sum that reaches the draw
    // lies after every sum below it.
    while (count > kCountedRule) {
      const std::uint32_t half = count / 2;
      if (sums[low + half - 1] < draw) {
        low += half;
        count -= half;
      } else {
        count = half;
      }
    }
    std::uint32_t below = 0;
    for (std::uint32_t j = 0; j < count; ++j) below += sums[low + j] < draw;
    return below < count ? low + below : -1;
  }
};

void Engine::BuildIndex() {
  auto index = std::make_unique<Index>();
  const auto count = static_cast<std::uint32_t>(GramCount);
  index->rules.assign(Gram.SymbolCount(), Index::kNoRule);
  // A symbol's rule starts at its first entry and runs on through entries
  // of the same symbol, so within one run of them.
  Gram.ForEachRun(count, [&](std::size_t first, std::size_t end, std::uint32_t symbol) {
    if (index->rules[symbol] != Index::kNoRule) return;
    std::size_t last = first;
    while (Gram.Cumulative(last) < 100 && last + 1 < end) ++last;
    index->SetRule(symbol, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
  });

  // Room for the lists and their names is made once, to size.
  std::size_t lists = 0, names = 0;
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::string_view body = Gram.Alternative(j);
    if (body.starts_with('*')) continue;
    ++lists;
    names += 1 + static_cast<std::size_t>(std::count(body.begin(), body.end(), ','));
  }
  // Beyond this count the names' own places would not fit: such a grammar
  // takes more memory than there is anyway.
  if (names >= Index::kMostPlaces) throw std::bad_alloc();
  index->listed.assign(count, 0);
  index->listed_before.reserve((std::size_t{count} + 63) / 64);
  index->names_begin.reserve(lists + 1);
  index->refs.reserve(names);
  for (std::uint32_t j = 0; j < count; ++j) {
    const auto k = static_cast<std::uint32_t>(index->names_begin.size());
    if (j % 64 == 0) index->listed_before.push_back(k);
    const std::string_view body = Gram.Alternative(j);
    if (body.starts_with('*')) continue;
    index->listed[j] = static_cast<std::uint8_t>(Index::kListed + (k - index->listed_before.back()));
    index->names_begin.push_back(static_cast<std::uint32_t>(index->refs.size()));
    index->AddList(Gram, body, true);
  }
  index->names_begin.push_back(static_cast<std::uint32_t>(index->refs.size()));
  index->ResolvePending(Gram);
  index->start = index->Resolve(Gram, Gram.Symbol(0), RuleTable::HashOf(Gram.Symbol(0)), Index::kMostPlaces);
  index_ = std::move(index);
}

// ---------------------------------------------------------------------------
// Parsing

Engine::Engine(DrawSource& draws)
    : table_(std::make_unique<RuleTable>(kInitialTableSize)), Gram(*table_), draws_(draws), generator_(dynamic_cast<Generator*>(&draws)) {}
Engine::~Engine() = default;

bool Engine::ParseGrammar(RunHost& host) {
  index_.reset();  // it holds symbol numbers that the parse may renumber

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
  Gram.BeginRewrite(marks, bytes);
  Gram.ReserveSymbols(std::max(Gram.SymbolCount(), std::min(rule_lines, marks) + 1));

  // Entries go straight into the table as the line parser reads them.
  struct Store {
    RuleTable& table;
    std::size_t k = 0;
    std::uint32_t symbol = 0;
    void Symbol(std::string_view text) { symbol = table.Intern(text); }
    void Alternative(std::int64_t cumulative, std::string_view body) { table.Set(k++, symbol, cumulative, body); }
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
    // The next line's symbol is most often its text up to the colon, less
    // spaces around it.  Its slot in the symbol table is asked for now, so
    // that in a large table the memory is on its way while this line is read;
    // a wrong guess costs nothing but the asking.
    if (i < LastLine) {
      std::string_view next = GramLines[static_cast<std::size_t>(i) + 1];
      next = next.substr(0, next.find(':'));
      while (!next.empty() && next.back() == ' ') next.remove_suffix(1);
      while (!next.empty() && next.front() == ' ') next.remove_prefix(1);
      Gram.PrefetchSlot(RuleTable::HashOf(next));
    }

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
        // changed.  The texts of the entries overwritten go as after any
        // other fault, or each such run would add its grammar to the table.
        GramLines.ShrinkToFit();
        Gram.Compact();
        throw PlatformFault(outcome.message);
      case RuleLineOutcome::Kind::Fault:
        GramLines.ShrinkToFit();
        host.ShowError(outcome.message);
        if (outcome.to_line) {
          host.SetCurrentLine(i);
          host.GotoGrammarLine();
        }
        host.ShowEditor();
        Gram.Compact();
        return false;
    }
  }
  const std::size_t k = store.k;

  GramLines.ShrinkToFit();  // the rules are in the table now; their lines are mostly empty
  GramCount = static_cast<std::int32_t>(k);
  Gram.Compact();
  BuildIndex();
  host.ShowInformation("Grammatica bestaat uit " + std::to_string(k) + " regels.");
  return true;
}

// ---------------------------------------------------------------------------
// Making sentences

std::optional<std::string> Engine::ChooseAlternative(std::string_view symbol) {
  const int r = draws_.Draw();
  if (!index_) BuildIndex();
  const std::int64_t j = index_->Pick(Gram, static_cast<std::int32_t>(Gram.Find(symbol)), r);
  if (j < 0) return std::nullopt;
  return std::string(Gram.Alternative(static_cast<std::size_t>(j)));
}

std::optional<std::string> Engine::ExpandSymbols(std::string_view list, std::string& message) {
  if (!index_) BuildIndex();
  // The list's names are resolved into the shared reference list and taken
  // out again, so that the table's own references stay as they were.
  const std::size_t begin = index_->refs.size();
  index_->AddList(Gram, list, false);
  index_->ResolvePending(Gram);
  const std::vector<std::int32_t> refs(index_->refs.begin() + static_cast<std::ptrdiff_t>(begin), index_->refs.end());
  index_->refs.resize(begin);

  std::string out;
  if (!ExpandRefs(refs.data(), refs.data() + refs.size(), out, message)) return std::nullopt;
  return out;
}

bool Engine::ExpandRefs(const std::int32_t* begin, const std::int32_t* end, std::string& out,
                        std::string& message) {
  // The process generator is drawn from directly, without a virtual call
  // per choice; any other source goes through its interface.
  if (generator_ != nullptr) return ExpandWith(*generator_, begin, end, out, message);
  return ExpandWith(draws_, begin, end, out, message);
}

template <class Draws>
bool Engine::ExpandWith(Draws& draws, const std::int32_t* begin, const std::int32_t* end, std::string& out,
                        std::string& message) {
  const Index& index = *index_;
  // Symbols are expanded depth first, left to right, on an explicit stack so
  // that no grammar can exhaust the call stack.  A frame is the rest of one
  // symbol list; the last symbol of a list gives up its frame before its own
  // body is stacked, so plain right recursion runs in constant space.
  struct Frame {
    const std::int32_t* next;
    const std::int32_t* end;
  };
  thread_local std::vector<Frame> stack;
  stack.clear();
  if (begin != end) stack.push_back({begin, end});

  std::int64_t choices = 0;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::int32_t ref = *top.next++;
    if (top.next == top.end) stack.pop_back();

    const int r = draws.Draw();
    const std::int64_t j = index.Pick(Gram, ref, r);
    if (j < 0) {
      message = NotRewritten(index.NameOf(Gram, ref));
      return false;
    }
    if (++choices > kMaxChoicesPerSentence) {
      message = TooLong(index.NameOf(Gram, ref));
      return false;
    }
    const Index::Range names = index.Names(static_cast<std::size_t>(j));
    if (names.size > 0) {
      stack.push_back({index.refs.data() + names.begin, index.refs.data() + names.begin + names.size});
      continue;
    }
    AppendTerminal(out, Gram.Alternative(static_cast<std::size_t>(j)));
    if (out.size() > kMaxSentenceLength) {
      message = TooLong(index.NameOf(Gram, ref));
      return false;
    }
  }
  return true;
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
    index_.reset();
    try {
      Gram.Compact();
    } catch (const std::bad_alloc&) {
      // The table keeps its texts; the next run's parse will try again.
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
  std::string text = ReadFileBytes(file);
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

  std::string expanded;
  std::string message;
  for (std::int32_t s = 0; s < count; ++s) {
    expanded.clear();
    if (!ExpandRefs(&index_->start, &index_->start + 1, expanded, message)) {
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
