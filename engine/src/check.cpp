#include "praatwiel/check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>

#include "praatwiel/dutch_numbers.h"
#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "praatwiel/text.h"
#include "branching.h"
#include "name_index.h"
#include "rule_line.h"
#include "sentence.h"
#include "symbol_table.h"

namespace praatwiel {

namespace {

// The alternatives of chance 0 that the finding of a line quotes.
constexpr std::size_t kQuotedZeroChances = 5;

// The messages' two-character line break becomes one space.
std::string OneLine(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\n' && i + 1 < message.size() && message[i + 1] == '\r') {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(message[i]);
    }
  }
  return out;
}

// Whether a character takes no room or passes for a space: a reader cannot
// tell it is there, while the parse keeps it as it keeps any other.
bool Invisible(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) ||
         c == 0x3000 || c == 0xFEFF;
}

void AppendVisible(std::uint32_t c, std::string& out) {
  if (c == '\t') {
    out += "<tab>";
  } else if (c == 0xA0) {
    out += "<harde spatie>";
  } else {
    char code[16];
    std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
    out += code;
  }
}

// Each character of a text with whether a reader can see it: `take(bytes,
// code, hidden)`.  The bytes are UTF-8 when `utf8`, and Windows-1252
// otherwise, as the grammar editor reads the file.
template <class Take>
void ForEachCharacter(std::string_view text, bool utf8, Take&& take) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t size = 1;
    std::uint32_t c = lead;
    if (utf8 && lead >= 0xC0) {
      size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      // A quote cut short can end inside a character, its "..." after it.
      if (i + size > text.size()) size = 1;
      for (std::size_t b = 1; b < size; ++b) {
        if ((static_cast<unsigned char>(text[i + b]) & 0xC0) != 0x80) size = 1;
      }
      if (size > 1) {
        c = lead & (0x7F >> size);
        for (std::size_t b = 1; b < size; ++b) c = (c << 6) | (static_cast<unsigned char>(text[i + b]) & 0x3F);
      }
    }
    // In Windows-1252 the bytes 0x80 to 0x9F are printable, but for five
    // that it leaves undefined.
    const bool hidden = utf8 || lead < 0x80 ? Invisible(c)
                                             : c == 0xA0 || c == 0xAD || c == 0x81 || c == 0x8D || c == 0x8F ||
                                                   c == 0x90 || c == 0x9D;
    take(text.substr(i, size), c, hidden);
    i += size;
  }
}

// A quoted text with what a reader cannot see written out, as "<tab>" or
// "<U+200B>".
std::string Visible(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  ForEachCharacter(text, utf8, [&](std::string_view bytes, std::uint32_t c, bool hidden) {
    if (hidden) {
      AppendVisible(c, out);
    } else {
      out.append(bytes);
    }
  });
  return out;
}

// A name as a reader sees it: two names that differ only in what cannot be
// seen look the same.
std::string WithoutInvisible(std::string_view text, bool utf8) {
  std::string out;
  ForEachCharacter(text, utf8, [&](std::string_view bytes, std::uint32_t, bool hidden) {
    if (!hidden) out.append(bytes);
  });
  return out;
}

// A dropped text shown as it was written: "*#" is how the parse holds "*.".
std::string Shown(std::string_view text) {
  std::string out(text);
  for (std::size_t p = 1; p < out.size(); ++p) {
    if (out[p] == '#' && out[p - 1] == '*') out[p] = '.';
  }
  return out;
}

