// What a grammar makes, counted, must be what its runs make: the counts
// against every derivation made one by one here, the lengths of recursive
// grammars against all derivations down to a tiny chance.
#include "praatwiel/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "big_count.h"
#include "grammar_model.h"
#include "praatwiel/lines.h"
#include "run_cli.h"
#include "sentence.h"

namespace praatwiel {
namespace {

using Amount = GrammarStatistics::Amount;

// ---------------------------------------------------------------------------
// The big count

TEST(BigCount, AddsMultipliesAndWritesItsDigits) {
  // 2^128 by doubling, and its square root times itself.
  BigCount power(1);
  for (int i = 0; i < 128; ++i) power.Add(BigCount(power));
  EXPECT_EQ(power.Decimal(), "340282366920938463463374607431768211456");
  EXPECT_EQ(power.Digits(), 39u);
  EXPECT_EQ(BigCount(UINT64_C(18446744073709551615)).Times(BigCount(UINT64_C(18446744073709551615))).Decimal(),
            "340282366920938463426481119284349108225");
  EXPECT_EQ(BigCount(UINT64_C(4294967296)).Times(BigCount(UINT64_C(4294967296))).Times(
                BigCount(UINT64_C(4294967296)).Times(BigCount(UINT64_C(4294967296)))),
            power);
  // Carries across limbs of nine nines, and a limb written with its zeros.
  BigCount nines(UINT64_C(999999999999999999));
  nines.Add(BigCount(1));
  EXPECT_EQ(nines.Decimal(), "1000000000000000000");
  EXPECT_EQ(BigCount(UINT64_C(1000000007)).Times(BigCount(UINT64_C(1000000007))).Decimal(), "1000000014000000049");
  EXPECT_EQ(BigCount().Decimal(), "0");
  EXPECT_EQ(BigCount().Times(power).Decimal(), "0");
  EXPECT_EQ(BigCount(10'000'000).AtMost(10'000'000), 10'000'000u);
  EXPECT_FALSE(BigCount(10'000'001).AtMost(10'000'000));
  EXPECT_FALSE(power.AtMost(UINT64_MAX));
}

// ---------------------------------------------------------------------------
// Every derivation, one by one

struct Made {
  std::map<std::string, double> sentences;  // finished text: chance
  std::map<std::int64_t, double> lengths;   // terminals: chance
  std::uint64_t derivations = 0;
  double cut = 0;  // the chance of the derivations left unmade
};

// Depth first, leftmost symbol first, as a run expands; a derivation whose
// chance falls below `smallest` is left unmade and its chance counted in
// `cut`.
void Make(const GrammarModel& m, std::vector<std::uint32_t> pending, const std::string& text, std::int64_t terminals,
          double chance, double smallest, Made& made) {
  if (chance < smallest) {
    made.cut += chance;
    return;
  }
  if (pending.empty()) {
    ++made.derivations;
    made.sentences[FinishSentence(text, m.sentence_mode)] += chance;
    made.lengths[terminals] += chance;
    return;
  }
  const std::uint32_t symbol = pending.front();
  pending.erase(pending.begin());
  for (const GrammarModel::Alternative& a : m.RuleOf(symbol)->alternatives) {
    if (a.chance == 0) continue;
    if (a.terminal) {
      Make(m, pending, text + std::string(m.Text(a)), terminals + 1, chance * a.chance / 100, smallest, made);
    } else {
      const auto symbols = m.Symbols(a);
      std::vector<std::uint32_t> next(symbols.begin(), symbols.end());
      next.insert(next.end(), pending.begin(), pending.end());
      Make(m, next, text, terminals, chance * a.chance / 100, smallest, made);
    }
  }
}

Made MakeAll(const std::string& grammar, double smallest = 0) {
  const ModelReading reading = ReadGrammarModel(grammar);
  EXPECT_FALSE(reading.fout) << reading.fout->text;
  Made made;
  Make(*reading.model, {reading.model->start}, "", 0, 1.0, smallest, made);
  return made;
}

// The top ten as the statistics give it must be ten of the most probable
// sentences, most probable first, each with its own chance: short of it by
// at most `below`, above it by at most `above`.
void ExpectTop(const GrammarStatistics& s, const Made& made, double below, double above) {
  std::vector<std::pair<double, std::string>> expected;
  for (const auto& [text, chance] : made.sentences) expected.emplace_back(chance, text);
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return a.first > b.first || (a.first == b.first && a.second < b.second);
  });
  ASSERT_EQ(s.top.size(), std::min<std::size_t>(10, expected.size()));
  for (std::size_t i = 0; i < s.top.size(); ++i) {
    SCOPED_TRACE("place " + std::to_string(i) + ": " + s.top[i].text);
    EXPECT_GE(s.top[i].chance, expected[i].first - below - above);
    EXPECT_LE(s.top[i].chance, expected[i].first + above + below);
    ASSERT_TRUE(made.sentences.contains(s.top[i].text));
    EXPECT_GE(s.top[i].chance, made.sentences.at(s.top[i].text) - below);
    EXPECT_LE(s.top[i].chance, made.sentences.at(s.top[i].text) + above);
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(s.top[j].text, s.top[i].text);
  }
}

