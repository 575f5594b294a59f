#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "run_cli.h"
#include "temp_dir.h"

namespace praatwiel {
namespace {

using testing::Cli;
using testing::CliCommand;
using testing::Quote;
using testing::TempDir;
using Result = testing::CliResult;

// Both streams into one file, as a terminal or `2>&1` shows them.
std::string CliBothStreams(const TempDir& dir, const std::vector<std::string>& args) {
  const std::string both = dir.Path("both");
  const std::string command = CliCommand(dir, args) + " >" + Quote(both) + " 2>&1 </dev/null";
  if (std::system(command.c_str()) == -1) return {};
  return ReadFileBytes(both);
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
  // cannot all be held, and the run and the check end alike.
  TempDir dir;
  dir.Write("groot.grammatica", std::string(60'000'000, '\n'));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"groot.grammatica", "1"}, {"--check", "groot.grammatica"}}) {
    SCOPED_TRACE(args.front());
    const auto r = Cli(dir, args, {}, "ulimit -v 200000; ");
    ASSERT_NE(r.status, -1) << "ended by a signal";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Niet genoeg geheugen voor deze grammatica.\n");
    EXPECT_EQ(r.out, "");
  }
#endif
}

TEST(PraatwielCli, AHugeFileIsItsTextUpToItsFirstNul) {
  // 100 GiB, far more than memory, that is NULs after a short text or all
  // through: the run sees only the text.
  TempDir dir;
  const std::uintmax_t size = std::uintmax_t{100} << 30;
  struct Case {
    std::string text;
    int status;
    std::string out;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {"", 1, "", "List index out of bounds (0)\n"},
           {"ZINNEN\nS: [100] *a.\n", 0, "A\n", "Grammatica bestaat uit 1 regels.\n"},
       }) {
    SCOPED_TRACE(c.text);
    const Result r = Cli(dir, {dir.WriteSparse("nul.grammatica", c.text, size), "1"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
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

TEST(PraatwielCli, WrongUsageExitsWithTwoAndHelpGoesToStandardOutput) {
  TempDir dir;
  const Result help = Cli(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Gebruik: praatwiel-cli [--seed N] GRAMMATICABESTAND AANTAL\n")) << help.out;
  EXPECT_NE(help.out.find("\n         praatwiel-cli --check GRAMMATICABESTAND\n"), std::string::npos) << help.out;
  const Result h = Cli(dir, {"-h"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out, help.out);

  const Result version = Cli(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "praatwiel-cli " PRAATWIEL_VERSION "\n");
  EXPECT_EQ(version.err, "");

  // --seed takes decimal digits only, 0 to 2^64 - 1, and the grammar file
  // comes after it, not another command.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {kSums}, {kSums, "1", "2"}, {"--seed"}, {"--seed", "x", kSums, "1"}, {"--seed", "-1", kSums, "1"},
           {"--seed", " -1", kSums, "1"}, {"--seed", " 5", kSums, "1"}, {"--seed", "5 ", kSums, "1"},
           {"--seed", "+5", kSums, "1"}, {"--seed", "", kSums, "1"}, {"--seed", "0x5", kSums, "1"},
           {"--seed", "18446744073709551616", kSums, "1"}, {"--seed", "99999999999999999999", kSums, "1"},
           {"--seed", "5", kSums}, {"--seed", "5", "--check", kSums}}) {
    SCOPED_TRACE(args.size() > 1 ? "[" + args[1] + "]" : "");
    const Result r = Cli(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, help.out);
  }
  for (const std::string seed : {"0", "007", "18446744073709551615"}) {
    const Result r = Cli(dir, {"--seed", seed, kSums, "3"});
    EXPECT_EQ(r.status, 0) << seed;
    EXPECT_EQ(SplitLines(r.out).size(), 3u) << seed;
  }
  EXPECT_EQ(Cli(dir, {"--seed", "007", kSums, "20"}).out, Cli(dir, {"--seed", "7", kSums, "20"}).out);
}

// The options as GNU tools take them: "--seed=N" beside "--seed N", options
// before or after the file and the count, "--" ending the options; a
// negative count is still a count.  Each form does what its plain form does.
TEST(PraatwielCli, TakesTheOptionsAsGnuToolsDo) {
  TempDir dir;
  const std::string grammar = dir.Write("w.grammatica", "ZINNEN\nS : [50] *a; [50] *b; [0] *c.\n");
  struct Case {
    std::vector<std::string> args, plain;
    std::string shell = "";  // run first
  };
  const std::vector<std::string> run = {"--seed", "5", kSums, "3"};
  const std::vector<std::string> check = {"--check", grammar};
  const std::vector<std::string> statistics = {"--statistiek", kSums};
  const std::vector<Case> cases = {
      {{"--seed=5", kSums, "3"}, run},
      {{kSums, "3", "--seed", "5"}, run},
      {{kSums, "--seed=5", "3"}, run},
      {{"--seed", "5", "--", kSums, "3"}, run},
      {{"--se", "5", kSums, "3"}, run},
      {{kSums, "3", "--seed", "5"}, run, "export POSIXLY_CORRECT=1; "},
      {{grammar, "--check"}, check},
      {{"--check", "--", grammar}, check},
      {{grammar, "--check"}, check, "export POSIXLY_CORRECT=1; "},
      {{kSums, "--statistiek"}, statistics},
      {{kSums, "3", "--help"}, {"--help"}},
      {{kSums, "-h", "3"}, {"--help"}},
      {{kSums, "3", "--version"}, {"--version"}},
      {{kSums, "-3"}, {kSums, "0"}},
      {{"--seed", "5", kSums, "-$A"}, {kSums, "0"}},
  };
  for (const Case& c : cases) {
    std::string shown = c.shell;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const Result plain = Cli(dir, c.plain);
    ASSERT_EQ(plain.status, 0);
    ASSERT_NE(plain.out + plain.err, "");
    const Result r = Cli(dir, c.args, {}, c.shell);
    EXPECT_EQ(r.status, plain.status);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.err, plain.err);
  }
}

// After "--" a file may have the name of an option.
TEST(PraatwielCli, TwoDashesEndTheOptions) {
  TempDir dir;
  dir.Write("--check", "ZINNEN\nS : [100] *a.\n");
  dir.Write("-x", "ZINNEN\nS : [100] *a; [0] *b.\n");
  const Result run = Cli(dir, {"--", "--check", "2"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "A\nA\n");
  const Result check = Cli(dir, {"--check", "--", "-x"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "-x:2: waarschuwing: Het alternatief met kans 0 (*b) wordt nooit gekozen.\n"
                       "0 fouten, 1 waarschuwing; 1 herschrijfregel met 2 alternatieven; verwachte zinslengte 1,0 "
                       "eindsymbolen.\n");
}

// Standard input from `input`, a redirection of bash: "<FILE", "< <(COMMAND)".
Result CliReading(const TempDir& dir, const std::vector<std::string>& args, const std::string& input) {
  const std::string out = dir.Path("stdout"), err = dir.Path("stderr");
  const std::string command = "(" + CliCommand(dir, args) + ") " + input + " >" + Quote(out) + " 2>" + Quote(err);
  const int raw = std::system(("bash -c " + Quote(command)).c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(out), ReadFileBytes(err)};
}

// "-" as the grammar file is standard input, read as a file is: up to its
// first NUL, its lines split alike.
TEST(PraatwielCli, AMinusAsTheGrammarFileIsStandardInput) {
  TempDir dir;
  const std::string grammar = "ZINNEN\r\nS : [50] *a; [50] *b; [0] *c.\rT : [100] *d.\n";
  const std::string file = dir.Write("w.grammatica", grammar);
  // Through a pipe, which no file name could reach.
  const std::string cat = "< <(cat " + Quote(file) + ")";
  struct Case {
    std::vector<std::string> args, from_file;
  };
  for (const Case& c : std::vector<Case>{
           {{"--seed", "5", "-", "20"}, {"--seed", "5", file, "20"}},
           {{"--statistiek", "-"}, {"--statistiek", file}},
       }) {
    SCOPED_TRACE(c.args.front());
    const Result from_file = Cli(dir, c.from_file);
    ASSERT_EQ(from_file.status, 0);
    const Result r = CliReading(dir, c.args, cat);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, from_file.out);
    EXPECT_EQ(r.err, from_file.err);
  }
  // The check names it "-".
  const Result check = CliReading(dir, {"--check", "-"}, cat);
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.out,
            "-:2: waarschuwing: Het alternatief met kans 0 (*c) wordt nooit gekozen.\n"
            "-:3: waarschuwing: De herschrijfregel voor [T] wordt vanuit het beginsymbool [S] nooit bereikt.\n"
            "0 fouten, 2 waarschuwingen; 2 herschrijfregels met 4 alternatieven; verwachte zinslengte 1,0 "
            "eindsymbolen.\n");
  // A NUL ends the text, as in a file; a file redirected is read as well.
  const Result nul =
      CliReading(dir, {"-", "2"}, "<" + Quote(dir.Write("nul.grammatica", std::string("ZINNEN\nS : [100] *a.\n\0S : x\n", 24))));
  EXPECT_EQ(nul.status, 0);
  EXPECT_EQ(nul.out, "A\nA\n");
  EXPECT_EQ(nul.err, "Grammatica bestaat uit 1 regels.\n");
  const Result empty = CliReading(dir, {"--check", "-"}, "</dev/null");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "-:1: fout: List index out of bounds (0)\n"
                       "1 fout, 0 waarschuwingen; 0 herschrijfregels met 0 alternatieven.\n");

  // Standard input that cannot be read names no file.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-", "1"}, {"--check", "-"}, {"--statistiek", "-"}}) {
    SCOPED_TRACE(args.front());
    const Result folder = CliReading(dir, args, "<" + Quote(dir.Path("")));
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.err, "Cannot read standard input. Is a directory.\n");
  }
}

