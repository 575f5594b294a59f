// A line's parts must be what the run reads: each row's parts are written
// out byte for byte, and the alternatives they show are as many as the run
// itself takes from the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fake_host.h"
#include "praatwiel/engine.h"
#include "praatwiel/line_parts.h"
#include "praatwiel/random.h"

namespace praatwiel {
namespace {

// One letter a part, so that a row's parts stand under its line.
std::string Letters(const LineParts& parts) {
  std::string letters;
  for (const LinePart part : parts.parts) letters += "-S:cwn,;/M"[static_cast<int>(part)];
  return letters;
}

// How many alternatives the run takes from `line`, also from a line it stops
// at (a few): the table keeps the entries written before a fault, so the
// entries of an earlier grammar show where the line's own end.
std::size_t RunsAlternatives(const std::string& line) {
  Generator draws(1);
  Engine engine(draws);
  testing::FakeHost host;
  constexpr std::size_t kBefore = 40;
  std::vector<std::string> earlier = {"ZINNEN"};
  for (std::size_t i = 0; i < kBefore; ++i) earlier.push_back("~: [100] *~.");
  engine.GramLines = LineList(earlier);
  engine.LastLine = static_cast<std::int32_t>(kBefore);
  EXPECT_TRUE(engine.ParseGrammar(host));
  engine.GramLines = LineList({"ZINNEN", line});
  engine.LastLine = 1;
  try {
    if (engine.ParseGrammar(host)) return static_cast<std::size_t>(engine.GramCount);
  } catch (const std::exception&) {
    // A chance that is no number ends the run as well.
  }
  std::size_t taken = 0;
  while (taken < kBefore && engine.Gram[taken].Symbol != "~") ++taken;
  return taken;
}

TEST(LineParts, AreWhatTheRunReads) {
  struct Row {
    const char* line;
    const char* parts;  // - passed, S symbol, : colon, c chance, w word, n name, , comma, ; end, / comment
    bool rule;
  };
  const std::vector<Row> rows = {
      // A ";" or "." ends an alternative after a "*" too: only "*." is a word.
      {"S : [50] *; [50] *b.",
       "S-:-cccc-w;-cccc-ww;", true},
      {"S : [50] *x*; [50] *b.",
       "S-:-cccc-www;-cccc-ww;", true},
      {"S : [50] * .; [50] *b.",
       "S-:-cccc-www;-cccc-ww;", true},
      {"punt : [100] * . .",
       "SSSS-:-ccccc-www-;", true},
      // A period terminal that ends the line ends no alternative.
      {"S : [50] *a; [50] * .",
       "S-:-cccc-ww;---------", false},
      // Commas after a star are text.  A space inside a name, a word or a
      // chance is a part of it: the run reads on over it.
      {"S : [100] *de, N, V.",
       "S-:-ccccc-wwwwwwwww;", true},
      {"Zin : [40] on der werp, werkwoord; [60] *de kat. // twee",
       "SSS-:-cccc-nnnnnnnnnnn,-nnnnnnnnn;-cccc-wwwwwww;-///////", true},
      {"x: [ 5 0 ] *a; [50] *b.",
       "S:-ccccccc-ww;-cccc-ww;", true},
      // Text before a chance is dropped; without "[" the chance runs from
      // the start.
      {"x: y [100] *a.",
       "S:---ccccc-ww;", true},
      {"x: 100] *a.",
       "S:-cccc-ww;", true},
      // What the run removes with an alternative taken before, or with the
      // left side, it never reads.
      {"x: [50] *a; [20] *b; [50] *a; [30] *c.",
       "S:-cccc-ww;-cccc-ww;----------cccc-ww;", true},
      {"a: [100] *a:.",
       "S:-ccccc-w--;", true},
      // Taking "1]a;" removes it from the next alternative too, whose rest
      // joins the one after it.
      {"x: 1]a; [2]1 ] a; 0]b; [97]c.",
       "S:-ccn;-ccc-------nnn;-ccccn;", true},
      // The run stops at a chance that is no number.
      {"S: [5x] *a; [50] *b.",
       "S:-cccc-------------", false},
      {"S: [] *a.",
       "S:-cc----", false},
      {"x: [30] *a; [30] *b.",
       "S:-cccc-ww;-cccc-ww;", false},
      {"Som [100] cijfer.",
       "-----------------", false},
      {"// x : [100] *a.",
       "////////////////", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const LineParts parts = PartsOfLine(row.line, 2);
    EXPECT_EQ(Letters(parts), row.parts);
    EXPECT_EQ(parts.rule, row.rule);
    EXPECT_EQ(parts.chances.size(), RunsAlternatives(row.line));
  }
}

// A line without its period, as one that is being written: the run stops at
// it, and its parts are those of the line with its last alternative ended,
// which the run reads as the parts do.
TEST(LineParts, OfALineWithoutItsPeriodAreThoseOfTheLineEnded) {
  struct Row {
    const char* line;
    const char* parts;
    const char* ended;  // the line as it is read
  };
  const std::vector<Row> rows = {
      // The run cuts a word at "//".
      {"S : [100] *http://x.",
       "S-:-ccccc-wwwwww////", "S : [100] *http:;."},
      {"X : [100] is, c",
       "S-:-ccccc-nn,-n", "X : [100] is, c;."},
      {"X : [100] *",
       "S-:-ccccc-w", "X : [100] *;."},
      {"X : [50] *a; [5 // x",
       "S-:-cccc-ww;-cc-////", "X : [50] *a; [5 ;."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const LineParts parts = PartsOfLine(row.line, 2);
    EXPECT_EQ(Letters(parts), row.parts);
    EXPECT_FALSE(parts.rule);
    EXPECT_EQ(RunsAlternatives(row.line), 0u);
    EXPECT_EQ(parts.chances.size(), RunsAlternatives(row.ended));
  }
}

TEST(LineParts, TheModeLineIsOnePart) {
  EXPECT_EQ(Letters(PartsOfLine("S : [100] *a. // x", 1)), std::string(18, 'M'));
}

// Where each chance the run reads stands, and what it is: what a fix that
// makes the chances add up to 100 changes.
TEST(LineParts, TellWhereEachChanceReadStands) {
  const std::string line = "x: [ 060 ] *a; [20] *b; [ 060 ] *a; 30] c, d.";
  const LineParts parts = PartsOfLine(line, 2);
  ASSERT_EQ(parts.chances.size(), 3u);
  std::vector<std::string> texts;
  std::vector<std::int64_t> values;
  for (const LineParts::Chance& chance : parts.chances) {
    texts.push_back(line.substr(chance.begin, chance.end - chance.begin));
    values.push_back(chance.value);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"[ 060 ]", "[20]", "30]"}));
  EXPECT_EQ(values, (std::vector<std::int64_t>{60, 20, 30}));
  EXPECT_EQ(parts.sum, 110);
  EXPECT_FALSE(parts.rule);
}

TEST(LineParts, TheSymbolOfALineIsTheRunsAndAsFarAsItIsRead) {
  struct Row {
    const char* line;
    std::int32_t number;
    std::optional<std::string> symbol;
  };
  const std::vector<Row> rows = {
      {"Zin : [100] *a.", 2, "Zin"},
      {"on der werp : [100] *a.", 2, "onderwerp"},
      {"a:b: [100] *c.", 2, "a"},
      {"x: [5x] *a.", 2, "x"},  // a fault after the colon
      {"X : [100] is, c", 2, "X"},  // no period yet
      {": [100] *a.", 2, ""},
      {"// x : [100] *a.", 2, std::nullopt},
      {"x // : [100] *a.", 2, std::nullopt},
      {"Som [100] cijfer.", 2, std::nullopt},
      {"", 2, std::nullopt},
      {"Zin : [100] *a.", 1, std::nullopt},  // the mode line
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(SymbolOfLine(row.line, row.number), row.symbol);
    // The same symbol as the parts show, which the run reads without its
    // spaces.
    const std::string line = row.line;
    const LineParts parts = PartsOfLine(line, row.number);
    std::string shown;
    bool any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (parts.parts[i] == LinePart::Symbol && line[i] != ' ') shown += line[i];
      any = any || parts.parts[i] == LinePart::Colon;
    }
    EXPECT_EQ(any ? std::optional<std::string>(shown) : std::nullopt, row.symbol);
  }
}

// A line of many alternatives whose removals join what they leave to the
// next: its parts show every alternative the run takes, and nothing it
// removes.
TEST(LineParts, OfALongLineOfJoinsAreTheRuns) {
  std::string line = "r: [100] *s; [0] *aaaaaaaaaa";
  for (int n = 0; n < 100000; ++n) line += "; [0] *z" + std::to_string(n);
  line += ";";  // the first half's end
  const std::size_t second_half = line.size();
  for (int n = 0; n < 100000; ++n) line += (n ? "; a[0] *z" : " a[0] *z") + std::to_string(n);
  line += ".";
  const LineParts parts = PartsOfLine(line, 2);
  EXPECT_TRUE(parts.rule);
  const std::size_t taken = RunsAlternatives(line);
  EXPECT_EQ(parts.chances.size(), taken);
  // Each alternative taken has its chance and its end; the second half goes
  // word by word with the first, and leaves its "a"s to the end, which is
  // never read.
  std::size_t ends = 0, chance_begins = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    ends += parts.parts[i] == LinePart::End;
    chance_begins += parts.parts[i] == LinePart::Chance && line[i] == '[';
  }
  EXPECT_EQ(ends, taken);
  EXPECT_EQ(chance_begins, taken);
  EXPECT_EQ(std::count(parts.parts.begin() + static_cast<std::ptrdiff_t>(second_half), parts.parts.end(),
                       LinePart::Passed),
            static_cast<std::ptrdiff_t>(line.size() - second_half));
}

}  // namespace
}  // namespace praatwiel
