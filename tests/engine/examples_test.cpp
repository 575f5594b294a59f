// The example grammars that ship with the program, as a teacher opens them:
// every one reads without a fout or waarschuwing and says on its first line
// under the mode line what it makes, and the sums make only true sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "praatwiel/check.h"
#include "praatwiel/lines.h"
#include "praatwiel/recognise.h"

namespace praatwiel {
namespace {

// Read from the folder at run time, so that an example added later is
// checked without a word here.
std::vector<std::filesystem::path> ExampleFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(PRAATWIEL_EXAMPLES)) {
    if (entry.is_regular_file() && entry.path().extension() == ".grammatica") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Examples, EachChecksCleanAndSaysWhatItMakes) {
  const std::vector<std::filesystem::path> files = ExampleFiles();
  ASSERT_FALSE(files.empty()) << "no .grammatica file in " << PRAATWIEL_EXAMPLES;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = ReadFileBytes(file.string());
    const CheckResult result = CheckGrammar(bytes);
    std::string findings;
    for (const Finding& f : result.findings) {
      findings += std::to_string(f.line) + (f.kind == FindingKind::Fout ? ": fout: " : ": waarschuwing: ") + f.text +
                  "\n";
    }
    EXPECT_EQ(findings, "");

    const std::vector<std::string> lines = SplitLines(bytes);
    ASSERT_GE(lines.size(), 2u);
    const std::string& about = lines[1];
    EXPECT_TRUE(about.starts_with("//") && about.find_first_not_of("/ ") != std::string::npos)
        << "line 2 is no comment that says what the grammar makes: '" << about << "'";
  }
}

// Every true sum of its kind that stays within the bound, as the examples
// write them: "a + b =" and "a + ? = c", "a - b =" and "a - ? = c",
// "a x b =" and "? x b = c", "c : b =" and "? : b = a".
std::vector<std::string> TrueSums(char op, int bound) {
  std::vector<std::string> sums;
  const auto add = [&](int a, int b, int c) {
    const std::string o(1, op);
    sums.push_back(std::to_string(a) + " " + o + " " + std::to_string(b) + " =");
    sums.push_back(std::to_string(a) + " " + o + " ? = " + std::to_string(c));
    sums.push_back("? " + o + " " + std::to_string(b) + " = " + std::to_string(c));
  };
  for (int a = 0; a <= bound; ++a) {
    for (int b = 0; b <= bound; ++b) {
      if (op == '+' && a + b <= bound) add(a, b, a + b);
      if (op == '-' && b <= a) add(a, b, a - b);
      if (op == 'x') add(a, b, a * b);
      if (op == ':' && b > 0) add(a * b, b, a);
    }
  }
  return sums;
}

// A grammar whose true sums carry the whole chance of a sentence makes
// nothing else: no sum past the bound, below zero, with a wrong answer or a
// remainder.
TEST(Examples, SumsMakeOnlyTrueSums) {
  const struct {
    const char* file;
    char op;
    int bound;  // the largest number in a sum, answers included
  } cases[] = {
      {"sommen.grammatica", '+', 18},       {"sommen-tot-10.grammatica", '+', 10}, {"sommen-tot-20.grammatica", '+', 20},
      {"minsommen-tot-20.grammatica", '-', 20}, {"tafels.grammatica", 'x', 10},   {"deelsommen.grammatica", ':', 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Recogniser recogniser(ReadFileBytes(std::string(PRAATWIEL_EXAMPLES "/") + c.file));
    ASSERT_FALSE(recogniser.Fout().has_value()) << recogniser.Fout()->text;
    double made = 0;
    for (const std::string& sum : TrueSums(c.op, c.bound)) made += recogniser.Recognise(sum).probability;
    EXPECT_NEAR(made, 1.0, 1e-9);
  }
}

}  // namespace
}  // namespace praatwiel
