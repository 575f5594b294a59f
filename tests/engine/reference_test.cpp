// The indexed choice and the stack-based expansion must give exactly what the
// plain forms give: a scan of the whole table for every choice and a
// recursive expansion.  Both are run on many random grammars with the same
// draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "fake_host.h"
#include "praatwiel/check.h"
#include "praatwiel/engine.h"
#include "praatwiel/fault.h"
#include "praatwiel/text.h"
#include "reading/rule_line.h"
#include "run/sentence.h"

namespace praatwiel {
namespace {

using testing::FakeHost;

class Reference {
 public:
  Reference(const Engine& engine, DrawSource& draws) : engine_(engine), draws_(draws) {}

  // False when no entry rewrites a symbol met on the way.
  bool Expand(const std::string& list, std::string& out) {
    std::string rest = list + ",";
    while (rest.find(',') != std::string::npos) {
      const std::string symbol = rest.substr(0, rest.find(','));
      rest.erase(0, symbol.size() + 1);
      const int r = draws_.Draw();
      const TGram* chosen = nullptr;
      for (std::int32_t i = 0; i < engine_.GramCount && !chosen; ++i) {
        const TGram entry = engine_.Gram[static_cast<std::size_t>(i)];
        if (entry.Symbol == symbol && entry.Cumulative >= r) chosen = &(entries_.emplace_back(entry));
      }
      if (!chosen) {
        missing = symbol;
        return false;
      }
      if (chosen->Alternative.starts_with("*")) {
        for (const char c : chosen->Alternative) {
          if (c != ',') out.push_back(c);
        }
      } else if (!Expand(chosen->Alternative, out)) {
        return false;
      }
    }
    return true;
  }

  // The name that no entry rewrote, after Expand returned false.
  std::string missing;

