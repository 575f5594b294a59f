// The choice of an alternative and the draws it is made with.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fake_host.h"
#include "sums.h"
#include "praatwiel/engine.h"
#include "praatwiel/random.h"

namespace praatwiel {
namespace {

using testing::FakeHost;

using testing::kSums;

// Every draw from 1 to 100 in turn.
struct EveryDraw : DrawSource {
  int next = 0;
  int Draw() override { return next++ % 100 + 1; }
};

std::string HundredOfOne() {
  std::string line = "x:";
  for (int a = 0; a < 100; ++a) line += (a ? "; [1] *w" : " [1] *w") + std::to_string(a);
  return line + ".";
}

std::string ZerosThen(int zeros) {
  std::string line = "x:";
  for (int a = 0; a < zeros; ++a) line += " [0] *z" + std::to_string(a) + ";";
  return line + " [100] *raak.";
}

// Each chance wins exactly its own share of the 100 draws.
TEST(ChooseAlternative, EachChanceWinsItsShareOfTheDraws) {
  struct Case {
    std::string line;
    std::vector<std::string> bodies;
    std::vector<int> wins;
  };
  const std::vector<Case> cases = {
      {"x: [11] *1; [11] *2; [11] *3; [11] *4; [11] *5; [11] *6; [11] *7; [11] *8; [12] *9.",
       {"*1", "*2", "*3", "*4", "*5", "*6", "*7", "*8", "*9"},
       {11, 11, 11, 11, 11, 11, 11, 11, 12}},
      {"x: [1] *a; [99] *b.", {"*a", "*b"}, {1, 99}},
      {"x: [99] *a; [1] *b.", {"*a", "*b"}, {99, 1}},
      {"x: [0] *a; [50] *b; [50] *c.", {"*a", "*b", "*c"}, {0, 50, 50}},
      {"x: [50] *a; [50] *b; [0] *c.", {"*a", "*b", "*c"}, {50, 50, 0}},
      {"x: [100] *a.", {"*a"}, {100}},
      // Sums that jump over draws, and chances of 0 first, in the middle and
      // last, in a rule short enough to be counted through and in one long
      // enough for a table of the draws.
      {"x: [0] *a; [30] *b; [0] *c; [70] *d; [0] *e.", {"*a", "*b", "*c", "*d", "*e"}, {0, 30, 0, 70, 0}},
      {"x: [0] *a; [7] *b; [0] *c; [0] *d; [33] *e; [10] *f; [0] *g; [20] *h; [30] *i; [0] *j.",
       {"*a", "*b", "*c", "*d", "*e", "*f", "*g", "*h", "*i", "*j"},
       {0, 7, 0, 0, 33, 10, 0, 20, 30, 0}},
      {"x: [1] *a; [1] *b; [1] *c; [1] *d; [1] *e; [1] *f; [1] *g; [1] *h; [91] *i; [1] *j.",
       {"*a", "*b", "*c", "*d", "*e", "*f", "*g", "*h", "*i", "*j"},
       {1, 1, 1, 1, 1, 1, 1, 1, 91, 1}},
      {"x: [0] *a; [7] *b; [0] *c; [3] *d; [33] *e; [10] *f; [0] *g; [20] *h; [1] *i; [4] *j; [2] *k; [20] *l; "
       "[0] *m; [0] *n.",
       {"*a", "*b", "*c", "*d", "*e", "*f", "*g", "*h", "*i", "*j", "*k", "*l", "*m", "*n"},
       {0, 7, 0, 3, 33, 10, 0, 20, 1, 4, 2, 20, 0, 0}},
      // Lists are chosen alike.
      {"x: [5] a, b; [5] c; [5] d; [5] e; [5] f; [5] g; [5] h; [5] i; [60] *j,*k.",
       {"a,b", "c", "*j,*k"},
       {5, 5, 60}},
      {"x: [5] a, b; [5] c; [5] d; [5] e; [5] f; [5] g; [5] h; [5] i; [5] j; [5] k; [5] l; [5] m; [40] *j,*k.",
       {"a,b", "c", "*j,*k"},
       {5, 5, 40}},
      // The last line of 100 alternatives of 1, and a rule whose only
      // alternative a draw reaches lies far behind its first.
      {HundredOfOne(), {"*w0", "*w1", "*w50", "*w98", "*w99"}, {1, 1, 1, 1, 1}},
      {ZerosThen(300), {"*z0", "*z299", "*raak"}, {0, 0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EveryDraw every;
    Engine engine(every);
    FakeHost host;
    engine.GramLines = {"ZINNEN", c.line};
    engine.LastLine = 1;
    ASSERT_TRUE(engine.ParseGrammar(host));
    std::map<std::string, int> wins;
    for (int r = 1; r <= 100; ++r) ++wins[*engine.ChooseAlternative("x")];
    for (std::size_t i = 0; i < c.bodies.size(); ++i) EXPECT_EQ(wins[c.bodies[i]], c.wins[i]) << c.bodies[i];
  }
}

// After a failed parse the table holds the faulty line's entries, whose sums
// stop short of 100, among the earlier grammar's: a choice stays within the
// rule, and the draws above its last sum choose nothing.
TEST(ChooseAlternative, AfterAFailedParseTheDrawsPastTheLastSumChooseNothing) {
  // The earlier grammar leaves 12 entries in use; the second line's first
  // twelve have chances of 0.
  std::string zeros = "x:";
  for (int a = 0; a < 20; ++a) zeros += " [0] *z" + std::to_string(a) + ";";
  for (const std::string& line : {std::string("x: [30] *a; [20] *b."), zeros + " [50] *c."}) {
    SCOPED_TRACE(line.substr(0, 40));
    EveryDraw every;
    Engine engine(every);
    FakeHost host;
    engine.GramLines = LineList(std::string(kSums));
    engine.LastLine = static_cast<std::int32_t>(engine.GramLines.size()) - 1;
    ASSERT_TRUE(engine.ParseGrammar(host));
    engine.GramLines = {"ZINNEN", line};
    engine.LastLine = 1;
    ASSERT_FALSE(engine.ParseGrammar(host));
    std::map<std::string, int> wins;
    for (int r = 1; r <= 100; ++r) ++wins[engine.ChooseAlternative("x").value_or("(geen)")];
    std::map<std::string, int> expected;
    for (int r = 1; r <= 100; ++r) {
      std::string chosen = "(geen)";
      for (std::int32_t i = 0; i < engine.GramCount; ++i) {
        const TGram entry = engine.Gram[static_cast<std::size_t>(i)];
        if (entry.Symbol == "x" && entry.Cumulative >= r) {
          chosen = entry.Alternative;
          break;
        }
      }
      ++expected[chosen];
    }
    EXPECT_EQ(wins, expected);
    EXPECT_GT(expected["(geen)"], 0);
  }
}

// What a scan of the table's entries gives for each draw, by symbol name.
std::map<std::string, int> ScannedWins(const Engine& engine, const std::string& symbol) {
  std::map<std::string, int> wins;
  for (int r = 1; r <= 100; ++r) {
    std::string chosen = "(geen)";
    for (std::int32_t i = 0; i < engine.GramCount; ++i) {
      const TGram entry = engine.Gram[static_cast<std::size_t>(i)];
      if (entry.Symbol == symbol && entry.Cumulative >= r) {
        chosen = entry.Alternative;
        break;
      }
    }
    ++wins[chosen];
  }
  return wins;
}

// After a failed parse the entries past the faulty line are an earlier
// grammar's, numbered as its symbols were: one that has the faulty line's
// number is still no part of its rule.
TEST(ChooseAlternative, AfterAFailedParseARuleEndsWithTheLinesOfThatParse) {
  struct Case {
    std::string earlier, faulty, symbol;
  };
  const std::vector<Case> cases = {
      // The earlier b (number 1, as r is now) goes on below the faulty r
      // with lower sums, then 100.
      {"ZINNEN\na: [100] *1.\nb: [5] *2; [5] *3; [90] *4.\n", "ZINNEN\nq: [100] *x.\nr: [50] *y.\n", "r"},
      // The same with a rule long enough for a table of the draws.
      {"ZINNEN\na: [100] *1.\nb: [1] *2; [1] *3; [1] *4; [1] *5; [1] *6; [1] *7; [1] *8; [1] *9; [1] *10; [1] *11; "
       "[1] *12; [1] *13; [1] *14; [87] *15.\n",
       "ZINNEN\nq: [100] *x.\nr: [50] *y.\n", "r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faulty);
    EveryDraw every;
    Engine engine(every);
    FakeHost host;
    engine.GramLines = LineList(c.earlier);
    engine.LastLine = static_cast<std::int32_t>(engine.GramLines.size()) - 1;
    ASSERT_TRUE(engine.ParseGrammar(host));
    engine.GramLines = LineList(c.faulty);
    engine.LastLine = static_cast<std::int32_t>(engine.GramLines.size()) - 1;
    ASSERT_FALSE(engine.ParseGrammar(host));
    std::map<std::string, int> wins;
    for (int r = 1; r <= 100; ++r) ++wins[engine.ChooseAlternative(c.symbol).value_or("(geen)")];
    EXPECT_EQ(wins, ScannedWins(engine, c.symbol));
  }
}

TEST(Generator, DrawsAreEvenAndTheSameForTheSameSeed) {
  Generator a(7), b(7), c(8);
  std::vector<int> counts(101, 0);
  bool differs = false;
  constexpr int kDraws = 1'000'000;
  for (int i = 0; i < kDraws; ++i) {
    const int r = a.Draw();
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 100);
    ASSERT_EQ(r, b.Draw());
    differs |= r != c.Draw();
    ++counts[static_cast<std::size_t>(r)];
  }
  EXPECT_TRUE(differs);
  // 10,000 expected per value; six standard deviations is about 600.
  for (int r = 1; r <= 100; ++r) {
    EXPECT_NEAR(counts[static_cast<std::size_t>(r)], kDraws / 100, 600) << r;
  }
  // Seeded runs are reproducible everywhere only while the generator stays
  // this one: a change here changes every seeded run's sentences.
  Generator fixed(1);
  EXPECT_EQ(fixed.Next(), 0x54352d7fu);
  EXPECT_EQ(fixed.Next(), 0x6ac20236u);
}

}  // namespace
}  // namespace praatwiel
