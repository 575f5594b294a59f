// Sentences that are all different: the run's sentences with the repeats
// left out, the rest drawn by the grammar's chances among those not drawn
// yet, and a word when the grammar makes fewer than asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_host.h"
#include "praatwiel/different.h"
#include "praatwiel/engine.h"
#include "praatwiel/lines.h"
#include "praatwiel/random.h"
#include "run_cli.h"
#include "sums.h"
#include "temp_dir.h"

namespace praatwiel {
namespace {

using testing::Box;
using testing::Cli;
using testing::ErrorBox;
using testing::InfoBox;
using testing::TempDir;

// A host whose grammar is given as bytes, as a window hands over its text.
class BytesHost final : public testing::FakeHost {
 public:
  explicit BytesHost(std::string bytes) : bytes_(std::move(bytes)) { grammar_file = "grammatica"; }
  std::string ReadGrammarFile(const std::string&) override { return bytes_; }

 private:
  std::string bytes_;
};

struct Made {
  DifferentSentences result;
  std::vector<std::string> sentences;
  std::vector<Box> boxes;
};

Made Different(const std::string& grammar, std::int32_t wanted, std::uint64_t seed) {
  BytesHost host(grammar);
  Generator draws(seed);
  Made made;
  made.result = MakeDifferentSentences(host, wanted, draws);
  made.sentences = host.sentences;
  made.boxes = host.boxes;
  return made;
}

std::vector<std::string> AllSums() {
  std::vector<std::string> sums;
  for (int a = 1; a <= 9; ++a) {
    for (int b = 1; b <= 9; ++b) sums.push_back(std::to_string(a) + " + " + std::to_string(b) + " =");
  }
  return sums;
}

// How far a count of a binomial(n, p) draw lies from n p at most, but with a
// chance below `risk`: Bernstein's inequality, P(|X - np| >= t) <= 2
// exp(-t^2 / (2 (n p (1 - p) + t / 3))), solved for t.  A correct program
// fails a bound of 1e-9 in one run of a billion; a program whose chances
// are off by a few percent of the whole fails it every time.
double Deviation(double n, double p, double risk) {
  const double l = std::log(2 / risk);
  return l / 3 + std::sqrt(l * l / 9 + 2 * l * n * p * (1 - p));
}

// Counts against their chances, every cell with its share of the risk.
void ExpectFrequencies(const std::map<std::string, int>& counts, const std::map<std::string, double>& chances,
                       int runs) {
  const double risk = 1e-9 / static_cast<double>(chances.size());
  int counted = 0;
  for (const auto& [sentence, chance] : chances) {
    const auto at = counts.find(sentence);
    const int count = at == counts.end() ? 0 : at->second;
    counted += count;
    EXPECT_LE(std::abs(count - runs * chance), Deviation(runs, chance, risk))
        << "'" << sentence << "': " << count << " of " << runs << ", expected " << runs * chance;
  }
  EXPECT_EQ(counted, runs) << "sentences that the grammar does not make";
}

// The help text's sums: 81 different, each asked-for count of them comes
// out without a repeat, and past 81 all of them with the count said.
TEST(DifferentSentences, SumsTillTheGrammarHasNoMore) {
  const std::vector<std::string> all = AllSums();
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const Made fifty = Different(testing::kSums, 50, seed);
    EXPECT_EQ(fifty.result.outcome, RunOutcome::Completed);
    EXPECT_EQ(fifty.result.made, 50);
    EXPECT_EQ(fifty.result.short_of, DifferentSentences::Short::No);
    EXPECT_EQ(fifty.result.message, "");
    EXPECT_EQ(fifty.boxes, std::vector<Box>{InfoBox("Grammatica bestaat uit 12 regels.")});
    ASSERT_EQ(fifty.sentences.size(), 50u);
    const std::set<std::string> distinct(fifty.sentences.begin(), fifty.sentences.end());
    EXPECT_EQ(distinct.size(), 50u);
    for (const std::string& s : fifty.sentences) EXPECT_TRUE(std::count(all.begin(), all.end(), s)) << s;

    // Until the grammar runs short these are the run's own sentences, in
    // its order, with every repeat left out.
    BytesHost plain_host(testing::kSums);
    Generator plain_draws(seed);
    Engine engine(plain_draws);
    engine.GenerateFromFile(plain_host, 5000);
    std::vector<std::string> firsts;
    std::set<std::string> seen;
    for (const std::string& s : plain_host.sentences) {
      if (seen.insert(s).second && firsts.size() < 50) firsts.push_back(s);
    }
    EXPECT_EQ(fifty.sentences, firsts);

    const Made hundred = Different(testing::kSums, 100, seed);
    EXPECT_EQ(hundred.result.outcome, RunOutcome::Completed);
    EXPECT_EQ(hundred.result.made, 81);
    EXPECT_EQ(hundred.result.short_of, DifferentSentences::Short::AllOfTheGrammar);
    EXPECT_EQ(hundred.result.message, "De grammatica maakt maar 81 verschillende zinnen.");
    EXPECT_EQ(std::vector<std::string>(hundred.sentences.begin(), hundred.sentences.begin() + 50), fifty.sentences);
    std::vector<std::string> sorted = hundred.sentences;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected = all;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
  }
  // Exactly 81 is all of them, and no word about it.
  const Made all81 = Different(testing::kSums, 81, 7);
  EXPECT_EQ(all81.result.made, 81);
  EXPECT_EQ(all81.result.message, "");
}

// One sentence reached by two derivations has their chances together; the
// first sentence follows the chances, and the second the chances among the
// others: P(f then s) = p(f) p(s) / (1 - p(f)).
TEST(DifferentSentences, FirstAndSecondFollowTheChances) {
  const std::string grammar =
      "ZINNEN\n"
      "Zin : [50] a, b; [30] *x *y; [20] *z.\n"
      "a : [60] *x; [40] *w.\n"
      "b : [50] *y; [50] *v.\n";
  const std::map<std::string, double> chances = {
      {"X y", 0.5 * 0.6 * 0.5 + 0.3}, {"X v", 0.5 * 0.6 * 0.5}, {"W y", 0.5 * 0.4 * 0.5},
      {"W v", 0.5 * 0.4 * 0.5},       {"Z", 0.2},
  };
  std::map<std::string, double> pairs;
  for (const auto& [first, p] : chances) {
    for (const auto& [second, q] : chances) {
      if (first != second) pairs[first + " / " + second] = p * q / (1 - p);
    }
  }
  constexpr int kRuns = 20'000;
  std::map<std::string, int> firsts, seconds;
  for (int seed = 1; seed <= kRuns; ++seed) {
    const Made made = Different(grammar, 2, static_cast<std::uint64_t>(seed));
    ASSERT_EQ(made.sentences.size(), 2u);
    ++firsts[made.sentences[0]];
    ++seconds[made.sentences[0] + " / " + made.sentences[1]];
  }
  ExpectFrequencies(firsts, chances, kRuns);
  ExpectFrequencies(seconds, pairs, kRuns);
}

// Where nearly all of the chance lies with sentences drawn already, the
// rest is drawn from the grammar's list of sentences, still by their
// chances, those of a sentence's derivations added up.
TEST(DifferentSentences, RareSentencesFollowTheirChancesToo) {
  const std::string grammar =
      "ZINNEN\n"
      "Zin : [99] *gewoon; [1] z1.\n"
      "z1 : [99] *gewoon; [1] z2.\n"
      "z2 : [99] *gewoon; [1] z3.\n"
      "z3 : [40] *a; [30] *b; [10] *c; [20] d.\n"
      "d : [100] *a.\n";
  constexpr int kRuns = 1'000;
  std::map<std::string, int> seconds;
  for (int seed = 1; seed <= kRuns; ++seed) {
    const Made made = Different(grammar, 2, static_cast<std::uint64_t>(seed));
    ASSERT_EQ(made.sentences.size(), 2u);
    // A first sentence other than the common one has a chance of 10^-6.
    ASSERT_EQ(made.sentences[0], "Gewoon");
    ++seconds[made.sentences[1]];
  }
  ExpectFrequencies(seconds, {{"A", 0.6}, {"B", 0.3}, {"C", 0.1}}, kRuns);

  const Made all = Different(grammar, 10, 1);
  EXPECT_EQ(all.sentences.size(), 4u);
  EXPECT_EQ(all.result.message, "De grammatica maakt maar 4 verschillende zinnen.");
}

// A sentence of chance 10^-20 still comes, when it is the only one left.
TEST(DifferentSentences, AVeryUnlikelySentence) {
  std::string grammar = "ZINNEN\nZin : [99] *gewoon; [1] z1.\n";
  for (int i = 1; i < 10; ++i) {
    grammar += "z" + std::to_string(i) + " : [99] *gewoon; [1] z" + std::to_string(i + 1) + ".\n";
  }
  grammar += "z10 : [100] *zeldzaam.\n";
  const Made two = Different(grammar, 2, 5);
  EXPECT_EQ(two.sentences, (std::vector<std::string>{"Gewoon", "Zeldzaam"}));
  EXPECT_EQ(two.result.short_of, DifferentSentences::Short::No);
  EXPECT_EQ(two.result.message, "");
  const Made five = Different(grammar, 5, 5);
  EXPECT_EQ(five.sentences, (std::vector<std::string>{"Gewoon", "Zeldzaam"}));
  EXPECT_EQ(five.result.short_of, DifferentSentences::Short::AllOfTheGrammar);
  EXPECT_EQ(five.result.message, "De grammatica maakt maar 2 verschillende zinnen.");
}

// Sentences are compared as they are finished: in string mode the spaces
// are gone, so two ways of writing a word are one sentence.
TEST(DifferentSentences, StringModeComparesFinishedStrings) {
  const Made one = Different("woord\nW : [50] *a *b; [50] *ab.\n", 3, 1);
  EXPECT_EQ(one.sentences, std::vector<std::string>{"Ab"});
  EXPECT_EQ(one.result.message, "De grammatica maakt maar 1 zin.");

  const Made letters = Different(ReadFileBytes(std::string(PRAATWIEL_EXAMPLES) + "/letters.grammatica"), 100, 9);
  EXPECT_EQ(letters.result.made, 64);
  EXPECT_EQ(letters.result.message, "De grammatica maakt maar 64 verschillende zinnen.");
  const std::set<std::string> distinct(letters.sentences.begin(), letters.sentences.end());
  EXPECT_EQ(distinct.size(), 64u);
  for (const std::string& s : letters.sentences) {
    EXPECT_EQ(s.size(), 3u) << s;
    EXPECT_EQ(s.find(' '), std::string::npos) << s;
  }
}

// What the run stops on, it stops on here too, with its own message, and
// the sentences made before it stay.
TEST(DifferentSentences, TheRunsOwnFaults) {
  const struct {
    std::string grammar;
    std::string message;
  } cases[] = {
      {"ZINNEN\nZin : [100] Zin.\n", "De zin wordt te lang bij hulpsymbool [Zin]...\n\rHerschrijft een regel zichzelf zonder einde?"},
      {"ZINNEN\nZin : [100] x.\n", "Hulpsymbool [x] wordt niet herschreven...\n\rMisschien een dubbele punt of komma vergeten in x?"},
      {"ZINNEN\nZin : [100] *a\n", ""},  // the parse's message, whatever it says
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grammar);
    BytesHost host(c.grammar);
    Generator draws(1);
    Engine engine(draws);
    engine.GenerateFromFile(host, 3);
    const Made made = Different(c.grammar, 3, 1);
    EXPECT_EQ(made.result.outcome, RunOutcome::Ended);
    EXPECT_EQ(made.result.message, "");
    EXPECT_EQ(made.boxes, host.boxes);
    if (!c.message.empty()) {
      EXPECT_EQ(made.boxes.back(), ErrorBox(c.message));
    }
  }
  // A loop that the run meets only now and then: the different sentences
  // before it, then its message.
  const std::string sometimes = "ZINNEN\nZin : [90] cijfer; [10] lus.\ncijfer : [50] *een; [50] *twee.\nlus : [100] lus.\n";
  bool seen_before = false;
  for (std::uint64_t seed = 1; seed <= 20 && !seen_before; ++seed) {
    const Made made = Different(sometimes, 3, seed);
    EXPECT_EQ(made.boxes.back(), ErrorBox("De zin wordt te lang bij hulpsymbool [lus]...\n\rHerschrijft een regel zichzelf zonder einde?"));
    EXPECT_EQ(made.result.outcome, RunOutcome::Ended);
    EXPECT_EQ(static_cast<std::size_t>(made.result.made), made.sentences.size());
    const std::set<std::string> distinct(made.sentences.begin(), made.sentences.end());
    EXPECT_EQ(distinct.size(), made.sentences.size());
    seen_before = !made.sentences.empty();
  }
  EXPECT_TRUE(seen_before);
}

