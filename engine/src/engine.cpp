#include "praatwiel/engine.h"

#include <algorithm>
#include <unordered_map>

#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "praatwiel/text.h"

namespace praatwiel {

namespace {

constexpr std::size_t kInitialTableSize = 1001;

// Texts are cut with full-width counts here, so a line longer than 65,535
// characters is read whole; for shorter lines these give exactly what the
// 16-bit primitives give.
std::string_view Head(std::string_view text, std::size_t count) {
  return text.substr(0, std::min(count, text.size()));
}

std::string NotRewritten(std::string_view symbol) {
  const std::string s(symbol);
  return "Hulpsymbool [" + s + "] wordt niet herschreven...\n\rMisschien een dubbele punt of komma vergeten in " +
         s + "?";
}

std::string TooLong(std::string_view symbol) {
  return "De zin wordt te lang bij hulpsymbool [" + std::string(symbol) +
         "]...\n\rHerschrijft een regel zichzelf zonder einde?";
}

}  // namespace

// The table after a successful parse, compiled for making sentences: every
// symbol name resolved once, so that a choice costs a hash-free index step
// and a search among the few entries of one rule line.
struct Engine::Index {
  struct Rule {
    std::uint32_t begin, end;  // range in `members`
  };
  struct Body {
    bool terminal;
    std::uint32_t begin, end;  // terminal: range in `terminals`; else range in `refs`
  };

  std::unordered_map<std::string_view, std::int32_t> rule_of;
  std::vector<Rule> rules;
  std::vector<std::string_view> rule_names;
  // Per rule, the entries a choice can reach, in table order.
  std::vector<std::uint32_t> members;
  std::vector<std::uint8_t> cumulative;  // per entry, at most 100 after a good parse
  std::vector<Body> bodies;              // per entry
  std::string terminals;                 // terminal texts without their commas
  // A reference to a symbol: a rule number, or ~n for unknown_names[n].
  std::vector<std::int32_t> refs;
  std::vector<std::string> unknown_names;
  std::int32_t start = -1;  // reference to the start symbol

  std::int32_t Resolve(std::string_view name) {
    if (const auto it = rule_of.find(name); it != rule_of.end()) return it->second;
    unknown_names.emplace_back(name);
    return ~static_cast<std::int32_t>(unknown_names.size() - 1);
  }

  // The entry that draw r chooses for a rule, or -1 when none reaches it.
  std::int64_t Pick(std::int32_t rule_number, int r) const {
    const Rule& rule = rules[static_cast<std::size_t>(rule_number)];
    for (std::uint32_t m = rule.begin; m < rule.end; ++m) {
      if (cumulative[members[m]] >= r) return members[m];
    }
    return -1;
  }

  std::string_view NameOf(std::int32_t ref) const {
    return ref >= 0 ? rule_names[static_cast<std::size_t>(ref)]
                    : std::string_view(unknown_names[static_cast<std::size_t>(~ref)]);
  }