// The digits of a chance written without leading zeros.
std::size_t Digits(std::int64_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// The digit of a superscript digit in UTF-8 at the text's start, or -1.
int SuperscriptDigit(std::string_view text) {
  if (text.size() >= 2 && text[0] == '\xC2') {
    if (text[1] == '\xB9') return 1;
    if (text[1] == '\xB2') return 2;
    if (text[1] == '\xB3') return 3;
  }
  if (text.size() >= 3 && text[0] == '\xE2' && text[1] == '\x81') {
    const auto c = static_cast<unsigned char>(text[2]);
    if (c == 0xB0) return 0;
    if (c >= 0xB4 && c <= 0xB9) return c - 0xB0;
  }
  return -1;
}

class Checker {
 public:
  explicit Checker(std::string_view bytes)
      : bytes_(bytes),
        utf8_(IsUtf8WithNonAscii(bytes)),
        windows1252_(!utf8_ && std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; })) {}

  CheckResult Run();

 private:
  struct RuleLine {
    std::int32_t line;
    std::uint32_t symbol;
    std::uint32_t first, end;  // its entries
  };

  void ReadLines();
  void AddEntry(std::int64_t chance, std::string_view body);
  void ResolveNames();
  void DropNamesFrom(std::size_t first_ref);
  void DroppedText(std::string_view line, std::int32_t number, std::uint32_t alternatives, std::string_view rest);
  void ResolveBodies();
  void CheckNames();
  void CheckNamesInTexts();
  void FindProductive();
  void FindReachable();
  branching::Analysis Branching();
  std::string Suggestion(std::string_view name);
  std::string FaultText(const RuleLineOutcome& outcome) const;
  void FaultyLine(std::string_view line, bool has_symbol, std::uint32_t symbol);
  std::string EmptyNameCause(const RuleLine& rule, std::uint32_t empty) const;

  // A text of ours, written in UTF-8 here, in the file's own encoding, so
  // that it reads well beside the file's texts that it quotes.
  std::string Ours(std::string_view text) const {
    if (!windows1252_) return std::string(text);
    std::string out;
    bool exponent = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Windows-1252 has superscripts of 1, 2 and 3 only: there a power of
      // ten's exponent is written after a "^".
      if (const int digit = SuperscriptDigit(text.substr(i)); digit >= 0) {
        if (!exponent) out.push_back('^');
        exponent = true;
        out.push_back(static_cast<char>('0' + digit));
        i += digit >= 1 && digit <= 3 ? 1 : 2;
        continue;
      }
      exponent = false;
      const auto c = static_cast<unsigned char>(text[i]);
      // Ours hold letters of Latin-1 only: two bytes each, C2 or C3 first.
      if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
        out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
      } else {
        out.push_back(text[i]);
      }
    }
    return out;
  }
  // A text of the grammar, quoted short as the run's messages quote it, and
  // a symbol so quoted between its brackets.
  std::string Seen(std::string_view text) const { return Visible(MessageQuote(text), utf8_); }
  std::string Quote(std::string_view text) const { return "'" + Seen(text) + "'"; }
  std::string Name(std::string_view symbol) const { return "[" + Seen(symbol) + "]"; }

  // The same finding again on the same line is counted, not repeated: a
  // line of a million alternatives could otherwise give a million of them.
  void Add(std::int32_t line, FindingKind kind, std::string text) {
    if (kind == FindingKind::Fout) ++faults_;
    auto& findings = result_.findings;
    if (!findings.empty() && findings.back().line == line && findings.back().kind == kind &&
        findings.back().text == text) {
      if (repeats_.empty() || repeats_.back().first != findings.size() - 1) repeats_.push_back({findings.size() - 1, 1});
      ++repeats_.back().second;
      return;
    }
    findings.push_back({line, kind, std::move(text), {}, {}, {}});
  }
  void CountRepeats() {
    for (const auto& [at, times] : repeats_) {
      std::string& text = result_.findings[at].text;
      const std::string count = " (" + CountText(times) + " keer)";
      text.insert(text.ends_with('.') ? text.size() - 1 : text.size(), count);
    }
  }
  bool Usable(std::uint32_t symbol) const { return first_rule_[symbol] >= 0; }
  bool NeverEnds(std::uint32_t symbol) const { return Usable(symbol) && !productive_[symbol]; }
  const RuleLine& FirstRule(std::uint32_t symbol) const {
    return rules_[static_cast<std::size_t>(first_rule_[symbol])];
  }
  std::uint32_t RefsBegin(std::uint32_t k) const { return ref_begin_[k]; }
  std::uint32_t RefsEnd(std::uint32_t k) const { return ref_begin_[k + 1]; }

  std::string_view bytes_;
  // How the file's text is read: as UTF-8 when it is UTF-8 with a byte above
  // 127, as Windows-1252 when it has such bytes otherwise, and as both
  // when it is all ASCII.
  bool utf8_, windows1252_;
  CheckResult result_;
  std::vector<std::pair<std::size_t, std::size_t>> repeats_;  // finding, times told
  std::size_t faults_ = 0;
  bool line_faults_ = false;

  // Only the symbols' names are kept in the table; of the alternatives,
  // their chances and the symbols that they name.
  SymbolTable table_;
  std::vector<RuleLine> rules_;
  std::vector<std::uint8_t> chance_;       // per entry, in percent
  std::vector<std::uint32_t> entry_rule_;  // per entry, its line in rules_
  std::vector<bool> chosen_;               // per entry
  std::vector<std::uint32_t> ref_begin_;   // per entry, into refs_; terminals have none
  std::vector<std::uint32_t> refs_;
  // The alternatives of chance 0 of one line: they are told in one finding,
  // which quotes the first few; a line can hold a million of them.
  struct ZeroChances {
    std::uint32_t first;  // entry
    std::uint32_t count = 0;
    std::vector<std::string> quoted;
  };
  std::vector<ZeroChances> zero_chances_;
  // The terminals longer than a sentence may be, by entry: the start of
  // their text, as far as a finding quotes it, and their length in a
  // sentence.
  struct LongText {
    std::uint32_t entry;
    std::string start;
    std::size_t length;
  };
  std::vector<LongText> long_texts_;
  std::uint32_t line_first_entry_ = 0;
  // The bodies that are one terminal text with a comma in it, by entry.
  std::vector<std::pair<std::uint32_t, std::string>> text_bodies_;
  struct Pending {
    std::size_t offset, size;  // in pending_names_
    std::uint32_t hash;
    std::size_t ref;
  };
  std::array<Pending, 16> pending_;
  std::size_t pending_count_ = 0;
  std::string pending_names_;
  std::vector<std::uint32_t> faulty_symbols_;  // of lines that read badly
  // The lines that read badly, as far as their text tells what they would
  // rewrite once mended: the symbol (kNoSymbol: none to be seen), and their
  // text after the colon, in faulty_text_ from `offset` to the next one's.
  static constexpr std::uint32_t kNoSymbol = std::numeric_limits<std::uint32_t>::max();
  struct FaultyText {
    std::uint32_t symbol;
    std::size_t offset;
  };
  std::vector<FaultyText> faulty_lines_;
  std::string faulty_text_;
  // The start symbol is the first rule line's, when that line shows one.
  bool have_start_ = false;
  bool start_known_ = false;
  bool start_good_ = false;
  std::uint32_t start_ = 0;

  // Per symbol.
  std::vector<std::int32_t> first_rule_;  // index into rules_, -1 when no good line
  std::vector<bool> faulty_;
  std::vector<bool> productive_;
  std::unordered_map<std::uint32_t, std::string> suggestions_;
  // The names that a line rewrites, by line, and their index.
  std::vector<std::uint32_t> named_symbols_;
  std::optional<NameIndex> names_;
  std::deque<std::string> seen_names_;  // those that differ from their bytes
  // The choices as the branching process reads them: per symbol, the
  // entries of its first good line.
  std::vector<branching::Grammar::Rule> choice_rules_;
  branching::Grammar choices_;
};