 private:
  const Engine& engine_;
  DrawSource& draws_;
  std::deque<TGram> entries_;
};

// A starred word, sometimes followed by a period of its own.
std::string PlainTerminal(std::mt19937& random) {
  std::string body = "*w" + std::to_string(random() % 100);
  if (random() % 4 == 0) body += ",*x*.";
  return body;
}

// Symbols s0..sN; a body names only later symbols, so every expansion ends,
// and sometimes a symbol that has no rule, an empty one or a starred word.
std::string RandomGrammar(std::mt19937& random, unsigned most_alternatives = 5,
                          std::string (*terminal)(std::mt19937&) = PlainTerminal,
                          const std::string& mode_line = "ZINNEN") {
  const int symbols = 1 + static_cast<int>(random() % 8);
  auto name = [](int n) { return "s" + std::to_string(n); };
  std::string grammar = mode_line + "\n";
  for (int s = 0; s < symbols; ++s) {
    const int lines = random() % 6 == 0 ? 2 : 1;
    for (int l = 0; l < lines; ++l) {
      grammar += name(s) + ":";
      const int alternatives = 1 + static_cast<int>(random() % most_alternatives);
      int left = 100;
      std::vector<std::string> seen;
      for (int a = 0; a < alternatives; ++a) {
        const int chance = a + 1 == alternatives ? left : static_cast<int>(random() % static_cast<unsigned>(left + 1));
        left -= chance;
        std::string body;
        if (s + 1 == symbols || random() % 2 == 0) {
          body = terminal(random);
        } else {
          const int parts = 1 + static_cast<int>(random() % 3);
          for (int p = 0; p < parts; ++p) {
            if (p > 0) body += ",";
            const unsigned pick = random() % 20;
            body += pick == 0   ? std::string("zonderregel")
                    : pick == 1 ? std::string()
                                : name(s + 1 + static_cast<int>(random() % static_cast<unsigned>(symbols - s - 1)));
          }
        }
        // The parse takes identical alternatives of a line as one, as it
        // reads them: "*." is "*#", also where the line's period follows a
        // star.
        const bool last = a + 1 == alternatives;
        const std::string alternative =
            "[" + std::to_string(chance) + "] " + Substitute(body + (last && body.ends_with("*") ? "." : ""), "*.", "*#", -1);
        if (std::find(seen.begin(), seen.end(), alternative) != seen.end()) body = "*enig" + std::to_string(a);
        seen.push_back(alternative);
        grammar += " [" + std::to_string(chance) + "] " + body;
        // A star before the line's period protects it: "*." is a period
        // terminal, and another ends the line.
        grammar += last ? (body.ends_with("*") ? ".." : ".") : ";";
      }
      grammar += "\n";
    }
  }
  return grammar;
}

// Sentences of `rounds` random grammars with the same draws as the reference;
// a run that ends names the symbol that the reference stopped at.  Returns how
// many sentences were compared.
int CompareOnRandomGrammars(unsigned seed, int rounds, unsigned most_alternatives) {
  std::mt19937 random(seed);
  int compared = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string grammar = RandomGrammar(random, most_alternatives);
    SCOPED_TRACE(grammar);
    Generator fast_draws(static_cast<std::uint64_t>(round)), plain_draws(static_cast<std::uint64_t>(round));
    Engine engine(fast_draws);
    FakeHost host;
    engine.GramLines = LineList(grammar);
    engine.LastLine = static_cast<std::int32_t>(engine.GramLines.size()) - 1;
    EXPECT_TRUE(engine.ParseGrammar(host)) << host.boxes.front().text;
    Reference reference(engine, plain_draws);
    for (int sentence = 0; sentence < 20; ++sentence) {
      std::string message, expected;
      const std::optional<std::string> got = engine.ExpandSymbols("s0", message);
      const bool ok = reference.Expand("s0", expected);
      EXPECT_EQ(got.has_value(), ok) << message;
      if (!got || !ok) {
        EXPECT_EQ(message, NotRewritten(reference.missing));
        break;  // the two may have drawn differently many numbers from here on
      }
      EXPECT_EQ(*got, expected);
      if (*got != expected) return compared;
      ++compared;
    }
  }
  return compared;
}

TEST(IndexedExpansion, AgreesWithTheTableScanOnRandomGrammars) {
  EXPECT_GT(CompareOnRandomGrammars(777, 400, 5), 2000);  // the grammars did make sentences, not only faults
}

// Rules of many alternatives choose through a table of the draws, also when
// what they choose is a list, or a name that no rule has.
TEST(IndexedExpansion, LongRulesExpandAsTheTableScanDoes) {
  EXPECT_GT(CompareOnRandomGrammars(4242, 200, 40), 1000);
}

// A long rule is searched by halves, a short one counted through: every draw
// must choose what the scan of the table chooses, also where chances of 0
// make runs of equal sums.
TEST(IndexedExpansion, LongRulesChooseAsTheTableScanDoes) {
  std::mt19937 random(31);
  for (int round = 0; round < 60; ++round) {
    const int alternatives = 1 + static_cast<int>(random() % 400);
    std::string line = "x:";
    int left = 100;
    for (int a = 0; a < alternatives; ++a) {
      int chance = 0;
      if (a + 1 == alternatives) {
        chance = left;
      } else if (random() % 3 == 0) {
        chance = static_cast<int>(random() % static_cast<unsigned>(std::min(left, 7) + 1));
      }
      left -= chance;
      line += (a ? "; [" : " [") + std::to_string(chance) + "] *w" + std::to_string(a);
    }
    line += ".";
    SCOPED_TRACE(line);
    std::vector<int> draws(100);
    for (int r = 1; r <= 100; ++r) draws[static_cast<std::size_t>(r - 1)] = r;
    ScriptedDraws scripted(draws);
    Engine engine(scripted);
    FakeHost host;
    engine.GramLines = LineList({"ZINNEN", line});
    engine.LastLine = 1;
    ASSERT_TRUE(engine.ParseGrammar(host));
    for (int r = 1; r <= 100; ++r) {
      std::string expected;
      for (std::int32_t i = 0; i < engine.GramCount; ++i) {
        if (engine.Gram[static_cast<std::size_t>(i)].Cumulative >= r) {
          expected = engine.Gram[static_cast<std::size_t>(i)].Alternative;
          break;
        }
      }
      ASSERT_EQ(engine.ChooseAlternative("x"), expected) << r;
    }
  }
}

// The parse written out with the primitives, step by step as the grammar's
// rules are defined; the engine's parse must agree with it on any line.
struct PlainParse {
  std::vector<TGram> entries;
  std::vector<std::string> lines;
  std::vector<std::string> boxes;  // error texts, or the summary
  std::int32_t current_line = 0;
  bool ok = false;
  std::string fault;  // a conversion fault's text

