#include "check/line_reading.h"

#include <algorithm>
#include <new>

#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "reading/rule_line.h"
#include "run/sentence.h"

namespace praatwiel {

namespace {

// The alternatives of chance 0 that the finding of a line quotes.
constexpr std::size_t kQuotedZeroChances = 5;

// The digits of a chance written without leading zeros.
std::size_t Digits(std::int64_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

class LineReader {
 public:
  LineReader(std::string_view bytes, bool keep_texts, const Wording& wording, Findings& findings)
      : bytes_(bytes), keep_texts_(keep_texts), words_(wording), findings_(findings) {}

  GrammarReading Read();

 private:
  void AddEntry(std::int64_t chance, std::string_view body);
  void FaultyLine(std::string_view line, bool has_symbol, std::uint32_t symbol);
  void DroppedText(std::string_view line, std::int32_t number, std::uint32_t alternatives, std::string_view rest);
  std::string FaultText(const RuleLineOutcome& outcome) const;
  void Add(std::int32_t line, FindingKind kind, std::string text) { findings_.Add(line, kind, std::move(text)); }

  std::string_view bytes_;
  bool keep_texts_;
  const Wording& words_;
  Findings& findings_;
  GrammarReading r_;
  std::uint32_t line_first_entry_ = 0;
};

GrammarReading LineReader::Read() {
  const auto spans = LineSpans(bytes_);
  if (spans.empty()) {
    Add(1, FindingKind::Fout, FaultDisplayText("List index out of bounds (0)"));
    r_.line_faults = true;
    r_.ref_begin.push_back(0);
    return std::move(r_);
  }

  // The first line is the mode line: a rule there is never read.
  {
    std::string_view mode = bytes_.substr(spans[0].first, spans[0].second);
    r_.sentence_mode = IsSentenceModeLine(mode);
    if (const std::size_t c = mode.find("//"); c != std::string_view::npos) mode = mode.substr(0, c);
    while (!mode.empty() && mode.back() == ' ') mode.remove_suffix(1);
    // A line that begins with ZINNEN is the mode line by its own choice,
    // whatever follows.
    if (!r_.sentence_mode && mode.find(':') != std::string_view::npos && mode.ends_with('.')) {
      Add(1, FindingKind::Waarschuwing,
          "Regel 1 is de modusregel en wordt nooit als herschrijfregel gelezen, maar lijkt er wel een.");
    }
  }
  // The texts and lists take at most the file's bytes; past what 32-bit
  // places reach, the grammar is more than memory holds anyway.
  if (keep_texts_) {
    if (bytes_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    r_.texts.reserve(bytes_.size());
  }

  struct Sink {
    LineReader& reader;
    std::uint32_t symbol = 0;
    bool has_symbol = false;
    // The bytes of the line that the symbol and the alternatives read
    // account for: "S:" and "[c]body;" each, c without leading zeros.
    std::size_t accounted = 0;
    std::int64_t before = 0;
    void Symbol(std::string_view text) {
      symbol = reader.r_.names.Intern(text);
      has_symbol = true;
      accounted = text.size() + 1;
      before = 0;
    }
    void Alternative(std::int64_t cumulative, std::string_view body) {
      const std::int64_t chance = cumulative - before;
      accounted += 3 + Digits(chance) + body.size();
      before = cumulative;
      reader.AddEntry(chance, body);
    }
  } sink{*this};
  RuleLineParser parser(/*keep_lines=*/true);

  for (std::size_t i = 1; i < spans.size(); ++i) {
    const std::string_view source = bytes_.substr(spans[i].first, spans[i].second);
    const auto number = static_cast<std::int32_t>(i + 1);
    const auto first = static_cast<std::uint32_t>(r_.chance.size());
    const std::size_t first_ref = r_.refs.size(), first_text = r_.texts.size();
    const std::size_t first_zero = r_.zero_chances.size(), first_body = r_.text_bodies.size(),
                      first_long = r_.long_texts.size();
    line_first_entry_ = first;
    sink.has_symbol = false;
    const RuleLineOutcome outcome = parser.Parse(source, number, sink);
    if (outcome.kind == RuleLineOutcome::Kind::Empty) continue;
    if (outcome.kind == RuleLineOutcome::Kind::Rule) {
      const auto end = static_cast<std::uint32_t>(r_.chance.size());
      // The line holds more than its symbol and alternatives, written out
      // without spaces, when the parse dropped text.
      if (!outcome.rest.empty() || outcome.line.size() != sink.accounted) {
        DroppedText(outcome.line, number, end - first, outcome.rest);
      }
      r_.rules.push_back({number, sink.symbol, first, end});
      if (!r_.have_start) {
        r_.have_start = r_.start_known = r_.start_good = true;
        r_.start = sink.symbol;
      }
      continue;
    }
    Add(number, FindingKind::Fout, FaultText(outcome));
    if (outcome.fault == RuleLineOutcome::Fault::Sum) findings_.Last().chance_sum = outcome.sum;
    r_.line_faults = true;
    // The alternatives of a faulty line count for nothing.
    r_.chance.resize(first);
    r_.ref_begin.resize(first);
    r_.refs.resize(first_ref);
    if (keep_texts_) {
      r_.text_begin.resize(first);
      r_.texts.resize(first_text);
    }
    r_.zero_chances.resize(first_zero);
    r_.long_texts.resize(first_long);
    r_.text_bodies.resize(first_body);
    FaultyLine(outcome.line, sink.has_symbol, sink.symbol);
  }
  r_.ref_begin.push_back(static_cast<std::uint32_t>(r_.refs.size()));
  if (keep_texts_) r_.text_begin.push_back(static_cast<std::uint32_t>(r_.texts.size()));
  return std::move(r_);
}

void LineReader::AddEntry(std::int64_t chance, std::string_view body) {
  // A good line's chances are at most 100; a faulty line's entries go.
  r_.chance.push_back(static_cast<std::uint8_t>(std::min<std::int64_t>(chance, 255)));
  r_.ref_begin.push_back(static_cast<std::uint32_t>(r_.refs.size()));
  if (keep_texts_) r_.text_begin.push_back(static_cast<std::uint32_t>(r_.texts.size()));
  const auto entry = static_cast<std::uint32_t>(r_.chance.size() - 1);
  if (chance == 0) {
    if (r_.zero_chances.empty() || r_.zero_chances.back().first < line_first_entry_) {
      r_.zero_chances.push_back({entry, 0, {}});
    }
    GrammarReading::ZeroChances& zero = r_.zero_chances.back();
    if (zero.quoted.size() < kQuotedZeroChances) zero.quoted.emplace_back(body);
    ++zero.count;
  }
  if (body.starts_with('*')) {
    // The run drops a terminal's commas as it adds the text to a sentence.
    if (const std::size_t length = body.size() - static_cast<std::size_t>(std::count(body.begin(), body.end(), ','));
        length > kMaxSentenceLength) {
      r_.long_texts.push_back({entry, std::string(body.substr(0, kMessageQuoteLength + 1)), length});
    }
    if (body.find(',') != std::string_view::npos) r_.text_bodies.push_back({entry, std::string(body)});
    if (keep_texts_) {
      for (const char c : body) {
        if (c != ',') r_.texts.push_back(c);
      }
    }
    return;
  }
  // Every piece of the list, also an empty one, names a symbol.
  for (;;) {
    const std::size_t comma = body.find(',');
    r_.refs.push_back(r_.names.Intern(body.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
  }
}

void LineReader::FaultyLine(std::string_view line, bool has_symbol, std::uint32_t symbol) {
  // A fault on one line should hide no trap of another, so a faulty line is
  // taken as its mended self would be: its symbol is rewritten, and every
  // piece of its text that may be a name is named by it.  A line without its
  // period shows its symbol as it would with one.
  const std::size_t colon = line.find(':');
  if (!has_symbol && colon != std::string::npos) {
    symbol = r_.names.Intern(line.substr(0, colon));
    has_symbol = true;
  }
  if (has_symbol) r_.faulty_symbols.push_back(symbol);
  if (!r_.have_start) {
    r_.have_start = true;
    r_.start_known = has_symbol;
    r_.start = symbol;
  }
  r_.faulty_lines.push_back({has_symbol ? symbol : GrammarReading::kNoSymbol, r_.faulty_text.size()});
  r_.faulty_text.append(line.substr(colon == std::string::npos ? 0 : colon + 1));
}

std::string LineReader::FaultText(const RuleLineOutcome& outcome) const {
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
      plain = "De kans " + words_.Seen(Shown(chance)) +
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
      plain = "Deze regel eindigt niet met een punt: na de laatste punt staat nog " + words_.Quote(rest.substr(last + 1)) +
              ".";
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
      plain = "De kans " + words_.Quote(Shown(chance)) + " bestaat niet alleen uit cijfers.";
    }
  }
  return plain.empty() ? message : plain + " Maak Zinnen meldt: " + message;
}

void LineReader::DroppedText(std::string_view line, std::int32_t number, std::uint32_t alternatives,
                             std::string_view rest) {
  const std::size_t colon = line.find(':');
  const std::string_view left_side = line.substr(0, colon + 1);
  const std::string_view after = line.substr(colon + 1);
  const auto written = static_cast<std::uint32_t>(std::count(after.begin(), after.end(), ';'));
  bool removed = false;
  if (after.find(left_side) != std::string_view::npos) {
    Add(number, FindingKind::Waarschuwing,
        "De tekst " + words_.Quote(Shown(left_side)) + " staat verderop op de regel nog eens en wordt daar weggelaten.");
    removed = true;
  }
  if (written != alternatives) {
    Add(number, FindingKind::Waarschuwing,
        words_.Ours("Een alternatief dat verderop op de regel nog eens staat, wordt daar weggelaten: het telt maar "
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
            "De tekst " + words_.Quote(Shown(alternative.substr(0, open))) +
                " voor de [ van een alternatief wordt weggelaten.");
      }
      from = end + 1;
    }
  }
  if (!rest.empty()) {
    Add(number, FindingKind::Waarschuwing,
        "De tekst " + words_.Quote(Shown(rest)) + " na het laatste alternatief wordt weggelaten" +
            (Shown(rest).starts_with("*.") ? " (een punt als eindsymbool aan het eind schrijf je '*..')." : "."));
  }
}

}  // namespace

GrammarReading ReadGrammarLines(std::string_view file_bytes, bool keep_texts, const Wording& wording,
                                Findings& findings) {
  return LineReader(file_bytes, keep_texts, wording, findings).Read();
}

}  // namespace praatwiel
