#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "temp_dir.h"

namespace praatwiel {
namespace {

using testing::TempDir;

struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Result Cli(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = Quote(PRAATWIEL_CLI);
  for (const std::string& arg : args) command += " " + Quote(arg);
  const std::string out = dir.Path("stdout"), err = dir.Path("stderr");
  command += " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(out), ReadFileBytes(err)};
}

const std::string kSums = std::string(PRAATWIEL_EXAMPLES) + "/sommen.grammatica";

TEST(PraatwielCli, MakesSentencesOnStandardOutputAndBoxesOnStandardError) {
  TempDir dir;
  const Result r = Cli(dir, {"--seed", "5", kSums, "$10"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Grammatica bestaat uit 12 regels.\n");
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  for (const std::string& line : lines) {
    ASSERT_EQ(line.size(), 7u) << line;
    EXPECT_TRUE(line[0] >= '1' && line[0] <= '9' && line.substr(1, 3) == " + " && line.substr(5) == " =") << line;
  }
  // The same seed gives the same sentences, another seed others.
  EXPECT_EQ(Cli(dir, {"--seed", "5", kSums, "16"}).out, r.out);
  EXPECT_NE(Cli(dir, {"--seed", "6", kSums, "16"}).out, r.out);
  // No cap of 100, and no count-field rule.
  EXPECT_EQ(SplitLines(Cli(dir, {kSums, "250"}).out).size(), 250u);
  const Result zero = Cli(dir, {kSums, "0"});
  EXPECT_EQ(zero.status, 0);
  EXPECT_EQ(zero.out, "");
}

TEST(PraatwielCli, SentencesAreTheEnginesBytesUnchanged) {
  TempDir dir;
  const std::string grammar = dir.Write("b.grammatica", "ZINNEN\nZin: [100] *\xE9\xE9n *kat.\n");
  EXPECT_EQ(Cli(dir, {grammar, "2"}).out, "\xE9\xE9n kat\n\xE9\xE9n kat\n");
}

TEST(PraatwielCli, FaultsGoToStandardErrorWithExitStatusOne) {
  TempDir dir;
  struct Case {
    std::string grammar;
    std::string count;
    std::string err;
  };
  const std::string missing = dir.Path("weg.grammatica");
  const std::vector<Case> cases = {
      {"ZINNEN\nx: [50] *a; [49] *b.\n", "1",
       "In regel 2 [x] klopt de som der kansen niet: 99.\nOf ontbreekt er een puntkomma?\n"},
      {"ZINNEN\nS: [100] a.\n", "3",
       "Grammatica bestaat uit 1 regels.\nHulpsymbool [a] wordt niet herschreven...\n"
       "Misschien een dubbele punt of komma vergeten in a?\n"},
      {"ZINNEN\nS: [100] S, S.\n", "1",
       "Grammatica bestaat uit 1 regels.\nDe zin wordt te lang bij hulpsymbool [S]...\n"
       "Herschrijft een regel zichzelf zonder einde?\n"},
      {"ZINNEN\n// niets\n", "1", "Grammatica bestaat uit 0 regels.\nDe grammatica bevat geen regels.\n"},
      {"ZINNEN\nx: [] *a.\n", "1", "'' is not a valid integer value.\n"},
      {"", "1", "List index out of bounds (0)\n"},
      {"ZINNEN\n", "7 ", "'7 ' is not a valid integer value.\n"},
      {"", "1", "Cannot open file \"" + missing + "\". No such file or directory.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const std::string file =
        c.err.starts_with("Cannot open") ? missing : dir.Write("f.grammatica", c.grammar);
    const Result r = Cli(dir, {file, c.count});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(PraatwielCli, AGrammarTooLargeForMemoryEndsWithTheMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
  // 60 MB of empty lines under a limit of 200 MB of address space: the lines
  // cannot all be held.
  TempDir dir;
  const std::string grammar = dir.Write("groot.grammatica", std::string(60'000'000, '\n'));
  const std::string out = dir.Path("stdout"), err = dir.Path("stderr");
  const std::string command = "ulimit -v 200000; " + Quote(PRAATWIEL_CLI) + " " + Quote(grammar) + " 1 >" +
                              Quote(out) + " 2>" + Quote(err) + " </dev/null";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(ReadFileBytes(err), "Niet genoeg geheugen voor deze grammatica.\n");
  EXPECT_EQ(ReadFileBytes(out), "");
#endif
}

TEST(PraatwielCli, ReadsNoDeviceOrPipe) {
  TempDir dir;
  const std::string fifo = dir.Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/urandom"), fifo}) {
    const Result r = Cli(dir, {path, "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot open file \"" + path + "\". Not a regular file.\n");
  }
}

TEST(PraatwielCli, WrongUsageExitsWithTwo) {
  TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {kSums}, {kSums, "1", "2"}, {"--seed"}, {"--seed", "x", kSums, "1"}, {"--seed", "-1", kSums, "1"}}) {
    const Result r = Cli(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Gebruik: praatwiel-cli")) << r.err;
  }
}

}  // namespace
}  // namespace praatwiel