  explicit PlainParse(std::vector<std::string> file) : lines(std::move(file)) {
    const auto last = static_cast<std::int32_t>(lines.size()) - 1;
    try {
      ok = Run(last);
    } catch (const PlatformFault& f) {
      fault = f.what();
    }
  }

  bool Run(std::int32_t last) {
    for (std::int32_t i = 1; i <= last; ++i) {
      const std::string n = std::to_string(i + 1);
      std::string& line = lines[static_cast<std::size_t>(i)];
      current_line = i;
      line = LeftText(line, static_cast<std::uint16_t>(static_cast<std::int32_t>(Pos("//", line)) - 1));
      if (line.empty()) continue;
      line = Substitute(line, " ", "", -1);
      if (RightText(line, 1) != ".") {
        boxes.push_back("Fout: Punt ontbreekt in regel: \n\r" + line + n + ": " + ".");
        return false;
      }
      line = Substitute(line, "*.", "*#", -1);
      line = Substitute(line, ".", ";", -1);
      if (Pos(":", line) == 0) {
        boxes.push_back("Fout in regel " + n + ": " + "Geen dubbele punt.");
        return false;
      }
      const std::string symbol = LeftText(line, static_cast<std::uint16_t>(Pos(":", line) - 1));
      line = Substitute(line, symbol + ":", "", -1);
      std::int64_t sum = 0;
      while (Pos(";", line) > 0) {
        const std::string alternative = LeftText(line, static_cast<std::uint16_t>(Pos(";", line)));
        const auto open = static_cast<std::int32_t>(Pos("[", alternative));
        const auto close = static_cast<std::int32_t>(Pos("]", alternative));
        const std::string chance = MidText(alternative, static_cast<std::uint16_t>(open + 1),
                                           static_cast<std::uint16_t>(close - open - 1));
        if (!AllDigits(chance)) {
          boxes.push_back("Fout in kansnotatie in regel " + n + "\n\r [" + symbol + " : " + alternative + "]");
          return false;
        }
        sum += StrToInt32(chance);
        std::string body = RightText(alternative, static_cast<std::uint16_t>(alternative.size() - close));
        body = Substitute(body, ";", "", -1);
        entries.push_back({symbol, sum, body});
        line = Substitute(line, alternative, "", -1);
      }
      if (sum != 100) {
        boxes.push_back("In regel " + n + " [" + symbol + "] klopt de som der kansen niet: " + std::to_string(sum) +
                        ".\n\rOf ontbreekt er een puntkomma?");
        return false;
      }
    }
    boxes.push_back("Grammatica bestaat uit " + std::to_string(entries.size()) + " regels.");
    return true;
  }
};

// Lines made mostly of the characters that mean something to the parse.
std::string RandomLine(std::mt19937& random) {
  static const std::string pieces[] = {"a", "b", "x", ":", " ", "[", "]", "*", ".", ";", ",", "//", "#",
                                       "1", "0", "50", "100", "25", "\t", "ab:", "[50]", "[100]", "*."};
  std::string line;
  if (random() % 2 == 0) {
    // Mostly well-formed: a symbol, a colon and alternatives whose chances
    // may or may not add up.
    line = std::string(1, "abx"[random() % 3]) + " :";
    const int alternatives = 1 + static_cast<int>(random() % 4);
    for (int a = 0; a < alternatives; ++a) {
      line += " [" + std::to_string(random() % 3 == 0 ? 100 / alternatives : (random() % 101)) + "] ";
      line += random() % 2 == 0 ? "*w" + std::to_string(random() % 3) : std::string("a, b");
      if (random() % 5 == 0) line += pieces[random() % std::size(pieces)];
      line += a + 1 == alternatives ? "." : ";";
    }
    if (random() % 6 == 0) line += " // " + pieces[random() % std::size(pieces)];
  } else {
    const int length = static_cast<int>(random() % 12);
    for (int p = 0; p < length; ++p) line += pieces[random() % std::size(pieces)];
  }
  return line;
}

// The run's parse of the file must show, store and leave behind exactly what
// the rules written out do.
void ExpectParseAsWrittenOut(const std::vector<std::string>& file, const PlainParse& plain) {
  Generator draws(1);
  Engine engine(draws);
  FakeHost host;
  engine.GramLines = LineList(file);
  engine.LastLine = static_cast<std::int32_t>(file.size()) - 1;
  std::string fault;
  bool ok = false;
  try {
    ok = engine.ParseGrammar(host);
  } catch (const PlatformFault& f) {
    fault = f.what();
  }
  ASSERT_EQ(fault, plain.fault);
  ASSERT_EQ(ok, plain.ok);
  std::vector<std::string> boxes;
  for (const testing::Box& box : host.boxes) boxes.push_back(box.text);
  ASSERT_EQ(boxes, plain.boxes);
  ASSERT_EQ(host.current_line, plain.current_line);
  for (std::size_t e = 0; e < plain.entries.size(); ++e) ASSERT_EQ(engine.Gram[e], plain.entries[e]) << e;
  for (std::size_t l = 0; l < file.size(); ++l) ASSERT_EQ(engine.GramLines[l], plain.lines[l]) << l;
}

TEST(ParseGrammar, AgreesWithTheRulesWrittenOutOnRandomLines) {
  std::mt19937 random(4242);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::string> file = {"ZINNEN"};
    const int count = 1 + static_cast<int>(random() % 4);
    for (int l = 0; l < count; ++l) file.push_back(RandomLine(random));
    std::string shown;
    for (const std::string& line : file) shown += line + "\n";
    SCOPED_TRACE(shown);

    const PlainParse plain(file);
    ASSERT_NO_FATAL_FAILURE(ExpectParseAsWrittenOut(file, plain));
    accepted += plain.ok;
  }
  EXPECT_GT(accepted, 300);  // whole grammars were read too, not only faults
}