// Where the sentences cannot be listed (a recursion without end) and no
// new one comes, the drawing stops at its bound and says what it found.
TEST(DifferentSentences, StopsWhereDrawsKeepRepeating) {
  const Made made = Different("ZINNEN\nZin : [50] *steeds; [50] Zin.\n", 3, 1);
  EXPECT_EQ(made.sentences, std::vector<std::string>{"Steeds"});
  EXPECT_EQ(made.result.outcome, RunOutcome::Completed);
  EXPECT_EQ(made.result.short_of, DifferentSentences::Short::GaveUp);
  EXPECT_EQ(made.result.message, "Gestopt na 100.000 zinnen op rij die er al waren: 1 zin gevonden.");
  // A recursion that keeps making new sentences never stops early.
  const Made trip = Different(ReadFileBytes(std::string(PRAATWIEL_EXAMPLES) + "/ik-ga-op-reis.grammatica"), 200, 1);
  EXPECT_EQ(trip.result.made, 200);
  EXPECT_EQ(trip.result.message, "");
}

// A count of 0 or less reads the grammar as the run does, and makes nothing.
TEST(DifferentSentences, NoCountOnlyReadsTheGrammar) {
  for (const std::int32_t count : {0, -3}) {
    const Made made = Different(testing::kSums, count, 1);
    EXPECT_TRUE(made.sentences.empty());
    EXPECT_EQ(made.boxes, std::vector<Box>{InfoBox("Grammatica bestaat uit 12 regels.")});
    EXPECT_EQ(made.result.made, 0);
  }
}

