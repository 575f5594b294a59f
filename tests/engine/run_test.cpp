#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fake_host.h"
#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "praatwiel/text.h"
#include "sentence.h"
#include "temp_dir.h"

namespace praatwiel {
namespace {

using testing::Box;
using testing::ErrorBox;
using testing::FakeHost;
using testing::InfoBox;
using testing::TempDir;

const std::string kSums =
    "ZINNEN\r\n"
    "Som : [100] cijfer, plus, cijfer, is.\r\n"
    "cijfer: [11] *1; [11] *2; [11] *3; [11] *4; [11] *5; [11] *6; [11] *7; [11] *8; [12] *9.\r\n"
    "plus: [100] *+.\r\n"
    "is: [100] *=.\r\n";

TEST(SplitLines, BreaksAtEveryKindOfLineEnd) {
  using Lines = std::vector<std::string>;
  const std::map<std::string, Lines> cases = {
      {"", Lines{}},
      {"a", Lines{"a"}},
      {"a\r\nb\r\n", Lines{"a", "b"}},  // a break at the end gives no empty last line
      {"a\rb\nc", Lines{"a", "b", "c"}},
      {"a\n\rb", Lines{"a", "", "b"}},  // LF then CR is two breaks
      {"a\r\n\r\nb", Lines{"a", "", "b"}},
      {"\r\n", Lines{""}},
      {"a\r\n\r\n", Lines{"a", ""}},
      {std::string("a\nb\0c\nd", 7), Lines{"a", "b"}},  // NUL ends the text
  };
  for (const auto& [text, lines] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SplitLines(text), lines);
  }
}

TEST(LineList, LinesDoneWithGiveBackTheirRoomAndKeepWhatIsLeftOfThem) {
  // About 7 MiB of lines, worked through as the parse does: each line is
  // written back shortened, mostly to nothing, and every so many lines the
  // room of those before is given back.
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 70000; ++i) {
    expected.push_back("regel " + std::to_string(i) + ": [100] " + std::string(80 + i % 17, 'x') + ".");
    text += expected.back() + "\r\n";
  }
  LineList lines(text);
  ASSERT_EQ(lines.size(), expected.size());
  const auto start = reinterpret_cast<std::uintptr_t>(lines[0].data());
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t given_back = 0;
  for (std::size_t i = 0; i < 50000; ++i) {
    if (i % 5000 == 0 && i > 0) {
      lines.ReleaseBefore(i);
      // The whole 2 MiB pieces below line i hold no memory any more.
      const std::uintptr_t piece = std::uintptr_t{2} << 20;
      const std::uintptr_t from = (start + piece - 1) & ~(piece - 1);
      const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(lines[i].data()) & ~(piece - 1);
      if (from < to) {
        std::vector<unsigned char> resident((to - from) / page);
        ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
        for (const unsigned char r : resident) given_back += (r & 1) == 0;
      }
    }
    expected[i] = i % 997 == 3 ? expected[i].substr(expected[i].size() / 2) : "";
    lines.Set(i, expected[i]);
  }
  EXPECT_GT(given_back, 0u);
  // A line kept aside can be written again, shorter or longer.
  expected[3] = "korter";
  lines.Set(3, expected[3]);
  expected[2994] = std::string(500, 'y');
  lines.Set(2994, expected[2994]);
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << i;
  lines.ShrinkToFit();
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << i;
}

TEST(LineList, LinesOfAnyLengthKeepTheirLength) {
  // Lengths around the most a line's place holds in itself (2^23 - 1), and
  // lines rewritten across it both ways.
  const std::size_t edge = (std::size_t{1} << 23) - 1;
  std::vector<std::string> expected = {"a", std::string(edge - 1, 'b'), std::string(edge, 'c'),
                                       std::string(edge + 1, 'd'), "", std::string(9'000'000, 'e')};
  std::string text;
  for (const std::string& line : expected) text += line + "\r\n";
  LineList lines(text);
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_TRUE(lines[i] == expected[i]) << i;
  expected[3] = "kort";
  lines.Set(3, expected[3]);
  expected[0] = std::string(edge + 5, 'f');
  lines.Set(0, expected[0]);
  expected[5].resize(edge);
  lines.Set(5, expected[5]);
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_TRUE(lines[i] == expected[i]) << i;
  lines.ShrinkToFit();
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_TRUE(lines[i] == expected[i]) << i;
}

TEST(ReadFileBytes, ReadsRegularFilesUpToTheirFirstNul) {
  // Sizes around the first read and the later growth, with every byte value
  // but NUL; then a NUL at places around them, where the text ends.
  TempDir dir;
  std::mt19937 bytes(7);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                 std::size_t{65537}, std::size_t{300001}}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(1 + bytes() % 255);
    bool ended_at_nul = true;
    EXPECT_EQ(ReadFileBytes(dir.Write("f" + std::to_string(size), content), &ended_at_nul), content);
    EXPECT_FALSE(ended_at_nul);
    if (size == 0) continue;
    for (const std::size_t nul : {std::size_t{0}, size / 2, size - 1}) {
      std::string with_nul = content;
      with_nul[nul] = '\0';
      ended_at_nul = false;
      EXPECT_EQ(ReadFileBytes(dir.Write("n" + std::to_string(size), with_nul), &ended_at_nul), content.substr(0, nul));
      EXPECT_TRUE(ended_at_nul);
    }
  }
}