// The check reads every line with the run's own parse: on any line it must
// report exactly the message that a run would stop with there, after a plain
// sentence of its own where that message is hard to read.
std::vector<std::string> RunsFaultAt(const std::vector<std::string>& file, std::size_t l) {
  // The line alone, at its own place behind empty lines, which the run skips.
  std::vector<std::string> alone(l + 1);
  alone[0] = file[0];
  alone[l] = file[l];
  Generator draws(1);
  Engine engine(draws);
  FakeHost host;
  engine.GramLines = LineList(alone);
  engine.LastLine = static_cast<std::int32_t>(l);
  std::string message;
  try {
    if (engine.ParseGrammar(host)) return {};
    message = host.boxes.front().text;
  } catch (const PlatformFault& f) {
    message = FaultDisplayText(f.what());
  }
  for (std::size_t p = 0; (p = message.find("\n\r", p)) != std::string::npos;) message.replace(p, 2, " ");
  return {message};
}

TEST(CheckGrammar, ReportsTheRunsMessageOnEveryFaultyLineOfRandomFiles) {
  std::mt19937 random(9090);
  int faulty = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> file = {"ZINNEN"};
    const int count = 1 + static_cast<int>(random() % 6);
    for (int l = 0; l < count; ++l) file.push_back(RandomLine(random));
    std::string text;
    for (const std::string& line : file) text += line + "\n";
    SCOPED_TRACE(text);

    const CheckResult result = CheckGrammar(text);
    for (std::size_t l = 1; l < file.size(); ++l) {
      std::vector<std::string> parse_faults;
      for (const Finding& f : result.findings) {
        // The check's other fouts are about names and endless rules.
        if (f.line == static_cast<std::int32_t>(l + 1) && f.kind == FindingKind::Fout &&
            !f.text.starts_with("Hulpsymbool [")) {
          const std::size_t told = f.text.find(" Maak Zinnen meldt: ");
          parse_faults.push_back(told == std::string::npos ? f.text : f.text.substr(told + 20));
        }
      }
      const std::vector<std::string> expected = RunsFaultAt(file, l);
      ASSERT_EQ(parse_faults, expected) << "line " << l + 1;
      faulty += !expected.empty();
    }

    // And the whole file's run stops at the check's first faulty line.
    Generator draws(1);
    Engine engine(draws);
    FakeHost host;
    engine.GramLines = LineList(file);
    engine.LastLine = static_cast<std::int32_t>(file.size()) - 1;
    bool ok = false;
    try {
      ok = engine.ParseGrammar(host);
    } catch (const PlatformFault&) {
    }
    const auto first = std::find_if(result.findings.begin(), result.findings.end(), [](const Finding& f) {
      return f.kind == FindingKind::Fout && !f.text.starts_with("Hulpsymbool [");
    });
    if (ok) {
      ASSERT_TRUE(first == result.findings.end()) << first->text;
    } else {
      ASSERT_TRUE(first != result.findings.end());
      ASSERT_EQ(first->line, host.current_line + 1);
    }
  }
  EXPECT_GT(faulty, 3000);  // faulty lines of every kind were met
}