TEST(PraatwielCli, WrongOptionsAreWrongUsage) {
  TempDir dir;
  const std::string usage = Cli(dir, {"--help"}).out;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--check", "--statistiek", kSums}, {"--check", "--check", kSums}, {kSums, "--ontleed", "--check"},
           {"--seed", "1", "--seed", "1", kSums, "1"}, {"--seed=5", "--check", kSums}, {kSums, "--check", "--seed=5"},
           {"--check=ja", kSums}, {"--onbekend", kSums, "1"}, {"-x", kSums, "1"}, {"--s", "5", kSums, "1"},
           {"--seed=", kSums, "1"}, {"--seed=-1", kSums, "1"}, {kSums, "1", "--seed"}, {"--", kSums},
           {kSums, "1", "--", "2"}, {"--check", "--", kSums, "--statistiek"}}) {
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const Result r = Cli(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage);
  }
  // --ontleed reads its texts from standard input, which cannot then hold
  // the grammar too.
  const Result both = CliReading(dir, {"--ontleed", "-"}, "<" + Quote(kSums));
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err,
            "Met --ontleed komen de zinnen van de standaardinvoer: het grammaticabestand kan dan niet - zijn.\n" +
                usage);
}

// A grammar whose run ends on a symbol that no rule rewrites, after a number
// of sentences that depends on the seed: the first seed from 1 on that makes
// at least `sentences` of them first.
std::string LateFaultSeed(const TempDir& dir, const std::string& grammar, std::size_t sentences) {
  for (int seed = 1; seed < 200; ++seed) {
    const Result r = Cli(dir, {"--seed", std::to_string(seed), grammar, "100000"});
    if (r.status == 1 && SplitLines(r.out).size() >= sentences) return std::to_string(seed);
  }
  ADD_FAILURE() << "no seed makes " << sentences << " sentences before the fault";
  return "1";
}

