// praatwiel-cli --check, run as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_cli.h"

namespace praatwiel {
namespace {

using testing::Cli;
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
            "./fout.grammatica:5: waarschuwing: Tweede regel voor [onderwerp]: deze regel wordt nooit gebruikt, "
            "alleen de eerste (regel 3).\n"
            "./fout.grammatica:6: fout: Hulpsymbool [Zinn] wordt niet herschreven... bedoel je [Zin]?\n"
            "2 fouten, 1 waarschuwing; 4 regels met 5 alternatieven.\n");
}

TEST(PraatwielCliCheck, WarningsAloneExitWithZero) {
  TempDir dir;
  const std::string path = dir.Write("w.grammatica", "ZINNEN\nS : [20] S, S; [80] *a; [0] *b.\n");
  const Result r = Cli(dir, {"--check", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, path + ":2: waarschuwing: Het alternatief met kans 0 (*b) wordt nooit gekozen.\n"
                   "0 fouten, 1 waarschuwing; 1 regel met 3 alternatieven; verwachte zinslengte 1,3 eindsymbolen.\n");

  const Result sums = Cli(dir, {"--check", PRAATWIEL_EXAMPLES "/sommen.grammatica"});
  EXPECT_EQ(sums.status, 0);
  EXPECT_EQ(sums.out, "0 fouten, 0 waarschuwingen; 4 regels met 12 alternatieven; verwachte zinslengte 4,0 eindsymbolen.\n");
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
                       "1 fout, 0 waarschuwingen; 0 regels met 0 alternatieven.\n");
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
