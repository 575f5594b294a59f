// The rule table against a plain list of entries: a rewrite writes entries
// from 0 on, and those past it keep what an earlier, larger grammar left,
// however often texts move between the table's parts.
#include "run/rule_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace praatwiel {
namespace {

void ExpectSame(const RuleTable& table, const std::vector<TGram>& model) {
  ASSERT_EQ(table.size(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(table[i], model[i]);
  }
}

// A parse as the engine makes it: entries of one symbol in a row share its
// number.
void Rewrite(RuleTable& table, std::vector<TGram>& model, const std::vector<TGram>& entries) {
  table.BeginRewrite(entries.size(), 0, 0);
  for (const TGram& entry : entries) table.Append(table.Intern(entry.Symbol), entry.Cumulative, entry.Alternative);
  table.EndRewrite();
  if (entries.size() > model.size()) model.resize(entries.size());
  std::copy(entries.begin(), entries.end(), model.begin());
}

std::vector<TGram> Entries(std::mt19937& random, std::size_t count, int round) {
  std::vector<TGram> entries;
  for (std::size_t i = 0; i < count; ++i) {
    // Few symbols, so that names repeat; texts of every length up to long.
    const std::string symbol = "S" + std::to_string(random() % 7) + "r" + std::to_string(round % 3);
    const std::string text(random() % 4 == 0 ? random() % 300 : random() % 6, static_cast<char>('a' + i % 26));
    entries.push_back({symbol, static_cast<std::int64_t>(random() % 101), "*" + std::to_string(round) + text});
  }
  return entries;
}

TEST(RuleTable, StartsWithEmptyEntries) {
  const RuleTable table(3);
  ExpectSame(table, std::vector<TGram>(3));
  EXPECT_EQ(table.Find(""), -1);  // no parse has named a symbol yet
}

TEST(RuleTable, KeepsWhatAnEarlierLargerGrammarLeft) {
  RuleTable table(4);
  std::vector<TGram> model(4);
  // Larger than the table, smaller, equal, smaller again, empty, larger.
  std::mt19937 random(7);
  int round = 0;
  for (const std::size_t count : {10u, 3u, 10u, 6u, 2u, 0u, 12u, 1u, 1u, 11u}) {
    SCOPED_TRACE(count);
    Rewrite(table, model, Entries(random, count, ++round));
    ExpectSame(table, model);
    // Only the last parse's names are found, each by its number.
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t number = table.Find(model[i].Symbol);
      ASSERT_GE(number, 0);
      EXPECT_EQ(table.SymbolNumber(i), static_cast<std::uint32_t>(number));
      EXPECT_EQ(table.SymbolText(static_cast<std::uint32_t>(number)), model[i].Symbol);
    }
  }
}

TEST(RuleTable, ManySmallRewritesAfterALargeOneKeepItsEntries) {
  // Every small parse moves a little of what the large one left, until the
  // kept texts are made anew: through all of it the entries stay the same.
  RuleTable table(1);
  std::vector<TGram> model(1);
  std::mt19937 random(11);
  Rewrite(table, model, Entries(random, 2000, 0));
  for (int round = 1; round <= 300; ++round) {
    Rewrite(table, model, Entries(random, 1 + random() % (round % 50 == 0 ? 1500 : 40), round));
    if (round % 25 == 0 || round == 300) ExpectSame(table, model);
  }
  ExpectSame(table, model);
}

TEST(RuleTable, ARewriteLeftOpenIsEndedByTheNext) {
  // A parse that a fault ends may leave its rewrite open; the next one ends
  // it first, so that nothing read is lost or half kept.
  RuleTable table(2);
  std::vector<TGram> model(2);
  std::mt19937 random(3);
  const std::vector<TGram> first = Entries(random, 5, 1);
  table.BeginRewrite(5, 0, 0);
  for (const TGram& entry : first) table.Append(table.Intern(entry.Symbol), entry.Cumulative, entry.Alternative);
  model = first;
  Rewrite(table, model, Entries(random, 3, 2));
  ExpectSame(table, model);
}

}  // namespace
}  // namespace praatwiel