TEST(PraatwielCli, SentencesMadeBeforeAFaultComeAheadOfItsMessage) {
  TempDir dir;
  const std::string grammar = dir.Write("laat.grammatica", "ZINNEN\nS: [95] *ja; [5] a.\n");
  const std::string seed = LateFaultSeed(dir, grammar, 5);
  const Result apart = Cli(dir, {"--seed", seed, grammar, "100000"});
  const std::string summary = "Grammatica bestaat uit 2 regels.\n";
  ASSERT_TRUE(apart.err.starts_with(summary)) << apart.err;
  EXPECT_EQ(apart.err.substr(summary.size()),
            "Hulpsymbool [a] wordt niet herschreven...\nMisschien een dubbele punt of komma vergeten in a?\n");
  EXPECT_EQ(CliBothStreams(dir, {"--seed", seed, grammar, "100000"}),
            summary + apart.out + apart.err.substr(summary.size()));
}

TEST(PraatwielCli, StopsAtTheFirstWriteThatFails) {
  TempDir dir;
  // Sentences of 10,000 bytes: the output is written long before the fault.
  const std::string grammar = dir.Write("lang.grammatica", "ZINNEN\nS: [99] *" + std::string(10000, 'x') + "; [1] a.\n");
  const std::string seed = LateFaultSeed(dir, grammar, 20);
  const Result full = Cli(dir, {"--seed", seed, grammar, "100000"}, "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "Grammatica bestaat uit 2 regels.\nSchrijffout op de standaarduitvoer\n");

  // Asked-for text that cannot be written fails alike.
  const Result help = Cli(dir, {"--help"}, "/dev/full");
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(help.err, "Schrijffout op de standaarduitvoer\n");
}

TEST(PraatwielCli, AReaderThatStopsEndsTheRunAsAnyUnixTool) {
  // Under `| head` the broken pipe's signal ends the run at once, without a
  // word, as it ends cat or grep; only where that signal is ignored does the
  // failed write end it with the message.
  TempDir dir;
  const std::string err = dir.Path("stderr");
  struct Case {
    std::string pipe_signal;
    int status;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {"--default-signal=PIPE", 128 + SIGPIPE, "Grammatica bestaat uit 12 regels.\n"},
           {"--ignore-signal=PIPE", 1, "Grammatica bestaat uit 12 regels.\nSchrijffout op de standaarduitvoer\n"},
       }) {
    SCOPED_TRACE(c.pipe_signal);
    const std::string pipeline = "env " + c.pipe_signal + " " + Quote(PRAATWIEL_CLI) + " " + Quote(kSums) +
                                 " 10000000 2>" + Quote(err) + " </dev/null | head -c 1 >/dev/null; exit \"${PIPESTATUS[0]}\"";
    const int raw = std::system(("bash -c " + Quote(pipeline)).c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    EXPECT_EQ(ReadFileBytes(err), c.err);
  }
}

// A grammar can put a terminal's escape sequences into what a message quotes;
// on standard error they show as \xHH.  Sentences stay the engine's bytes.
TEST(PraatwielCli, MessagesShowControlBytesVisibly) {
  TempDir dir;
  struct Case {
    std::string grammar;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"ZINNEN\nS: [100] \x1B[2J\x1B[1mrood\x07.\n",
       "Grammatica bestaat uit 1 regels.\nHulpsymbool [\\x1B[2J\\x1B[1mrood\\x07] wordt niet herschreven...\n"
       "Misschien een dubbele punt of komma vergeten in \\x1B[2J\\x1B[1mrood\\x07?\n"},
      // Every byte below 32 but the tab, and DEL; bytes above 127 stay.
      {"ZINNEN\nS: [100] a\x01\x1F\x7F\t\x80\xE9.\n",
       "Grammatica bestaat uit 1 regels.\nHulpsymbool [a\\x01\\x1F\\x7F\t\x80\xE9] wordt niet herschreven...\n"
       "Misschien een dubbele punt of komma vergeten in a\\x01\\x1F\\x7F\t\x80\xE9?\n"},
      {"ZINNEN\nx: [5\x1B] *a.\n", "Fout in kansnotatie in regel 2\n [x : [5\\x1B]*a;]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const Result r = Cli(dir, {dir.Write("f.grammatica", c.grammar), "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // A line break in a quoted path is the path's, not the message's.
  const std::string missing = dir.Path("twee\nregels\r.grammatica");
  const Result r = Cli(dir, {missing, "1"});
  EXPECT_EQ(r.err, "Cannot open file \"" + dir.Path("twee\\x0Aregels\\x0D.grammatica") + "\". No such file or directory.\n");

  // A sentence's ends are trimmed of control bytes, its inside is not.
  const std::string sentence = "rood\x1B[0m\x07\x7F";
  const std::string grammar = dir.Write("s.grammatica", "ZINNEN\nS: [100] *" + sentence + ".\n");
  const Result ok = Cli(dir, {grammar, "2"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "Rood\x1B[0m\x07\x7F\nRood\x1B[0m\x07\x7F\n");
}

}  // namespace
}  // namespace praatwiel