void ExpectLengths(const GrammarStatistics& s, const Made& made, double tolerance) {
  std::map<std::int64_t, double> given;
  for (const GrammarStatistics::Length& l : s.lengths) {
    EXPECT_GT(l.chance, 0);
    EXPECT_LE(l.terminals, s.lengths_up_to);
    given[l.terminals] = l.chance;
  }
  for (const auto& [terminals, chance] : made.lengths) {
    if (terminals > s.lengths_up_to) continue;
    SCOPED_TRACE("length " + std::to_string(terminals));
    EXPECT_NEAR(given[terminals], chance, tolerance);
  }
  for (const auto& [terminals, chance] : given) {
    if (!made.lengths.contains(terminals)) {
      EXPECT_LE(chance, tolerance) << "length " << terminals;
    }
  }
}

// The chances of lengths 1 to `longest` by applying every rule to the last
// estimate until nothing changes any more: a limit reached step by step, by
// another road than the statistics' own solve.
Made IteratedLengths(const std::string& grammar, std::int64_t longest) {
  const ModelReading reading = ReadGrammarModel(grammar);
  const GrammarModel& m = *reading.model;
  const auto size = static_cast<std::size_t>(longest) + 1;
  std::vector<std::vector<double>> f(m.rule_of.size(), std::vector<double>(size, 0.0));
  for (int round = 0; round < 100'000; ++round) {
    auto next = std::vector<std::vector<double>>(f.size(), std::vector<double>(size, 0.0));
    for (const GrammarModel::Rule& rule : m.rules) {
      std::vector<double>& into = next[rule.symbol];
      for (const GrammarModel::Alternative& a : rule.alternatives) {
        if (a.terminal) {
          if (size > 1) into[1] += a.chance / 100.0;
          continue;
        }
        std::vector<double> sequence(size, 0.0);
        sequence[0] = 1;
        for (const std::uint32_t kid : m.Symbols(a)) {
          std::vector<double> longer(size, 0.0);
          for (std::size_t i = 0; i < size; ++i) {
            for (std::size_t j = 1; i + j < size; ++j) longer[i + j] += sequence[i] * f[kid][j];
          }
          sequence = std::move(longer);
        }
        for (std::size_t i = 0; i < size; ++i) into[i] += a.chance / 100.0 * sequence[i];
      }
    }
    double change = 0;
    for (std::size_t s = 0; s < f.size(); ++s) {
      for (std::size_t i = 0; i < size; ++i) change = std::max(change, std::abs(next[s][i] - f[s][i]));
    }
    f = std::move(next);
    if (change == 0) break;
  }
  Made made;
  for (std::size_t i = 1; i < size; ++i) {
    if (f[m.start][i] > 0) made.lengths[static_cast<std::int64_t>(i)] = f[m.start][i];
  }
  return made;
}

