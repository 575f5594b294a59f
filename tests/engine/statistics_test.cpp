// What a grammar makes, counted, must be what its runs make: the counts
// against every derivation made one by one here, the lengths of recursive
// grammars against all derivations down to a tiny chance.
#include "praatwiel/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "analyses/big_count.h"
#include "analyses/grammar_model.h"
#include "hostile_grammars.h"
#include "praatwiel/lines.h"
#include "run_cli.h"
#include "run/sentence.h"
#include "small_stack.h"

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
  for (const GrammarModel::Alternative& a : m.AlternativesOf(*m.RuleOf(symbol))) {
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

// The list as the statistics give it: most probable first and equal chances
// by text, no sentence twice, each a sentence of the grammar with its own
// chance (exact but for rounding: `made` falls short of it by made.cut at
// most), and no sentence outside it more probable than the bound.  When it
// is certain, it is the ten most probable.
void ExpectTop(const GrammarStatistics& s, const Made& made) {
  const double tolerance = 1e-12;
  std::vector<std::pair<double, std::string>> expected;
  for (const auto& [text, chance] : made.sentences) expected.emplace_back(chance, text);
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return a.first > b.first || (a.first == b.first && a.second < b.second);
  });
  ASSERT_LE(s.top.size(), 10u);
  for (std::size_t i = 0; i < s.top.size(); ++i) {
    SCOPED_TRACE("place " + std::to_string(i) + ": " + s.top[i].text);
    ASSERT_TRUE(made.sentences.contains(s.top[i].text));
    EXPECT_GE(s.top[i].chance, made.sentences.at(s.top[i].text) - tolerance);
    EXPECT_LE(s.top[i].chance, made.sentences.at(s.top[i].text) + made.cut + tolerance);
    EXPECT_NEAR(s.top[i].log10_chance, std::log10(s.top[i].chance), 1e-9);
    if (i > 0) {
      EXPECT_TRUE(s.top[i - 1].log10_chance > s.top[i].log10_chance ||
                  (s.top[i - 1].log10_chance == s.top[i].log10_chance && s.top[i - 1].text < s.top[i].text));
    }
  }
  for (const auto& [chance, text] : expected) {
    const bool listed = std::any_of(s.top.begin(), s.top.end(), [&](const auto& t) { return t.text == text; });
    if (!listed) {
      EXPECT_LE(chance, s.top_bound + tolerance) << text;
    }
  }
  if (!s.top_certain) return;
  ASSERT_EQ(s.top.size(), std::min<std::size_t>(10, expected.size()));
  for (std::size_t i = 0; i < s.top.size(); ++i) {
    EXPECT_NEAR(s.top[i].chance, expected[i].first, made.cut + tolerance) << "place " << i;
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
      for (const GrammarModel::Alternative& a : m.AlternativesOf(rule)) {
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
    EXPECT_TRUE(s.top_certain);
    ExpectTop(s, made);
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
    // The search is sure of its ten.  Not where a cycle of single symbols
    // makes each sentence in endless ways, on which the search spends
    // itself, nor where fewer than ten sentences are found while some
    // derivations are left: another sentence could still be among them.
    bool certain = true;
  };
  const Case cases[] = {
      // A cycle of single-symbol alternatives: one sentence, of length 1.
      {"ZINNEN\nA : [100] B.\nB : [50] A; [50] *x.\n", Amount::Uncounted, true},
      // Each time round adds a word.
      {"ZINNEN\nS : [50] S, T; [50] *a.\nT : [100] *b.\n", Amount::Infinite, false},
      // A cycle of three single-symbol alternatives whose ways out are lists.
      {"ZINNEN\nS : [30] A; [70] *s.\nA : [50] S; [20] B; [30] S, T.\nB : [60] A; [40] *b.\nT : [100] *t.\n",
       Amount::Infinite, false, true, false},
      // Sentences that branch: their lengths against the limit of repeated steps only.
      {"ZINNEN\nS : [30] A; [70] *s.\nA : [50] S; [20] B; [30] S, S.\nB : [60] A; [40] *b.\n", Amount::Infinite,
       false, false},
      // A self-loop beside a longer list.
      {"ZINNEN\nS : [40] S; [30] *a, *b; [30] T, T, T.\nT : [90] *t; [10] T.\n", Amount::Uncounted, true, true, false},
      // Recursion that adds only stars and blanks: how many sentences is not told.
      {"x\nS : [100] A, R.\nA : [100] *a.\nR : [60] X, R; [40] *b.\nX : [100] *,.\n", Amount::Uncounted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grammar);
    const GrammarStatistics s = ComputeStatistics(c.grammar);
    ASSERT_FALSE(s.fout);
    EXPECT_EQ(s.derivations_amount, Amount::Infinite);
    EXPECT_EQ(s.sentences_amount, c.sentences);
    EXPECT_EQ(s.lengths_complete, c.complete);
    ExpectLengths(s, IteratedLengths(c.grammar, s.lengths_up_to), 1e-12);
    if (!c.made) continue;
    const Made made = MakeAll(c.grammar, 1e-12);
    ASSERT_LT(made.cut, 1e-5);
    ExpectLengths(s, made, made.cut + 1e-12);
    EXPECT_EQ(s.top_certain, c.certain);
    // Sure or not, the sentences listed are the most probable, with their
    // exact chances, and none left out is above the bound.
    ExpectTop(s, made);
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
  ASSERT_TRUE(growing.ending_chance);
  EXPECT_NEAR(*growing.ending_chance, 2.0 / 3.0, 1e-9);
  double listed = 0;
  for (const GrammarStatistics::Length& l : growing.lengths) listed += l.chance;
  EXPECT_GE(listed, kListedLengthShare * *growing.ending_chance);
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
  EXPECT_EQ(s7.sentences_why, GrammarStatistics::Why::TooMuchWork);
  EXPECT_FALSE(s7.top_certain);
  // 128 letters, every sentence as likely as any other: the search still ends.
  ASSERT_EQ(s7.top.size(), 10u);
  for (const GrammarStatistics::Sentence& sentence : s7.top) EXPECT_DOUBLE_EQ(sentence.chance, std::ldexp(1.0, -128));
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
  const GrammarStatistics s16 = ComputeStatistics(doubling(16));
  EXPECT_EQ(s16.derivations_amount, Amount::Uncounted);
  EXPECT_EQ(s16.derivations_why, GrammarStatistics::Why::TooManyDigits);

  // Four thousand products of two counts of nearly five thousand digits
  // each: more than twice the budget of steps, which ends the count instead
  // of the user's patience.
  const GrammarStatistics products = ComputeStatistics(testing::LargeProducts(4'000));
  EXPECT_EQ(products.derivations_amount, Amount::Uncounted);
  EXPECT_EQ(products.derivations_why, GrammarStatistics::Why::TooMuchWork);
  // Under the budget, the same count is made: 2^16384 squared, plus one for
  // the end of the chain.
  const GrammarStatistics few = ComputeStatistics(testing::LargeProducts(1));
  ASSERT_EQ(few.derivations_amount, Amount::Counted);
  EXPECT_EQ(few.derivations.size(), 9865u);
}

TEST(Statistics, PastTheBudgetTheTopIsSearchedBestFirstAndTiesGoByText) {
  // 10^8 derivations, each its own sentence: the most probable has eight
  // a's; after it come the 72 with one other letter, of equal chance.
  std::string grammar = "x\nS : [100] D, D, D, D, D, D, D, D.\nD : [91] *a";
  const std::string letters = "bcdefghij";
  for (const char c : letters) grammar += std::string("; [1] *") + c;
  grammar += ".\n";
  const GrammarStatistics s = ComputeStatistics(grammar);
  EXPECT_EQ(s.derivations, "100000000");
  EXPECT_EQ(s.sentences_amount, Amount::Uncounted);
  EXPECT_EQ(s.sentences_why, GrammarStatistics::Why::TooMuchWork);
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
  // Equal chances go by the text as it is shown: "\xC3\xBF" (0xFF) before
  // the euro sign (0x80).
  const GrammarStatistics ties = ComputeStatistics("ZINNEN\nS : [50] *\x80; [50] *\xFF.\n");
  ASSERT_EQ(ties.top.size(), 2u);
  EXPECT_EQ(ties.top[0].text, "\xC3\xBF");
  EXPECT_EQ(ties.top[1].text, "\xE2\x82\xAC");
  // The editor reads the text up to its first NUL, and what follows it
  // does not change how.
  static constexpr char kNul[] = "ZINNEN\nS : [100] *caf\xC3\xA9.\n\0\xE5";
  const GrammarStatistics nul = ComputeStatistics(std::string_view(kNul, sizeof kNul - 1));
  ASSERT_EQ(nul.top.size(), 1u);
  EXPECT_EQ(nul.top[0].text, "Caf\xC3\xA9");

  const GrammarStatistics faulty = ComputeStatistics("ZINNEN\nS : [100] A.\nT : [50] *b.\n");
  ASSERT_TRUE(faulty.fout);
  EXPECT_EQ(faulty.fout->line, 2);
  EXPECT_TRUE(faulty.top.empty());
  EXPECT_TRUE(faulty.lengths.empty());
}

// ---------------------------------------------------------------------------
// Figures that agree with each other

TEST(Statistics, AnEndingChanceThatTheCheckCannotWorkOutIsUnknownNotZero) {
  const GrammarStatistics s = ComputeStatistics(testing::UnknownEnding(3'000));
  ASSERT_FALSE(s.fout);
  EXPECT_FALSE(s.ending_chance);
  EXPECT_FALSE(s.expected_length);
  // Without an ending chance there is no telling when nearly all sentences
  // are listed: every length up to the limit is.
  EXPECT_EQ(s.lengths_up_to, kLongestListedLength);
  ASSERT_FALSE(s.lengths.empty());
  EXPECT_EQ(s.lengths[0].terminals, 1);
  EXPECT_DOUBLE_EQ(s.lengths[0].chance, 0.5);
  double listed = 0;
  for (const GrammarStatistics::Length& l : s.lengths) listed += l.chance;
  EXPECT_LE(listed, 1 + 1e-12);
}

// Catalan(n - 1) trees of n leaves, each of chance 0.6^n 0.4^(n-1).
double CatalanChance(int n) {
  double catalan = 1;  // Catalan(k) = Catalan(k - 1) * 2(2k - 1) / (k + 1)
  for (int k = 1; k < n; ++k) catalan = catalan * 2 * (2 * k - 1) / (k + 1);
  return catalan * std::pow(0.6, n) * std::pow(0.4, n - 1);
}

TEST(Statistics, EveryListedSentenceHasItsExactChanceAndTheListFollowsThem) {
  // Each sentence "A a ... a" of n words has many derivations, which the
  // search finds only a few of: its chance is Catalan(n - 1) 0.6^n 0.4^(n-1),
  // also the chance of its length, since no other sentence has that length.
  const GrammarStatistics s = ComputeStatistics("ZINNEN\nS : [60] *a; [40] S, S.\n");
  ASSERT_EQ(s.top.size(), 10u);
  for (int n = 1; n <= 10; ++n) {
    const GrammarStatistics::Sentence& sentence = s.top[static_cast<std::size_t>(n - 1)];
    SCOPED_TRACE(sentence.text);
    std::string text = "A";
    for (int k = 1; k < n; ++k) text += " a";
    EXPECT_EQ(sentence.text, text);
    EXPECT_NEAR(sentence.chance, CatalanChance(n), 1e-12 * CatalanChance(n));
    ASSERT_GE(s.lengths.size(), static_cast<std::size_t>(n));
    EXPECT_NEAR(sentence.chance, s.lengths[static_cast<std::size_t>(n - 1)].chance, 1e-12);
  }
  // The ten-word sentence's 0.77 %, where the derivations found give 0.037 %.
  EXPECT_NEAR(s.top[9].chance, 0.0077067, 1e-7);
  // What is left: the sentences that the search did not finish, of which the
  // most probable is the eleven-word one.
  EXPECT_GE(s.top_bound, CatalanChance(11));
  EXPECT_LE(s.top_bound, 1 - s.lengths[0].chance);
}

TEST(Statistics, AChanceBelowTheSmallestDoubleKeepsItsExponent) {
  // Every one of the 2^1100 sentences has a chance of 2^-1100, 7.4e-332;
  // the search finds a few.
  const GrammarStatistics s = ComputeStatistics(testing::HalvingLevels(1'100));
  ASSERT_GE(s.top.size(), 2u);
  for (std::size_t i = 0; i < s.top.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.top[i].chance, 0);
    EXPECT_NEAR(s.top[i].log10_chance, -1100 * std::log10(2.0), 1e-9);
    // Equal chances go by their text.
    if (i > 0) {
      EXPECT_LT(s.top[i - 1].text, s.top[i].text);
    }
  }
  // 2201 characters, of which the list holds the first thousand.
  EXPECT_EQ(s.top[0].characters, 2'201u);
  EXPECT_EQ(s.top[0].text.size(), kLongestShownSentence);
  EXPECT_EQ(s.top[0].text.substr(0, 6), "Z a a ");
}

TEST(Statistics, DifferentSentencesAreToldApartByteForByte) {
  // Two texts whose 64-bit hashes, as the count of sentences once compared
  // them, are equal.
  const GrammarStatistics s = ComputeStatistics("x\nS : [50] *Zinaaaaabbbbbbbb; [50] *ZinqtajcPVvNTN83.\n");
  EXPECT_EQ(s.sentences_amount, Amount::Counted);
  EXPECT_EQ(s.sentences, 2u);
  ASSERT_EQ(s.top.size(), 2u);
  EXPECT_EQ(s.top[0].text, "Zinaaaaabbbbbbbb");
  EXPECT_EQ(s.top[1].text, "ZinqtajcPVvNTN83");
}

TEST(Statistics, OneBudgetForCountingTheSentencesAndTheReasonWhenItIsPassed) {
  // 100,001 derivations, the longest of 100,001 choices: derivations that
  // begin alike share their making, so all of them are made.
  const GrammarStatistics chain = ComputeStatistics(testing::EndingChain(100'000));
  EXPECT_EQ(chain.derivations, "100001");
  EXPECT_EQ(chain.sentences_amount, Amount::Counted);
  EXPECT_EQ(chain.sentences, 100'001u);
  EXPECT_TRUE(chain.top_certain);

  // A million derivations that all begin with the same thousand choices:
  // made one by one they make a thousand million, but made together the
  // beginning is made once.
  std::string shared = "ZINNEN\nS : [100] U0, D, D, D, D, D, D.\nD : [10] *a; [10] *b; [10] *c; [10] *d; [10] *e; "
                       "[10] *f; [10] *g; [10] *h; [10] *i; [10] *j.\n";
  for (int i = 0; i < 1000; ++i) shared += "U" + std::to_string(i) + " : [100] U" + std::to_string(i + 1) + ".\n";
  shared += "U1000 : [100] *u.\n";
  const GrammarStatistics alike = ComputeStatistics(shared);
  EXPECT_EQ(alike.sentences_amount, Amount::Counted);
  EXPECT_EQ(alike.sentences, 1'000'000u);

  // Ten million derivations of thirteen characters each, within the budget
  // and counted, not cut short by a second one.
  const GrammarStatistics ten = ComputeStatistics(testing::TenMillionDerivations());
  EXPECT_EQ(ten.derivations, "10000000");
  EXPECT_EQ(ten.sentences_amount, Amount::Counted);
  EXPECT_EQ(ten.sentences, 10'000'000u);
  EXPECT_TRUE(ten.top_certain);

  // One derivation, longer than a run makes: no text of it is built.
  const GrammarStatistics huge = ComputeStatistics(testing::OneHugeSentence(8, 10));
  EXPECT_EQ(huge.derivations, "1");
  EXPECT_EQ(huge.sentences_amount, Amount::Uncounted);
  EXPECT_EQ(huge.sentences_why, GrammarStatistics::Why::TooLong);
  EXPECT_TRUE(huge.top.empty());
  EXPECT_TRUE(huge.top_past_limit);
  EXPECT_FALSE(huge.top_certain);
  EXPECT_EQ(huge.top_bound, 1);
  ASSERT_TRUE(huge.expected_length);
  EXPECT_EQ(*huge.expected_length, 1e8);
  EXPECT_TRUE(huge.lengths.empty());
  EXPECT_EQ(huge.lengths_up_to, kLongestListedLength);
}

TEST(Statistics, ALongSentenceIsListedByItsBeginningAndItsLength) {
  // One sentence of 4,096 words "x", 8,191 characters.
  const GrammarStatistics s = ComputeStatistics(testing::OneHugeSentence(12, 2));
  ASSERT_EQ(s.top.size(), 1u);
  EXPECT_EQ(s.top[0].characters, 4'096u * 2 - 1);
  ASSERT_EQ(s.top[0].text.size(), kLongestShownSentence);
  EXPECT_EQ(s.top[0].text.substr(0, 4), "X x ");
  EXPECT_EQ(s.top[0].chance, 1);
  EXPECT_TRUE(s.top_certain);

  // A character of two bytes counts once, and is never cut in two: 512
  // words of two "\xC3\xA9" each.
  std::string grammar = "ZINNEN\n";
  for (char c = 'A'; c < 'I'; ++c) grammar += std::string(1, c) + " : [100] " + char(c + 1) + ", " + char(c + 1) + ".\n";
  grammar += "I : [100] B1.\nB1 : [100] B2, B2.\nB2 : [100] *\xC3\xA9\xC3\xA9.\n";
  const GrammarStatistics utf8 = ComputeStatistics(grammar);
  ASSERT_EQ(utf8.top.size(), 1u);
  std::string whole;
  for (int i = 0; i < 512; ++i) whole += i ? " \xC3\xA9\xC3\xA9" : "\xC3\xA9\xC3\xA9";
  EXPECT_EQ(utf8.top[0].characters, 512u * 3 - 1);
  std::size_t bytes = 0;
  for (std::size_t characters = 0; characters < kLongestShownSentence; ++characters) {
    bytes += whole[bytes] == ' ' ? 1 : 2;
  }
  EXPECT_EQ(utf8.top[0].text, whole.substr(0, bytes));
}

// ---------------------------------------------------------------------------
// Deep grammars and deep derivations

// A stack of 256 KiB: anything that recursed once per symbol of a long
// chain would overflow it.
constexpr std::size_t kSmallStack = std::size_t{256} << 10;

TEST(Statistics, ALongGrammarIsCountedWithoutRecursion) {
  testing::OnASmallStack(kSmallStack, [] {
    // 50,001 derivations down a chain, made one by one.
    const GrammarStatistics chain = ComputeStatistics(testing::EndingChain(50'000));
    EXPECT_EQ(chain.sentences, 50'001u);
    ASSERT_EQ(chain.top.size(), 10u);
    EXPECT_EQ(chain.top[9].text, "X9");
    EXPECT_TRUE(chain.lengths_complete);

    // A recursion through 50,000 symbols, each of which can end: its
    // shortest and most probable sentences are found inside it, and its
    // words tell its sentences apart.
    const GrammarStatistics cycle = ComputeStatistics(testing::Lines("ZINNEN", 50'000, [](int i) {
      return testing::Name("R", i) + ": [50] " + testing::Name("R", (i + 1) % 50'000) + ", w; [50] *r.\n";
    }) + "w : [100] *w.\n");
    ASSERT_FALSE(cycle.fout);
    EXPECT_EQ(cycle.sentences_amount, Amount::Infinite);
    ASSERT_FALSE(cycle.top.empty());
    EXPECT_EQ(cycle.top[0].text, "R");
    EXPECT_EQ(cycle.top[0].chance, 0.5);
    ASSERT_FALSE(cycle.lengths.empty());
    EXPECT_DOUBLE_EQ(cycle.lengths[0].chance, 0.5);
  });
}

TEST(Statistics, ADerivationAsDeepAsAChainIsCountedWithoutRecursion) {
  // The one sentence of a chain of 50,000 single symbols, and of one of a
  // million, longer than a run makes.
  testing::OnASmallStack(kSmallStack, [] {
    const GrammarStatistics s = ComputeStatistics(testing::UnitChain(50'000));
    EXPECT_EQ(s.sentences, 1u);
    ASSERT_EQ(s.top.size(), 1u);
    EXPECT_EQ(s.top[0].text, "End");
    EXPECT_EQ(s.top[0].chance, 1);
    const GrammarStatistics longer = ComputeStatistics(testing::UnitChain(1'000'000));
    EXPECT_EQ(longer.sentences_why, GrammarStatistics::Why::TooLong);
    EXPECT_TRUE(longer.top.empty());
  });
}

// ---------------------------------------------------------------------------
// Stopping

TEST(Statistics, AStopRequestEndsTheWorkAndSaysSo) {
  // Asked before the work begins: only what the check gave is there.
  std::stop_source stopped;
  stopped.request_stop();
  const GrammarStatistics early = ComputeStatistics(testing::EndingChain(1'000), stopped.get_token());
  EXPECT_TRUE(early.stopped);
  EXPECT_EQ(early.ending_chance, 1.0);
  EXPECT_EQ(early.derivations_amount, Amount::Uncounted);
  EXPECT_EQ(early.derivations_why, GrammarStatistics::Why::Stopped);
  EXPECT_EQ(early.sentences_why, GrammarStatistics::Why::Stopped);
  EXPECT_TRUE(early.top.empty());
  EXPECT_FALSE(early.top_certain);
  EXPECT_TRUE(early.lengths.empty());

  // Asked while it works on grammars that each take a second or more in one
  // part: the count of derivations, the making of every one, the search with
  // recognition and the lengths.
  for (const std::string& grammar : {testing::LargeProducts(20'000), testing::ManyShortSentences(),
                                     testing::CriticalCycle(30'000)}) {
    for (const int milliseconds : {20, 300}) {
      std::stop_source source;
      std::jthread stopper([&source, milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        source.request_stop();
      });
      const GrammarStatistics s = ComputeStatistics(grammar, source.get_token());
      EXPECT_TRUE(s.stopped) << milliseconds << " ms into " << grammar.substr(0, 60);
      // What is not done is not told as done.
      if (s.top.empty()) {
        EXPECT_FALSE(s.top_certain);
      }
    }
  }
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
            "  \"buiten_top\": 0,\n"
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

TEST(PraatwielCliStatistics, UnknownIsNullAndTinyChancesAndLongSentencesAreWrittenWhole) {
  TempDir dir;
  dir.Write("onbekend.grammatica", testing::UnknownEnding(3'000));
  const testing::CliResult unknown = Cli(dir, {"--statistiek", "onbekend.grammatica"});
  EXPECT_EQ(unknown.status, 0) << unknown.err;
  EXPECT_NE(unknown.out.find("  \"eindkans\": null,\n  \"gemiddelde_lengte\": null,\n"), std::string::npos)
      << unknown.out.substr(0, 200);

  // 2^-1100 from its logarithm, with nine digits, and the sentence cut to
  // its first thousand characters, with its length.
  dir.Write("diep.grammatica", testing::HalvingLevels(1'100));
  const testing::CliResult deep = Cli(dir, {"--statistiek", "diep.grammatica"});
  EXPECT_EQ(deep.status, 0) << deep.err;
  const std::string head = "    {\"zin\": \"";
  const std::size_t at = deep.out.find(head + "Z a a a");
  ASSERT_NE(at, std::string::npos) << deep.out.substr(0, 300);
  const std::size_t after = at + head.size() + kLongestShownSentence;
  EXPECT_EQ(deep.out.substr(after, deep.out.find('\n', at) - after), "\", \"tekens\": 2201, \"kans\": 7.36215183e-332},");
}

TEST(PraatwielCliStatistics, MemoryThatRunsOutIsNamedAsThePartOfTheCount) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
  // The lengths of 30,000 symbols, up to a thousand each, take 240 MB; the
  // grammar itself a few.
  TempDir dir;
  dir.Write("lang.grammatica", testing::CriticalCycle(30'000));
  const testing::CliResult r = Cli(dir, {"--statistiek", "lang.grammatica"}, {}, "ulimit -v 200000; ");
  ASSERT_NE(r.status, -1) << "ended by a signal";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Niet genoeg geheugen voor de lengtes van de zinnen van deze grammatica.\n");
  EXPECT_EQ(r.out, "");
#endif
}

TEST(PraatwielCliStatistics, EveryHostileGrammarIsCountedInLessThanAGigabyte) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
  TempDir dir;
  for (const auto& [name, grammar] : testing::HostileGrammars()) {
    SCOPED_TRACE(name);
    dir.Write("g.grammatica", grammar);
    const testing::CliResult r = Cli(dir, {"--statistiek", "g.grammatica"}, {}, "ulimit -v 1000000; ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("{\n  \"zinnen\": ") && r.out.ends_with("\n}\n")) << r.out.substr(0, 200);
    // No sentence is written past its first thousand characters.
    EXPECT_LT(r.out.size(), 100'000u);
  }
#endif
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