void Checker::ReadLines() {
  const auto spans = LineSpans(bytes_);
  if (spans.empty()) {
    Add(1, FindingKind::Fout, FaultDisplayText("List index out of bounds (0)"));
    line_faults_ = true;
    return;
  }

  // The first line is the mode line: a rule there is never read.
  {
    std::string_view mode = bytes_.substr(spans[0].first, spans[0].second);
    if (const std::size_t c = mode.find("//"); c != std::string_view::npos) mode = mode.substr(0, c);
    while (!mode.empty() && mode.back() == ' ') mode.remove_suffix(1);
    // A line that begins with ZINNEN is the mode line by its own choice,
    // whatever follows.
    if (!mode.starts_with("ZINNEN") && mode.find(':') != std::string_view::npos && mode.ends_with('.')) {
      Add(1, FindingKind::Waarschuwing,
          "Regel 1 is de modusregel en wordt nooit als herschrijfregel gelezen, maar lijkt er wel een.");
    }
  }

  struct Sink {
    Checker& checker;
    std::uint32_t symbol = 0;
    bool has_symbol = false;
    // The bytes of the line that the symbol and the alternatives read
    // account for: "S:" and "[c]body;" each, c without leading zeros.
    std::size_t accounted = 0;
    std::int64_t before = 0;
    void Symbol(std::string_view text) {
      symbol = checker.table_.Intern(text);
      has_symbol = true;
      accounted = text.size() + 1;
      before = 0;
    }
    void Alternative(std::int64_t cumulative, std::string_view body) {
      const std::int64_t chance = cumulative - before;
      accounted += 3 + Digits(chance) + body.size();
      before = cumulative;
      checker.AddEntry(chance, body);
    }
  } sink{*this};
  RuleLineParser parser(/*keep_lines=*/true);

  for (std::size_t i = 1; i < spans.size(); ++i) {
    const std::string_view source = bytes_.substr(spans[i].first, spans[i].second);
    const auto number = static_cast<std::int32_t>(i + 1);
    const auto first = static_cast<std::uint32_t>(chance_.size());
    const std::size_t first_ref = refs_.size();
    const std::size_t first_zero = zero_chances_.size(), first_text = text_bodies_.size(),
                      first_long = long_texts_.size();
    line_first_entry_ = first;
    sink.has_symbol = false;
    const RuleLineOutcome outcome = parser.Parse(source, number, sink);
    if (outcome.kind == RuleLineOutcome::Kind::Empty) continue;
    if (outcome.kind == RuleLineOutcome::Kind::Rule) {
      const auto end = static_cast<std::uint32_t>(chance_.size());
      // The line holds more than its symbol and alternatives, written out
      // without spaces, when the parse dropped text.
      if (!outcome.rest.empty() || outcome.line.size() != sink.accounted) {
        DroppedText(outcome.line, number, end - first, outcome.rest);
      }
      rules_.push_back({number, sink.symbol, first, end});
      if (!have_start_) {
        have_start_ = start_known_ = start_good_ = true;
        start_ = sink.symbol;
      }
      continue;
    }
    Add(number, FindingKind::Fout, FaultText(outcome));
    if (outcome.fault == RuleLineOutcome::Fault::Sum) result_.findings.back().chance_sum = outcome.sum;
    line_faults_ = true;
    // The alternatives of a faulty line count for nothing.
    chance_.resize(first);
    ref_begin_.resize(first);
    zero_chances_.resize(first_zero);
    long_texts_.resize(first_long);
    text_bodies_.resize(first_text);
    DropNamesFrom(first_ref);
    FaultyLine(outcome.line, sink.has_symbol, sink.symbol);
  }
  ResolveNames();
  ref_begin_.push_back(static_cast<std::uint32_t>(refs_.size()));
}

