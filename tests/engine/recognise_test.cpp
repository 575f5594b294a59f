// Recognising a text must give the chance that a run's sentence is exactly
// that text: checked against chances worked out by hand, against every
// derivation of small grammars enumerated here and finished by the run's own
// finishing, and against sentences that the run makes.
#include "praatwiel/recognise.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "fake_host.h"
#include "hostile_grammars.h"
#include "analyses/grammar_model.h"
#include "praatwiel/engine.h"
#include "praatwiel/lines.h"
#include "praatwiel/random.h"
#include "run_cli.h"
#include "run/sentence.h"
#include "small_stack.h"
#include "temp_dir.h"

namespace praatwiel {
namespace {

using testing::TempDir;

// The run's text of a derivation and the product of its chances: the
// nodes come parent first and children left to right, so the terminals in
// their order are the expanded text.
void Yield(const std::vector<DerivationNode>& tree, std::string& text, double& chance) {
  for (const DerivationNode& node : tree) {
    chance *= node.chance / 100.0;
    text += node.text;
  }
}

// The places of a node's children.
std::vector<std::uint32_t> Children(const std::vector<DerivationNode>& tree, std::uint32_t k) {
  std::vector<std::uint32_t> children;
  for (std::uint32_t c = k + 1; c < tree[k].end; c = tree[c].end) children.push_back(c);
  return children;
}

// A tree's shape holds: each node's parent lies before it, its subtree runs
// to its end, and its children are exactly the nodes that name it.
void ExpectWellFormed(const std::vector<DerivationNode>& tree) {
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree[0].parent, kNoParent);
  EXPECT_EQ(tree[0].end, tree.size());
  for (std::uint32_t k = 1; k < tree.size(); ++k) {
    ASSERT_LT(tree[k].parent, k);
    EXPECT_LE(tree[k].end, tree[tree[k].parent].end);
    EXPECT_GT(tree[k].end, k);
    if (tree[k].terminal) {
      EXPECT_EQ(tree[k].end, k + 1);
    }
  }
  for (std::uint32_t k = 0; k < tree.size(); ++k) {
    for (const std::uint32_t c : Children(tree, k)) EXPECT_EQ(tree[c].parent, k);
  }
}

// What a recognised text must satisfy whatever the grammar: its tree is a
// derivation of the grammar's start symbol that finishes to the text, and no
// more likely than the text itself.
void ExpectTreeMakes(const Recogniser& recogniser, const std::string& grammar, const std::string& text,
                     const Recognition& r) {
  ASSERT_FALSE(r.tree.empty());
  ExpectWellFormed(r.tree);
  std::string expanded;
  double chance = 1;
  Yield(r.tree, expanded, chance);
  EXPECT_EQ(FinishSentence(expanded, recogniser.SentenceMode()), text);
  EXPECT_LE(chance, r.probability * (1 + 1e-9));
  const ModelReading reading = ReadGrammarModel(grammar);
  EXPECT_EQ(r.tree[0].symbol, reading.model->Name(reading.model->start));
}

struct Case {
  const char* what;
  std::string grammar;
  std::string text;
  double probability;  // worked out by hand
};

TEST(Recognise, ChancesWorkedOutByHand) {
  const std::vector<Case> cases = {
      {"the sums", "ZINNEN\nSom : [100] cijfer, plus, cijfer, is.\ncijfer: [44] *1; [44] *2; [12] *3.\n"
                   "plus: [100] *+.\nis: [100] *=.\n",
       "3 + 1 =", 0.12 * 0.44},
      // L x x: L -> L a twice, then L -> a.
      {"left recursion", "ZINNEN\nL : [40] L, a; [60] a.\na : [100] *x.\n", "X x x", 0.4 * 0.4 * 0.6},
      {"right recursion", "ZINNEN\nR : [40] a, R; [60] a.\na : [100] *x.\n", "X x x", 0.4 * 0.4 * 0.6},
      // A = 0.6 B, B = 0.5 A + 0.5: A = 0.3 / 0.7.
      {"a cycle of single symbols", "ZINNEN\nA : [60] B; [40] *y.\nB : [50] A; [50] *x.\n", "X", 3.0 / 7},
      {"the same cycle, other way out", "ZINNEN\nA : [60] B; [40] *y.\nB : [50] A; [50] *x.\n", "Y", 0.4 / 0.7},
      // Each e is blank with chance 0.6 and the trailing blanks are trimmed:
      // sum over k of 0.5 (0.5 * 0.6)^k.
      {"a cycle through a blank", "ZINNEN\nS : [50] S, e; [50] *x.\ne : [60] *,; [40] *y.\n", "X", 0.5 / 0.7},
      // e is only blanks with the least solution of e = 0.5 + 0.3 e^2.
      {"a symbol that may make only blanks", "ZINNEN\nS : [100] e, w.\ne : [50] *,; [30] e, e; [20] *q.\nw : [100] *x.\n",
       "X", (1 - std::sqrt(0.4)) / 0.6},
      // q must be e's last text, as another blank would stand between q and x.
      {"blanks inside a sentence", "ZINNEN\nS : [100] e, w.\ne : [50] *,; [30] e, e; [20] *q.\nw : [100] *x.\n",
       "Q x", 0.2 / (1 - 0.3 * (1 - std::sqrt(0.4)) / 0.6)},
      {"an empty alternative in a string", "abc\nS : [100] a, e, b.\na : [100] *a.\ne : [30] *,; [70] *c.\nb : [100] *b.\n",
       "Ab", 0.3},
      // Two trees of three leaves, each 0.5^2 * 0.5^3.
      {"an ambiguous grammar", "ZINNEN\nS : [50] S, S; [50] *a.\n", "A a a", 2 / 32.0},
      {"five trees of four leaves", "ZINNEN\nS : [50] S, S; [50] *a.\n", "A a a a", 5 / 128.0},
      {"a string made two ways", "x\nS : [40] *a*b; [60] A, B.\nA : [100] *a.\nB : [50] *b; [50] *,c.\n", "Ab",
       0.4 + 0.6 * 0.5},
      {"a string has no spaces", "x\nS : [40] *a*b; [60] A, B.\nA : [100] *a.\nB : [50] *b; [50] *,c.\n", "A b", 0},
      // Before a final mark the last space goes, wherever it is: here the
      // one between the words, since the trailing one was trimmed first.
      {"the final mark's space", "ZINNEN\nS : [30] *een*zin!*,; [70] *een*zin*!.\n", "Eenzin!", 0.3},
      {"the final mark's space, before it", "ZINNEN\nS : [30] *een*zin!*,; [70] *een*zin*!.\n", "Een zin!", 0.7},
      {"the final mark's space stays gone", "ZINNEN\nS : [30] *een*zin!*,; [70] *een*zin*!.\n", "Een zin !", 0},
      {"a protected period", "ZINNEN\nS : [100] w, p.\nw : [100] *de*kat.\np : [70] *.; [30] *!.\n", "De kat.", 0.7},
      {"the capital", "ZINNEN\nS : [20] *appel; [30] *Appel; [50] *peer.\n", "Appel", 0.5},
      {"only the capital", "ZINNEN\nS : [20] *appel; [30] *Appel; [50] *peer.\n", "appel", 0},
      {"no capital inside", "ZINNEN\nS : [20] *appel; [30] *Appel; [50] *peer.\n", "PEER", 0},
      {"a terminal of several words",
       "ZINNEN\nS : [100] w, v.\nw : [100] *de*grote*hond.\nv : [25] *blaft; [75] *slaapt.\n",
       "De grote hond slaapt", 0.75},
      {"a terminal of several words goes whole", "ZINNEN\nS : [100] w, v.\nw : [100] *de*grote*hond.\n"
       "v : [25] *blaft; [75] *slaapt.\n", "De hond slaapt", 0},
      {"every terminal begins a word", "ZINNEN\nS : [100] *de*gr, v.\nv : [25] *ote; [75] *oot.\n", "De grote", 0},
      {"the empty text", "ZINNEN\nS : [40] *,; [60] *a.\n", "", 0.4},
      // Terminals are found by their first bytes: these share more of them.
      {"long terminals alike at first", "ZINNEN\nS : [30] *onderwijsinspectie; [70] *onderwijsminister*zegt*het.\n",
       "Onderwijsminister zegt het", 0.7},
      {"long terminals alike at first, the other", "ZINNEN\nS : [30] *onderwijsinspectie; [70] *onderwijsminister*zegt*het.\n",
       "Onderwijsinspectie", 0.3},
      {"a line of chance 0 is never taken", "ZINNEN\nS : [0] *a; [100] *b.\n", "A", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Recogniser recogniser(c.grammar);
    ASSERT_FALSE(recogniser.Fout().has_value()) << recogniser.Fout()->text;
    const Recognition r = recogniser.Recognise(c.text);
    EXPECT_NEAR(r.probability, c.probability, 1e-12 * std::max(1.0, c.probability));
    EXPECT_EQ(r.made, c.probability > 0);
    if (r.made) ExpectTreeMakes(recogniser, c.grammar, c.text, r);
  }
}

TEST(Recognise, TheTreeIsTheMostProbableDerivationWithItsLinesAndChances) {
  // "A a": S -> S, S (0.3) with both *a (0.7 * 0.7), or S -> *a*a (0.1).
  const std::string grammar = "ZINNEN\n// opmerking\nS : [30] S, S; [60] *a; [10] *a*a.\nS : [100] *b.\n";
  const Recogniser recogniser(grammar);
  const Recognition r = recogniser.Recognise("A a");
  EXPECT_NEAR(r.probability, 0.3 * 0.6 * 0.6 + 0.1, 1e-15);
  ASSERT_FALSE(r.tree.empty());
  EXPECT_EQ(Bracketed(r.tree), "(S (S *a) (S *a))");
  EXPECT_EQ(r.tree[0].line, 3);
  EXPECT_EQ(r.tree[0].alternative, 1);
  EXPECT_EQ(r.tree[0].chance, 30);
  const std::vector<std::uint32_t> children = Children(r.tree, 0);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(r.tree[children[1]].alternative, 2);
  EXPECT_EQ(r.tree[children[1]].text, "*a");
  EXPECT_TRUE(r.tree[children[1]].terminal);
  // Only the first line of a symbol counts.
  EXPECT_FALSE(recogniser.Recognise("B").made);

  // A period word is shown as the grammar writes it, not as the parse holds it.
  const Recogniser periods("ZINNEN\nZ : [100] W, P.\nW : [100] *ja.\nP : [100] *..\n");
  const Recognition ja = periods.Recognise("Ja.");
  EXPECT_EQ(Bracketed(ja.tree), "(Z (W *ja) (P *.))");
}

TEST(Recognise, NamesAndTextsThatWouldBreakTheBracketingAreQuoted) {
  const Recogniser recogniser("x\n(a\"b : [100] c\\d, .\nc\\d : [100] *x(y.\n : [100] *z.\n");
  ASSERT_FALSE(recogniser.Fout().has_value()) << recogniser.Fout()->text;
  const Recognition r = recogniser.Recognise("X(yz");
  ASSERT_TRUE(r.made);
  EXPECT_EQ(Bracketed(r.tree), "(\"(a\\\"b\" (\"c\\\\d\" \"*x(y\") (\"\" *z))");
}

TEST(Recognise, ATextNotMadeTellsWhereItGoesWrong) {
  const std::string sums =
      "ZINNEN\nSom : [100] cijfer, plus, cijfer, is.\ncijfer: [50] *drie; [30] *vier; [20] *vijftien.\n"
      "plus: [100] *plus.\nis: [100] *is*iets.\n";
  const Recogniser recogniser(sums);
  struct Wrong {
    std::string text;
    std::size_t prefix;
    std::vector<std::string> next;
    std::string explanation;
  };
  const std::vector<Wrong> cases = {
      // The space after "plus" begins a sentence too.
      {"Drie plus min", 10, {"drie", "vier", "vijftien"},
       "De grammatica kan 'Drie plus' maken, maar daarna niet 'min'. Daarna kan wel 'drie', 'vier', 'vijftien'."},
      {"Drie plus vijf is iets", 14, {"tien"},
       "De grammatica kan 'Drie plus vijf' maken, maar daarna niet 'is'. Daarna kan wel 'tien'."},
      {"Drie plus", 9, {"drie", "vier", "vijftien"},
       "De grammatica kan 'Drie plus' maken, maar dat is nog geen hele zin. Daarna kan nog 'drie', 'vier', "
       "'vijftien'."},
      {"Vijf", 4, {"tien"}, "De grammatica kan 'Vijf' maken, maar dat is nog geen hele zin. Daarna kan nog 'tien'."},
      {"Zes", 0, {"Drie", "Vier", "Vijftien"},
       "Geen zin van deze grammatica begint met 'Zes'. Een zin kan beginnen met 'Drie', 'Vier', 'Vijftien'."},
      {"Drie plus vier is iets meer", 22, {},
       "De grammatica kan 'Drie plus vier is iets' maken, maar daarna niet 'meer'. Daar houdt de zin op."},
  };
  // Where a long terminal goes wrong past its first bytes, or stops early.
  const Recogniser long_words("ZINNEN\nS : [30] *onderwijsinspectie; [70] *onderwijsminister*zegt*het.\n");
  const std::vector<Wrong> long_cases = {
      {"Onderwijsinspecteur", 16, {"ie"},
       "De grammatica kan 'Onderwijsinspect' maken, maar daarna niet 'eur'. Daarna kan wel 'ie'."},
      {"Onderwijsminister zegt", 22, {"het"},
       "De grammatica kan 'Onderwijsminister zegt' maken, maar dat is nog geen hele zin. Daarna kan nog 'het'."},
      {"Onderwijs", 9, {"inspectie", "minister"},
       "De grammatica kan 'Onderwijs' maken, maar dat is nog geen hele zin. Daarna kan nog 'inspectie', 'minister'."},
  };
  // A beginning is one of a sentence as finished: with the final mark's
  // space rule, the space before "!" never stays.
  const Recogniser marks("ZINNEN\nS : [30] *een*zin!*,; [70] *een*zin*!.\n");
  const std::vector<Wrong> mark_cases = {
      {"Een zin !", 7, {"!"}, "De grammatica kan 'Een zin' maken, maar daarna geen spatie. Daarna kan wel '!'."},
      {"Een zin", 7, {"!"}, "De grammatica kan 'Een zin' maken, maar dat is nog geen hele zin. Daarna kan nog '!'."},
      {"Eenzin", 6, {"!"}, "De grammatica kan 'Eenzin' maken, maar dat is nog geen hele zin. Daarna kan nog '!'."},
  };
  for (const auto& [grammar, list] :
       {std::pair{&recogniser, &cases}, std::pair{&marks, &mark_cases}, std::pair{&long_words, &long_cases}})
  for (const Wrong& w : *list) {
    SCOPED_TRACE(w.text);
    const Recognition r = grammar->Recognise(w.text);
    EXPECT_FALSE(r.made);
    EXPECT_EQ(r.probability, 0);
    EXPECT_EQ(r.prefix_length, w.prefix);
    EXPECT_EQ(r.next_words, w.next);
    EXPECT_EQ(ExplainNotMade(w.text, r), w.explanation);
  }
}

TEST(Recognise, AtMostTenWordsAreOffered) {
  std::string grammar = "ZINNEN\nS : ";
  for (int k = 0; k < 20; ++k) grammar += "[5] *w" + std::to_string(k) + (k < 19 ? "; " : ".\n");
  const Recognition r = Recogniser(grammar).Recognise("Niets");
  EXPECT_EQ(r.next_words.size(), 10u);
  EXPECT_EQ(r.next_words.front(), "W0");
}

TEST(Recognise, AGrammarWithAFoutGivesTheCheckFirstFout) {
  const std::string grammar = "ZINNEN\nS : [100] A.\nB : [50] *b.\n";
  const Recogniser recogniser(grammar);
  ASSERT_TRUE(recogniser.Fout().has_value());
  const CheckResult check = CheckGrammar(grammar);
  EXPECT_EQ(*recogniser.Fout(), check.findings.front());
  EXPECT_FALSE(recogniser.Recognise("B").made);
}

TEST(Recognise, ChancesTooSmallForADoubleKeepTheirLogarithm) {
  // 400 words, each of chance 1/10 after the first: 10^-399.
  const std::string grammar = "ZINNEN\nS : [10] S, w; [90] w.\nw : [10] *a; [90] *b.\n";
  std::string text = "A";
  for (int k = 0; k < 399; ++k) text += " a";
  const Recognition r = Recogniser(grammar).Recognise(text);
  ASSERT_TRUE(r.made);
  const double expected = 399 * std::log10(0.1 * 0.1) + std::log10(0.9 * 0.1);
  EXPECT_NEAR(r.log10_probability, expected, 1e-9);
  EXPECT_EQ(r.probability, 0);
  EXPECT_EQ(ProbabilityText(r), "9e-800");
  Recognition small;
  small.made = true;
  small.probability = 3.5e-9;
  EXPECT_EQ(ProbabilityText(small), "3.5e-09");
  small.probability = 0.014;
  EXPECT_EQ(ProbabilityText(small), "0.014");
}

// ---------------------------------------------------------------------------
// Against every derivation

// Every expansion of a symbol of a grammar without recursion, with its
// chance, as the run would append it.
void Expansions(const GrammarModel& m, std::uint32_t symbol, std::vector<std::pair<std::string, double>>& out) {
  const GrammarModel::Rule* rule = m.RuleOf(symbol);
  for (const GrammarModel::Alternative& a : m.AlternativesOf(*rule)) {
    if (a.chance == 0) continue;
    std::vector<std::pair<std::string, double>> partial = {{"", a.chance / 100.0}};
    if (a.terminal) {
      partial[0].first = m.Text(a);
    } else {
      for (const std::uint32_t s : m.Symbols(a)) {
        std::vector<std::pair<std::string, double>> part, joined;
        Expansions(m, s, part);
        for (const auto& [left, p] : partial) {
          for (const auto& [right, q] : part) joined.push_back({left + right, p * q});
        }
        if (joined.size() > 1000) throw std::length_error("too many derivations to list");
        partial.swap(joined);
      }
    }
    out.insert(out.end(), partial.begin(), partial.end());
  }
}

// A grammar of a few symbols, each naming only later ones, with texts that
// the finishing changes: blanks alone, marks, a protected period, a tab, a
// capital.
std::string RandomFiniteGrammar(std::mt19937& random) {
  static const std::vector<std::string> texts = {"*a",  "*b",   "*",   "**",  "*a*",  "*.",  "*!", "*?",
                                                 "*a*b", "*b!", "*A",  "*z*.", "*\t", "*x*#", "*,", "*a,b"};
  const int symbols = 4;
  std::string grammar = random() % 2 ? "ZINNEN\n" : "letters\n";
  for (int s = 0; s < symbols; ++s) {
    const int count = 1 + static_cast<int>(random() % 3);
    std::vector<int> chances(static_cast<std::size_t>(count), 0);
    int left = 100;
    for (int k = 0; k + 1 < count; ++k) {
      chances[static_cast<std::size_t>(k)] = static_cast<int>(random() % static_cast<unsigned>(left + 1));
      left -= chances[static_cast<std::size_t>(k)];
    }
    chances.back() = left;
    grammar += "S" + std::to_string(s) + " :";
    for (int k = 0; k < count; ++k) {
      grammar += " [" + std::to_string(chances[static_cast<std::size_t>(k)]) + "] ";
      const bool list = s + 1 < symbols && random() % 2;
      if (list) {
        const int length = 1 + static_cast<int>(random() % 2);
        for (int j = 0; j < length; ++j) {
          if (j > 0) grammar += ", ";
          grammar += "S" + std::to_string(s + 1 + static_cast<int>(random() % static_cast<unsigned>(symbols - s - 1)));
        }
      } else {
        grammar += texts[random() % texts.size()];
      }
      // A text ending in a star cannot end the line with its period.
      grammar += k + 1 < count ? ";" : list ? "." : ",.";
    }
    grammar += "\n";
  }
  return grammar;
}

TEST(Recognise, EveryTextOfSmallGrammarsHasTheChanceOfAllItsDerivations) {
  std::mt19937 random(20261217);
  int grammars = 0;
  while (grammars < 300) {
    const std::string grammar = RandomFiniteGrammar(random);
    const Recogniser recogniser(grammar);
    if (recogniser.Fout()) continue;
    SCOPED_TRACE(grammar);
    const ModelReading reading = ReadGrammarModel(grammar);
    const GrammarModel& m = *reading.model;
    std::vector<std::pair<std::string, double>> expansions;
    try {
      Expansions(m, m.start, expansions);
    } catch (const std::length_error&) {
      continue;
    }
    ++grammars;
    std::map<std::string, double> chance, best;
    for (const auto& [expanded, p] : expansions) {
      const std::string text = FinishSentence(expanded, m.sentence_mode);
      chance[text] += p;
      best[text] = std::max(best[text], p);
    }
    auto expect = [&](const std::string& text) {
      SCOPED_TRACE("text \"" + text + "\"");
      const auto found = chance.find(text);
      const double p = found == chance.end() ? 0 : found->second;
      const Recognition r = recogniser.Recognise(text);
      EXPECT_NEAR(r.probability, p, 1e-12);
      EXPECT_EQ(r.made, p > 0);
      if (!r.made) {
        // The longest beginning that some sentence shares.
        std::size_t longest = 0;
        for (const auto& [sentence, q] : chance) {
          std::size_t k = 0;
          while (k < sentence.size() && k < text.size() && sentence[k] == text[k]) ++k;
          longest = std::max(longest, k);
        }
        EXPECT_EQ(r.prefix_length, longest);
      }
      if (!r.made || p == 0) return;
      ExpectTreeMakes(recogniser, grammar, text, r);
      std::string expanded;
      double tree = 1;
      Yield(r.tree, expanded, tree);
      EXPECT_NEAR(tree, best[text], 1e-12);
    };
    for (const auto& [text, p] : chance) {
      expect(text);
      // Texts one step away: most are not made, some are other sentences.
      for (std::size_t at = 0; at <= text.size(); ++at) {
        for (const char c : {' ', 'a', '.', 'A'}) expect(text.substr(0, at) + c + text.substr(at));
        if (at < text.size()) expect(text.substr(0, at) + text.substr(at + 1));
      }
    }
  }
}

// Grammars with every kind of recursion: each sentence a run makes is made,
// by a tree that finishes to it.
TEST(Recognise, EverySentenceOfARunIsMade) {
  const std::vector<std::string> grammars = {
      ReadFileBytes(PRAATWIEL_EXAMPLES "/sommen.grammatica"),
      ReadFileBytes(PRAATWIEL_EXAMPLES "/zinnen.grammatica"),
      ReadFileBytes(PRAATWIEL_EXAMPLES "/letters.grammatica"),
      "ZINNEN\nS : [40] S, S; [40] *a; [20] *,.\n",
      "ZINNEN\nS : [100] L, p.\nL : [60] L, w; [40] w.\nw : [30] *de; [30] *kat; [20] *,; [20] R.\n"
      "R : [50] w, R; [50] *!.\np : [50] *.; [50] *?.\n",
      "tekst\nA : [70] B; [30] *x.\nB : [50] A; [30] A, e, A; [20] *y*,.\ne : [50] *; [50] *,z.\n",
      "ZINNEN\nS : [30] e, S, e; [50] *w; [20] S, S.\ne : [40] e, e; [60] *,.\n",
  };
  for (const std::string& grammar : grammars) {
    SCOPED_TRACE(grammar);
    const Recogniser recogniser(grammar);
    ASSERT_FALSE(recogniser.Fout().has_value()) << recogniser.Fout()->text;
    TempDir dir;
    testing::FakeHost host;
    host.grammar_file = dir.Write("g.grammatica", grammar);
    Generator generator(7);
    Engine engine(generator);
    ASSERT_EQ(engine.GenerateFromFile(host, 200), RunOutcome::Completed);
    for (const std::string& sentence : host.sentences) {
      if (sentence.size() > 400) continue;  // a rare long one costs more than it tells
      SCOPED_TRACE(sentence);
      const Recognition r = recogniser.Recognise(sentence);
      EXPECT_TRUE(r.made);
      EXPECT_GT(r.probability, 0);
      if (r.made) ExpectTreeMakes(recogniser, grammar, sentence, r);
    }
  }
}

// ---------------------------------------------------------------------------
// Recognition at the edges: it always answers, or says why not

// A node's depth below the root.
std::size_t Depth(const std::vector<DerivationNode>& tree) {
  std::vector<std::size_t> depth(tree.size(), 0);
  std::size_t deepest = 0;
  for (std::size_t k = 1; k < tree.size(); ++k) {
    depth[k] = depth[tree[k].parent] + 1;
    deepest = std::max(deepest, depth[k]);
  }
  return deepest;
}

TEST(RecogniseEdges, AUnitStepInsideAUnitCycleIsPartOfTheBestTree) {
  struct UnitCase {
    std::string grammar, text;
    double probability;
    std::string tree;
  };
  const std::vector<UnitCase> cases = {
      // A = 0.5 B + 0.5 x, B = 0.5 A + 0.5 C, C = w: W has A = 0.25 / 0.75.
      {"ZINNEN\nA : [50] B; [50] *x.\nB : [50] A; [50] C.\nC : [100] *w.\n", "W", 1.0 / 3, "(A (B (C *w)))"},
      // Round the cycle of three once before leaving it is less likely than
      // leaving at once, but the way out lies two steps in.
      {"ZINNEN\nA : [90] B; [10] *x.\nB : [90] C; [10] *y.\nC : [80] A; [20] *z.\n", "Z",
       0.9 * 0.9 * 0.2 / (1 - 0.9 * 0.9 * 0.8), "(A (B (C *z)))"},
      {"ZINNEN\nA : [90] B; [10] *x.\nB : [90] C; [10] *y.\nC : [80] A; [20] *z.\n", "Y", 0.9 * 0.1 / (1 - 0.9 * 0.9 * 0.8),
       "(A (B *y))"},
      // The cycle inside a sentence, below its first symbol.
      {"ZINNEN\nS : [100] A, e.\nA : [50] B; [50] *x.\nB : [50] A; [50] C.\nC : [100] *w.\ne : [100] *!.\n", "W!",
       1.0 / 3, "(S (A (B (C *w))) (e *!))"},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.grammar + c.text);
    const Recogniser recogniser(c.grammar);
    ASSERT_FALSE(recogniser.Fout().has_value());
    const Recognition r = recogniser.Recognise(c.text);
    ASSERT_TRUE(r.made);
    EXPECT_NEAR(r.probability, c.probability, 1e-12);
    EXPECT_EQ(Bracketed(r.tree), c.tree);
    ExpectTreeMakes(recogniser, c.grammar, c.text, r);
  }
}

// The deepest derivations a run makes, on a thread with a stack of 1 MiB:
// a chain of rules as long as the run's million choices allow, and lists
// of 15,000 words, recursive to the left and to the right.
TEST(RecogniseEdges, DeepDerivationsAreMadeReadAndDestroyedWithoutTheStack) {
  constexpr int kChain = 999'990;
  const std::string chain = testing::UnitChain(kChain);
  // The run itself makes it.
  {
    TempDir dir;
    testing::FakeHost host;
    host.grammar_file = dir.Write("keten.grammatica", chain);
    Generator generator(1);
    Engine engine(generator);
    ASSERT_EQ(engine.GenerateFromFile(host, 1), RunOutcome::Completed);
    ASSERT_EQ(host.sentences, std::vector<std::string>{"End"});
  }
  std::string left = "A", right = "A";
  for (int k = 1; k < 15'000; ++k) left += " a";
  right = left;
  struct Deep {
    std::string grammar, text;
    std::size_t depth;
  };
  const std::vector<Deep> cases = {
      {chain, "End", kChain},
      {"ZINNEN\nS : [50] S, a; [50] a.\na : [100] *a.\n", left, 15'000},
      {"ZINNEN\nS : [50] a, S; [50] a.\na : [100] *a.\n", right, 15'000},
  };
  for (const Deep& c : cases) {
    testing::OnASmallStack(std::size_t{1} << 20, [&] {
      const Recogniser recogniser(c.grammar);
      Recognition r = recogniser.Recognise(c.text);
      EXPECT_TRUE(r.made);
      EXPECT_FALSE(r.too_large);
      ExpectWellFormed(r.tree);
      EXPECT_EQ(Depth(r.tree), c.depth);
      const std::string bracketed = Bracketed(r.tree);
      EXPECT_EQ(std::count(bracketed.begin(), bracketed.end(), '('), static_cast<std::ptrdiff_t>(r.tree.size()));
      EXPECT_EQ(std::count(bracketed.begin(), bracketed.end(), ')'), static_cast<std::ptrdiff_t>(r.tree.size()));
      std::string expanded;
      double chance = 1;
      Yield(r.tree, expanded, chance);
      EXPECT_EQ(FinishSentence(expanded, true), c.text);
    });
  }
}

// Lists that a chart of the square of their length would not hold in its
// budget, and an ambiguous grammar whose chart is the square of the text.
TEST(RecogniseEdges, ListsTakeRoomLinearInTheText) {
  std::string text = "A";
  for (int k = 1; k < 10'000; ++k) text += " a";
  std::string shorter = "A";
  for (int k = 1; k < 300; ++k) shorter += " a";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ZINNEN\nS : [50] a, S; [50] a.\na : [100] *a.\n", text},
      {"ZINNEN\nS : [50] S, a; [50] a.\na : [100] *a.\n", text},
      // Right recursion through a rule in between, and with a second rule
      // that can end the list.
      {"ZINNEN\nS : [60] a, T; [40] a.\nT : [100] S.\na : [100] *a.\n", text},
      {"ZINNEN\nS : [50] S, S; [50] a.\na : [100] *a.\n", shorter},
  };
  for (const auto& [grammar, t] : cases) {
    SCOPED_TRACE(grammar);
    const Recogniser recogniser(grammar);
    const Recognition r = recogniser.Recognise(t);
    EXPECT_TRUE(r.made);
    EXPECT_FALSE(r.too_large);
    EXPECT_GT(r.log10_probability, -1e5);
  }
}

// Ten thousand symbols that each make the one word: every place of a text
// of that word completes all of them, and one of 2,000 words passes the
// chart's budget.
std::string ManyWaysToOneWord() {
  std::string grammar = "ZINNEN\nS : [50] S, X; [50] X.\nX :";
  for (int k = 0; k < 100; ++k) grammar += " [1] Y" + std::to_string(k) + (k < 99 ? ";" : ".\n");
  for (int k = 0; k < 100; ++k) {
    grammar += "Y" + std::to_string(k) + " :";
    for (int j = 0; j < 100; ++j) grammar += " [1] Z" + std::to_string(k * 100 + j) + (j < 99 ? ";" : ".\n");
  }
  for (int k = 0; k < 10'000; ++k) grammar += "Z" + std::to_string(k) + " : [100] *a.\n";
  return grammar;
}

std::string TwoThousandWords() {
  std::string text = "A";
  for (int k = 1; k < 2'000; ++k) text += " a";
  return text;
}

TEST(RecogniseEdges, AChartPastItsBudgetGivesAMessageThatNamesTheText) {
  const std::string grammar = ManyWaysToOneWord();
  const Recogniser recogniser(grammar);
  ASSERT_FALSE(recogniser.Fout().has_value());
  EXPECT_TRUE(recogniser.Recognise("A a a").made);
  const std::string text = TwoThousandWords();
  const Recognition r = recogniser.Recognise(text);
  EXPECT_TRUE(r.too_large);
  EXPECT_FALSE(r.made);
  EXPECT_TRUE(r.tree.empty());
  EXPECT_EQ(ExplainNotMade(text, r),
            "Deze zin van 3.999 bytes is te lang om te ontleden: daarvoor is meer dan 256 MB geheugen nodig.");
}

TEST(RecogniseEdges, AStopRequestEndsTheWorkWithAResultThatSaysSo) {
  // The chart of this text would take minutes: only the stop ends it soon.
  const Recogniser recogniser("ZINNEN\nS : [50] S, S; [50] a.\na : [100] *a.\n");
  std::string text = "A";
  for (int k = 1; k < 3'000; ++k) text += " a";
  std::stop_source source;
  Recognition r;
  std::thread worker([&] { r = recogniser.Recognise(text, source.get_token()); });
  source.request_stop();
  worker.join();
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.made);
  EXPECT_TRUE(r.tree.empty());

  // Asked before: no work at all, for a text made or not.
  std::stop_source before;
  before.request_stop();
  EXPECT_TRUE(recogniser.Recognise("A a", before.get_token()).stopped);
  EXPECT_TRUE(recogniser.Recognise("B", before.get_token()).stopped);
  // Without a request, the same recogniser answers as ever.
  EXPECT_TRUE(recogniser.Recognise("A a").made);
}

TEST(RecogniseEdges, ATextThatFailsAtItsStartCostsNoMoreThanItsStart) {
  // Thirty million bytes that no sentence begins with: a chart over all of
  // them would pass the budget many times.
  const Recogniser recogniser(ReadFileBytes(PRAATWIEL_EXAMPLES "/sommen.grammatica"));
  const std::string text = "Q" + std::string(30'000'000, 'a');
  const Recognition r = recogniser.Recognise(text);
  EXPECT_FALSE(r.too_large);
  EXPECT_FALSE(r.made);
  EXPECT_EQ(r.prefix_length, 0u);
  EXPECT_FALSE(r.next_words.empty());
}

// ---------------------------------------------------------------------------
// praatwiel-cli --ontleed

struct CliRun {
  int status;
  std::string out, err;
};

CliRun Ontleed(const TempDir& dir, const std::vector<std::string>& args, const std::string& input) {
  dir.Write("invoer", input);
  const std::string command = testing::CliCommand(dir, args) + " <" + testing::Quote(dir.Path("invoer")) + " >" +
                              testing::Quote(dir.Path("uit")) + " 2>" + testing::Quote(dir.Path("fout"));
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(dir.Path("uit")), ReadFileBytes(dir.Path("fout"))};
}

TEST(PraatwielCliOntleed, OneLinePerTextWithItsChanceAndTree) {
  TempDir dir;
  const CliRun made = Ontleed(dir, {"--ontleed", PRAATWIEL_EXAMPLES "/sommen.grammatica"}, "3 + 9 =\r\n1 + 1 =\n");
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(made.out,
            "0.0132\t(Som (cijfer *3) (plus *+) (cijfer *9) (is *=))\n"
            "0.0121\t(Som (cijfer *1) (plus *+) (cijfer *1) (is *=))\n");
  EXPECT_EQ(made.err, "");

  const CliRun not_made = Ontleed(dir, {"--ontleed", PRAATWIEL_EXAMPLES "/sommen.grammatica"}, "3 + 9 =\n3 - 9 =");
  EXPECT_EQ(not_made.status, 1);
  EXPECT_EQ(not_made.out,
            "0.0132\t(Som (cijfer *3) (plus *+) (cijfer *9) (is *=))\n"
            "0\tDe grammatica kan '3' maken, maar daarna niet '-'. Daarna kan wel '+'.\n");
}

TEST(PraatwielCliOntleed, AFoutOrWrongUsageMakesNothing) {
  TempDir dir;
  dir.Write("fout.grammatica", "ZINNEN\nS : [100] A.\n");
  const CliRun fout = Ontleed(dir, {"--ontleed", "fout.grammatica"}, "A\n");
  EXPECT_EQ(fout.status, 1);
  EXPECT_EQ(fout.out, "");
  const CheckResult check = CheckGrammar("ZINNEN\nS : [100] A.\n");
  EXPECT_EQ(fout.err, "fout.grammatica:2: fout: " + check.findings.front().text + "\n");

  EXPECT_EQ(Ontleed(dir, {"--ontleed"}, "").status, 2);
  EXPECT_EQ(Ontleed(dir, {"--ontleed", "a", "b"}, "").status, 2);
  EXPECT_EQ(Ontleed(dir, {"--ontleed", "ontbreekt.grammatica"}, "").status, 1);
}

// praatwiel-cli started with pipes on both ends, for what it writes while
// its input is still open.
class CliPipes {
 public:
  explicit CliPipes(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      std::vector<std::string> copies = args;
      copies.insert(copies.begin(), PRAATWIEL_CLI);
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(PRAATWIEL_CLI, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~CliPipes() {
    if (to_ >= 0) close(to_);
    close(from_);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  void Write(const std::string& bytes) { ASSERT_EQ(write(to_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // One line of its output, or what came before the program stopped
  // writing for a minute: a guard against a hang, not a measure of speed.
  std::string ReadLine() {
    std::string line;
    char c;
    for (;;) {
      pollfd fd{from_, POLLIN, 0};
      if (poll(&fd, 1, 60'000) <= 0) return line + "<no answer>";
      if (read(from_, &c, 1) != 1) return line + "<end>";
      if (c == '\n') return line;
      line.push_back(c);
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

TEST(PraatwielCliOntleed, EachLineIsAnsweredAsItComes) {
  CliPipes cli({"--ontleed", PRAATWIEL_EXAMPLES "/sommen.grammatica"});
  cli.Write("3 + 9 =\n");
  EXPECT_EQ(cli.ReadLine(), "0.0132\t(Som (cijfer *3) (plus *+) (cijfer *9) (is *=))");
  cli.Write("3 - 9 =\n1 + 1 =\n");
  EXPECT_EQ(cli.ReadLine(), "0\tDe grammatica kan '3' maken, maar daarna niet '-'. Daarna kan wel '+'.");
  EXPECT_EQ(cli.ReadLine(), "0.0121\t(Som (cijfer *1) (plus *+) (cijfer *1) (is *=))");
}

// Room far less than endless input, or a line of fifty million bytes, would
// take; AddressSanitizer needs more address space than such a limit leaves.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kSmallRoom = "";
#else
constexpr const char* kSmallRoom = "ulimit -v 400000; ";
#endif

TEST(PraatwielCliOntleed, EndlessInputIsAnsweredInBoundedMemory) {
  TempDir dir;
  const std::string command = std::string("yes '3 + 9 =' | (") + kSmallRoom +
                              testing::CliCommand(dir, {"--ontleed", PRAATWIEL_EXAMPLES "/sommen.grammatica"}) +
                              ") | head -n 20000 >" + testing::Quote(dir.Path("uit"));
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = ReadFileBytes(dir.Path("uit"));
  std::string expected;
  for (int k = 0; k < 20'000; ++k) expected += "0.0132\t(Som (cijfer *3) (plus *+) (cijfer *9) (is *=))\n";
  EXPECT_EQ(out, expected);
}

TEST(PraatwielCliOntleed, ALinePastTheBudgetIsSaidToBeSoAndTheNextIsAnswered) {
  TempDir dir;
  const std::string too_long = "?\tDeze regel is langer dan 1.000.000 bytes: te lang om te ontleden.\n";
  const std::string sum = "0.0132\t(Som (cijfer *3) (plus *+) (cijfer *9) (is *=))\n";
  // Just past the budget, far past it (fifty million bytes, read in a room
  // that could not hold them), and a CR LF that ends one of the budget's size.
  const CliRun once = Ontleed(dir, {"--ontleed", PRAATWIEL_EXAMPLES "/sommen.grammatica"},
                              std::string(1'000'001, '3') + "\n3 + 9 =\n" + std::string(999'999, '3') + "\r\n");
  EXPECT_EQ(once.status, 1);
  ASSERT_TRUE(once.out.starts_with(too_long + sum + "0\t")) << once.out.substr(0, 200);
  dir.Write("lang", std::string(50'000'000, 'Q') + "\n3 + 9 =\n");
  const std::string command = std::string("(") + kSmallRoom +
                              testing::CliCommand(dir, {"--ontleed", PRAATWIEL_EXAMPLES "/sommen.grammatica"}) + ") <" +
                              testing::Quote(dir.Path("lang")) + " >" + testing::Quote(dir.Path("uit"));
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(dir.Path("uit")), too_long + sum);
}

TEST(PraatwielCliOntleed, ATextTooLargeToTakeApartIsSaidToBeSo) {
  TempDir dir;
  dir.Write("veel.grammatica", ManyWaysToOneWord());
  const CliRun r = Ontleed(dir, {"--ontleed", "veel.grammatica"}, TwoThousandWords() + "\nA\n");
  EXPECT_EQ(r.status, 1);
  // 0.5 for S, and for X 100 times 0.01 for Y, 100 times 0.01 for Z.
  EXPECT_TRUE(r.out.starts_with(
      "?\tDeze zin van 3.999 bytes is te lang om te ontleden: daarvoor is meer dan 256 MB geheugen nodig.\n"
      "0.5\t(S (X (Y"))
      << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(PraatwielCliOntleed, TheCrashesOfUnitCyclesAndDeepChainsAreAnswers) {
  TempDir dir;
  dir.Write("eenheid.grammatica", "ZINNEN\nA : [50] B; [50] *x.\nB : [50] A; [50] C.\nC : [100] *w.\n");
  const CliRun unit = Ontleed(dir, {"--ontleed", "eenheid.grammatica"}, "X\nW\n");
  EXPECT_EQ(unit.status, 0);
  EXPECT_EQ(unit.out, "0.666666667\t(A *x)\n0.333333333\t(A (B (C *w)))\n");
  std::string tree;
  for (int k = 0; k < 50'000; ++k) tree += "(S" + std::to_string(k) + " ";
  tree += "(S50000 *end" + std::string(50'001, ')');
  dir.Write("keten.grammatica", testing::UnitChain(50'000));
  const CliRun deep = Ontleed(dir, {"--ontleed", "keten.grammatica"}, "End\n");
  EXPECT_EQ(deep.status, 0);
  EXPECT_EQ(deep.out, "1\t" + tree + "\n");
}

}  // namespace
}  // namespace praatwiel