const std::string kSumsFile = std::string(PRAATWIEL_EXAMPLES) + "/sommen.grammatica";

TEST(PraatwielCliDifferent, SumsOnStandardOutputAndTheCountOnStandardError) {
  TempDir dir;
  const auto fifty = Cli(dir, {"--verschillend", "--seed", "4", kSumsFile, "50"});
  EXPECT_EQ(fifty.status, 0);
  EXPECT_EQ(fifty.err, "Grammatica bestaat uit 12 regels.\n");
  const std::vector<std::string> lines = SplitLines(fifty.out);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 50u);
  EXPECT_EQ(lines.size(), 50u);
  // The same sentences as the engine's for that seed, and as for the same
  // seed given otherwise.
  const Made engine = Different(ReadFileBytes(kSumsFile), 50, 4);
  EXPECT_EQ(lines, engine.sentences);
  EXPECT_EQ(Cli(dir, {kSumsFile, "--seed=4", "50", "--versch"}).out, fifty.out);

  const auto hundred = Cli(dir, {"--verschillend", kSumsFile, "100"});
  EXPECT_EQ(hundred.status, 0);
  EXPECT_EQ(hundred.err, "Grammatica bestaat uit 12 regels.\nDe grammatica maakt maar 81 verschillende zinnen.\n");
  const std::vector<std::string> all = SplitLines(hundred.out);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 81u);
  EXPECT_EQ(all.size(), 81u);
}