TEST(Statistics, SmallFiniteGrammarsCountAsEveryDerivationMadeOneByOne) {
  const std::string sums = ReadFileBytes(PRAATWIEL_EXAMPLES "/sommen.grammatica");
  const std::string cases[] = {
      sums,
      // Two derivations of one sentence, and a choice of chance 0 that counts for nothing.
      "ZINNEN\nS : [50] A, B; [40] *de*kat; [10] *de*hond; [0] *nooit.\nA : [100] *de.\nB : [100] *kat.\n",
      // Lists of three and four, a symbol twice, lengths of several sizes.
      "ZINNEN\nS : [70] A, A, A, B; [30] B, C.\nA : [30] *a; [70] B, B.\nB : [60] *x; [40] C, C.\nC : [100] *c.\n",
      // A chain of single-symbol alternatives; strings lose their spaces,
      // "*#" is a period and the last space before it goes.
      "x\nS : [50] A; [25] *a, *#; [25] B, P.\nA : [100] B.\nB : [10] *b; [90] *c.\nP : [100] *#.\n",
      // More sentences than the top ten, many of equal chance.
      "ZINNEN\nS : [100] W, W, W.\nW : [25] *een; [25] *twee; [25] *drie; [25] *vier.\n",
  };
  for (const std::string& grammar : cases) {
    SCOPED_TRACE(grammar);
    const GrammarStatistics s = ComputeStatistics(grammar);
    ASSERT_FALSE(s.fout);
    const Made made = MakeAll(grammar);
    EXPECT_EQ(s.derivations_amount, Amount::Counted);
    EXPECT_EQ(s.derivations, std::to_string(made.derivations));
    EXPECT_EQ(s.sentences_amount, Amount::Counted);
    EXPECT_EQ(s.sentences, made.sentences.size());
    EXPECT_TRUE(s.top_exact);
    EXPECT_EQ(s.top_unsearched, 0);
    ExpectTop(s, made, 1e-12, 1e-12);
    EXPECT_TRUE(s.lengths_complete);
    EXPECT_EQ(s.lengths_up_to, made.lengths.rbegin()->first);
    ExpectLengths(s, made, 1e-12);
    EXPECT_EQ(s.ending_chance, 1.0);
  }
}

TEST(Statistics, RecursiveGrammarsSpreadTheirLengthsExactlyAndSearchTheirTop) {
  struct Case {
    std::string grammar;
    Amount sentences;
    bool complete;  // its sentences have a longest
    bool made = true;  // few enough derivations above 10^-12 to make them all
  };
  const Case cases[] = {
      // A cycle of single-symbol alternatives: one sentence, of length 1.
      {"ZINNEN\nA : [100] B.\nB : [50] A; [50] *x.\n", Amount::Uncounted, true},
      // Each time round adds a word.
      {"ZINNEN\nS : [50] S, T; [50] *a.\nT : [100] *b.\n", Amount::Infinite, false},
      // A cycle of three single-symbol alternatives whose ways out are lists.
      {"ZINNEN\nS : [30] A; [70] *s.\nA : [50] S; [20] B; [30] S, T.\nB : [60] A; [40] *b.\nT : [100] *t.\n",
       Amount::Infinite, false},
      // Sentences that branch: their lengths against the limit of repeated steps only.
      {"ZINNEN\nS : [30] A; [70] *s.\nA : [50] S; [20] B; [30] S, S.\nB : [60] A; [40] *b.\n", Amount::Infinite,
       false, false},
      // A self-loop beside a longer list.
      {"ZINNEN\nS : [40] S; [30] *a, *b; [30] T, T, T.\nT : [90] *t; [10] T.\n", Amount::Uncounted, true},
      // Recursion that adds only stars and blanks: how many sentences is not told.
      {"x\nS : [100] A, R.\nA : [100] *a.\nR : [60] X, R; [40] *b.\nX : [100] *,.\n", Amount::Uncounted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grammar);
    const GrammarStatistics s = ComputeStatistics(c.grammar);
    ASSERT_FALSE(s.fout);
    EXPECT_EQ(s.derivations_amount, Amount::Infinite);
    EXPECT_EQ(s.sentences_amount, c.sentences);
    EXPECT_FALSE(s.top_exact);
    EXPECT_EQ(s.lengths_complete, c.complete);
    ExpectLengths(s, IteratedLengths(c.grammar, s.lengths_up_to), 1e-12);
    if (!c.made) continue;
    const Made made = MakeAll(c.grammar, 1e-12);
    ASSERT_LT(made.cut, 1e-5);
    ExpectLengths(s, made, made.cut + 1e-12);
    // The search's chances fall short by what it left unmade at most, those
    // made here by what was left unmade here.
    EXPECT_LT(s.top_unsearched, 1e-3);
    ExpectTop(s, made, s.top_unsearched + 1e-12, made.cut + 1e-12);
  }
}

