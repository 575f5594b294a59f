// praatwiel-cli --check, run as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chain_grammar.h"
#include "run_cli.h"

namespace praatwiel {
namespace {

using testing::Cli;
using testing::DoublingChain;
using testing::TempDir;
using Result = testing::CliResult;

TEST(PraatwielCliCheck, OneLinePerFindingByLineAndASummary) {
  TempDir dir;
  dir.Write("fout.grammatica",
            "ZINNEN\r\n"
            "Zin : [100] onderwerp, werkwoord.\r\n"
            "onderwerp : [60] *de kat; [40] *een hond.\r\n"
            "werkwoord : [50] *slaapt; [40] *blaft.\r\n"
            "onderwerp : [100] *niemand.\r\n"
            "bijzin : [100] werkwoord, Zinn.\r\n");
  const Result r = Cli(dir, {"--check", "./fout.grammatica"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "./fout.grammatica:4: fout: In regel 4 [werkwoord] klopt de som der kansen niet: 90. "
            "Of ontbreekt er een puntkomma?\n"
            "./fout.grammatica:5: waarschuwing: Nog een herschrijfregel voor [onderwerp]: deze wordt nooit gebruikt, "
            "alleen de eerste (regel 3).\n"
            "./fout.grammatica:6: fout: Hulpsymbool [Zinn] wordt niet herschreven... Bedoel je [Zin]?\n"
            "./fout.grammatica:6: waarschuwing: De herschrijfregel voor [bijzin] wordt vanuit het beginsymbool [Zin] "
            "nooit bereikt.\n"
            "2 fouten, 2 waarschuwingen; 4 herschrijfregels met 5 alternatieven.\n");
}

TEST(PraatwielCliCheck, WarningsAloneExitWithZero) {
  TempDir dir;
  const std::string path = dir.Write("w.grammatica", "ZINNEN\nS : [20] S, S; [80] *a; [0] *b.\n");
  const Result r = Cli(dir, {"--check", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, path + ":2: waarschuwing: Het alternatief met kans 0 (*b) wordt nooit gekozen.\n"
                   "0 fouten, 1 waarschuwing; 1 herschrijfregel met 3 alternatieven; verwachte zinslengte 1,3 "
                   "eindsymbolen.\n");

  const Result sums = Cli(dir, {"--check", PRAATWIEL_EXAMPLES "/sommen.grammatica"});
  EXPECT_EQ(sums.status, 0);
  EXPECT_EQ(sums.out,
            "0 fouten, 0 waarschuwingen; 4 herschrijfregels met 12 alternatieven; verwachte zinslengte 4,0 "
            "eindsymbolen.\n");
}

// A message of the run that is hard to read gets a plain sentence first in
// the check; the run itself shows its message as ever.
TEST(PraatwielCliCheck, AHardMessageGetsAPlainSentenceFirst) {
  TempDir dir;
  dir.Write("punt.grammatica", "ZINNEN\nZin : [100] *de*kat.\nwerkwoord: [50] *slaapt; [50] *blaft\n");
  const Result check = Cli(dir, {"--check", "punt.grammatica"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "punt.grammatica:3: fout: Deze regel eindigt niet met een punt. Maak Zinnen meldt: Fout: Punt ontbreekt in "
            "regel:  werkwoord:[50]*slaapt;[50]*blaft3: .\n"
            "1 fout, 0 waarschuwingen; 1 herschrijfregel met 1 alternatief.\n");
  const Result run = Cli(dir, {"punt.grammatica", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Fout: Punt ontbreekt in regel: \nwerkwoord:[50]*slaapt;[50]*blaft3: .\n");
}

// Large numbers in the summary are grouped by thousands, as Dutch writes
// them.
TEST(PraatwielCliCheck, TheSummaryGroupsThousands) {
  TempDir dir;
  // S names 999 words and U; U names T ten times, and T is on average 100
  // words long: 1,999 words from 1,003 rules.
  std::string grammar = "ZINNEN\nS : [100] ";
  std::string rules;
  for (int i = 1; i <= 999; ++i) {
    grammar += "r" + std::to_string(i) + ", ";
    rules += "r" + std::to_string(i) + " : [100] *r.\n";
  }
  grammar += "U.\n" + rules + "U : [100] T, T, T, T, T, T, T, T, T, T.\nT : [99] A, T; [1] A.\nA : [100] *a.\n";
  const std::string path = dir.Write("groot.grammatica", grammar);
  const Result r = Cli(dir, {"--check", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 fouten, 0 waarschuwingen; 1.003 herschrijfregels met 1.004 alternatieven; verwachte zinslengte "
                   "1.999,0 eindsymbolen.\n");
}

// The mean is rounded half up in decimal, not as the nearest double falls;
// past what the run's sentence limit allows it is warned about, and a mean
// too large to write out is written as a power of ten.
TEST(PraatwielCliCheck, TheMeanLengthIsRoundedInDecimalAndWrittenRightAtAnySize) {
  struct Case {
    const char* what;
    std::string grammar;
    std::string out;  // after the path and its colon, or the summary alone
  };
  const std::string too_long =
      "meer dan de lengtegrens van 1.000.000 tekens toelaat: Maak Zinnen stopt dan vaak met 'De zin wordt te "
      "lang'.\n";
  const std::vector<Case> cases = {
      {"1,15", "ZINNEN\nS : [85] *a; [15] A, A.\nA : [100] *a.\n",
       "0 fouten, 0 waarschuwingen; 2 herschrijfregels met 3 alternatieven; verwachte zinslengte 1,2 eindsymbolen.\n"},
      {"1,45", "ZINNEN\nS : [55] *a; [45] A, A.\nA : [100] *a.\n",
       "0 fouten, 0 waarschuwingen; 2 herschrijfregels met 3 alternatieven; verwachte zinslengte 1,5 eindsymbolen.\n"},
      // 2.75 / 0.04, the divisor one rounding off.
      {"68,75", "ZINNEN\nS : [96] S, W; [4] W.\nW : [25] A, A; [75] A, A, A.\nA : [100] *a.\n",
       "0 fouten, 0 waarschuwingen; 3 herschrijfregels met 5 alternatieven; verwachte zinslengte 68,8 eindsymbolen.\n"},
      {"2^19, under the limit", DoublingChain(19, 100),
       "0 fouten, 0 waarschuwingen; 20 herschrijfregels met 20 alternatieven; verwachte zinslengte 524.288,0 "
       "eindsymbolen.\n"},
      {"2^20, over the limit", DoublingChain(20, 100),
       ":2: waarschuwing: De verwachte zinslengte is 1.048.576,0 eindsymbolen, " + too_long +
           "0 fouten, 1 waarschuwing; 21 herschrijfregels met 21 alternatieven; verwachte zinslengte 1.048.576,0 "
           "eindsymbolen.\n"},
      // 3 * 1.2^2000 - 2.
      {"2,000 levels", DoublingChain(2000, 60),
       ":2: waarschuwing: De verwachte zinslengte is ongeveer 6,9 \u00D7 10\u00B9\u2075\u2078 eindsymbolen, " +
           too_long +
           "0 fouten, 1 waarschuwing; 2.001 herschrijfregels met 4.001 alternatieven; verwachte zinslengte ongeveer "
           "6,9 \u00D7 10\u00B9\u2075\u2078 eindsymbolen.\n"},
      // The same in a file of Windows-1252, which has no superscripts past 3:
      // its finding is in the file's encoding, the summary in UTF-8.
      {"2,000 levels in Windows-1252", "ZINNEN\n// caf\xE9" + DoublingChain(2000, 60).substr(6),
       ":3: waarschuwing: De verwachte zinslengte is ongeveer 6,9 \xD7 10^158 eindsymbolen, " + too_long +
           "0 fouten, 1 waarschuwing; 2.001 herschrijfregels met 4.001 alternatieven; verwachte zinslengte ongeveer "
           "6,9 \u00D7 10\u00B9\u2075\u2078 eindsymbolen.\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("gemiddeld.grammatica", c.grammar);
    const Result r = Cli(dir, {"--check", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out.starts_with(':') ? path + c.out : c.out);
  }
}

// A terminal longer than a sentence may be makes every run that picks it
// stop: the check warns exactly where the run stops.  The run drops a
// terminal's commas, and its "*" counts.
TEST(PraatwielCliCheck, ATerminalPastTheSentenceLimitIsWarnedOfWhereTheRunStops) {
  struct Case {
    const char* what;
    std::string text;  // the terminal, "*" and all
    bool too_long;
  };
  const std::string limit(999'999, 'a');
  const std::vector<Case> cases = {
      {"one character past the limit", "*" + limit + "a", true},
      {"at the limit", "*" + limit, false},
      {"past it only with its commas", "*" + limit + ",,", false},
      {"past it also without its commas", "*" + limit + ",a,", true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("lang.grammatica", "ZINNEN\nS : [100] " + c.text + ".\n");
    const Result run = Cli(dir, {path, "1"});
    EXPECT_EQ(run.status, c.too_long ? 1 : 0);
    EXPECT_EQ(run.err.find("De zin wordt te lang bij hulpsymbool [S]") != std::string::npos, c.too_long) << run.err;
    const Result check = Cli(dir, {"--check", path});
    EXPECT_EQ(check.status, 0);
    const std::string quoted = c.text.substr(0, 1000) + "...";
    const std::string warning =
        path + ":2: waarschuwing: Het eindsymbool '" + quoted + "' is 1.000.001 tekens lang, meer dan de lengtegrens "
        "van 1.000.000 tekens toelaat: Maak Zinnen stopt met 'De zin wordt te lang' zodra het gekozen wordt.\n";
    EXPECT_EQ(check.out.starts_with(warning), c.too_long) << check.out.substr(0, 300);
    EXPECT_NE(check.out.find(c.too_long ? "0 fouten, 1 waarschuwing;" : "0 fouten, 0 waarschuwingen;"),
              std::string::npos)
        << check.out.substr(0, 300);
  }
  // A terminal of chance 0 is never picked: it is told only as such.
  const std::string path = dir.Write("nul.grammatica", "ZINNEN\nS : [100] *a; [0] *" + limit + "aa.\n");
  const Result check = Cli(dir, {"--check", path});
  EXPECT_EQ(check.out.find("Het eindsymbool"), std::string::npos);
  EXPECT_NE(check.out.find("0 fouten, 1 waarschuwing;"), std::string::npos);
}

TEST(PraatwielCliCheck, AFileThatCannotBeReadIsAFault) {
  TempDir dir;
  const std::string missing = dir.Path("weg.grammatica");
  const Result r = Cli(dir, {"--check", missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Cannot open file \"" + missing + "\". No such file or directory.\n");
  // A folder cannot be read as a file either.
  const Result folder = Cli(dir, {"--check", dir.Path("")});
  EXPECT_EQ(folder.status, 1);
  EXPECT_TRUE(folder.err.starts_with("Cannot open file \"")) << folder.err;
  // An empty file is read, and holds no line.
  dir.Write("leeg.grammatica", "");
  const Result empty = Cli(dir, {"--check", "leeg.grammatica"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "leeg.grammatica:1: fout: List index out of bounds (0)\n"
                       "1 fout, 0 waarschuwingen; 0 herschrijfregels met 0 alternatieven.\n");
}

// A report is written whole, or the command says why not: under any limit
// of memory the findings of 300,000 rules that are never reached come out
// all of them, summary and all, or not at all with the message.
TEST(PraatwielCliCheck, AReportComesOutWholeOrWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
#else
  TempDir dir;
  std::string grammar = "ZINNEN\nS : [100] *a.\n";
  for (int i = 0; i < 300'000; ++i) grammar += "X" + std::to_string(i) + " : [100] *b.\n";
  dir.Write("onbereikt.grammatica", grammar);
  const Result whole = Cli(dir, {"--check", "onbereikt.grammatica"});
  ASSERT_EQ(whole.status, 0);
  ASSERT_TRUE(whole.out.ends_with("\n0 fouten, 300.000 waarschuwingen; 300.001 herschrijfregels met 300.001 "
                                  "alternatieven; verwachte zinslengte 1,0 eindsymbolen.\n"));
  for (int megabytes = 100; megabytes <= 500; megabytes += 20) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const Result r =
        Cli(dir, {"--check", "onbereikt.grammatica"}, {}, "ulimit -v " + std::to_string(megabytes * 1000) + "; ");
    ASSERT_NE(r.status, -1) << "ended by a signal";
    if (r.status == 0) {
      EXPECT_TRUE(r.out == whole.out) << r.out.size() << " bytes of " << whole.out.size();
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "Niet genoeg geheugen voor deze grammatica.\n");
    }
    // The check holds its findings and no copies of its report.
    if (megabytes == 500) {
      EXPECT_EQ(r.status, 0);
    }
  }
#endif
}

// Every report on a grammar: one that cannot be written is a fault, said
// once, never an exit status of 0 with a report cut short.
TEST(PraatwielCliCheck, AReportThatCannotBeWrittenIsAFault) {
  TempDir dir;
  std::string grammar = "ZINNEN\nS : [100] *a.\n";
  for (int i = 0; i < 10'000; ++i) grammar += "X" + std::to_string(i) + " : [100] *b.\n";
  dir.Write("onbereikt.grammatica", grammar);
  dir.Write("zinnen", "A\nB\n");
  for (const char* command : {"--check", "--statistiek", "--ontleed"}) {
    SCOPED_TRACE(command);
    const Result r = Cli(dir, {command, "onbereikt.grammatica"}, "/dev/full", {}, dir.Path("zinnen"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Schrijffout op de standaarduitvoer\n");
  }
}

// One line naming a million names that no rule rewrites: each is told once,
// in time linear in the line (a CPU budget that a search of the names told
// before, for each name, overruns many times).
TEST(PraatwielCliCheck, AMillionNamesThatNoRuleRewritesOnOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the budget is for an optimised build";
#else
  TempDir dir;
  constexpr int kNames = 1'000'000;
  std::string line = "ZINNEN\nS : [100] ";
  for (int i = 0; i < kNames; ++i) line += "n" + std::to_string(i) + ", ";
  // Each name a second time: told once all the same.
  for (int i = 0; i < kNames; ++i) line += "n" + std::to_string(i) + (i + 1 < kNames ? ", " : ".\n");
  dir.Write("namen.grammatica", line);
  const Result r = Cli(dir, {"--check", "namen.grammatica"}, {}, "ulimit -t 20; ");
  ASSERT_NE(r.status, -1) << "ended by a signal: past the budget";
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("namen.grammatica:2: fout: Hulpsymbool [n0] wordt niet herschreven... Misschien een "
                                "dubbele punt of komma vergeten in n0?\nnamen.grammatica:2: fout: Hulpsymbool [n1] "))
      << r.out.substr(0, 300);
  EXPECT_TRUE(r.out.ends_with("komma vergeten in n999999?\n1.000.000 fouten, 0 waarschuwingen; 1 herschrijfregel met 1 "
                              "alternatief.\n"))
      << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 300));
#endif
}

// Grammars as deep as the run itself can go, checked on a stack far smaller
// than any of them: nothing in the check recurses once per rule.
TEST(PraatwielCliCheck, DeepGrammarsOnASmallStack) {
  constexpr int kDepth = 100'000;
  // s0 to s99999, each rule naming the next; in a chain the last names
  // s100000, which ends, and in a ring s0.
  auto rules = [](const std::string& start, bool ring, auto&& rule) {
    std::string text = "ZINNEN\n" + start;
    for (int i = 0; i < kDepth; ++i) {
      text += rule("s" + std::to_string(i), "s" + std::to_string(ring ? (i + 1) % kDepth : i + 1));
    }
    return ring ? text : text + "s" + std::to_string(kDepth) + " : [100] *z.\n";
  };
  struct Case {
    const char* what;
    std::string grammar;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {"a chain", rules("", false, [](const std::string& s, const std::string& next) {
         return s + " : [50] *a; [50] " + next + ".\n";
       }),
       "0 fouten, 0 waarschuwingen; 100.001 herschrijfregels met 200.001 alternatieven; verwachte zinslengte 1,0 "
       "eindsymbolen.\n"},
      {"a chain that every sentence goes down", rules("", false, [](const std::string& s, const std::string& next) {
         return s + " : [100] " + next + ", w.\n";
       }) + "w : [100] *w.\n",
       "0 fouten, 0 waarschuwingen; 100.002 herschrijfregels met 100.002 alternatieven; verwachte zinslengte 100.001,0 "
       "eindsymbolen.\n"},
      {"a chain that no sentence reaches", rules("S : [100] *a.\n", false, [](const std::string& s, const std::string& next) {
         return s + " : [100] " + next + ".\n";
       }),
       "0 fouten, 100.001 waarschuwingen; 100.002 herschrijfregels met 100.002 alternatieven; verwachte zinslengte "
       "1,0 eindsymbolen.\n"},
      {"a ring", rules("", true, [](const std::string& s, const std::string& next) {
         return s + " : [50] *a; [50] " + next + ".\n";
       }),
       "0 fouten, 0 waarschuwingen; 100.000 herschrijfregels met 200.000 alternatieven; verwachte zinslengte 1,0 "
       "eindsymbolen.\n"},
      {"a ring at break-even", rules("", true, [](const std::string& s, const std::string& next) {
         return s + " : [50] *a; [50] " + next + ", " + next + ".\n";
       }),
       "0 fouten, 1 waarschuwing; 100.000 herschrijfregels met 200.000 alternatieven.\n"},
      {"a ring that never ends", rules("", true, [](const std::string& s, const std::string& next) {
         return s + " : [100] " + next + ".\n";
       }),
       "100.000 fouten, 0 waarschuwingen; 100.000 herschrijfregels met 100.000 alternatieven.\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("diep.grammatica", c.grammar);
    const Result r = Cli(dir, {"--check", "diep.grammatica"}, {}, "ulimit -s 256; ");
    ASSERT_NE(r.status, -1) << "ended by a signal";
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with(c.summary)) << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 500));
  }
}

TEST(PraatwielCliCheck, WrongUsageExitsWithTwo) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--check"}, {"--check", "a", "b"}}) {
    const Result r = Cli(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Gebruik: praatwiel-cli")) << r.err;
  }
}

}  // namespace
}  // namespace praatwiel
