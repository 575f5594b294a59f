// Reading a grammar file into lines: line ends, the line list's room, and
// what the file reader reads of regular and other files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "praatwiel/fault.h"
#include "praatwiel/lines.h"
#include "temp_dir.h"

namespace praatwiel {
namespace {

using testing::TempDir;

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

}  // namespace
}  // namespace praatwiel
