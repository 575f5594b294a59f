// "Maak Zinnen" from the count field to the sentences: the run's outcomes,
// its messages and boxes, the finishing of a sentence.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "fake_host.h"
#include "sums.h"
#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "praatwiel/text.h"
#include "run/sentence.h"
#include "temp_dir.h"

namespace praatwiel {
namespace {

using testing::Box;
using testing::ErrorBox;
using testing::FakeHost;
using testing::InfoBox;
using testing::TempDir;

using testing::kSums;

// A run of "Maak Zinnen" on a grammar file in a folder of its own.
struct GrammarRun {
  TempDir dir;
  Generator draws{42};
  Engine engine{draws};
  FakeHost host;

  explicit GrammarRun(const std::string& grammar = kSums, const std::string& count = "3") {
    host.grammar_file = dir.Write("test.grammatica", grammar);
    host.count_text = count;
  }
  RunOutcome Go() {
    host.boxes.clear();
    return engine.MakeSentences(host);
  }
};

TEST(MakeSentences, TheCountFieldDecidesHowManySentences) {
  struct Case {
    std::string text;
    std::size_t sentences;
    std::vector<Box> boxes;
    std::string field_after;
  };
  const Box summary = InfoBox("Grammatica bestaat uit 12 regels.");
  const std::vector<Case> cases = {
      {" 7", 7, {summary}, " 7"},
      {"+7", 7, {summary}, "+7"},
      {"$A", 10, {summary}, "$A"},
      {"x0A", 10, {summary}, "x0A"},
      {"0x0A", 10, {summary}, "0x0A"},
      {"$FFFFFFFF", 0, {summary}, "$FFFFFFFF"},
      {"100", 100, {summary}, "100"},
      {"250", 100, {InfoBox("Maximum aantal zinnen is 100."), summary}, "100"},
      {"0", 0, {summary}, "0"},
      {"-3", 0, {summary}, "-3"},
      {"Aantal?", 0, {ErrorBox("Geef aantal zinnen op. Voorstel: 3 ")}, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GrammarRun run(kSums, c.text);
    run.Go();
    EXPECT_EQ(run.host.sentences.size(), c.sentences);
    EXPECT_EQ(run.host.boxes, c.boxes);
    EXPECT_EQ(run.host.count_text, c.field_after);
  }

  // After "Aantal?" the field says 3, and the next click makes 3 sentences.
  GrammarRun run(kSums, "Aantal?");
  run.Go();
  EXPECT_TRUE(run.engine.GramLines.empty());  // nothing was read
  run.Go();
  EXPECT_EQ(run.host.sentences.size(), 3u);
}

TEST(MakeSentences, ACountThatIsNoIntegerEndsTheRunBeforeAnythingChanges) {
  for (const std::string text : {"7 ", "", "zeven"}) {
    SCOPED_TRACE(text);
    GrammarRun run(kSums, "5");
    run.Go();
    run.host.count_text = text;
    try {
      run.Go();
      ADD_FAILURE() << "no fault";
    } catch (const PlatformFault& fault) {
      EXPECT_EQ(std::string(fault.what()), "'" + text + "' is not a valid integer value");
    }
    EXPECT_EQ(run.engine.SentenceCount, 5);
    EXPECT_FALSE(run.engine.GramLines.empty());  // the earlier run's lines, not a new list
    EXPECT_EQ(run.host.sentences.size(), 5u);
  }
}

TEST(MakeSentences, AFailedAllocationEndsTheRunWithAMessageAndTheEngineGoesOn) {
  // The sentence list that cannot grow any more stands for any allocation of
  // the run that fails.
  struct FullHost : FakeHost {
    void AppendSentence(const std::string& sentence) override {
      if (sentences.size() == 1) throw std::bad_alloc();
      FakeHost::AppendSentence(sentence);
    }
  };
  TempDir dir;
  Generator draws{42};
  Engine engine{draws};
  FullHost full;
  full.grammar_file = dir.Write("test.grammatica", kSums);
  full.count_text = "3";
  EXPECT_EQ(engine.MakeSentences(full), RunOutcome::Ended);
  EXPECT_EQ(full.boxes, (std::vector<Box>{InfoBox("Grammatica bestaat uit 12 regels."),
                                          ErrorBox("Niet genoeg geheugen voor deze grammatica.")}));
  EXPECT_EQ(full.sentences.size(), 1u);  // what was made before stays
  // The next run on the same engine goes as ever.
  FakeHost host;
  host.grammar_file = full.grammar_file;
  host.count_text = "3";
  EXPECT_EQ(engine.MakeSentences(host), RunOutcome::Completed);
  EXPECT_EQ(host.sentences.size(), 3u);
}

TEST(MakeSentences, NoEndingOfARunMakesTheTableGrow) {
  // A grammar of some size, whose run may end in every way there is: its
  // last line (or a first rule put before it) and the count are what change.
  // The rule of one long word makes a sentence too long in a few choices.
  std::string rules = "ZINNEN\nStart: [100] r0.\nlang: [100] *" + std::string(100000, 'z') + ".\n";
  for (int r = 0; r < 200; ++r) {
    rules += "r" + std::to_string(r) + ": [50] *" + std::string(60, 'a') + std::to_string(r) + "; [50] *b.\n";
  }
  struct Ending {
    const char* name;
    std::string last_line;
    std::string count;
  };
  const std::vector<Ending> endings = {
      {"normal", "", "3"},
      {"no integer", "x: [] *a.", "3"},
      {"no integer past 32 bits", "x: [50] *a; [2147483648] *b.", "3"},
      {"missing period", "x: [100] *a", "3"},
      {"no colon", "x [100] *a.", "3"},
      {"chance notation", "x: [5x] *a.", "3"},
      {"sum of chances", "x: [50] *a.", "3"},
      {"count no integer", "", "zeven"},
      {"no rewrite", "Start: [100] weg.", "3"},
      {"sentence too long", "r199: [100] lang, r199.", "1"},
  };
  TempDir dir;
  Generator draws{1};
  Engine engine{draws};
  // Each ending's grammar file, written once.
  std::vector<std::string> files;
  for (const Ending& ending : endings) {
    std::string grammar = rules + ending.last_line + "\n";
    if (ending.last_line.starts_with("Start:") || ending.last_line.starts_with("r199:")) {
      grammar = "ZINNEN\n" + ending.last_line + "\n" + rules.substr(7);
    }
    files.push_back(dir.Write("g" + std::to_string(files.size()) + ".grammatica", grammar));
  }
  auto run = [&](std::size_t e) {
    FakeHost host;
    host.grammar_file = files[e];
    host.count_text = endings[e].count;
    try {
      engine.MakeSentences(host);
    } catch (const PlatformFault&) {
    }
  };
  // Compare the table with what normal runs leave, at most.
  std::size_t normal = 0;
  for (int r = 0; r < 5; ++r) {
    run(0);
    normal = std::max(normal, engine.Gram.MemoryBytes());
  }
  ASSERT_GT(normal, 100000u);
  // Another last line may leave its symbol behind and room for its few
  // bytes more; a run that kept its texts would add over 100 KB each time.
  normal += 1024;
  for (std::size_t e = 0; e < endings.size(); ++e) {
    SCOPED_TRACE(endings[e].name);
    for (int r = 0; r < 100; ++r) run(e);
    EXPECT_LE(engine.Gram.MemoryBytes(), normal);
    run(0);
    EXPECT_LE(engine.Gram.MemoryBytes(), normal);
  }
  // A run that memory cannot hold.
  struct FullHost : FakeHost {
    void AppendSentence(const std::string&) override { throw std::bad_alloc(); }
  };
  for (int r = 0; r < 100; ++r) {
    FullHost full;
    full.grammar_file = files[0];
    full.count_text = "3";
    EXPECT_EQ(engine.MakeSentences(full), RunOutcome::Ended);
  }
  EXPECT_LE(engine.Gram.MemoryBytes(), normal);
}

TEST(MakeSentences, FileFaults) {
  // No grammar chosen: only the message.
  {
    GrammarRun run;
    run.host.grammar_file.clear();
    EXPECT_EQ(run.Go(), RunOutcome::Ended);
    EXPECT_EQ(run.host.boxes, std::vector<Box>{ErrorBox("Er is nog geen grammatica geopend...")});
    EXPECT_TRUE(run.host.sentences.empty());
  }
  // A file that cannot be opened: the new list stays empty, LastLine keeps its value.
  for (const char* name : {"missing.grammatica", ""}) {
    GrammarRun run;
    run.Go();
    const std::string path = run.dir.Path(name);
    run.host.grammar_file = path;
    try {
      run.Go();
      ADD_FAILURE() << "no fault";
    } catch (const PlatformFault& fault) {
      const std::string cause = *name ? "No such file or directory" : "Is a directory";
      EXPECT_EQ(std::string(fault.what()), "Cannot open file \"" + FullPath(path) + "\". " + cause);
    }
    EXPECT_TRUE(run.engine.GramLines.empty());
    EXPECT_EQ(run.engine.LastLine, 4);
  }
  // An empty file has no mode line to read.
  {
    GrammarRun run("");
    try {
      run.Go();
      ADD_FAILURE() << "no fault";
    } catch (const PlatformFault& fault) {
      EXPECT_EQ(FaultDisplayText(fault.what()), "List index out of bounds (0)");
    }
  }
}

TEST(MakeSentences, TheModeLineChoosesSentencesOrStrings) {
  const std::string rules = "Zin: [100] *een *kat *slaapt.\r\n";
  const std::map<std::string, std::string> cases = {
      {"ZINNEN", "Een kat slaapt"},   {"ZINNEN en meer", "Een kat slaapt"}, {"zinnen", "Eenkatslaapt"},
      {" ZINNEN", "Eenkatslaapt"},    {"", "Eenkatslaapt"},                 {"ZINNE", "Eenkatslaapt"},
  };
  for (const auto& [mode, sentence] : cases) {
    SCOPED_TRACE(mode);
    GrammarRun run(mode + "\r\n" + rules, "1");
    run.Go();
    EXPECT_EQ(run.host.sentences, std::vector<std::string>{sentence});
  }
}

// The worked examples, with the draws they give: every draw is used by one choice.
TEST(MakeSentences, WorkedExamplesWithScriptedDraws) {
  struct Case {
    std::string grammar;
    std::vector<int> draws;
    std::string sentence;
  };
  const std::string letters =
      "drie letters\r\nWoord : [100] letter, letter, letter.\r\nletter : [25] *a; [25] *c; [25] *g; [25] *t.\r\n";
  const std::string final_mark =
      "ZINNEN\r\nZin : [100] onderwerp, werkwoord, punt.\r\nonderwerp : [60] *de*kat; [40] *een, *hond.\r\n"
      "werkwoord : [50] *slaapt; [50] *blaft.\r\npunt : [70] *.; [30] *!.\r\n";
  const std::vector<Case> cases = {
      {kSums, {57, 30, 12, 95, 64}, "3 + 9 ="},
      {"strings\r\n" + kSums.substr(8), {57, 30, 12, 95, 64}, "3+9="},
      {letters, {9, 60, 3, 80}, "Gat"},
      {final_mark, {9, 75, 20, 40}, "Een hond slaapt."},
      {final_mark, {9, 60, 51, 71}, "De kat blaft!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    TempDir dir;
    ScriptedDraws draws(c.draws);
    Engine engine(draws);
    FakeHost host;
    host.grammar_file = dir.Write("g.grammatica", c.grammar);
    host.count_text = "1";
    EXPECT_EQ(engine.MakeSentences(host), RunOutcome::Completed);
    EXPECT_EQ(host.sentences, std::vector<std::string>{c.sentence});
    EXPECT_TRUE(draws.Exhausted());
  }
}

TEST(FinishSentence, SpacingFinalMarkCapitalAndStrings) {
  struct Case {
    const char* expanded;
    const char* sentence;
    const char* string;
  };
  const Case cases[] = {
      {"*een*hond", "Een hond", "Eenhond"},
      {"*eenhond", "Eenhond", "Eenhond"},
      {"*", "", ""},
      {"**", "", ""},
      {"*de*kat*slaapt!", "De katslaapt!", "Dekatslaapt!"},  // the last space goes, not the one before the mark
      {"*de*kat*slaapt*!", "De kat slaapt!", "Dekatslaapt!"},
      {"*wat*?", "Wat?", "Wat?"},
      {"*\xE9\xE9n", "\xE9\xE9n", "\xE9\xE9n"},  // no ASCII letter first: no capital
      {"*ijs", "Ijs", "Ijs"},
      {"*a**b", "A  b", "Ab"},  // inner runs of spaces stay
      {"*#", ".", "."},
      {"*x*#", "X.", "X."},
      {"*x*.", "X.", "X."},
      {"*punt.", "Punt.", "Punt."},
      {"\t*tab", "Tab", "Tab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expanded);
    EXPECT_EQ(FinishSentence(c.expanded, true), c.sentence);
    EXPECT_EQ(FinishSentence(c.expanded, false), c.string);
  }
}

TEST(MakeSentences, SymbolsAndTerminalsAsTheyAreExpanded) {
  struct Case {
    std::string rules;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"s: [100] *een,*hond.", "Een hond"},
      {"s: [100] *een,hond.", "Eenhond"},
      {"s: [100] a, b.\r\na: [100] *de*kat.\r\nb: [100] *slaapt!.", "De katslaapt!"},
      {"s: [100] a, b, c.\r\na: [100] *de*kat.\r\nb: [100] *slaapt.\r\nc: [100] *!.", "De kat slaapt!"},
      {"s: [100] x, x.\r\nx: [50] *a; [50] *b.\r\nx: [100] *nooit.", ""},  // checked below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    GrammarRun run("ZINNEN\r\n" + c.rules + "\r\n", "50");
    run.Go();
    ASSERT_EQ(run.host.sentences.size(), 50u);
    if (!c.sentence.empty()) {
      EXPECT_EQ(run.host.sentences[0], c.sentence);
    } else {
      // A symbol with two rule lines only ever uses the first.
      for (const std::string& s : run.host.sentences) EXPECT_EQ(s.find("nooit"), std::string::npos) << s;
    }
  }
}

TEST(MakeSentences, EarlierLinesStayAboveNewOnes) {
  GrammarRun run(kSums, "2");
  run.Go();
  run.Go();
  EXPECT_EQ(run.host.sentences.size(), 4u);
}

TEST(MakeSentences, SeededRunsShareTheirChancesAsTheGrammarSays) {
  Generator draws(2026);
  Engine engine(draws);
  FakeHost host;
  TempDir dir;
  host.grammar_file = dir.Write("g.grammatica", "ZINNEN\r\nx: [11] *a; [1] *b; [0] *c; [88] *d.\r\n");
  std::map<std::string, int> seen;
  for (int run = 0; run < 1000; ++run) {
    host.sentences.clear();
    engine.GenerateFromFile(host, 100);
    for (const std::string& s : host.sentences) ++seen[s];
  }
  // 100,000 sentences: each share within six standard deviations.
  EXPECT_NEAR(seen["A"], 11000, 600);
  EXPECT_NEAR(seen["B"], 1000, 200);
  EXPECT_EQ(seen["C"], 0);
  EXPECT_NEAR(seen["D"], 88000, 600);
}

TEST(MakeSentences, ASymbolWithoutRuleEndsTheRunNotTheProgram) {
  struct Case {
    std::string rules;
    std::string symbol;
  };
  const std::vector<Case> cases = {
      {"s: [100] a.\r\n", "a"},
      {"s: [100] b,.\r\nb: [100] *b.\r\n", ""},  // a trailing comma names the empty symbol
      {"s: [100] b, *woord.\r\nb: [100] *b.\r\n", "*woord"},
      // The name is found again in the body it stands in, among names
      // without rules that are never reached.
      {"s: [100] dd, b.\r\nb: [100] *b.\r\n", "dd"},
      {"s: [100] b, c, dd.\r\nb: [100] *b.\r\nc: [100] y.\r\n", "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    GrammarRun run("ZINNEN\r\n" + c.rules, "5");
    EXPECT_EQ(run.Go(), RunOutcome::Ended);
    EXPECT_EQ(run.host.boxes,
              (std::vector<Box>{InfoBox(run.host.boxes.front().text),
                                ErrorBox("Hulpsymbool [" + c.symbol +
                                         "] wordt niet herschreven...\n\rMisschien een dubbele punt of komma vergeten in " +
                                         c.symbol + "?")}));
    EXPECT_EQ(run.host.editor_calls, std::vector<std::string>{"show"});
  }

}

TEST(MakeSentences, AGrammarWithoutRulesMakesNoSentenceAndNamesNoSymbol) {
  // After a grammar with rules, so that entry 0 still holds a symbol of it.
  for (const std::string& empty : {std::string("ZINNEN\r\n"), std::string("ZINNEN\r\n// niets\r\n\r\n")}) {
    SCOPED_TRACE(empty);
    GrammarRun run(kSums, "2");
    run.Go();
    run.host.grammar_file = run.dir.Write("leeg.grammatica", empty);
    EXPECT_EQ(run.Go(), RunOutcome::Ended);
    EXPECT_EQ(run.host.sentences.size(), 2u);
    EXPECT_EQ(run.host.boxes, (std::vector<Box>{InfoBox("Grammatica bestaat uit 0 regels."),
                                                ErrorBox("De grammatica bevat geen regels.")}));
    EXPECT_EQ(run.host.editor_calls, std::vector<std::string>{"show"});
  }
  // The first grammar of all, too; and asked for no sentences, there is no fault.
  GrammarRun fresh("ZINNEN\r\n", "1");
  EXPECT_EQ(fresh.Go(), RunOutcome::Ended);
  EXPECT_EQ(fresh.host.boxes.back(), ErrorBox("De grammatica bevat geen regels."));
  GrammarRun none("ZINNEN\r\n", "0");
  EXPECT_EQ(none.Go(), RunOutcome::Completed);
  EXPECT_EQ(none.host.boxes, std::vector<Box>{InfoBox("Grammatica bestaat uit 0 regels.")});
  EXPECT_TRUE(none.host.editor_calls.empty());
}

TEST(MakeSentences, RunawayExpansionEndsTheRunWithinItsLimits) {
  struct Case {
    std::string rules;
    std::string symbol;
  };
  const std::vector<Case> cases = {
      {"S: [100] S.", "S"},
      {"S: [100] S, S.", "S"},
      {"S: [100] T, S.\r\nT: [100] *a.", "S"},           // the choices run out first
      {"S: [100] T, S.\r\nT: [100] *abcdefghij.", "T"},  // T's terminal crosses the length limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    GrammarRun run("ZINNEN\r\nok: [100] *goed.\r\n", "1");
    run.Go();
    run.host.grammar_file = run.dir.Write("loop.grammatica", "ZINNEN\r\n" + c.rules + "\r\n");
    EXPECT_EQ(run.Go(), RunOutcome::Ended);
    ASSERT_EQ(run.host.boxes.size(), 2u);
    EXPECT_EQ(run.host.boxes[1], ErrorBox("De zin wordt te lang bij hulpsymbool [" + c.symbol +
                                          "]...\n\rHerschrijft een regel zichzelf zonder einde?"));
    EXPECT_EQ(run.host.sentences, std::vector<std::string>{"Goed"});
  }
}

TEST(MakeSentences, DeepButFiniteRecursionIsNoFault) {
  // 450,000 levels of S, each waiting for its X: far deeper than any call
  // stack, and with 900,001 choices a sentence still within the limit.
  GrammarRun run("ZINNEN\r\nS: [1] *eind; [99] S, X.\r\nX: [100] *x.\r\n", "3");
  struct Deep : DrawSource {
    int n = 0;
    int Draw() override { return n++ % 900'001 == 450'000 ? 1 : 100; }
  } deep;
  Engine engine(deep);
  EXPECT_EQ(engine.MakeSentences(run.host), RunOutcome::Completed);
  ASSERT_EQ(run.host.sentences.size(), 3u);
  EXPECT_EQ(run.host.sentences[0].substr(0, 6), "Eind x");
}

}  // namespace
}  // namespace praatwiel