// Long lines whose alternatives come back, whole or as the end of a longer
// one, so that removing one joins its neighbours into new repeats; and with
// the left side and stray ":" among them.  Past a few dozen alternatives the
// parse reads a line another way than a short one, and both must keep to the
// rules written out.
std::string RepeatingLine(std::mt19937& random) {
  const std::string symbol = std::string(1, "ab"[random() % 2]);
  std::vector<std::string> pool;
  const int kinds = 2 + static_cast<int>(random() % 6);
  for (int k = 0; k < kinds; ++k) {
    std::string alternative;
    const unsigned shape = random() % 8;
    if (shape == 0 && !pool.empty()) {
      // A longer alternative that ends with an earlier one.
      alternative = std::string(1, "[qa1:"[random() % 5]) + pool[random() % pool.size()];
    } else if (shape == 1) {
      alternative = std::to_string(random() % 3) + "]" + std::string(1, "ab*"[random() % 3]);
    } else {
      alternative = "[" + std::to_string(random() % 3) + "]" + std::string(1 + random() % 2, "ab*"[random() % 3]);
    }
    pool.push_back(alternative);
  }
  std::string line = symbol + " :";
  const int alternatives = 30 + static_cast<int>(random() % 120);
  for (int a = 0; a < alternatives; ++a) {
    const unsigned pick = random() % 40;
    if (pick == 0) {
      line += symbol + ":";  // goes with the left side
    } else if (pick == 1) {
      line += ":";
    } else if (pick == 2) {
      line += "*.";
    } else if (pick == 3) {
      line += ";";
    } else if (pick == 4) {
      line += " ";
    }
    line += pool[random() % pool.size()];
    line += random() % 50 == 0 ? "." : ";";
  }
  // Mostly a last alternative, so that the sum is read as well.
  if (random() % 4 != 0) line += "[100]" + pool[random() % pool.size()].substr(0, 1);
  line += ".";
  return line;
}