void Checker::AddEntry(std::int64_t chance, std::string_view body) {
  // A good line's chances are at most 100; a faulty line's entries go.
  chance_.push_back(static_cast<std::uint8_t>(std::min<std::int64_t>(chance, 255)));
  ref_begin_.push_back(static_cast<std::uint32_t>(refs_.size()));
  if (chance == 0) {
    if (zero_chances_.empty() || zero_chances_.back().first < line_first_entry_) {
      zero_chances_.push_back({static_cast<std::uint32_t>(chance_.size() - 1), 0, {}});
    }
    ZeroChances& zero = zero_chances_.back();
    if (zero.quoted.size() < kQuotedZeroChances) zero.quoted.emplace_back(body);
    ++zero.count;
  }
  if (body.starts_with('*')) {
    // The run drops a terminal's commas as it adds the text to a sentence.
    if (const std::size_t length = body.size() - static_cast<std::size_t>(std::count(body.begin(), body.end(), ','));
        length > kMaxSentenceLength) {
      long_texts_.push_back({static_cast<std::uint32_t>(chance_.size() - 1),
                             std::string(body.substr(0, kMessageQuoteLength + 1)), length});
    }
    if (body.find(',') != std::string_view::npos) {
      text_bodies_.push_back({static_cast<std::uint32_t>(chance_.size() - 1), std::string(body)});
    }
    return;
  }
  // Every piece of the list, also an empty one, names a symbol.  The names
  // are resolved a few at a time; the body is the parse's to keep, so the
  // names wait as copies.
  for (;;) {
    const std::size_t comma = body.find(',');
    const std::string_view name = body.substr(0, comma);
    const std::uint32_t hash = SymbolTable::HashOf(name);
    pending_[pending_count_++] = {pending_names_.size(), name.size(), hash, refs_.size()};
    pending_names_.append(name);
    refs_.push_back(0);
    if (pending_count_ == pending_.size()) ResolveNames();
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
  }
}

void Checker::FaultyLine(std::string_view line, bool has_symbol, std::uint32_t symbol) {
  // A fault on one line should hide no trap of another, so a faulty line is
  // taken as its mended self would be: its symbol is rewritten, and every
  // piece of its text that may be a name is named by it.  A line without its
  // period shows its symbol as it would with one.
  const std::size_t colon = line.find(':');
  if (!has_symbol && colon != std::string::npos) {
    symbol = table_.Intern(line.substr(0, colon));
    has_symbol = true;
  }
  if (has_symbol) faulty_symbols_.push_back(symbol);
  if (!have_start_) {
    have_start_ = true;
    start_known_ = has_symbol;
    start_ = symbol;
  }
  faulty_lines_.push_back({has_symbol ? symbol : kNoSymbol, faulty_text_.size()});
  faulty_text_.append(line.substr(colon == std::string::npos ? 0 : colon + 1));
}

