#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "praatwiel/check.h"
#include "praatwiel/lines.h"

namespace praatwiel {
namespace {

constexpr FindingKind F = FindingKind::Fout;
constexpr FindingKind W = FindingKind::Waarschuwing;

struct Expected {
  std::int32_t line;
  FindingKind kind;
  std::string text;  // a part of the finding's text; empty: any
};

struct Case {
  const char* what;
  std::string grammar;
  std::vector<Expected> findings;  // all of them, in order: every other line stays clean
};

std::string Shown(const CheckResult& result) {
  std::string shown;
  for (const Finding& f : result.findings) {
    shown += std::to_string(f.line) + (f.kind == F ? " fout: " : " waarschuwing: ") + f.text + "\n";
  }
  return shown;
}

TEST(CheckGrammar, FindsEveryFaultAndTrapOnItsLine) {
  const std::vector<Case> cases = {
      {"a good grammar", "ZINNEN\nS : [100] a, b.\na : [50] *x; [50] *y.\nb : [100] *z.\n", {}},
      {"comments, empty lines and line breaks of every kind",
       "ZINNEN // mode\r\n\r\nS : [100] a. // start\ra : [100] *x.\n\n// end\n", {}},

      // 1. Every line that the parse rejects, with the run's message on one line.
      {"every faulty line",
       "ZINNEN\nS : [100] a, b.\na : [50] *x.\nb : [100 *y.\nc [100] *z.\nd : [100] *w\ne : [99999999999] *v.\n",
       {{3, F, "In regel 3 [a] klopt de som der kansen niet: 50. Of ontbreekt er een puntkomma?"},
        {4, F, "Fout in kansnotatie in regel 4  [b : [100*y;]"},
        {5, F, "Fout in regel 5: Geen dubbele punt."},
        {6, F, "Fout: Punt ontbreekt in regel:  d:[100]*w6: ."},
        {7, F, "'99999999999' is not a valid integer value."}}},
      {"a line of spaces is a rule line without its period", "ZINNEN\nS : [100] *a.\n   \n",
       {{3, F, "Punt ontbreekt"}}},

      // 2. Names that no good line rewrites.
      {"a name close to a rewritten one",
       "ZINNEN\nS : [50] Onderwerp, werkwoord; [50] onderwep, ww.\nonderwerp : [100] *kat.\nwerkwoord : [100] *slaapt.\n",
       {{2, F, "Hulpsymbool [Onderwerp] wordt niet herschreven... bedoel je [onderwerp]?"},
        {2, F, "Hulpsymbool [onderwep] wordt niet herschreven... bedoel je [onderwerp]?"},
        // Two edits, but nothing in common with any name.
        {2, F, "Hulpsymbool [ww] wordt niet herschreven... Misschien een dubbele punt of komma vergeten in ww?"},
        {3, W, "[onderwerp] wordt vanuit het startsymbool [S] nooit bereikt"}}},
      {"the same name in other case goes before a nearer one",
       "ZINNEN\nS : [100] ZIN.\nzin : [100] *a.\nZon : [100] *b.\n",
       {{2, F, "bedoel je [zin]?"}, {3, W, "[zin]"}, {4, W, "[Zon]"}}},
      {"two edits anywhere in the name, the nearest and then the earliest line",
       "ZINNEN\nS : [25] ondrewerp; [25] werkwoordje; [25] bijzinn; [25] zinx.\nonderwerp : [100] *a.\n"
       "werkwoord : [100] *b.\nbijzin : [100] *c.\nbijzon : [100] *d.\nzinb : [100] *e.\nzina : [100] *f.\n",
       {{2, F, "[ondrewerp] wordt niet herschreven... bedoel je [onderwerp]?"},
        {2, F, "[werkwoordje] wordt niet herschreven... bedoel je [werkwoord]?"},
        {2, F, "[bijzinn] wordt niet herschreven... bedoel je [bijzin]?"},
        {2, F, "[zinx] wordt niet herschreven... bedoel je [zinb]?"},
        {3, W, "nooit bereikt"}, {4, W, "nooit bereikt"}, {5, W, "nooit bereikt"}, {6, W, "nooit bereikt"},
        {7, W, "nooit bereikt"}, {8, W, "nooit bereikt"}}},
      {"three edits away is no suggestion", "ZINNEN\nS : [100] abcdef.\nabcxyz : [100] *a.\n",
       {{2, F, "Misschien een dubbele punt"}, {3, W, "nooit bereikt"}}},
      {"empty names and a terminal in a list, each told once per line",
       "ZINNEN\nS : [40] a,,a; [30] a,; [30] a, *b.\na : [100] *x.\n",
       {{2, F, "Hulpsymbool [] wordt niet herschreven: een lege naam"},
        {2, F, "Hulpsymbool [*b] wordt niet herschreven: een eindsymbool kan niet"}}},
      {"a rule with an empty symbol rewrites the empty name", "ZINNEN\nS : [100] a,.\na : [100] *x.\n: [100] *y.\n",
       {}},

      // 3. Symbols that can never end.
      {"a cycle without a way out",
       "ZINNEN\nS : [50] *a; [50] T.\nT : [100] U.\nU : [70] T; [30] T, U.\n",
       {{3, F, "Hulpsymbool [T] kan nooit eindigen"}, {4, F, "Hulpsymbool [U] kan nooit eindigen"}}},
      {"a way out with chance 0 is no way out", "ZINNEN\nS : [100] S; [0] *a.\n",
       {{2, W, "kans 0"}, {2, F, "Hulpsymbool [S] kan nooit eindigen"}}},
      {"a way out through a name that is not rewritten is no endless loop",
       "ZINNEN\nS : [100] T.\nT : [50] T; [50] X.\n", {{3, F, "Hulpsymbool [X] wordt niet herschreven"}}},

      // 4. A second line for a symbol.
      {"a second line is never used",
       "ZINNEN\nS : [100] a.\na : [100] *x.\n\na : [100] *y.\n",
       {{5, W, "Tweede regel voor [a]: deze regel wordt nooit gebruikt, alleen de eerste (regel 3)."}}},

      // 5. Rules that the start symbol never reaches.
      {"unreached rules, also through a chance of 0 or a second line",
       "ZINNEN\nS : [100] a; [0] b.\na : [100] *x.\nb : [100] *y.\nc : [100] d.\nd : [100] *z.\nS : [100] d.\n",
       {{2, W, "Het alternatief met kans 0 (b) wordt nooit gekozen."},
        {4, W, "De regel voor [b] wordt vanuit het startsymbool [S] nooit bereikt."},
        {5, W, "[c]"},
        {6, W, "[d]"},
        {7, W, "Tweede regel voor [S]"}}},

      // 6. Chance 0.
      {"chance 0 anywhere on the line", "ZINNEN\nS : [0] *a; [100] *b; [0] *c.\n",
       {{2, W, "(*a)"}, {2, W, "(*c)"}}},

      // 7. Text that the parse drops.
      {"text before a [ and after the last alternative",
       "ZINNEN\nS : x [50] *a; y z[50] *b.\nT : [100] *a; *.\n",
       {{2, W, "De tekst 'x' voor de [ van een alternatief wordt weggelaten."},
        {2, W, "De tekst 'yz' voor de ["},
        {3, W, "De tekst '*.' na het laatste alternatief wordt weggelaten (een punt als eindsymbool aan het eind"},
        {3, W, "nooit bereikt"}}},
      {"an alternative that stands twice", "ZINNEN\nS : [50] *a; [50] *b; [50] *a.\n",
       {{2, W, "Een alternatief dat verderop op de regel nog eens staat"}}},
      {"no [ at all, and leading zeros, drop nothing", "ZINNEN\nS : 050] *a; [0050] *b.\n", {}},
      {"the left side again further on", "ZINNEN\nS : [50] *a; [50] S:*b.\n",
       {{2, W, "De tekst 'S:' staat verderop op de regel nog eens en wordt daar weggelaten."}}},

      // 8. A rule on the mode line.
      {"a rule on the mode line", "S : [100] *a.\nT : [100] *b.\n",
       {{1, W, "Regel 1 is de modusregel"}}},
      {"a mode line with a colon but no period", "ZINNEN: zinnen\nT : [100] *b.\n", {}},

      // 9. Sentences that may not end.
      {"recursion that grows: 67 % of the sentences end", "ZINNEN\nS : [60] S, S; [40] *a.\n",
       {{2, W, "Maar 67 % van de zinnen eindigt"}}},
      {"recursion at the critical point: the mean is infinite", "ZINNEN\nS : [50] S, S; [50] *a.\n",
       {{2, W, "De zinnen eindigen, maar zijn vaak extreem lang"}}},
      {"recursion that dies out", "ZINNEN\nS : [30] S, S; [70] *a.\n", {}},
      {"the growing symbol is named and warned on its own line",
       "ZINNEN\nS : [100] NP, V.\nV : [100] *v.\nNP : [60] D, NP, NP; [40] *a.\nD : [100] *de.\n",
       {{2, W, "Maar 67 % van de zinnen eindigt: de andere groeien door tot de lengtegrens, omdat [NP]"},
        {4, W, "[NP] herschrijft zichzelf te vaak: het eindigt maar in 67 % van de gevallen."}}},
      {"a growing cycle of two symbols behind a dying one",
       "ZINNEN\nS : [90] *a; [10] S, A.\nA : [40] *b; [60] B, B.\nB : [100] A.\n",
       // q_A = 0.4 + 0.6 q_A^2 = 2/3, q_S = 0.9 + 0.1 q_S q_A = 0.964...
       {{2, W, "Maar 96 % van de zinnen eindigt"}, {3, W, "[A] herschrijft zichzelf te vaak: het eindigt maar in 67 %"}}},
      {"an infinite mean two levels down",
       "ZINNEN\nS : [100] T.\nT : [100] U.\nU : [50] U, U; [50] *a.\n",
       {{2, W, "extreem lang"}, {4, W, "[U] herschrijft zichzelf even vaak als het eindigt"}}},

      // What has no rules at all.
      {"no rule line", "ZINNEN\n\n// nothing\n", {{1, F, "geen enkele regel"}}},
      {"no line at all", "", {{1, F, "List index out of bounds (0)"}}},
      {"a NUL ends the text", std::string("ZINNEN\nS : [100] *a.\n\0x : y\n", 23), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CheckResult result = CheckGrammar(c.grammar);
    SCOPED_TRACE(Shown(result));
    ASSERT_EQ(result.findings.size(), c.findings.size());
    for (std::size_t i = 0; i < c.findings.size(); ++i) {
      const Finding& got = result.findings[i];
      EXPECT_EQ(got.line, c.findings[i].line) << i;
      EXPECT_EQ(got.kind, c.findings[i].kind) << i;
      EXPECT_NE(got.text.find(c.findings[i].text), std::string::npos) << i << ": " << c.findings[i].text;
      EXPECT_EQ(got.text.find_first_of("\r\n"), std::string::npos) << i;
    }
  }
}

TEST(CheckGrammar, QuotesALongNameAsTheRunDoes) {
  // A name of 1,001 characters that no rule rewrites: the finding quotes its
  // first 1,000 and "...", as the run's message does, and says so once.
  const std::string name(1001, 'n');
  const CheckResult result = CheckGrammar("ZINNEN\nS : [100] " + name + ".\n");
  ASSERT_EQ(result.findings.size(), 1u);
  const std::string quoted = name.substr(0, 1000) + "...";
  EXPECT_EQ(result.findings[0].text, "Hulpsymbool [" + quoted +
                                         "] wordt niet herschreven... Misschien een dubbele punt of komma vergeten in " +
                                         quoted + "?");
}

TEST(CheckGrammar, CountsRulesAndAlternativesAndTheMeanLength) {
  struct Case {
    std::string grammar;
    std::size_t rules, alternatives;
    double expected_length;  // NaN: none
  };
  const double none = std::nan("");
  const std::vector<Case> cases = {
      {ReadFileBytes(PRAATWIEL_EXAMPLES "/sommen.grammatica"), 4, 12, 4.0},
      // Dying recursion: t = 0.7 + 0.3 * 2t.
      {"ZINNEN\nS : [30] S, S; [70] *a.\n", 1, 2, 1.75},
      // A terminal text with commas is one terminal, also when it goes on
      // with a name; right recursion with a mean of 1 / 0.1 words.
      {"ZINNEN\nS : [90] *a,*b, S; [10] *c.\n", 1, 2, 1.0},
      {"ZINNEN\nS : [90] W, S; [10] W.\nW : [100] *a,*b.\n", 2, 3, 10.0},
      // A cycle of two: A = 0.5 B + 0.5 * 1, B = A + 1 (B names A and a word).
      {"ZINNEN\nA : [50] B; [50] *x.\nB : [100] A, W.\nW : [100] *w.\n", 3, 4, 2.0},
      // No length where the sentences may not end or have no finite mean,
      // nor with a fout.
      {"ZINNEN\nS : [60] S, S; [40] *a.\n", 1, 2, none},
      {"ZINNEN\nS : [50] S, S; [50] *a.\n", 1, 2, none},
      {"ZINNEN\nS : [100] T.\n", 1, 1, none},
      // A faulty line is not counted.
      {"ZINNEN\nS : [100] *a.\nT : [50] *b.\n", 1, 1, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grammar);
    const CheckResult result = CheckGrammar(c.grammar);
    EXPECT_EQ(result.rules, c.rules);
    EXPECT_EQ(result.alternatives, c.alternatives);
    if (std::isnan(c.expected_length)) {
      EXPECT_FALSE(result.expected_length.has_value()) << *result.expected_length;
    } else {
      ASSERT_TRUE(result.expected_length.has_value());
      EXPECT_NEAR(*result.expected_length, c.expected_length, 1e-9);
    }
  }
}

// Chances just either side of the critical point: the check must tell them
// apart where sampling could not.
TEST(CheckGrammar, TellsTheSidesOfTheCriticalPointApart) {
  // S -> S,S,S with chance p: the mean number of children is 3p, critical at
  // p = 1/3; with chances in whole percent 33 dies out and 34 grows.
  EXPECT_TRUE(CheckGrammar("ZINNEN\nS : [33] S, S, S; [67] *a.\n").findings.empty());
  const CheckResult grows = CheckGrammar("ZINNEN\nS : [34] S, S, S; [66] *a.\n");
  ASSERT_EQ(grows.findings.size(), 1u);
  // q = 0.66 + 0.34 q^3 has its least root at 0.9803...
  EXPECT_NE(grows.findings[0].text.find("Maar 98 %"), std::string::npos) << grows.findings[0].text;
  // A cycle of two whose mean matrix has spectral radius exactly 1.
  const CheckResult critical = CheckGrammar("ZINNEN\nA : [50] B, B; [50] *a.\nB : [50] A, A; [50] *b.\n");
  ASSERT_EQ(critical.findings.size(), 1u);
  EXPECT_NE(critical.findings[0].text.find("extreem lang"), std::string::npos) << critical.findings[0].text;
}

// Grammars far larger than a person writes by hand: a chain of rules deeper
// than any call stack, and recursive cycles too large for dense matrices.
TEST(CheckGrammar, CopesWithLongChainsAndLargeCycles) {
  {
    std::string chain = "ZINNEN\n";
    constexpr int kDepth = 100000;
    for (int i = 0; i < kDepth; ++i) {
      chain += "s" + std::to_string(i) + " : [50] *a; [50] s" + std::to_string(i + 1) + ".\n";
    }
    chain += "s" + std::to_string(kDepth) + " : [100] *z.\n";
    const CheckResult result = CheckGrammar(chain);
    EXPECT_EQ(Shown(result), "");
    ASSERT_TRUE(result.expected_length.has_value());
    EXPECT_NEAR(*result.expected_length, 1.0, 1e-9);
  }
  // A ring of 1000 symbols, each naming the next twice.
  auto ring = [](int stop, int go_on) {
    std::string text = "ZINNEN\n";
    for (int i = 0; i < 1000; ++i) {
      const std::string next = "x" + std::to_string((i + 1) % 1000);
      text += "x" + std::to_string(i) + " : [" + std::to_string(stop) + "] *a; [" + std::to_string(go_on) + "] " +
              next + ", " + next + ".\n";
    }
    return text;
  };
  const CheckResult grows = CheckGrammar(ring(40, 60));
  ASSERT_EQ(grows.findings.size(), 1u) << Shown(grows);
  EXPECT_EQ(grows.findings[0].line, 2);
  EXPECT_NE(grows.findings[0].text.find("Maar 67 %"), std::string::npos) << grows.findings[0].text;
  const CheckResult dies = CheckGrammar(ring(70, 30));
  EXPECT_EQ(Shown(dies), "");
  ASSERT_TRUE(dies.expected_length.has_value());
  EXPECT_NEAR(*dies.expected_length, 1.75, 1e-6);
}

}  // namespace
}  // namespace praatwiel