TEST(ParseGrammar, LongLinesAgreeWithTheRulesWrittenOut) {
  std::mt19937 random(2024);
  int removed_twice = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::vector<std::string> file = {"ZINNEN", RepeatingLine(random), RepeatingLine(random)};
    SCOPED_TRACE(file[1] + "\n" + file[2]);
    const PlainParse plain(file);
    ASSERT_NO_FATAL_FAILURE(ExpectParseAsWrittenOut(file, plain));
    // Lines where the removals joined segments into new repeats: the rest
    // lost more than the alternatives taken.
    std::size_t taken = 0;
    for (const TGram& entry : plain.entries) taken += entry.Alternative.size();
    removed_twice += plain.entries.size() < 20 && plain.lines[1].size() + taken + 40 < file[1].size();
  }
  EXPECT_GT(removed_twice, 100);
}

TEST(ParseGrammar, ALongLineWhoseRepeatsJoinSegmentsEnds) {
  // After a removal joins two segments, the parse looks up texts that no
  // segment ends with; those lookups once filled the long line's hash table
  // until a search went round it for ever.
  const std::string half = "[25] *a; [25] *c; [25] *[10]d?g; [25] *y: [100] *de*oat, p";
  const std::vector<std::string> file = {"ZINNEN", "in: " + half + std::string(9, '.') + ": " + half + std::string(22, '.')};
  const PlainParse plain(file);
  ASSERT_NO_FATAL_FAILURE(ExpectParseAsWrittenOut(file, plain));
}

TEST(ParseGrammar, ALongLineFindsALongAlternativeInWhatAJoinLeft) {
  // "[0] *p2" goes from the end of a segment of 200 "u" and leaves them to
  // the next segment, "[0] *t", which then reads as the alternative taken
  // before of 200 "u" and "[0] *t": it goes too.  The joins before make the
  // line one of many joins; an alternative that long must still be found.
  const std::string us(200, 'u');
  std::string line = "s: [100] *s; [0] *p; [0] *q; x[0] *p; x[0] *q; [0] *opvang; [0] *p2; " + us + "[0] *t";
  for (int f = 0; f < 30; ++f) line += "; [0] *f" + std::to_string(f);
  line += "; " + us + "[0] *p2; [0] *t; [0] *eind.";
  const std::vector<std::string> file = {"ZINNEN", line};
  const PlainParse plain(file);
  ASSERT_TRUE(plain.ok);
  ASSERT_EQ(plain.entries.back().Alternative, "*eind");
  ASSERT_NE(plain.entries[plain.entries.size() - 2].Alternative, "*t");
  ASSERT_NO_FATAL_FAILURE(ExpectParseAsWrittenOut(file, plain));
}

// A traced parse reads a line as the run's parse does, and tells where each
// byte that it reads stands in the line: the places of the left side and of
// each alternative after it only ever rise, and the line's bytes there are
// the text read, a period being the ";" or "#" it became.
struct ToldAlternative {
  std::int64_t cumulative;
  std::string body;
  friend bool operator==(const ToldAlternative&, const ToldAlternative&) = default;
};
struct ToldLine {
  std::string symbol;
  std::vector<ToldAlternative> alternatives;
  void Symbol(std::string_view text) { symbol = text; }
  void Alternative(std::int64_t cumulative, std::string_view body) { alternatives.push_back({cumulative, std::string(body)}); }
};
struct TracedLine : ToldLine {
  std::string_view source;
  std::int64_t last = -1;
  std::size_t texts = 0;  // told with their places
  void Places(std::string_view text, const std::uint32_t* places) {
    ++texts;
    for (std::size_t i = 0; i < text.size(); ++i) {
      ASSERT_GT(static_cast<std::int64_t>(places[i]), last) << i;
      ASSERT_LT(places[i], source.size());
      const char c = source[places[i]];
      if (c == '.') {
        ASSERT_TRUE(text[i] == ';' || text[i] == '#') << i;
      } else {
        ASSERT_EQ(text[i], c) << i;
      }
      last = places[i];
    }
  }
};