std::string Checker::FaultText(const RuleLineOutcome& outcome) const {
  using Fault = RuleLineOutcome::Fault;
  const std::string message =
      OneLine(outcome.kind == RuleLineOutcome::Kind::NoInteger ? FaultDisplayText(outcome.message) : outcome.message);
  // The run's own words are kept, for they are what "Maak Zinnen" shows;
  // where they are hard to read a plain sentence goes first.
  std::string plain;
  const std::string_view alternative = outcome.alternative, chance = outcome.chance;
  const std::size_t open = alternative.find('['), close = alternative.find(']');
  if (outcome.kind == RuleLineOutcome::Kind::NoInteger) {
    if (!chance.empty()) {
      plain = "De kans " + Seen(Shown(chance)) +
              " is te groot: de kansen van een herschrijfregel tellen samen op tot 100.";
    } else if (open == std::string_view::npos) {
      plain = "Voor de ] van een kans staat geen getal.";
    } else {
      plain = "Tussen de [ en de ] van een kans staat geen getal.";
    }
  } else if (outcome.fault == Fault::Period) {
    // The rest is the line without its comment and its spaces.  What
    // follows its last period, unless that is a terminal's "*.", is often
    // short and the very thing to see: a tab, or a word too many.
    const std::string_view rest = outcome.rest;
    std::size_t last = std::string_view::npos;
    for (std::size_t p = 0; p < rest.size(); ++p) {
      if (rest[p] == '.' && (p == 0 || rest[p - 1] != '*')) last = p;
    }
    constexpr std::size_t kShortTail = 40;
    if (rest.empty()) {
      plain = "Deze regel lijkt leeg, maar bevat spaties: zo telt hij als herschrijfregel zonder punt.";
    } else if (last != std::string_view::npos && rest.size() - last - 1 <= kShortTail) {
      plain =
          "Deze regel eindigt niet met een punt: na de laatste punt staat nog " + Quote(rest.substr(last + 1)) + ".";
    } else {
      plain = "Deze regel eindigt niet met een punt.";
    }
  } else if (outcome.fault == Fault::Chance) {
    const std::size_t colon = outcome.line.find(':');
    if (alternative == ";") {
      plain = outcome.line.substr(colon + 1) == ";"
                  ? "Na de dubbele punt staat geen alternatief."
                  : "Een alternatief is leeg: staat er een puntkomma of punt te veel?";
    } else if (open == std::string_view::npos && close == std::string_view::npos) {
      plain = "Een alternatief begint niet met een kans tussen [ en ], zoals [50].";
    } else if (close == std::string_view::npos) {
      plain = "Na de [ van een kans ontbreekt de ].";
    } else if (open == std::string_view::npos) {
      plain = "Voor de ] van een kans ontbreekt de [.";
    } else if (close < open) {
      plain = "De ] van een kans staat voor de [.";
    } else {
      plain = "De kans " + Quote(Shown(chance)) + " bestaat niet alleen uit cijfers.";
    }
  }
  return plain.empty() ? message : plain + " Maak Zinnen meldt: " + message;
}

void Checker::ResolveNames() {
  for (std::size_t p = 0; p < pending_count_; ++p) {
    const Pending& name = pending_[p];
    const std::string_view text = std::string_view(pending_names_).substr(name.offset, name.size);
    const std::int64_t found = table_.Find(text, name.hash);
    refs_[name.ref] = found >= 0 ? static_cast<std::uint32_t>(found) : table_.Intern(text);
  }
  pending_count_ = 0;
  pending_names_.clear();
}

void Checker::DropNamesFrom(std::size_t first_ref) {
  while (pending_count_ > 0 && pending_[pending_count_ - 1].ref >= first_ref) {
    --pending_count_;
    pending_names_.resize(pending_[pending_count_].offset);
  }
  refs_.resize(first_ref);
}

void Checker::DroppedText(std::string_view line, std::int32_t number, std::uint32_t alternatives,
                          std::string_view rest) {
  const std::size_t colon = line.find(':');
  const std::string_view left_side = line.substr(0, colon + 1);
  const std::string_view after = line.substr(colon + 1);
  const auto written = static_cast<std::uint32_t>(std::count(after.begin(), after.end(), ';'));
  bool removed = false;
  if (after.find(left_side) != std::string_view::npos) {
    Add(number, FindingKind::Waarschuwing,
        "De tekst " + Quote(Shown(left_side)) + " staat verderop op de regel nog eens en wordt daar weggelaten.");
    removed = true;
  }
  if (written != alternatives) {
    Add(number, FindingKind::Waarschuwing,
        Ours("Een alternatief dat verderop op de regel nog eens staat, wordt daar weggelaten: het telt maar "
             "één keer."));
    removed = true;
  }
  if (!removed) {
    std::size_t from = 0;
    for (std::uint32_t a = 0; a < written; ++a) {
      const std::size_t end = after.find(';', from);
      const std::string_view alternative = after.substr(from, end - from);
      const std::size_t open = alternative.find('[');
      if (open != std::string_view::npos && open > 0) {
        Add(number, FindingKind::Waarschuwing,
            "De tekst " + Quote(Shown(alternative.substr(0, open))) +
                " voor de [ van een alternatief wordt weggelaten.");
      }
      from = end + 1;
    }
  }
  if (!rest.empty()) {
    Add(number, FindingKind::Waarschuwing,
        "De tekst " + Quote(Shown(rest)) + " na het laatste alternatief wordt weggelaten" +
            (Shown(rest).starts_with("*.") ? " (een punt als eindsymbool aan het eind schrijf je '*..')." : "."));
  }
}