TEST(Statistics, LengthsStopWhereAlmostAllSentencesAreListed) {
  // Sentences of any length, each one longer half as likely.
  const GrammarStatistics s = ComputeStatistics("ZINNEN\nS : [50] A, S; [50] *b.\nA : [100] *a.\n");
  ASSERT_FALSE(s.lengths.empty());
  EXPECT_FALSE(s.lengths_complete);
  // 1 - 2^-n reaches 0.999 at n = 10.
  EXPECT_EQ(s.lengths_up_to, 10);
  EXPECT_EQ(s.lengths.size(), 10u);
  EXPECT_DOUBLE_EQ(s.lengths.back().chance, std::ldexp(1.0, -10));

  // A heavy tail is listed up to the limit; sentences that may not end
  // count only those that do.
  const GrammarStatistics heavy = ComputeStatistics("ZINNEN\nS : [50] S, S; [50] *a.\n");
  EXPECT_EQ(heavy.lengths_up_to, kLongestListedLength);
  EXPECT_FALSE(heavy.expected_length);
  EXPECT_EQ(heavy.ending_chance, 1.0);
  const GrammarStatistics growing = ComputeStatistics("ZINNEN\nS : [60] S, S; [40] *a.\n");
  EXPECT_NEAR(growing.ending_chance, 2.0 / 3.0, 1e-9);
  double listed = 0;
  for (const GrammarStatistics::Length& l : growing.lengths) listed += l.chance;
  EXPECT_GE(listed, kListedLengthShare * growing.ending_chance);
  EXPECT_LT(growing.lengths_up_to, kLongestListedLength);
}