TEST(PraatwielCliDifferent, FaultsAndUsage) {
  TempDir dir;
  const auto loop = Cli(dir, {"--verschillend", dir.Write("lus.grammatica", "ZINNEN\nZin : [100] Zin.\n"), "3"});
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(loop.out, "");
  EXPECT_EQ(loop.err,
            "Grammatica bestaat uit 1 regels.\nDe zin wordt te lang bij hulpsymbool [Zin]...\nHerschrijft een regel "
            "zichzelf zonder einde?\n");
  const auto missing = Cli(dir, {"--verschillend", dir.Path("nergens.grammatica"), "3"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Cannot open file"), std::string::npos) << missing.err;
  const auto stuck = Cli(dir, {"--verschillend", dir.Write("steeds.grammatica", "ZINNEN\nZin : [50] *steeds; [50] Zin.\n"), "2"});
  EXPECT_EQ(stuck.status, 0);
  EXPECT_EQ(stuck.out, "Steeds\n");
  EXPECT_EQ(stuck.err, "Grammatica bestaat uit 2 regels.\nGestopt na 100.000 zinnen op rij die er al waren: 1 zin gevonden.\n");
  // One command at a time, and a file and a count.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--verschillend", "--check", kSumsFile, "3"},
        std::vector<std::string>{"--verschillend", "--verschillend", kSumsFile, "3"},
        std::vector<std::string>{"--verschillend", kSumsFile}}) {
    const auto wrong = Cli(dir, args);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.err.starts_with("Gebruik: praatwiel-cli")) << wrong.err;
  }
  EXPECT_NE(Cli(dir, {"--help"}).out.find("--verschillend [--seed N] GRAMMATICABESTAND AANTAL"), std::string::npos);
}

}  // namespace
}  // namespace praatwiel