void Checker::ResolveBodies() {
  const auto entries = static_cast<std::uint32_t>(chance_.size());
  entry_rule_.resize(entries);
  chosen_.assign(entries, false);
  for (std::uint32_t r = 0; r < rules_.size(); ++r) {
    for (std::uint32_t k = rules_[r].first; k < rules_[r].end; ++k) entry_rule_[k] = r;
  }

  const std::size_t symbols = table_.SymbolCount();
  first_rule_.assign(symbols, -1);
  faulty_.assign(symbols, false);
  choice_rules_.assign(symbols, {});
  choices_ = {choice_rules_, chance_, ref_begin_, refs_};
  for (const std::uint32_t s : faulty_symbols_) faulty_[s] = true;
  for (std::uint32_t r = 0; r < rules_.size(); ++r) {
    RuleLine& rule = rules_[r];
    std::int32_t& first = first_rule_[rule.symbol];
    if (first < 0) {
      first = static_cast<std::int32_t>(r);
    } else {
      Add(rule.line, FindingKind::Waarschuwing,
          "Nog een herschrijfregel voor " + Name(table_.SymbolText(rule.symbol)) +
              ": deze wordt nooit gebruikt, alleen de eerste (regel " +
              std::to_string(rules_[static_cast<std::size_t>(first)].line) + ").");
    }
  }
  for (std::uint32_t r = 0; r < rules_.size(); ++r) {
    const RuleLine& rule = rules_[r];
    if (first_rule_[rule.symbol] != static_cast<std::int32_t>(r)) continue;
    for (std::uint32_t k = rule.first; k < rule.end; ++k) chosen_[k] = chance_[k] != 0;
    choice_rules_[rule.symbol] = {rule.first, rule.end};
  }
  for (const LongText& text : long_texts_) {
    if (!chosen_[text.entry]) continue;
    Add(rules_[entry_rule_[text.entry]].line, FindingKind::Waarschuwing,
        "Het eindsymbool " + Quote(Shown(text.start)) + " is " + CountText(text.length) +
            " tekens lang, meer dan de lengtegrens van " + CountText(kMaxSentenceLength) +
            " tekens toelaat: Maak Zinnen stopt met 'De zin wordt te lang' zodra het gekozen wordt.");
  }
  for (const ZeroChances& zero : zero_chances_) {
    const std::int32_t line = rules_[entry_rule_[zero.first]].line;
    if (zero.count == 1) {
      Add(line, FindingKind::Waarschuwing,
          "Het alternatief met kans 0 (" + Seen(Shown(zero.quoted[0])) + ") wordt nooit gekozen.");
      continue;
    }
    std::string quoted;
    for (const std::string& body : zero.quoted) quoted += (quoted.empty() ? "" : "; ") + Seen(Shown(body));
    if (zero.count > zero.quoted.size()) quoted += " en nog " + CountText(zero.count - zero.quoted.size());
    Add(line, FindingKind::Waarschuwing,
        "De " + CountText(zero.count) + " alternatieven met kans 0 (" + quoted +
            ") worden nooit gekozen.");
  }
}

std::string Checker::Suggestion(std::string_view name) {
  if (!names_) {
    std::vector<std::uint32_t> symbols;
    for (std::uint32_t r = 0; r < rules_.size(); ++r) {
      if (first_rule_[rules_[r].symbol] == static_cast<std::int32_t>(r)) symbols.push_back(rules_[r].symbol);
    }
    // The names as a reader sees them, so that one with a space of no
    // width or a tab finds the name that looks the same.
    std::vector<std::string_view> names;
    names.reserve(symbols.size());
    for (const std::uint32_t symbol : symbols) {
      const std::string_view text = table_.SymbolText(symbol);
      std::string seen = WithoutInvisible(text, utf8_);
      if (seen.size() == text.size()) {
        names.push_back(text);
      } else {
        names.push_back(seen_names_.emplace_back(std::move(seen)));
      }
    }
    names_.emplace(std::move(names));
    named_symbols_ = std::move(symbols);
  }
  const std::int64_t found = names_->Closest(WithoutInvisible(name, utf8_));
  if (found < 0) return {};
  return std::string(table_.SymbolText(named_symbols_[static_cast<std::size_t>(found)]));
}