TEST(Statistics, CountsPastSixtyFourBitsAreExactAndPastTheirLimitNotWritten) {
  // D_k has 2^(2^k) derivations: D_0 two, each later one its predecessor twice.
  auto doubling = [](int levels) {
    std::string grammar = "ZINNEN\nS : [100] D" + std::to_string(levels) + ".\n";
    for (int k = levels; k > 0; --k) {
      grammar += "D" + std::to_string(k) + " : [100] D" + std::to_string(k - 1) + ", D" + std::to_string(k - 1) + ".\n";
    }
    return grammar + "D0 : [50] *a; [50] *b.\n";
  };
  const GrammarStatistics s7 = ComputeStatistics(doubling(7));
  EXPECT_EQ(s7.derivations_amount, Amount::Counted);
  EXPECT_EQ(s7.derivations, "340282366920938463463374607431768211456");
  EXPECT_EQ(s7.sentences_amount, Amount::Uncounted);
  EXPECT_FALSE(s7.top_exact);
  // 128 letters, every sentence as likely as any other: the search still ends.
  ASSERT_EQ(s7.top.size(), 10u);
  EXPECT_DOUBLE_EQ(s7.top[0].chance, std::ldexp(1.0, -128));
  ASSERT_EQ(s7.lengths.size(), 1u);
  EXPECT_EQ(s7.lengths[0].terminals, 128);
  EXPECT_TRUE(s7.lengths_complete);

  // 2^32768 has 9,865 digits, of which the last eighteen are found by
  // doubling modulo 10^18.
  const GrammarStatistics s15 = ComputeStatistics(doubling(15));
  ASSERT_EQ(s15.derivations_amount, Amount::Counted);
  ASSERT_EQ(s15.derivations.size(), 9865u);
  std::uint64_t last = 1;
  for (int i = 0; i < 32768; ++i) last = last * 2 % UINT64_C(1000000000000000000);
  std::string tail = std::to_string(last);
  tail.insert(0, 18 - tail.size(), '0');
  EXPECT_EQ(s15.derivations.substr(s15.derivations.size() - 18), tail);
  // 2^65536 has 19,729.
  EXPECT_EQ(ComputeStatistics(doubling(16)).derivations_amount, Amount::Uncounted);
}

TEST(Statistics, PastTenMillionDerivationsTheTopIsSearchedBestFirst) {
  // 10^8 derivations, each its own sentence: the most probable has eight
  // a's; after it come the 72 with one other letter, of equal chance.
  std::string grammar = "x\nS : [100] D, D, D, D, D, D, D, D.\nD : [91] *a";
  const std::string letters = "bcdefghij";
  for (const char c : letters) grammar += std::string("; [1] *") + c;
  grammar += ".\n";
  const GrammarStatistics s = ComputeStatistics(grammar);
  EXPECT_EQ(s.derivations, "100000000");
  EXPECT_EQ(s.sentences_amount, Amount::Uncounted);
  EXPECT_FALSE(s.top_exact);
  std::vector<std::string> expected;
  for (int place = 0; place < 8; ++place) {
    for (const char c : letters) {
      std::string text(8, 'a');
      text[static_cast<std::size_t>(place)] = c;
      if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
      expected.push_back(text);
    }
  }
  std::sort(expected.begin(), expected.end());
  expected.insert(expected.begin(), "Aaaaaaaa");
  expected.resize(10);
  ASSERT_EQ(s.top.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(s.top[i].text, expected[i]);
    EXPECT_NEAR(s.top[i].chance, i == 0 ? std::pow(0.91, 8) : std::pow(0.91, 7) * 0.01, 1e-15);
  }
}

TEST(Statistics, TextsAreUtf8AndAFoutIsTheChecksFirst) {
  // Windows-1252: "é" is E9 and "€" is 80; 81 is undefined and read as U+0081.
  const GrammarStatistics latin = ComputeStatistics("ZINNEN\nS : [60] *caf\xE9; [40] *\x80\x81.\n");
  ASSERT_EQ(latin.top.size(), 2u);
  EXPECT_EQ(latin.top[0].text, "Caf\xC3\xA9");
  EXPECT_EQ(latin.top[1].text, "\xE2\x82\xAC\xC2\x81");
  const GrammarStatistics utf8 = ComputeStatistics("ZINNEN\nS : [100] *caf\xC3\xA9.\n");
  ASSERT_EQ(utf8.top.size(), 1u);
  EXPECT_EQ(utf8.top[0].text, "Caf\xC3\xA9");

  const GrammarStatistics faulty = ComputeStatistics("ZINNEN\nS : [100] A.\nT : [50] *b.\n");
  ASSERT_TRUE(faulty.fout);
  EXPECT_EQ(faulty.fout->line, 2);
  EXPECT_TRUE(faulty.top.empty());
  EXPECT_TRUE(faulty.lengths.empty());
}

// ---------------------------------------------------------------------------
// praatwiel-cli --statistiek

using testing::Cli;
using testing::TempDir;