TEST(ReadFileBytes, ReadsNoMoreThanTheFileHeldWhenOpened) {
  // A stream that a writer keeps filling stands for a file that grows as
  // fast as it is read; the writer gives up after 64 MiB, so that a reader
  // that follows it still ends.
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  std::thread writer([in = ends[1]] {
    const std::string piece(1 << 16, 'a');
    for (int i = 0; i < 1024 && send(in, piece.data(), piece.size(), MSG_NOSIGNAL) > 0; ++i) {
    }
    close(in);
  });
  const std::size_t most = 1'000'003;
  bool ended_at_nul = true;
  const std::string read = ReadFileBytes(ends[0], most, "stroom", &ended_at_nul);
  EXPECT_EQ(read.size(), most);
  EXPECT_EQ(read.find_first_not_of('a'), std::string::npos);
  EXPECT_FALSE(ended_at_nul);
  close(ends[0]);  // the writer's next write fails, and it stops
  writer.join();

  // A file that gains bytes after it was opened: only the first ones count.
  TempDir dir;
  const std::string first(100'000, 'b');
  const std::string path = dir.Write("groeit", first);
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(300'000, 'c');
  EXPECT_TRUE(ReadFileBytes(fd, first.size(), path) == first);
  close(fd);
}

TEST(ReadFileBytes, AHugeFileIsReadOnlyUpToItsFirstNul) {
  // Files far larger than memory whose text ends early: reading stops a
  // small piece past the text, as the descriptor's position shows.
  TempDir dir;
  for (const std::uintmax_t size : {std::uintmax_t{4} << 30, std::uintmax_t{100} << 30}) {
    for (const std::string& text : {std::string(), std::string("ZINNEN\r\nS: [100] *a.\r\n"), std::string(200'000, 'x')}) {
      SCOPED_TRACE(std::to_string(size) + " " + std::to_string(text.size()));
      const std::string path = dir.WriteSparse("nul", text, size);
      bool ended_at_nul = false;
      EXPECT_TRUE(ReadFileBytes(path, &ended_at_nul) == text);
      EXPECT_TRUE(ended_at_nul);
      const int fd = open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      EXPECT_TRUE(ReadFileBytes(fd, size, path) == text);
      EXPECT_LE(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(2 * text.size() + (1 << 20)));
      close(fd);
    }
  }
}

TEST(ReadFileBytes, ReadsNothingButRegularFiles) {
  // A device or a FIFO may never end, and a FIFO without a writer would wait
  // for one: neither is read, and the FIFO is not waited on.
  TempDir dir;
  const std::string fifo = dir.Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    try {
      ReadFileBytes(path);
      ADD_FAILURE() << "read";
    } catch (const PlatformFault& fault) {
      EXPECT_EQ(std::string(fault.what()), "Cannot open file \"" + path + "\". Not a regular file");
    }
  }
  // A folder keeps the system's own cause.
  try {
    ReadFileBytes(dir.Path(""));
    ADD_FAILURE() << "read";
  } catch (const PlatformFault& fault) {
    EXPECT_TRUE(std::string(fault.what()).ends_with("\". Is a directory")) << fault.what();
  }
}

TEST(StrToInt32, ReadsDecimalAndHexadecimalTextOrRaisesTheFault) {
  const std::map<std::string, std::int32_t> good = {
      {"7", 7},          {" 7", 7},          {"   +7", 7},         {"-3", -3},        {"0", 0},
      {"$A", 10},        {"x0A", 10},        {"0x0A", 10},        {"0XfF", 255},     {"X10", 16},
      {"$FFFFFFFF", -1}, {"$000000001", 1},  {"-$A", -10},        {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},      {"0000000000012", 12}, {"$80000000", -2147483647 - 1},
  };
  for (const auto& [text, value] : good) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StrToInt32(text), value);
  }
  for (const std::string text : {"", " ", "7 ", "zeven", "+", "-", "$", "0x", "$123456789", "2147483648",
                                 "-2147483649", "1e3", "\t7", "7\r", "++7", "$G"}) {
    SCOPED_TRACE(text);
    try {
      StrToInt32(text);
      ADD_FAILURE() << "accepted";
    } catch (const PlatformFault& fault) {
      EXPECT_EQ(std::string(fault.what()), "'" + text + "' is not a valid integer value");
    }
  }
}

TEST(FaultDisplay, AddsAPeriodOnlyAfterACharacterThatComesAfterIt) {
  EXPECT_EQ(FaultDisplayText("'x' is not a valid integer value"), "'x' is not a valid integer value.");
  EXPECT_EQ(FaultDisplayText("List index out of bounds (0)"), "List index out of bounds (0)");
  EXPECT_EQ(FaultDisplayText("Stream write error"), "Stream write error.");
  EXPECT_EQ(FaultDisplayText("al klaar."), "al klaar.");
  EXPECT_EQ(FaultDisplayText(""), "");
}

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
    // Every draw from 1 to 100 once.
    struct EveryDraw : DrawSource {
      int next = 0;
      int Draw() override { return next++ % 100 + 1; }
    } every;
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
    struct EveryDraw : DrawSource {
      int next = 0;
      int Draw() override { return next++ % 100 + 1; }
    } every;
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