void ExpectTracedAsRead(const std::string& line) {
  SCOPED_TRACE(line.size() < 2000 ? line : line.substr(0, 2000) + "...");
  RuleLineParser run, traced;
  ToldLine plain;
  TracedLine sink;
  sink.source = line;
  const RuleLineOutcome read = run.Parse(line, 2, plain);
  const RuleLineOutcome seen = traced.ParseTraced(line, 2, sink);
  ASSERT_EQ(seen.kind, read.kind);
  ASSERT_EQ(seen.fault, read.fault);
  ASSERT_EQ(seen.message, read.message);
  ASSERT_EQ(seen.rest, read.rest);
  ASSERT_EQ(seen.sum, read.sum);
  ASSERT_EQ(seen.comment, read.comment);
  ASSERT_EQ(sink.symbol, plain.symbol);
  ASSERT_EQ(sink.alternatives, plain.alternatives);
  // The left side once the symbol is told, each alternative read, and the
  // one that fails.
  const bool failed = read.fault == RuleLineOutcome::Fault::Chance || read.kind == RuleLineOutcome::Kind::NoInteger;
  const bool told = read.kind == RuleLineOutcome::Kind::Rule || read.fault == RuleLineOutcome::Fault::Sum || failed;
  ASSERT_EQ(sink.texts, told ? 1 + plain.alternatives.size() + (failed ? 1 : 0) : 0);
}

TEST(TracedParse, ReadsAsTheRunAndTellsWhereOnRandomLines) {
  std::mt19937 random(1717);
  for (int round = 0; round < 20000; ++round) ASSERT_NO_FATAL_FAILURE(ExpectTracedAsRead(RandomLine(random)));
  for (int round = 0; round < 3000; ++round) ASSERT_NO_FATAL_FAILURE(ExpectTracedAsRead(RepeatingLine(random)));
}

TEST(TracedParse, ReadsLinesOfManyJoinsAsTheRun) {
  // Each way a long line is read: whole repeats, one alternative that joins,
  // every other one joining, and a chain of what waits growing to the end.
  auto word = [](int n) { return std::to_string(1000000 + n); };
  std::string repeats = "r: [100] *w0", one_join = "r: [100] *a", many = "r: [100] *w" + word(0),
              chain = "r: [100] *s; [0] *aaaaaaaaaaaa";
  for (int n = 1; n < 3000; ++n) {
    repeats += "; [0] *w" + std::to_string(n % 1500);
    one_join += "; [0] *w" + word(n) + (n % 10 == 9 ? " [100] *a" : "");
    many += std::string(n % 2 ? "; [0] *w" : "; x[0] *w") + word(n - 1 + n % 2);
  }
  for (int n = 0; n < 1500; ++n) chain += "; [0] *z" + word(n);
  for (int n = 0; n < 1500; ++n) chain += "; a[0] *z" + word(n);
  for (const std::string* line : {&repeats, &one_join, &many, &chain}) {
    ASSERT_NO_FATAL_FAILURE(ExpectTracedAsRead(*line + "."));
    ASSERT_NO_FATAL_FAILURE(ExpectTracedAsRead(*line + " // a comment."));
  }
}

// Finishing written out step by step with the primitives.
std::string FinishedStepByStep(std::string text, bool sentence_mode) {
  text = Substitute(text, "*#", "*.", -1);
  std::replace(text.begin(), text.end(), '*', ' ');
  text = std::string(Trim(text));
  if (!text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?')) {
    if (const std::size_t space = text.rfind(' '); space != std::string::npos) text.erase(space, 1);
  }
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
  if (!sentence_mode) text = Substitute(text, " ", "", -1);
  return text;
}

TEST(FinishSentence, AgreesWithTheStepsWrittenOutOnRandomTexts) {
  std::mt19937 random(99);
  const char bytes[] = {'*', '#', ' ', '.', '!', '?', 'a', 'z', 'B', '\t', '\n', '\x01', ',', '\xE9'};
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 14);
    for (int i = 0; i < length; ++i) text.push_back(bytes[random() % sizeof bytes]);
    const bool sentence_mode = random() % 2 == 0;
    ASSERT_EQ(FinishSentence(text, sentence_mode), FinishedStepByStep(text, sentence_mode)) << "[" << text << "]";
  }
}

