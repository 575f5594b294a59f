// The grammar as the analyses read it must be the grammar the run makes
// sentences from.
#include "analyses/grammar_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace praatwiel {
namespace {

TEST(GrammarModel, ReadsTheRulesAsTheRunTakesThem) {
  // The second line of S is never chosen by a run; its names still exist.
  // A terminal loses its commas; a list keeps an empty piece as a name.
  const ModelReading reading = ReadGrammarModel(
      "ZINNEN // modus\n"
      "S : [40] *de,*kat; [0] A; [60] A,,B.\n"
      "A : [100] *a.\n"
      "S : [100] *nooit.\n"
      "B : [100] *b.\n"
      " : [100] *leeg.\n");
  ASSERT_FALSE(reading.fout.has_value()) << reading.fout->text;
  ASSERT_TRUE(reading.model);
  const GrammarModel& m = *reading.model;
  EXPECT_TRUE(m.sentence_mode);
  EXPECT_EQ(m.Name(m.start), "S");
  ASSERT_EQ(m.rules.size(), 4u);

  const GrammarModel::Rule* s = m.RuleOf(m.start);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->line, 2);
  const auto alternatives = m.AlternativesOf(*s);
  ASSERT_EQ(alternatives.size(), 3u);
  EXPECT_TRUE(alternatives[0].terminal);
  EXPECT_EQ(m.Text(alternatives[0]), "*de*kat");
  EXPECT_EQ(alternatives[0].chance, 40);
  EXPECT_EQ(alternatives[1].chance, 0);
  const auto list = alternatives[2];
  EXPECT_FALSE(list.terminal);
  EXPECT_EQ(list.chance, 60);
  const auto symbols = m.Symbols(list);
  ASSERT_EQ(symbols.size(), 3u);
  EXPECT_EQ(m.Name(symbols[0]), "A");
  EXPECT_EQ(m.Name(symbols[1]), "");
  EXPECT_EQ(m.Name(symbols[2]), "B");
  ASSERT_NE(m.RuleOf(symbols[1]), nullptr);
  EXPECT_EQ(m.RuleOf(symbols[1])->line, 6);
  EXPECT_EQ(m.RuleOf(symbols[2])->line, 5);
  // The alternatives after the line left out are still their own.
  EXPECT_EQ(m.Text(m.AlternativesOf(*m.RuleOf(symbols[2]))[0]), "*b");
  EXPECT_EQ(m.Text(m.AlternativesOf(*m.RuleOf(symbols[1]))[0]), "*leeg");
  EXPECT_EQ(m.AlternativeCount(), 6u);
}

TEST(GrammarModel, AGrammarWithAFoutGivesItsFirstFoutOnly) {
  const ModelReading reading = ReadGrammarModel("x\nS : [100] A.\nT : [50] *b.\n");
  ASSERT_TRUE(reading.fout.has_value());
  EXPECT_FALSE(reading.model);
  EXPECT_EQ(reading.fout->line, 2);  // A is rewritten by no rule
  EXPECT_EQ(reading.fout->kind, FindingKind::Fout);
}

}  // namespace
}  // namespace praatwiel