// How a line comes to name the empty name: every way it does.
std::string Checker::EmptyNameCause(const RuleLine& rule, std::uint32_t empty) const {
  enum : unsigned { kNothing = 1, kFirst = 2, kBetween = 4, kLast = 8 };
  unsigned ways = 0;
  for (std::uint32_t k = rule.first; k < rule.end; ++k) {
    const std::uint32_t begin = RefsBegin(k), end = RefsEnd(k);
    for (std::uint32_t p = begin; p < end; ++p) {
      if (refs_[p] != empty) continue;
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

void Checker::CheckNames() {
  // Per symbol, the last rule line that told it, so that a line tells each
  // once, however many names it has.
  std::vector<std::uint32_t> told_on(table_.SymbolCount(), kNoSymbol);
  for (std::uint32_t r = 0; r < rules_.size(); ++r) {
    const RuleLine& rule = rules_[r];
    for (std::uint32_t k = rule.first; k < rule.end; ++k) {
      for (std::uint32_t p = RefsBegin(k); p < RefsEnd(k); ++p) {
        const std::uint32_t ref = refs_[p];
        if (Usable(ref) || faulty_[ref] || told_on[ref] == r) continue;
        told_on[ref] = r;
        const std::string_view name = table_.SymbolText(ref);
        std::string text = "Hulpsymbool " + Name(name) + " wordt niet herschreven";
        std::string suggestion;
        if (name.empty()) {
          text += ": een lege naam, door " + EmptyNameCause(rule, ref) + ".";
        } else {
          auto [at, fresh] = suggestions_.try_emplace(ref);
          if (fresh) at->second = Suggestion(name);
          if (!at->second.empty()) {
            text += "... Bedoel je " + Name(at->second) + "?";
            suggestion = at->second;
          } else if (name.starts_with('*')) {
            text += ": een eindsymbool kan niet in een lijst van hulpsymbolen staan.";
          } else {
            text = Visible(OneLine(NotRewritten(name)), utf8_);
          }
        }
        Add(rule.line, FindingKind::Fout, std::move(text));
        if (!suggestion.empty()) {
          result_.findings.back().unknown_name = name;
          result_.findings.back().suggested_name = std::move(suggestion);
        }
      }
    }
  }
}

void Checker::CheckNamesInTexts() {
  // A body that starts with a "*" is one terminal, commas and all: the
  // writer who put names after its comma meant a list, and gets the text
  // with the names glued to it.  Words after a comma may well be meant as
  // text, so only names that a line rewrites are told.
  auto defined = [&](std::string_view name) {
    const std::int64_t found = table_.Find(name);
    return found >= 0 && (Usable(static_cast<std::uint32_t>(found)) || faulty_[static_cast<std::size_t>(found)]);
  };
  std::vector<std::string_view> parts;
  for (const auto& [k, body] : text_bodies_) {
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
      names += (named++ > 0 ? ", " : "") + Name(parts[i]);
    }
    if (named == 0) continue;
    auto listed = [&](std::string_view first) {
      std::string list(first);
      for (std::size_t i = 1; i < parts.size(); ++i) (list += ", ") += parts[i];
      return Seen(Shown(list));
    };
    std::string text = listed(parts[0]) + Ours(" is één tekst: de komma's vallen weg en ") + names +
                       (named == 1 ? " wordt" : " worden") + " niet herschreven";
    // The mending, when every other part is a name: the text a rule of its
    // own, named after it with a capital, when that name is free and can be
    // one.
    std::string name(parts[0].substr(1));
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    if (named + 1 == parts.size() && !name.empty() && name.find_first_of("#:[]*") == std::string::npos &&
        !defined(name)) {
      text += "... Bedoel je " + listed(name) + " met een herschrijfregel " + Seen(name) + " : [100] " +
              Seen(parts[0]) + ".?";
    } else {
      text += ".";
    }
    Add(rules_[entry_rule_[k]].line, FindingKind::Waarschuwing, std::move(text));
  }
}

void Checker::FindProductive() {
  productive_ = branching::Productive(choices_);
  for (std::uint32_t s = 0; s < productive_.size(); ++s) {
    if (NeverEnds(s)) {
      Add(FirstRule(s).line, FindingKind::Fout,
          "Hulpsymbool " + Name(table_.SymbolText(s)) +
              " kan nooit eindigen: elke keuze komt weer bij een hulpsymbool dat niet eindigt, dus een zin die het "
              "bereikt, groeit door tot de lengtegrens.");
    }
  }
}

void Checker::FindReachable() {
  // What the faulty lines name, by their symbol: every piece of their text
  // between the marks that part names (";", ",", "[" and "]") but terminals.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> faulty_names;
  for (std::size_t f = 0; f < faulty_lines_.size(); ++f) {
    const std::size_t end = f + 1 < faulty_lines_.size() ? faulty_lines_[f + 1].offset : faulty_text_.size();
    std::string_view text =
        std::string_view(faulty_text_).substr(faulty_lines_[f].offset, end - faulty_lines_[f].offset);
    while (!text.empty()) {
      const std::size_t mark = std::min(text.find_first_of(";,[]"), text.size());
      if (const std::string_view piece = text.substr(0, mark); !piece.starts_with('*')) {
        if (const std::int64_t found = table_.Find(piece); found >= 0) {
          faulty_names.push_back({faulty_lines_[f].symbol, static_cast<std::uint32_t>(found)});
        }
      }
      text.remove_prefix(std::min(mark + 1, text.size()));
    }
  }
  std::sort(faulty_names.begin(), faulty_names.end());
  // A faulty line that shows no symbol may be any symbol's.
  const std::vector<bool> reached = branching::Reachable(choices_, start_, faulty_names, kNoSymbol);
  for (std::uint32_t s = 0; s < reached.size(); ++s) {
    if (Usable(s) && !reached[s]) {
      Add(FirstRule(s).line, FindingKind::Waarschuwing,
          "De herschrijfregel voor " + Name(table_.SymbolText(s)) + " wordt vanuit het beginsymbool " +
              Name(table_.SymbolText(start_)) + " nooit bereikt.");
    }
  }
}

branching::Analysis Checker::Branching() {
  const branching::Analysis analysis = branching::Analyse(choices_, productive_, start_);
  const std::int32_t start_line = FirstRule(start_).line;
  auto cause_text = [&](std::int64_t cause) {
    return Name(table_.SymbolText(static_cast<std::uint32_t>(cause)));
  };
  // The recursion to blame, in what it does on average: with more than one
  // new copy of a symbol per copy the expansion may never end; with exactly
  // one it ends, but its mean length is infinite.  (Through a cycle of
  // several symbols the copies are counted from one to the next of the same
  // symbol.)
  auto new_ones = [&](std::int64_t cause, std::string_view how_many, bool main_clause) {
    const std::string name = cause_text(cause), many = Ours(how_many);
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
    Add(start_line, FindingKind::Waarschuwing, std::move(text));
  } else if (std::isinf(analysis.choices)) {
    const std::int64_t cause = analysis.length_cause;
    std::string text = "De zinnen eindigen, maar zijn vaak extreem lang: hun verwachte lengte is oneindig";
    text += cause >= 0 ? ", omdat " + new_ones(cause, "precies één", false) + "." : ".";
    Add(start_line, FindingKind::Waarschuwing, std::move(text));
    told = cause;
  } else if (analysis.terminals > static_cast<double>(kMaxSentenceLength)) {
    // Each terminal adds at least one character, its "*", to the sentence.
    Add(start_line, FindingKind::Waarschuwing,
        Ours("De verwachte zinslengte is " + MeanText(analysis.terminals) +
             " eindsymbolen, meer dan de lengtegrens van " + CountText(kMaxSentenceLength) +
             " tekens toelaat: Maak Zinnen stopt dan vaak met 'De zin wordt te lang'."));
  }
  for (const branching::Culprit& culprit : analysis.culprits) {
    const std::int32_t line = FirstRule(culprit.symbol).line;
    if (culprit.symbol == told && line == start_line) continue;
    Add(line, FindingKind::Waarschuwing,
        culprit.grows ? new_ones(culprit.symbol, "meer dan één", true) + ", dus een " + cause_text(culprit.symbol) +
                            " eindigt maar in " + PercentText(culprit.ending) + " van de gevallen."
                      : new_ones(culprit.symbol, "precies één", true) + ": de verwachte lengte is oneindig.");
  }
  for (const branching::Unsolved& part : analysis.unsolved) {
    const std::size_t others = part.members - 1;
    Add(FirstRule(part.symbol).line, FindingKind::Waarschuwing,
        "Hulpsymbool " + cause_text(part.symbol) + " herschrijft zich via " +
            CountText(others) + (others == 1 ? " ander hulpsymbool" : " andere hulpsymbolen") +
            " op te veel manieren om door te rekenen: of de zinnen die het bereiken eindigen, en hoe lang ze "
            "gemiddeld zijn, blijft onbekend.");
  }
  return analysis;
}

CheckResult Checker::Run() {
  ReadLines();
  ResolveBodies();
  CheckNames();
  CheckNamesInTexts();
  FindProductive();
  for (const RuleLine& rule : rules_) {
    ++result_.rules;
    result_.alternatives += rule.end - rule.first;
  }
  if (!have_start_) {
    // The run would stop at its first choice, for the empty name.
    if (!line_faults_) {
      Add(1, FindingKind::Fout,
          "Hulpsymbool [] wordt niet herschreven: de grammatica heeft geen enkele herschrijfregel, dus geen "
          "beginsymbool.");
    }
  } else {
    // The traps are looked for over the lines that read well, also while
    // others do not, so that mending one line shows all there is to mend.
    if (start_known_) FindReachable();
    if (start_good_ && productive_[start_]) {
      const branching::Analysis analysis = Branching();
      const bool ends = analysis.ending >= 1 - branching::kOneTolerance;
      // A part too large to solve leaves the chance unknown.
      if (faults_ == 0 && !std::isnan(analysis.ending)) result_.ending_chance = ends ? 1.0 : analysis.ending;
      if (faults_ == 0 && ends && std::isfinite(analysis.choices) && std::isfinite(analysis.terminals)) {
        result_.expected_length = analysis.terminals;
      }
    }
  }
  CountRepeats();
  std::stable_sort(result_.findings.begin(), result_.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return std::move(result_);
}

}  // namespace

CheckResult CheckGrammar(std::string_view file_bytes) { return Checker(file_bytes).Run(); }

}  // namespace praatwiel