TEST(PraatwielCliStatistics, WritesOneJsonObjectWithEscapedUtf8Texts) {
  TempDir dir;
  // A quote, a backslash, a control byte, a Windows-1252 "é" (E9) and the
  // C1 control that its undefined 81 becomes.
  dir.Write("g.grammatica", "ZINNEN\nS : [75] *a\"b\\c; [25] *x\x01y\xE9\x81.\n");
  const testing::CliResult r = Cli(dir, {"--statistiek", "g.grammatica"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\n"
            "  \"zinnen\": 2,\n"
            "  \"afleidingen\": 2,\n"
            "  \"eindkans\": 1,\n"
            "  \"gemiddelde_lengte\": 1,\n"
            "  \"top\": [\n"
            "    {\"zin\": \"A\\\"b\\\\c\", \"kans\": 0.75},\n"
            "    {\"zin\": \"X\\u0001y\xC3\xA9\\u0081\", \"kans\": 0.25}\n"
            "  ],\n"
            "  \"lengte\": [\n"
            "    {\"eindsymbolen\": 1, \"kans\": 1}\n"
            "  ]\n"
            "}\n");
}

TEST(PraatwielCliStatistics, EndlessCountsAndNumbersWithoutRoundingNoise) {
  TempDir dir;
  dir.Write("g.grammatica", "ZINNEN\nS : [50] S, T; [50] *a.\nT : [30] *b; [70] *c.\n");
  const testing::CliResult r = Cli(dir, {"--statistiek", "g.grammatica"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"zinnen\": \"oneindig\",\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"afleidingen\": \"oneindig\",\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"gemiddelde_lengte\": 2,\n"), std::string::npos) << r.out;
  // 0.5 * 0.5 * 0.7 as it is, also where the doubles' product is not.
  EXPECT_NE(r.out.find("{\"zin\": \"A c\", \"kans\": 0.175}"), std::string::npos) << r.out;
  const testing::CliResult hond = Cli(dir, {"--statistiek", PRAATWIEL_EXAMPLES "/zinnen.grammatica"});
  EXPECT_NE(hond.out.find("{\"zin\": \"Een hond blaft.\", \"kans\": 0.14}"), std::string::npos) << hond.out;
  EXPECT_NE(r.out.find("{\"eindsymbolen\": 2, \"kans\": 0.25}"), std::string::npos) << r.out;

  // A grammar whose mean length is infinite has none.
  dir.Write("h.grammatica", "ZINNEN\nS : [50] S, S; [50] *a.\n");
  EXPECT_NE(Cli(dir, {"--statistiek", "h.grammatica"}).out.find("\"gemiddelde_lengte\": null,\n"), std::string::npos);
}

TEST(PraatwielCliStatistics, AFoutAWrongUsageAndAMissingFileAreTheChecksOwn) {
  TempDir dir;
  dir.Write("fout.grammatica", "ZINNEN\nS : [100] A.\n");
  const testing::CliResult fout = Cli(dir, {"--statistiek", "fout.grammatica"});
  EXPECT_EQ(fout.status, 1);
  EXPECT_EQ(fout.out, "");
  EXPECT_EQ(fout.err,
            "fout.grammatica:2: fout: Hulpsymbool [A] wordt niet herschreven... Misschien een dubbele punt of komma "
            "vergeten in A?\n");

  const testing::CliResult missing = Cli(dir, {"--statistiek", "weg.grammatica"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("weg.grammatica"), std::string::npos);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--statistiek"}, {"--statistiek", "a", "b"}, {"--seed", "1", "--statistiek", "a"}}) {
    const testing::CliResult r = Cli(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("praatwiel-cli --statistiek GRAMMATICABESTAND"), std::string::npos);
  }
  EXPECT_NE(Cli(dir, {"--help"}).out.find("--statistiek"), std::string::npos);
}

}  // namespace
}  // namespace praatwiel