// A terminal that holds what the finishing reads: marks, periods, stars
// within and at the end, blanks, commas that part a star from a "#", bytes
// above 127, a lone star, and words longer than the run copies in one move.
std::string FinishingTerminal(std::mt19937& random) {
  static const char* const kPieces[] = {"w", "de", "Kat", "\xE9", "\t", "!", "?", "#", ",", "*", "*.", ",#", "b",
                                        "langer-dan-een-zin-van-weinig-woorden"};
  std::string body = "*";
  const int pieces = static_cast<int>(random() % 4);
  for (int p = 0; p < pieces; ++p) body += kPieces[random() % std::size(kPieces)];
  return body;
}

::testing::AssertionResult Parsed(Engine& engine, const std::string& grammar) {
  FakeHost host;
  engine.GramLines = LineList(grammar);
  engine.LastLine = static_cast<std::int32_t>(engine.GramLines.size()) - 1;
  if (engine.ParseGrammar(host)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << host.boxes.front().text;
}

// The run's sentences, written where the host keeps them, are the plain
// expansion finished step by step, in both modes, with many sentences
// written at once and with one at a time (a buffer that is full after each),
// in a grammar small enough for the rows of draws and in one too large.
TEST(Sentences, AreThePlainExpansionFinishedStepByStep) {
  std::mt19937 random(2024);
  int compared = 0;
  for (int round = 0; round < 600; ++round) {
    const bool sentence_mode = random() % 3 != 0;
    const int padding = round % 10 == 0 ? 1500 : 0;
    std::string grammar = RandomGrammar(random, 4, FinishingTerminal, sentence_mode ? "ZINNEN" : "letters");
    SCOPED_TRACE(grammar);
    // Rules that no sentence reaches, so that the grammar has more symbols
    // than the run keeps rows of draws for.
    for (int p = 0; p < padding; ++p) grammar += "p" + std::to_string(p) + ": [100] *p.\n";
    const auto seed = static_cast<std::uint64_t>(round);
    std::vector<std::string> expected;
    std::optional<std::string> missing;  // the name the plain expansion ended at
    {
      Generator draws(seed);
      Engine engine(draws);
      ASSERT_TRUE(Parsed(engine, grammar));
      Reference reference(engine, draws);
      for (int sentence = 0; sentence < 20; ++sentence) {
        std::string expanded;
        if (!reference.Expand("s0", expanded)) {
          missing = reference.missing;
          break;
        }
        expected.push_back(FinishedStepByStep(expanded, sentence_mode));
      }
    }
    for (const bool at_once : {true, false}) {
      SCOPED_TRACE(at_once ? "at once" : "one at a time");
      Generator draws(seed);
      Engine engine(draws);
      ASSERT_TRUE(Parsed(engine, grammar));
      SentenceBuffer buffer(at_once ? std::size_t{1} << 16 : 0);
      std::string message;
      std::int32_t made = 0;
      for (std::int32_t left = 20; left > 0;) {
        const std::int32_t now = engine.MakeSentences(buffer, left, message);
        if (now < 0) {
          made = -1;
          break;
        }
        ASSERT_TRUE(at_once ? now == left : now == 1) << now;
        left -= now;
      }
      std::string lines;
      for (const std::string& sentence : expected) lines += sentence + "\n";
      EXPECT_EQ(buffer.Lines(), lines);
      if (!missing) {
        EXPECT_EQ(made, 0);
      } else {
        EXPECT_EQ(made, -1);
        EXPECT_EQ(message, NotRewritten(*missing));
      }
    }
    compared += static_cast<int>(expected.size());
  }
  EXPECT_GT(compared, 5000);  // the grammars did make sentences, not only faults
}

}  // namespace
}  // namespace praatwiel
