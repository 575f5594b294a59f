#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fake_host.h"
#include "praatwiel/fault.h"

namespace praatwiel {
namespace {

using testing::Box;
using testing::ErrorBox;
using testing::FakeHost;
using testing::InfoBox;

struct Parse {
  Generator draws{1};
  Engine engine{draws};
  FakeHost host;

  // Parses the given lines as a grammar file whose first line is the mode line.
  bool Run(const std::vector<std::string>& lines) {
    engine.GramLines = LineList(lines);
    engine.LastLine = static_cast<std::int32_t>(engine.GramLines.size()) - 1;
    return engine.ParseGrammar(host);
  }

  std::vector<TGram> Entries(std::size_t count) const {
    std::vector<TGram> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back(engine.Gram[i]);
    return entries;
  }
};

TEST(ParseGrammar, TheSumsGrammarFillsTwelveEntries) {
  Parse p;
  ASSERT_TRUE(p.Run({"ZINNEN", "Som : [100] cijfer, plus, cijfer, is.",
                     "cijfer: [11] *1; [11] *2; [11] *3; [11] *4; [11] *5; [11] *6; [11] *7; [11] *8; [12] *9.",
                     "plus: [100] *+.", "is: [100] *=."}));
  std::vector<TGram> expected = {{"Som", 100, "cijfer,plus,cijfer,is"}};
  for (int d = 1; d <= 9; ++d) expected.push_back({"cijfer", d == 9 ? 100 : 11 * d, "*" + std::to_string(d)});
  expected.push_back({"plus", 100, "*+"});
  expected.push_back({"is", 100, "*="});
  EXPECT_EQ(p.Entries(12), expected);
  EXPECT_EQ(p.engine.GramCount, 12);
  EXPECT_EQ(p.host.boxes, std::vector<Box>{InfoBox("Grammatica bestaat uit 12 regels.")});
  EXPECT_EQ(p.host.current_line, 4);  // the last line handled
  EXPECT_EQ(p.engine.GramLines[1], "");  // every step rewrites the line in place
}

TEST(ParseGrammar, AcceptedLinesAndTheEntriesTheyWrite) {
  struct Case {
    const char* line;
    std::vector<TGram> entries;
  };
  const std::vector<Case> cases = {
      {"punt: [100] *..", {{"punt", 100, "*#"}}},
      {"x: y [100] *a.", {{"x", 100, "*a"}}},  // text before "[" is dropped
      {"x: 100] *a.", {{"x", 100, "*a"}}},     // no "[": the chance runs from the start
      {"x: [050] *a; [050] *b.", {{"x", 50, "*a"}, {"x", 100, "*b"}}},
      {"x: [100] *goede morgen.", {{"x", 100, "*goedemorgen"}}},
      {"a: [100] *a:.", {{"a", 100, "*"}}},  // every "a:" goes with the left side
      {"x: [100].", {{"x", 100, ""}}},
      {"x: [100] *a. // commentaar", {{"x", 100, "*a"}}},
      {"x: [0] *a; [100] *b; [0] *c.", {{"x", 0, "*a"}, {"x", 100, "*b"}, {"x", 100, "*c"}}},
      {":[100]*a.", {{"", 100, "*a"}}},
      {"x: [100] *a *.. // a period terminal after a word", {{"x", 100, "*a*#"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Parse p;
    ASSERT_TRUE(p.Run({"ZINNEN", c.line}));
    EXPECT_EQ(p.engine.GramCount, static_cast<std::int32_t>(c.entries.size()));
    EXPECT_EQ(p.Entries(c.entries.size()), c.entries);
  }
}

TEST(ParseGrammar, LinesThatHoldNoRule) {
  // Only the mode line, empty lines and comments: no entry, and the summary says 0.
  for (const std::vector<std::string>& lines :
       {std::vector<std::string>{"ZINNEN"}, {"ZINNEN", "", "// alleen commentaar", "//"}, {}}) {
    Parse p;
    ASSERT_TRUE(p.Run(lines));
    EXPECT_EQ(p.engine.GramCount, 0);
    EXPECT_EQ(p.host.boxes, std::vector<Box>{InfoBox("Grammatica bestaat uit 0 regels.")});
  }
  // A rule on the mode line is never read.
  Parse p;
  ASSERT_TRUE(p.Run({"Som: [100] *a.", "b: [100] *b."}));
  EXPECT_EQ(p.Entries(1), (std::vector<TGram>{{"b", 100, "*b"}}));
}

TEST(ParseGrammar, FaultsShowTheirMessageAndStopAtTheLine) {
  struct Case {
    std::vector<std::string> lines;
    std::string message;
    bool caret;                 // the editor's caret goes to the faulty line
    std::vector<TGram> before = {};  // entries the failed parse wrote, from entry 0 on
  };
  const std::vector<Case> cases = {
      {{"ZINNEN", "a: [100] *a.", "", "", "is: [100] *="}, "Fout: Punt ontbreekt in regel: \n\ris:[100]*=5: .", false},
      {{"ZINNEN", "   "}, "Fout: Punt ontbreekt in regel: \n\r2: .", false},
      {{"ZINNEN", "  // alleen spaties ervoor"}, "Fout: Punt ontbreekt in regel: \n\r2: .", false},
      {{"ZINNEN", "x: [100] *a.\t"}, "Fout: Punt ontbreekt in regel: \n\rx:[100]*a.\t2: .", false},
      {{"ZINNEN", "Som [100] cijfer."}, "Fout in regel 2: Geen dubbele punt.", false},
      {{"ZINNEN", "a: [100] *a.", "x: [5x] *a."}, "Fout in kansnotatie in regel 3\n\r [x : [5x]*a;]", true},
      {{"ZINNEN", "x:."}, "Fout in kansnotatie in regel 2\n\r [x : ;]", true},
      {{"ZINNEN", "x: [100] *a.b."}, "Fout in kansnotatie in regel 2\n\r [x : b;]", true, {{"x", 100, "*a"}}},
      {{"ZINNEN", "x: [50] *a; [50] *b;."},
       "Fout in kansnotatie in regel 2\n\r [x : ;]",
       true,
       {{"x", 50, "*a"}, {"x", 100, "*b"}}},
      {{"ZINNEN", "x: *a ]5[."}, "Fout in kansnotatie in regel 2\n\r [x : *a]5[;]", true},
      {{"ZINNEN", "x: [5 *a."}, "Fout in kansnotatie in regel 2\n\r [x : [5*a;]", true},
      {{"ZINNEN", "a: [100] *a.", "x: [50] *a; [49] *b."},
       "In regel 3 [x] klopt de som der kansen niet: 99.\n\rOf ontbreekt er een puntkomma?",
       true,
       {{"a", 100, "*a"}, {"x", 50, "*a"}, {"x", 99, "*b"}}},
      {{"ZINNEN", "x: [50] *a; [51] *b."},
       "In regel 2 [x] klopt de som der kansen niet: 101.\n\rOf ontbreekt er een puntkomma?",
       true,
       {{"x", 50, "*a"}, {"x", 101, "*b"}}},
      {{"ZINNEN", "x: [50] *a; [50] *a."},  // the identical second alternative goes with the first
       "In regel 2 [x] klopt de som der kansen niet: 50.\n\rOf ontbreekt er een puntkomma?",
       true,
       {{"x", 50, "*a"}}},
      {{"ZINNEN", "punt: [100] *."},
       "In regel 2 [punt] klopt de som der kansen niet: 0.\n\rOf ontbreekt er een puntkomma?",
       true},
      {{"ZINNEN", "x: [2147483647] *a; [2147483647] *b."},  // the sum is not cut to 32 bits
       "In regel 2 [x] klopt de som der kansen niet: 4294967294.\n\rOf ontbreekt er een puntkomma?",
       true,
       {{"x", 2147483647, "*a"}, {"x", 4294967294, "*b"}}},
      {{"ZINNEN", "x: [1] *a; [2147483647] *b; [2147483647] *c."},  // exactly 2^32 - 1
       "In regel 2 [x] klopt de som der kansen niet: 4294967295.\n\rOf ontbreekt er een puntkomma?",
       true,
       {{"x", 1, "*a"}, {"x", 2147483648, "*b"}, {"x", 4294967295, "*c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Parse p;
    // An earlier good grammar: its count survives the failed parse.
    ASSERT_TRUE(p.Run({"ZINNEN", "q: [100] *q.", "r: [100] *r.", "s: [100] *s.", "t: [100] *t."}));
    p.host = FakeHost{};
    ASSERT_FALSE(p.Run(c.lines));
    EXPECT_EQ(p.host.boxes, std::vector<Box>{ErrorBox(c.message)});
    const std::int32_t faulty = static_cast<std::int32_t>(c.lines.size()) - 1;
    EXPECT_EQ(p.host.current_line, faulty);
    const std::vector<std::string> calls =
        c.caret ? std::vector<std::string>{"goto:" + std::to_string(faulty), "show"} : std::vector<std::string>{"show"};
    EXPECT_EQ(p.host.editor_calls, calls);
    EXPECT_EQ(p.engine.GramCount, 4);
    EXPECT_EQ(p.Entries(c.before.size()), c.before);
    // Entries beyond those the failed parse wrote keep the earlier grammar's.
    EXPECT_EQ(p.engine.Gram[3], (TGram{"t", 100, "*t"}));
  }
}

TEST(ParseGrammar, AChanceThatIsNoNumberRaisesTheConversionFault) {
  struct Case {
    const char* line;
    const char* fault;
  };
  for (const Case& c : {Case{"x: [] *a.", "'' is not a valid integer value"},
                        Case{"x: ] *a.", "'' is not a valid integer value"},
                        Case{"x: [2147483648] *a.", "'2147483648' is not a valid integer value"}}) {
    SCOPED_TRACE(c.line);
    Parse p;
    try {
      p.Run({"ZINNEN", c.line});
      ADD_FAILURE() << "no fault raised";
    } catch (const PlatformFault& fault) {
      EXPECT_EQ(std::string(fault.what()), c.fault);
    }
    EXPECT_TRUE(p.host.boxes.empty());
    EXPECT_TRUE(p.host.editor_calls.empty());  // the caret stays and the window is not raised
    EXPECT_EQ(p.host.current_line, 1);
  }
}

TEST(ParseGrammar, MessagesQuoteAtMostAThousandCharactersOfTheGrammar) {
  // Texts of 1,000 characters are quoted whole; longer ones by their first
  // 1,000 and "...".
  auto quoted = [](const std::string& text) { return text.size() <= 1000 ? text : text.substr(0, 1000) + "..."; };
  for (const std::size_t size : {std::size_t{999}, std::size_t{1000}, std::size_t{1001}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(size);
    const std::string word = "*" + std::string(size - 1, 'w');  // `size` characters in all
    struct Case {
      std::string line;
      std::string message;
    };
    const std::string line = "x:[100]" + word.substr(7);  // a line of `size` characters without its period
    const std::string alternative = "[5x]" + word.substr(4) + ";";
    const std::string symbol = word.substr(1);
    const std::vector<Case> cases = {
        {line, "Fout: Punt ontbreekt in regel: \n\r" + quoted(line) + "2: ."},
        {"x: " + alternative.substr(0, alternative.size() - 1) + ".",
         "Fout in kansnotatie in regel 2\n\r [x : " + quoted(alternative) + "]"},
        {symbol + ": [5] *a.",
         "In regel 2 [" + quoted(symbol) + "] klopt de som der kansen niet: 5.\n\rOf ontbreekt er een puntkomma?"},
    };
    for (const Case& c : cases) {
      Parse p;
      ASSERT_FALSE(p.Run({"ZINNEN", c.line}));
      ASSERT_EQ(p.host.boxes.size(), 1u);
      EXPECT_TRUE(p.host.boxes[0].text == c.message) << p.host.boxes[0].text.substr(0, 80);
    }
    // A chance of digits that is no 32-bit number.
    const std::string digits(size, '9');
    Parse p;
    try {
      p.Run({"ZINNEN", "x: [" + digits + "] *a."});
      ADD_FAILURE() << "no fault raised";
    } catch (const PlatformFault& fault) {
      EXPECT_TRUE(std::string(fault.what()) == "'" + quoted(digits) + "' is not a valid integer value");
    }
    // A symbol that no rule rewrites, met in a sentence.
    Parse q;
    ASSERT_TRUE(q.Run({"ZINNEN", "s: [100] " + symbol + "."}));
    std::string message;
    EXPECT_FALSE(q.engine.ExpandSymbols("s", message));
    EXPECT_TRUE(message == "Hulpsymbool [" + quoted(symbol) +
                               "] wordt niet herschreven...\n\rMisschien een dubbele punt of komma vergeten in " +
                               quoted(symbol) + "?");
  }
}

TEST(ParseGrammar, TwoLinesOfOneSymbolAreBothStored) {
  Parse p;
  ASSERT_TRUE(p.Run({"ZINNEN", "x: [50] *a; [50] *b.", "x: [100] *c."}));
  EXPECT_EQ(p.Entries(3), (std::vector<TGram>{{"x", 50, "*a"}, {"x", 100, "*b"}, {"x", 100, "*c"}}));
}

TEST(ParseGrammar, LongSymbolsLinesAndTablesAreKeptWhole) {
  // A symbol of 300 characters is stored whole, so a body can name it.
  const std::string symbol(300, 's');
  Parse p;
  ASSERT_TRUE(p.Run({"ZINNEN", "start: [100] " + symbol + ".", symbol + ": [100] *ja."}));
  EXPECT_EQ(p.engine.Gram[1].Symbol, symbol);
  std::string message;
  EXPECT_EQ(p.engine.ExpandSymbols("start", message), "*ja");

  // A rule line of 70,000 characters is read like a short one.
  const std::string word(69000, 'w');
  Parse q;
  ASSERT_TRUE(q.Run({"ZINNEN", "x: [40] *" + word + "; [60] *kort.   " + std::string(600, ' ') + "// einde"}));
  EXPECT_EQ(q.Entries(2), (std::vector<TGram>{{"x", 40, "*" + word}, {"x", 100, "*kort"}}));

  // More alternatives than the first 1001 entries: the table grows.
  std::vector<std::string> lines = {"ZINNEN"};
  for (int rule = 0; rule < 300; ++rule) {
    lines.push_back("r" + std::to_string(rule) + ": [25] *a; [25] *b; [25] *c; [25] *d.");
  }
  Parse big;
  ASSERT_TRUE(big.Run(lines));
  EXPECT_EQ(big.engine.GramCount, 1200);
  EXPECT_EQ(big.engine.Gram[1199], (TGram{"r299", 100, "*d"}));
}

TEST(ParseGrammar, LaterGrammarsLeaveTheEntriesBeyondTheirsAlone) {
  // Many parses rewrite the first entries while the table keeps the rest;
  // the room of overwritten texts is given back on the way.
  Parse p;
  std::vector<std::string> first = {"ZINNEN"};
  for (int rule = 0; rule < 500; ++rule) {
    first.push_back("r" + std::to_string(rule) + ": [50] *" + std::string(40, 'a') + "; [50] *b" +
                    std::to_string(rule) + ".");
  }
  ASSERT_TRUE(p.Run(first));
  for (int round = 0; round < 50; ++round) {
    const std::string symbol = "nieuw" + std::to_string(round);
    ASSERT_TRUE(p.Run({"ZINNEN", symbol + ": [100] *" + std::string(3000, static_cast<char>('c' + round % 20)) + "."}));
    EXPECT_EQ(p.engine.Gram[0], (TGram{symbol, 100, "*" + std::string(3000, static_cast<char>('c' + round % 20))}));
  }
  EXPECT_EQ(p.engine.Gram[1], (TGram{"r0", 100, "*b0"}));
  EXPECT_EQ(p.engine.Gram[999], (TGram{"r499", 100, "*b499"}));
  EXPECT_EQ(p.engine.Gram[998], (TGram{"r499", 50, "*" + std::string(40, 'a')}));
  std::string message;
  EXPECT_EQ(p.engine.ExpandSymbols("nieuw49", message), "*" + std::string(3000, static_cast<char>('c' + 49 % 20)));
  // Sums past 32 bits from a faulty line, then a good line over the first of them.
  ASSERT_FALSE(p.Run({"ZINNEN", "w: [2147483647] *a; [2147483647] *b; [2147483647] *c."}));
  ASSERT_TRUE(p.Run({"ZINNEN", "v: [100] *v."}));
  EXPECT_EQ(p.engine.Gram[0], (TGram{"v", 100, "*v"}));
  EXPECT_EQ(p.engine.Gram[2], (TGram{"w", 6442450941, "*c"}));
}

TEST(ParseGrammar, EveryEntryKeepsWhatTheLastGrammarToReachItWrote) {
  // Grammars of many sizes one after the other on one engine.  The table
  // keeps texts by sixteen entries and runs of one symbol by sixty-four, so
  // where one grammar's entries end and older ones go on falls anywhere in
  // those; neighbouring lines often share a symbol, so runs join there too.
  std::mt19937 random(99);
  Parse p;
  std::vector<TGram> expected(1001);  // a new table's empty entries
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> lines = {"ZINNEN"};
    std::vector<TGram> written;
    const int rules = 1 + static_cast<int>(random() % (round % 10 == 0 ? 200 : 30));
    for (int r = 0; r < rules; ++r) {
      // Now and then a symbol of its own, so that unused ones pile up until
      // the table drops them, and some of those as long as the texts below.
      std::string symbol = "s" + std::to_string(random() % 6);
      if (random() % 4 == 0) {
        symbol = "t" + std::to_string(round) + "_" + std::to_string(r);
        if (random() % 8 == 0) symbol += std::string(245 + random() % 20, 'n');
      }
      const int alternatives = 1 + static_cast<int>(random() % 12);
      std::string line = symbol + ":";
      int sum = 0;
      for (int a = 0; a < alternatives; ++a) {
        const int chance = a + 1 == alternatives ? 100 - sum : static_cast<int>(random() % static_cast<unsigned>(101 - sum));
        sum += chance;
        std::string body = "*" + std::to_string(round) + "x" + std::to_string(a);
        // Texts on either side of the longest that a byte tells.
        if (random() % 20 == 0) body += std::string(245 + random() % 20, 'l');
        line += std::string(a > 0 ? ";" : "") + " [" + std::to_string(chance) + "] " + body;
        written.push_back({symbol, sum, body});
      }
      lines.push_back(line + ".");
    }
    ASSERT_TRUE(p.Run(lines));
    ASSERT_EQ(p.engine.GramCount, static_cast<std::int32_t>(written.size()));
    if (written.size() > expected.size()) expected.resize(written.size());
    std::copy(written.begin(), written.end(), expected.begin());
    ASSERT_EQ(p.engine.Gram.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(p.engine.Gram[i], expected[i]) << i;
  }
  EXPECT_GT(p.engine.Gram.size(), 1001u);  // some grammar did outgrow the first table
}

TEST(ParseGrammar, EverySumAFaultyLineReachesIsKeptExactly) {
  // Sums around the widths they are kept in: a byte, 32 bits, more.
  const std::string faulty = "w: [254] *a; [1] *b; [1] *c; [2147483647] *d; [2147483392] *e; [1] *f.";
  const std::vector<std::int64_t> sums = {254, 255, 256, 2147483903, 4294967295, 4294967296};
  auto expect_faulty_sums_from = [&](const Parse& p, std::size_t first) {
    for (std::size_t i = first; i < sums.size(); ++i) {
      EXPECT_EQ(p.engine.Gram[i], (TGram{"w", sums[i], std::string("*") + static_cast<char>('a' + i)})) << i;
    }
  };
  Parse p;
  ASSERT_FALSE(p.Run({"ZINNEN", faulty}));
  expect_faulty_sums_from(p, 0);
  // A good grammar over the first entry leaves the others as they were.
  ASSERT_TRUE(p.Run({"ZINNEN", "v: [100] *v."}));
  EXPECT_EQ(p.engine.Gram[0], (TGram{"v", 100, "*v"}));
  expect_faulty_sums_from(p, 1);
  // One over all of them, and the faulty line again.
  ASSERT_TRUE(p.Run({"ZINNEN", "x: [10] *a; [10] *b; [10] *c; [10] *d; [10] *e; [50] *f."}));
  for (std::size_t i = 0; i < sums.size(); ++i) EXPECT_EQ(p.engine.Gram.Cumulative(i), i < 5 ? 10 * (i + 1) : 100);
  ASSERT_FALSE(p.Run({"ZINNEN", faulty}));
  expect_faulty_sums_from(p, 0);
}

// Runs the one rule line `line`, which holds the chance "[x] *bad" near its
// end: the run stops there with its box.
void RunToTheBadChance(Parse& p, const std::string& line) {
  ASSERT_FALSE(p.Run({"ZINNEN", line}));
  EXPECT_EQ(p.host.boxes, std::vector<Box>{ErrorBox("Fout in kansnotatie in regel 2\n\r [r : [x]*bad;]")});
}

TEST(ParseGrammar, ALineOfMegabytesKeepsWhatTheRunKeepsAfterALateFault) {
  // A line of a few MB is read where it lies, and the pages it has been read
  // past go back on the way; a fault near its end must still leave exactly
  // the rest of the line: what the alternatives taken did not remove.
  constexpr int kTaken = 300000;
  constexpr int kDistinct = 50000;
  std::string line = "r:";
  for (int k = 0; k < kTaken; ++k) line += (k ? "; [0] *w" : " [0] *w") + std::to_string(k % kDistinct);
  // After the fault: one taken before (it goes), a new one twice (never
  // taken, so both stay), another taken before, and the last alternative.
  line += "; [x] *bad; [0] *w7; [0] *nieuw; [0] *nieuw; [0] *w49999; [100] *eind.";
  ASSERT_GT(line.size(), std::size_t{3} << 20);

  Parse p;
  ASSERT_NO_FATAL_FAILURE(RunToTheBadChance(p, line));
  EXPECT_EQ(p.engine.GramLines[1], "[x]*bad;[0]*nieuw;[0]*nieuw;[100]*eind;");
  for (const int k : {0, 1, 7, 12345, kDistinct - 1}) {
    EXPECT_EQ(p.engine.Gram[static_cast<std::size_t>(k)], (TGram{"r", 0, "*w" + std::to_string(k)})) << k;
  }
  // Nothing past the distinct alternatives was written: the table's first
  // empty entries from before stay as they were.
  EXPECT_EQ(p.engine.Gram.size(), static_cast<std::size_t>(kDistinct));
}

TEST(ParseGrammar, ALineOfMegabytesWhoseFirstAlternativeJoinsKeepsWhatTheRunKeeps) {
  // The first alternative is the end of every tenth segment: taking it
  // joins each of those to the segment after it, all down the line, and
  // the joined texts are alternatives of their own.  The line is written
  // anew where it lies, and the pages it no longer fills go back; a fault
  // near its end must leave the rest exactly as the joins left it.
  constexpr int kWords = 200001;
  std::string line = "r: [0] *a";
  for (int k = 0; k < kWords; ++k) line += "; [0] *w" + std::to_string(k) + (k % 10 == 9 ? " [0] *a" : "");
  // After the fault: one taken before (it goes), the halves of a joined one
  // (never taken alone, so they stay), the joined one itself and the first
  // (they go), a new one twice, and one that the first joined to the next.
  line += "; [x] *bad; [0] *w5; [0] *w9; [0] *w9 [0] *w10; [0] *w10; [0] *a; [0] *nieuw; [0] *nieuw; "
          "[0] *w123 [0] *a; [0] *zz; [100] *eind.";
  ASSERT_GT(line.size(), std::size_t{2} << 20);

  Parse p;
  ASSERT_NO_FATAL_FAILURE(RunToTheBadChance(p, line));
  EXPECT_EQ(p.engine.GramLines[1], "[x]*bad;[0]*w9;[0]*w10;[0]*nieuw;[0]*nieuw;[0]*w123[0]*zz;[100]*eind;");
  // The first, then the words, every tenth joined to the next.
  EXPECT_EQ(p.engine.Gram[0], (TGram{"r", 0, "*a"}));
  EXPECT_EQ(p.engine.Gram[1], (TGram{"r", 0, "*w0"}));
  EXPECT_EQ(p.engine.Gram[9], (TGram{"r", 0, "*w8"}));
  EXPECT_EQ(p.engine.Gram[10], (TGram{"r", 0, "*w9[0]*w10"}));
  EXPECT_EQ(p.engine.Gram[11], (TGram{"r", 0, "*w11"}));
  ASSERT_EQ(p.engine.Gram.size(), static_cast<std::size_t>(1 + kWords - kWords / 10));
  EXPECT_EQ(p.engine.Gram[p.engine.Gram.size() - 1], (TGram{"r", 0, "*w199999[0]*w200000"}));
}

TEST(ParseGrammar, ALineOfMegabytesOfManyJoinsKeepsWhatTheRunKeeps) {
  // Each block takes "[0] *aK" and "[0] *bK", which end the two segments
  // after them.  "y[0] *bK" goes with the second and leaves "y" for the next
  // segment; "x[0] *aK" goes with the first, taken earlier, so it leaves "x"
  // before the "y" has come, and the "y" passes on over it.  "[0] *cK" gets
  // both, as "yx[0] *cK", and stays.  Many alternatives join, so the line
  // is read segment by segment where it lies, its pages going back on the
  // way; a fault near its end must leave the rest as the joins left it.
  constexpr int kBlocks = 60000;
  std::string line = "r: [0] *eerst";
  for (int k = 0; k < kBlocks; ++k) {
    const std::string n = std::to_string(k);
    line += "; [0] *a" + n + "; [0] *b" + n + "; y[0] *b" + n + "; x[0] *a" + n + "; [0] *c" + n;
  }
  // After the fault: a segment that the first of block 5 takes, leaving
  // "z"; a text that was taken only with a join in front of it, so it stays
  // and gets the "z"; a new one; the same with block 3's second.
  line += "; [x] *bad; z[0] *a5; [0] *c9; [0] *nieuw; w[0] *b3; [0] *c9; [100] *eind.";
  ASSERT_GT(line.size(), std::size_t{2} << 20);

  Parse p;
  ASSERT_NO_FATAL_FAILURE(RunToTheBadChance(p, line));
  EXPECT_EQ(p.engine.GramLines[1], "[x]*bad;z[0]*c9;[0]*nieuw;w[0]*c9;[100]*eind;");
  // Three of each block: the joined one's body is what follows its "]".
  ASSERT_EQ(p.engine.Gram.size(), static_cast<std::size_t>(1 + 3 * kBlocks));
  EXPECT_EQ(p.engine.Gram[0], (TGram{"r", 0, "*eerst"}));
  EXPECT_EQ(p.engine.Gram[1], (TGram{"r", 0, "*a0"}));
  EXPECT_EQ(p.engine.Gram[2], (TGram{"r", 0, "*b0"}));
  EXPECT_EQ(p.engine.Gram[3], (TGram{"r", 0, "*c0"}));
  EXPECT_EQ(p.engine.Gram[3 * kBlocks], (TGram{"r", 0, "*c" + std::to_string(kBlocks - 1)}));
}

}  // namespace
}  // namespace praatwiel