  // Appends the references of a comma-separated symbol list; every piece,
  // also an empty one, names a symbol.
  void AddList(std::string_view list) {
    for (;;) {
      const std::size_t comma = list.find(',');
      refs.push_back(Resolve(list.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
};

Engine::Engine(DrawSource& draws) : Gram(kInitialTableSize), draws_(draws) {}
Engine::~Engine() = default;

bool Engine::ParseGrammar(RunHost& host) {
  index_.reset();  // it points into the entries about to be rewritten
  std::size_t k = 0;
  auto write_entry = [&](const std::string& symbol, std::int64_t sum, std::string body) {
    if (k >= Gram.size()) Gram.resize(std::max(Gram.size() * 2, k + 1));
    Gram[k] = TGram{symbol, sum, std::move(body)};
    ++k;
  };
  auto fail = [&](const std::string& message, bool to_line, std::int32_t i) {
    host.ShowError(message);
    if (to_line) {
      host.SetCurrentLine(i);
      host.GotoGrammarLine();
    }
    host.ShowEditor();
    return false;
  };

  for (std::int32_t i = 1; i <= LastLine; ++i) {
    const std::string n = std::to_string(i + 1);
    std::string& line = GramLines[static_cast<std::size_t>(i)];
    host.SetCurrentLine(i);

    if (const std::size_t c = Pos("//", line); c > 0) line.resize(c - 1);
    if (line.empty()) continue;
    line = Substitute(line, " ", "", -1);
    if (line.empty() || line.back() != '.') {
      return fail("Fout: Punt ontbreekt in regel: \n\r" + line + n + ": " + ".", false, i);
    }
    line = Substitute(line, "*.", "*#", -1);
    line = Substitute(line, ".", ";", -1);

    const std::size_t colon = Pos(":", line);
    if (colon == 0) return fail("Fout in regel " + n + ": " + "Geen dubbele punt.", false, i);
    const std::string symbol(Head(line, colon - 1));
    line = Substitute(line, symbol + ":", "", -1);

    std::int64_t sum = 0;
    while (const std::size_t semicolon = Pos(";", line)) {
      const std::string alternative(Head(line, semicolon));
      const std::size_t open = Pos("[", alternative);
      const std::size_t close = Pos("]", alternative);
      // No "]", or one before the "[", makes the count negative: the chance
      // text then runs to the end of the alternative and holds its ";".
      const std::int64_t count = static_cast<std::int64_t>(close) - static_cast<std::int64_t>(open) - 1;
      const std::string_view after_open = std::string_view(alternative).substr(open);
      const std::string_view chance =
          count < 0 ? after_open : after_open.substr(0, static_cast<std::size_t>(count));
      if (!AllDigits(chance)) {
        return fail("Fout in kansnotatie in regel " + n + "\n\r [" + symbol + " : " + alternative + "]", true, i);
      }
      sum += StrToInt32(chance);
      const std::string body = Substitute(std::string_view(alternative).substr(close), ";", "", -1);
      write_entry(symbol, sum, body);
      line = Substitute(line, alternative, "", -1);
    }
    if (sum != 100) {
      return fail("In regel " + n + " [" + symbol + "] klopt de som der kansen niet: " + std::to_string(sum) +
                      ".\n\rOf ontbreekt er een puntkomma?",
                  true, i);
    }
  }

  GramCount = static_cast<std::int32_t>(k);
  BuildIndex();
  host.ShowInformation("Grammatica bestaat uit " + std::to_string(k) + " regels.");
  return true;
}

void Engine::BuildIndex() {
  auto index = std::make_unique<Index>();
  const auto count = static_cast<std::uint32_t>(GramCount);

  // A choice takes the first entry of the symbol, in table order, whose
  // Cumulative reaches the draw, so entries after the symbol's first one at
  // 100 are never reached: after a good parse those are the entries of its
  // first line, and a later line of the same symbol takes no part.
  std::vector<std::vector<std::uint32_t>> reachable;
  std::vector<bool> closed;
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::string_view name = Gram[j].Symbol;
    auto [it, added] = index->rule_of.emplace(name, static_cast<std::int32_t>(reachable.size()));
    if (added) {
      reachable.emplace_back();
      closed.push_back(false);
      index->rule_names.push_back(name);
    }
    const auto rule = static_cast<std::size_t>(it->second);
    if (closed[rule]) continue;
    reachable[rule].push_back(j);
    closed[rule] = Gram[j].Cumulative >= 100;
  }
  for (const auto& entries : reachable) {
    const auto begin = static_cast<std::uint32_t>(index->members.size());
    index->members.insert(index->members.end(), entries.begin(), entries.end());
    index->rules.push_back({begin, static_cast<std::uint32_t>(index->members.size())});
  }

  index->cumulative.reserve(count);
  index->bodies.reserve(count);
  for (std::uint32_t j = 0; j < count; ++j) {
    index->cumulative.push_back(static_cast<std::uint8_t>(std::clamp<std::int64_t>(Gram[j].Cumulative, 0, 100)));
    const std::string& body = Gram[j].Alternative;
    if (!body.empty() && body.front() == '*') {
      const auto begin = static_cast<std::uint32_t>(index->terminals.size());
      for (const char c : body) {
        if (c != ',') index->terminals.push_back(c);
      }
      index->bodies.push_back({true, begin, static_cast<std::uint32_t>(index->terminals.size())});
    } else {
      const auto begin = static_cast<std::uint32_t>(index->refs.size());
      index->AddList(body);
      index->bodies.push_back({false, begin, static_cast<std::uint32_t>(index->refs.size())});
    }
  }
  index->start = index->Resolve(Gram[0].Symbol);
  index_ = std::move(index);
}

std::optional<std::string> Engine::ChooseAlternative(std::string_view symbol) {
  const int r = draws_.Draw();
  if (!index_) BuildIndex();
  const auto it = index_->rule_of.find(symbol);
  if (it == index_->rule_of.end()) return std::nullopt;
  const std::int64_t j = index_->Pick(it->second, r);
  if (j < 0) return std::nullopt;
  return Gram[static_cast<std::size_t>(j)].Alternative;
}

std::optional<std::string> Engine::ExpandSymbols(std::string_view list, std::string& message) {
  if (!index_) BuildIndex();
  // The list's names are resolved into the shared reference list and taken
  // out again, so that the table's own references stay as they were.
  const std::size_t begin = index_->refs.size();
  index_->AddList(list);
  const std::vector<std::int32_t> refs(index_->refs.begin() + static_cast<std::ptrdiff_t>(begin), index_->refs.end());
  index_->refs.resize(begin);

  std::string out;
  if (!ExpandRefs(refs.data(), refs.data() + refs.size(), out, message)) return std::nullopt;
  return out;
}

bool Engine::ExpandRefs(const std::int32_t* begin, const std::int32_t* end, std::string& out,
                        std::string& message) {
  const Index& index = *index_;
  // Symbols are expanded depth first, left to right, on an explicit stack so
  // that no grammar can exhaust the call stack.  A frame is the rest of one
  // symbol list; the last symbol of a list replaces its frame instead of
  // stacking on it, so plain right recursion runs in constant space.
  struct Frame {
    const std::int32_t* next;
    const std::int32_t* end;
  };
  std::vector<Frame> stack;
  if (begin != end) stack.push_back({begin, end});

  std::int64_t choices = 0;
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::int32_t ref = *top.next++;
    if (top.next == top.end) stack.pop_back();

    const int r = draws_.Draw();
    const std::int64_t j = ref < 0 ? -1 : index.Pick(ref, r);
    if (j < 0) {
      message = NotRewritten(index.NameOf(ref));
      return false;
    }
    if (++choices > kMaxChoicesPerSentence) {
      message = TooLong(index.NameOf(ref));
      return false;
    }
    const Index::Body& body = index.bodies[static_cast<std::size_t>(j)];
    if (body.terminal) {
      out.append(index.terminals, body.begin, body.end - body.begin);
      if (out.size() > kMaxSentenceLength) {
        message = TooLong(index.NameOf(ref));
        return false;
      }
    } else {
      stack.push_back({index.refs.data() + body.begin, index.refs.data() + body.end});
    }
  }
  return true;
}

std::string FinishSentence(std::string_view expanded, bool sentence_mode) {
  std::string text = Substitute(expanded, "*#", "*.", -1);
  std::replace(text.begin(), text.end(), '*', ' ');
  text = std::string(Trim(text));
  if (!text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?')) {
    if (const std::size_t space = text.rfind(' '); space != std::string::npos) text.erase(space, 1);
  }
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  }
  if (!sentence_mode) std::erase(text, ' ');
  return text;
}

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
  SentenceCount = count;
  GramLines.clear();
  const std::string file = host.GrammarFile();
  if (file.empty()) {
    host.ShowError("Er is nog geen grammatica geopend...");
    return RunOutcome::Ended;
  }
  const std::string bytes = ReadFileBytes(file);
  GramLines = SplitLines(bytes);
  LastLine = static_cast<std::int32_t>(GramLines.size()) - 1;
  GrammarIsUtf8 = IsUtf8WithNonAscii(std::string_view(bytes).substr(0, bytes.find('\0')));

  if (GramLines.empty()) throw PlatformFault("List index out of bounds (0)");
  const bool sentence_mode = GramLines[0].starts_with("ZINNEN");

  if (!ParseGrammar(host)) return RunOutcome::Ended;
  if (count <= 0) return RunOutcome::Completed;

  std::string expanded;
  std::string message;
  for (std::int32_t s = 0; s < count; ++s) {
    expanded.clear();
    if (!ExpandRefs(&index_->start, &index_->start + 1, expanded, message)) {
      host.ShowError(message);
      host.ShowEditor();
      return RunOutcome::Ended;
    }
    host.AppendSentence(FinishSentence(expanded, sentence_mode));
  }
  return RunOutcome::Completed;
}

}  // namespace praatwiel
