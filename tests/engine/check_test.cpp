#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "praatwiel/check.h"
#include "praatwiel/lines.h"
#include "chain_grammar.h"

namespace praatwiel {
namespace {

constexpr FindingKind F = FindingKind::Fout;
constexpr FindingKind W = FindingKind::Waarschuwing;

using testing::DoublingChain;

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

      // 1a. A faulty line hides none of the other lines' traps: it counts as
      // the rule that it would be once mended, as far as its text tells.
      {"an unrelated faulty line hides no trap",
       "ZINNEN\nS : [100] a, T.\na : [100] *x.\nb : [100] *y.\nx : [5x] *a.\nT : [60] T, T; [40] *a.\n",
       {{2, W, "Maar 67 % van de zinnen eindigt"},
        {4, W, "De herschrijfregel voor [b] wordt vanuit het beginsymbool [S] nooit bereikt."},
        {5, F, "Fout in kansnotatie in regel 5"},
        {6, W, "Elke [T] levert gemiddeld meer dan één nieuwe [T] op"}}},
      {"what only a faulty line names is reached through it",
       "ZINNEN\nS : [100] a, kleur.\na : [100] *x.\nkleur : [60] rood; [30] blauw.\nrood : [100] *r.\n"
       "blauw : [100] *b.\n",
       {{4, F, "klopt de som der kansen niet: 90"}}},
      {"a line without its period still rewrites its symbol",
       "ZINNEN\nS : [100] a, w.\na : [100] *x.\nw : [50] *slaapt; [50] *blaft\nv : [100] *z.\n",
       {{4, F, "Punt ontbreekt"}, {5, W, "[v] wordt vanuit het beginsymbool [S] nooit bereikt"}}},
      {"a faulty first rule line is still the start",
       "ZINNEN\nS : [100] a; [5x] b.\na : [100] *x.\nb : [100] *y.\nc : [100] *z.\n",
       {{2, F, "Fout in kansnotatie"}, {5, W, "[c] wordt vanuit het beginsymbool [S] nooit bereikt"}}},
      {"a first rule line without its period is still the start",
       "ZINNEN\nS : [100] a\na : [100] *x.\nb : [100] *y.\n",
       {{2, F, "Punt ontbreekt"}, {4, W, "[b] wordt vanuit het beginsymbool [S] nooit bereikt"}}},
      {"a first rule line without a colon shows no start", "ZINNEN\nS [100] a.\na : [100] *x.\nb : [100] *y.\n",
       {{2, F, "Geen dubbele punt."}}},

      // 2. Names that no good line rewrites.
      {"a name close to a rewritten one",
       "ZINNEN\nS : [50] Onderwerp, werkwoord; [50] onderwep, ww.\nonderwerp : [100] *kat.\nwerkwoord : [100] *slaapt.\n",
       {{2, F, "Hulpsymbool [Onderwerp] wordt niet herschreven... Bedoel je [onderwerp]?"},
        {2, F, "Hulpsymbool [onderwep] wordt niet herschreven... Bedoel je [onderwerp]?"},
        // Two edits, but nothing in common with any name.
        {2, F, "Hulpsymbool [ww] wordt niet herschreven... Misschien een dubbele punt of komma vergeten in ww?"},
        {3, W, "[onderwerp] wordt vanuit het beginsymbool [S] nooit bereikt"}}},
      {"the same name in other case goes before a nearer one",
       "ZINNEN\nS : [100] ZIN.\nzin : [100] *a.\nZon : [100] *b.\n",
       {{2, F, "Bedoel je [zin]?"}, {3, W, "[zin]"}, {4, W, "[Zon]"}}},
      {"two edits anywhere in the name, the nearest and then the earliest line",
       "ZINNEN\nS : [25] ondrewerp; [25] werkwoordje; [25] bijzinn; [25] zinx.\nonderwerp : [100] *a.\n"
       "werkwoord : [100] *b.\nbijzin : [100] *c.\nbijzon : [100] *d.\nzinb : [100] *e.\nzina : [100] *f.\n",
       {{2, F, "[ondrewerp] wordt niet herschreven... Bedoel je [onderwerp]?"},
        {2, F, "[werkwoordje] wordt niet herschreven... Bedoel je [werkwoord]?"},
        {2, F, "[bijzinn] wordt niet herschreven... Bedoel je [bijzin]?"},
        {2, F, "[zinx] wordt niet herschreven... Bedoel je [zinb]?"},
        {3, W, "nooit bereikt"}, {4, W, "nooit bereikt"}, {5, W, "nooit bereikt"}, {6, W, "nooit bereikt"},
        {7, W, "nooit bereikt"}, {8, W, "nooit bereikt"}}},
      {"three edits away is no suggestion", "ZINNEN\nS : [100] abcdef.\nabcxyz : [100] *a.\n",
       {{2, F, "Misschien een dubbele punt"}, {3, W, "nooit bereikt"}}},
      {"empty names and a terminal in a list, each told once per line",
       "ZINNEN\nS : [40] a,,a; [30] a,; [30] a, *b.\na : [100] *x.\n",
       {{2, F, "Hulpsymbool [] wordt niet herschreven: een lege naam, door twee komma's na elkaar en een komma aan "
               "het eind."},
        {2, F, "Hulpsymbool [*b] wordt niet herschreven: een eindsymbool kan niet"}}},
      {"a name that no rule rewrites is told once on every line that names it",
       "ZINNEN\nS : [50] x, y, x; [50] y, x, T.\nT : [100] x, x.\n",
       {{2, F, "Hulpsymbool [x] wordt niet herschreven"},
        {2, F, "Hulpsymbool [y] wordt niet herschreven"},
        {3, F, "Hulpsymbool [x] wordt niet herschreven"}}},
      {"an empty name from nothing after a chance", "ZINNEN\nS : [100] .\n",
       {{2, F, "een lege naam, door een alternatief zonder iets na zijn kans."}}},
      {"an empty name from a comma at the start", "ZINNEN\nS : [100] ,a.\na : [100] *x.\n",
       {{2, F, "een lege naam, door een komma aan het begin."}}},
      {"an empty name in every way", "ZINNEN\nS : [25] ,a; [25] a,,a; [25] a,; [25] .\na : [100] *x.\n",
       {{2, F, "een lege naam, door een alternatief zonder iets na zijn kans, een komma aan het begin, twee komma's "
               "na elkaar en een komma aan het eind."}}},
      {"a rule with an empty symbol rewrites the empty name", "ZINNEN\nS : [100] a,.\na : [100] *x.\n: [100] *y.\n",
       {}},

      // 3. Symbols that can never end.
      {"a cycle without a way out",
       "ZINNEN\nS : [50] *a; [50] T.\nT : [100] U.\nU : [70] T; [30] T, U.\n",
       {{2, W, "Maar 50 % van de zinnen eindigt: de andere groeien door tot de lengtegrens, omdat hulpsymbool [T] "
               "nooit kan eindigen."},
        {3, F, "Hulpsymbool [T] kan nooit eindigen"},
        {4, F, "Hulpsymbool [U] kan nooit eindigen"}}},
      {"a way out with chance 0 is no way out", "ZINNEN\nS : [100] S; [0] *a.\n",
       {{2, W, "kans 0"}, {2, F, "Hulpsymbool [S] kan nooit eindigen"}}},
      {"a way out through a name that is not rewritten is no endless loop",
       "ZINNEN\nS : [100] T.\nT : [50] T; [50] X.\n", {{3, F, "Hulpsymbool [X] wordt niet herschreven"}}},
      // A symbol that never ends takes the sentences that reach it along;
      // its own line already says why.
      {"a symbol that never ends beside a growing recursion",
       "ZINNEN\nS : [60] S, S; [20] A; [20] *a.\nA : [100] A.\n",
       // q = 0.2 + 0.6 q^2: 0.232...
       {{2, W,
         "Maar 23 % van de zinnen eindigt: de andere groeien door tot de lengtegrens, omdat elke [S] gemiddeld meer "
         "dan \xC3\xA9\xC3\xA9n nieuwe [S] oplevert."},
        {3, F, "Hulpsymbool [A] kan nooit eindigen"}}},
      {"a symbol that never ends, one choice of the start",
       "ZINNEN\nS : [50] *s; [50] A.\nA : [100] A.\n",
       {{2, W,
         "Maar 50 % van de zinnen eindigt: de andere groeien door tot de lengtegrens, omdat hulpsymbool [A] nooit "
         "kan eindigen."},
        {3, F, "Hulpsymbool [A] kan nooit eindigen"}}},
      {"a symbol that never ends is to blame, not the recursion that would die out",
       "ZINNEN\nS : [30] S, S; [20] A; [50] *a.\nA : [100] A.\n",
       // q = 0.5 + 0.3 q^2: 0.612...
       {{2, W, "Maar 61 % van de zinnen eindigt: de andere groeien door tot de lengtegrens, omdat hulpsymbool [A] "
               "nooit kan eindigen."},
        {3, F, "Hulpsymbool [A] kan nooit eindigen"}}},
      {"a symbol that never ends two levels down",
       "ZINNEN\nS : [50] *s; [50] T.\nT : [50] *t; [50] A.\nA : [100] A, A.\n",
       {{2, W, "Maar 75 % van de zinnen eindigt: de andere groeien door tot de lengtegrens, omdat hulpsymbool [A] "
               "nooit kan eindigen."},
        {4, F, "Hulpsymbool [A] kan nooit eindigen"}}},

      // 4. A second line for a symbol.
      {"a second line is never used",
       "ZINNEN\nS : [100] a.\na : [100] *x.\n\na : [100] *y.\n",
       {{5, W, "Nog een herschrijfregel voor [a]: deze wordt nooit gebruikt, alleen de eerste (regel 3)."}}},
      {"nor a third", "ZINNEN\nS : [100] *a.\nS : [100] *b.\nS : [100] *c.\n",
       {{3, W, "Nog een herschrijfregel voor [S]: deze wordt nooit gebruikt, alleen de eerste (regel 2)."},
        {4, W, "Nog een herschrijfregel voor [S]: deze wordt nooit gebruikt, alleen de eerste (regel 2)."}}},

      // 5. Rules that the start symbol never reaches.
      {"unreached rules, also through a chance of 0 or a second line",
       "ZINNEN\nS : [100] a; [0] b.\na : [100] *x.\nb : [100] *y.\nc : [100] d.\nd : [100] *z.\nS : [100] d.\n",
       {{2, W, "Het alternatief met kans 0 (b) wordt nooit gekozen."},
        {4, W, "De herschrijfregel voor [b] wordt vanuit het beginsymbool [S] nooit bereikt."},
        {5, W, "[c]"},
        {6, W, "[d]"},
        {7, W, "Nog een herschrijfregel voor [S]"}}},

      // 6. Chance 0.
      // A line's alternatives of chance 0 are one finding, however many.
      {"chance 0 anywhere on the line", "ZINNEN\nS : [0] *a; [100] *b; [0] *c.\n",
       {{2, W, "De 2 alternatieven met kans 0 (*a; *c) worden nooit gekozen."}}},
      {"many of chance 0 on a line, and one on the next",
       "ZINNEN\nS : [0] *a; [0] *b; [100] T; [0] *c; [0] *d; [0] *e; [0] *f; [0] *g.\nT : [0] *x; [100] *y.\n",
       {{2, W, "De 7 alternatieven met kans 0 (*a; *b; *c; *d; *e en nog 2) worden nooit gekozen."},
        {3, W, "Het alternatief met kans 0 (*x) wordt nooit gekozen."}}},
      {"chance 0 on a faulty line is not told", "ZINNEN\nS : [100] *a.\nT : [0] *b; [0] *c; [50] *d.\n",
       {{3, F, "klopt de som der kansen niet"}}},
      // The same finding again on one line is told once, with a count.
      {"the same text dropped before several alternatives",
       "ZINNEN\nS : x [40] *a; x [30] *b; y [20] *c; x [10] *d.\n",
       {{2, W, "De tekst 'x' voor de [ van een alternatief wordt weggelaten (2 keer)."},
        {2, W, "De tekst 'y' voor de [ van een alternatief wordt weggelaten."},
        {2, W, "De tekst 'x' voor de [ van een alternatief wordt weggelaten."}}},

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

      // 7a. Names in a terminal's text: an alternative that starts with a "*"
      // is one text, whatever commas follow.
      {"names after a terminal's comma",
       "ZINNEN\nS : [40] *de, N, V; [60] *x.\nN : [100] *kat.\nV : [100] *slaapt.\n",
       {{2, W,
         "*de, N, V is \xC3\xA9\xC3\xA9n tekst: de komma's vallen weg en [N], [V] worden niet herschreven... "
         "Bedoel je De, N, V met een herschrijfregel De : [100] *de.?"},
        {3, W, "[N] wordt vanuit het beginsymbool [S] nooit bereikt"},
        {4, W, "[V] wordt vanuit het beginsymbool [S] nooit bereikt"}}},
      {"a name among words: only the name is told, and no mending that would need more",
       "ZINNEN\nS : [100] *de, kat, N.\nN : [100] *n.\n",
       {{2, W, "*de, kat, N is \xC3\xA9\xC3\xA9n tekst: de komma's vallen weg en [N] wordt niet herschreven."},
        {3, W, "nooit bereikt"}}},
      {"the name that would be suggested is taken",
       "ZINNEN\nS : [50] *de, N; [50] De, N.\nN : [100] *n.\nDe : [100] *het.\n",
       {{2, W, "*de, N is \xC3\xA9\xC3\xA9n tekst: de komma's vallen weg en [N] wordt niet herschreven."}}},
      {"words after a terminal's comma that name nothing", "ZINNEN\nS : [50] *ja, zeker; [50] *a,*b.\n", {}},

      // 8. A rule on the mode line.
      {"a rule on the mode line", "S : [100] *a.\nT : [100] *b.\n",
       {{1, W, "Regel 1 is de modusregel"}}},
      {"a mode line with a colon but no period", "ZINNEN: zinnen\nT : [100] *b.\n", {}},
      {"a mode line that begins with ZINNEN is one, whatever follows", "ZINNEN: met uitleg.\nT : [100] *b.\n", {}},

      // 9. Sentences that may not end.
      {"recursion that grows: 67 % of the sentences end", "ZINNEN\nS : [60] S, S; [40] *a.\n",
       {{2, W, "Maar 67 % van de zinnen eindigt"}}},
      {"recursion at the critical point: the mean is infinite", "ZINNEN\nS : [50] S, S; [50] *a.\n",
       {{2, W, "De zinnen eindigen, maar zijn vaak extreem lang"}}},
      // It ends nine times in ten, yet each [S] makes one new [S] on average.
      {"the critical point told as what it is", "ZINNEN\nS : [10] S, S, S, S, S, S, S, S, S, S; [90] *e.\n",
       {{2, W, "De zinnen eindigen, maar zijn vaak extreem lang: hun verwachte lengte is oneindig, omdat elke [S] "
               "gemiddeld precies één nieuwe [S] oplevert."}}},
      {"recursion that dies out", "ZINNEN\nS : [30] S, S; [70] *a.\n", {}},
      // Past the run's sentence limit most runs stop with its message.
      {"a mean length past the limit", DoublingChain(20, 100),
       {{2, W,
         "De verwachte zinslengte is 1.048.576,0 eindsymbolen, meer dan de lengtegrens van 1.000.000 tekens "
         "toelaat: Maak Zinnen stopt dan vaak met 'De zin wordt te lang'."}}},
      {"a mean length within the limit", DoublingChain(19, 100), {}},
      {"the growing symbol is named and warned on its own line",
       "ZINNEN\nS : [100] NP, V.\nV : [100] *v.\nNP : [60] D, NP, NP; [40] *a.\nD : [100] *de.\n",
       {{2, W,
         "Maar 67 % van de zinnen eindigt: de andere groeien door tot de lengtegrens, omdat elke [NP] gemiddeld meer "
         "dan één nieuwe [NP] oplevert."},
        {4, W,
         "Elke [NP] levert gemiddeld meer dan één nieuwe [NP] op, dus een [NP] eindigt maar in 67 % van de "
         "gevallen."}}},
      {"a growing cycle of two symbols behind a dying one",
       "ZINNEN\nS : [90] *a; [10] S, A.\nA : [40] *b; [60] B, B.\nB : [100] A.\n",
       // q_A = 0.4 + 0.6 q_A^2 = 2/3, q_S = 0.9 + 0.1 q_S q_A = 0.964...
       {{2, W, "Maar 96 % van de zinnen eindigt"},
        {3, W, "Elke [A] levert gemiddeld meer dan één nieuwe [A] op, dus een [A] eindigt maar in 67 %"}}},
      // Each level at the critical point ends for sure, also below another:
      // a level's chance of ending is 1 exactly, not nearly 1.  Every level
      // at break-even is told on its own line, the start's too.
      {"two critical levels, one below the other",
       "ZINNEN\nS : [50] S, S; [50] A.\nA : [50] A, A; [50] *a.\n",
       {{2, W,
         "De zinnen eindigen, maar zijn vaak extreem lang: hun verwachte lengte is oneindig, omdat elke [A] "
         "gemiddeld precies \xC3\xA9\xC3\xA9n nieuwe [A] oplevert."},
        {2, W, "Elke [S] levert gemiddeld precies \xC3\xA9\xC3\xA9n nieuwe [S] op: de verwachte lengte is oneindig."},
        {3, W, "Elke [A] levert gemiddeld precies \xC3\xA9\xC3\xA9n nieuwe [A] op: de verwachte lengte is oneindig."}}},
      {"four critical levels, one below the other",
       "ZINNEN\nA : [50] A, A; [50] B.\nB : [50] B, B; [50] C.\nC : [50] C, C; [50] D.\nD : [50] D, D; [50] *d.\n",
       {{2, W, "extreem lang: hun verwachte lengte is oneindig, omdat elke [D] gemiddeld precies"},
        {2, W, "Elke [A] levert gemiddeld precies"},
        {3, W, "Elke [B] levert gemiddeld precies"},
        {4, W, "Elke [C] levert gemiddeld precies"},
        {5, W, "Elke [D] levert gemiddeld precies"}}},
      {"a growing recursion above four critical levels",
       "ZINNEN\nT : [60] T, T; [40] A.\nA : [50] A, A; [50] B.\nB : [50] B, B; [50] C.\nC : [50] C, C; [50] D.\n"
       "D : [50] D, D; [50] *d.\n",
       {{2, W,
         "Maar 67 % van de zinnen eindigt: de andere groeien door tot de lengtegrens, omdat elke [T] gemiddeld meer "
         "dan \xC3\xA9\xC3\xA9n nieuwe [T] oplevert."},
        {3, W, "Elke [A] levert gemiddeld precies"},
        {4, W, "Elke [B] levert gemiddeld precies"},
        {5, W, "Elke [C] levert gemiddeld precies"},
        {6, W, "Elke [D] levert gemiddeld precies"}}},
      // Not only the recursion that the start meets first is to blame: each
      // one past break-even is, also one that ends far less often.
      {"a growing recursion below a growing start",
       "ZINNEN\nS : [51] S, S; [49] X.\nX : [1] *x; [99] X, X.\n",
       // q_X = 0.01 + 0.99 q_X^2: 0.0102...
       {{2, W, "Maar 0,5 % van de zinnen eindigt: de andere groeien door tot de lengtegrens, omdat elke [S]"},
        {3, W,
         "Elke [X] levert gemiddeld meer dan \xC3\xA9\xC3\xA9n nieuwe [X] op, dus een [X] eindigt maar in 1 % van de "
         "gevallen."}}},
      {"two growing recursions side by side, and one that dies out",
       "ZINNEN\nS : [50] A; [25] B; [25] C.\nA : [40] *a; [60] A, A.\nB : [30] *b; [70] B, B.\n"
       "C : [70] *c; [30] C, C.\n",
       {{2, W, "omdat elke [A] gemiddeld meer dan"},
        {3, W, "Elke [A] levert gemiddeld meer dan \xC3\xA9\xC3\xA9n nieuwe [A] op, dus een [A] eindigt maar in 67 %"},
        {4, W, "Elke [B] levert gemiddeld meer dan \xC3\xA9\xC3\xA9n nieuwe [B] op, dus een [B] eindigt maar in 43 %"}}},
      {"a critical start above a growing recursion",
       "ZINNEN\nS : [50] S, S; [50] X.\nX : [40] *x; [60] X, X.\n",
       {{2, W, "omdat elke [X] gemiddeld meer dan"},
        {2, W, "Elke [S] levert gemiddeld precies \xC3\xA9\xC3\xA9n nieuwe [S] op: de verwachte lengte is oneindig."},
        {3, W, "Elke [X] levert gemiddeld meer dan \xC3\xA9\xC3\xA9n nieuwe [X] op, dus een [X] eindigt maar in 67 %"}}},
      {"an infinite mean two levels down",
       "ZINNEN\nS : [100] T.\nT : [100] U.\nU : [50] U, U; [50] *a.\n",
       {{2, W, "extreem lang"},
        {4, W, "Elke [U] levert gemiddeld precies één nieuwe [U] op: de verwachte lengte is oneindig."}}},

      // What has no rules at all.
      {"no rule line", "ZINNEN\n\n// nothing\n", {{1, F, "geen enkele herschrijfregel, dus geen beginsymbool"}}},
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

// A parse fault whose message is hard to read gets a plain sentence first;
// the run's message follows as the run shows it, on one line.  The messages
// that read well stay alone.
TEST(CheckGrammar, SaysAHardFaultInPlainWordsBeforeTheRunsMessage) {
  struct Case {
    std::string line;  // line 2, after the mode line
    std::string text;  // the whole finding
  };
  const std::string run = " Maak Zinnen meldt: ";
  const std::vector<Case> cases = {
      {"w : [50] *slaapt; [50] *blaft",
       "Deze regel eindigt niet met een punt." + run + "Fout: Punt ontbreekt in regel:  w:[50]*slaapt;[50]*blaft2: ."},
      {"x : [100] *a.\t",
       "Deze regel eindigt niet met een punt: na de laatste punt staat nog '<tab>'." + run +
           "Fout: Punt ontbreekt in regel:  x:[100]*a.\t2: ."},
      {"x : [50] *a. [50] *b",
       "Deze regel eindigt niet met een punt: na de laatste punt staat nog '[50]*b'." + run +
           "Fout: Punt ontbreekt in regel:  x:[50]*a.[50]*b2: ."},
      // A terminal period is no end.
      {"x : [100] *.b", "Deze regel eindigt niet met een punt." + run + "Fout: Punt ontbreekt in regel:  x:[100]*.b2: ."},
      {"   // leeg?",
       "Deze regel lijkt leeg, maar bevat spaties: zo telt hij als herschrijfregel zonder punt." + run +
           "Fout: Punt ontbreekt in regel:  2: ."},
      {"x : [5x] *a.",
       "De kans '5x' bestaat niet alleen uit cijfers." + run + "Fout in kansnotatie in regel 2  [x : [5x]*a;]"},
      {"x : [100 *a.", "Na de [ van een kans ontbreekt de ]." + run + "Fout in kansnotatie in regel 2  [x : [100*a;]"},
      {"x : 5x] *a.", "Voor de ] van een kans ontbreekt de [." + run + "Fout in kansnotatie in regel 2  [x : 5x]*a;]"},
      {"x : ]5[ *a.", "De ] van een kans staat voor de [." + run + "Fout in kansnotatie in regel 2  [x : ]5[*a;]"},
      {"x : [50] *a; *b.",
       "Een alternatief begint niet met een kans tussen [ en ], zoals [50]." + run +
           "Fout in kansnotatie in regel 2  [x : *b;]"},
      {"x : [50] *a; [50] *b;.",
       "Een alternatief is leeg: staat er een puntkomma of punt te veel?" + run +
           "Fout in kansnotatie in regel 2  [x : ;]"},
      {"x :.", "Na de dubbele punt staat geen alternatief." + run + "Fout in kansnotatie in regel 2  [x : ;]"},
      {"x : [] *a.",
       "Tussen de [ en de ] van een kans staat geen getal." + run + "'' is not a valid integer value."},
      {"x : ] *a.", "Voor de ] van een kans staat geen getal." + run + "'' is not a valid integer value."},
      {"x : [99999999999] *a.",
       "De kans 99999999999 is te groot: de kansen van een herschrijfregel tellen samen op tot 100." + run +
           "'99999999999' is not a valid integer value."},
      {"x [100] *a.", "Fout in regel 2: Geen dubbele punt."},
      {"x : [50] *a.", "In regel 2 [x] klopt de som der kansen niet: 50. Of ontbreekt er een puntkomma?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const CheckResult result = CheckGrammar("ZINNEN\n" + c.line + "\n");
    ASSERT_EQ(result.findings.size(), 1u) << Shown(result);
    EXPECT_EQ(result.findings[0].line, 2);
    EXPECT_EQ(result.findings[0].text, c.text);
  }
}

// The texts that a finding quotes show what cannot be seen: a tab, a hard
// space, a space of no width, read in the file's own encoding.  The check's
// own words are written in that encoding too.
TEST(CheckGrammar, ShowsTheInvisibleInWhatItQuotes) {
  struct Case {
    const char* what;
    std::string grammar;
    std::string text;  // the one finding's, whole
  };
  const std::vector<Case> cases = {
      {"a tab in a body", "ZINNEN\nS : [100] *a; [0] *b\tc.\n",
       "Het alternatief met kans 0 (*b<tab>c) wordt nooit gekozen."},
      {"a tab and another control character in a name", "ZINNEN\nS : [100] *a.\nx\ty\x1B : [100] *b.\n",
       "De herschrijfregel voor [x<tab>y<U+001B>] wordt vanuit het beginsymbool [S] nooit bereikt."},
      {"a tab in dropped text", "ZINNEN\nS : \t[100] *a.\n",
       "De tekst '<tab>' voor de [ van een alternatief wordt weggelaten."},
      {"UTF-8: a hard space and a space of no width, beside a letter that shows",
       "ZINNEN\nS : [100] *\xC3\xA9.\nk\xC2\xA0t\xE2\x80\x8B : [100] *b.\n",
       "De herschrijfregel voor [k<harde spatie>t<U+200B>] wordt vanuit het beginsymbool [S] nooit bereikt."},
      {"Windows-1252: a hard space and a soft hyphen, beside a letter that shows",
       "ZINNEN\nS : [100] *\xE9.\nk\xA0t\xAD\xE9 : [100] *b.\n",
       "De herschrijfregel voor [k<harde spatie>t<U+00AD>\xE9] wordt vanuit het beginsymbool [S] nooit bereikt."},
      {"a space of no width in a name that no rule rewrites", "ZINNEN\nS : [100] x\xE2\x80\x8By.\n",
       "Hulpsymbool [x<U+200B>y] wordt niet herschreven... Misschien een dubbele punt of komma vergeten in x<U+200B>y?"},
      {"a tab in a name that no rule rewrites", "ZINNEN\nS : [100] a\tb.\n",
       "Hulpsymbool [a<tab>b] wordt niet herschreven... Misschien een dubbele punt of komma vergeten in a<tab>b?"},
      {"Windows-1252: a hard space in a name that no rule rewrites", "ZINNEN\nS : [100] k\xA0t\xE9.\n",
       "Hulpsymbool [k<harde spatie>t\xE9] wordt niet herschreven... Misschien een dubbele punt of komma vergeten in "
       "k<harde spatie>t\xE9?"},
      {"our own words in UTF-8, for a file in ASCII", "ZINNEN\nS : [50] *a; [50] *b; [50] *a.\n",
       "Een alternatief dat verderop op de regel nog eens staat, wordt daar weggelaten: het telt maar \xC3\xA9\xC3\xA9n "
       "keer."},
      {"our own words in Windows-1252, for a file in it", "ZINNEN\nS : [50] *\xE9; [50] *b; [50] *\xE9.\n",
       "Een alternatief dat verderop op de regel nog eens staat, wordt daar weggelaten: het telt maar \xE9\xE9n keer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CheckResult result = CheckGrammar(c.grammar);
    ASSERT_EQ(result.findings.size(), 1u) << Shown(result);
    EXPECT_EQ(result.findings[0].text, c.text);
  }
}

// A name that differs from a rewritten one only in what cannot be seen
// looks the same to its writer: that is the name meant, either way round.
TEST(CheckGrammar, SuggestsTheNameThatLooksTheSame) {
  struct Case {
    const char* what;
    std::string grammar;
    std::string unknown, unknown_shown, suggested, suggested_shown;
  };
  const std::string rest = "cijfer : [100] *1.\nplus : [100] *+.\n";
  const std::vector<Case> cases = {
      {"a space of no width after it", "ZINNEN\nSom : [100] cijfer\xE2\x80\x8B, plus.\n" + rest,
       "cijfer\xE2\x80\x8B", "cijfer<U+200B>", "cijfer", "cijfer"},
      {"a tab inside it", "ZINNEN\nSom : [100] cij\tfer, plus.\n" + rest, "cij\tfer", "cij<tab>fer", "cijfer",
       "cijfer"},
      {"Windows-1252: a hard space after it", "ZINNEN\nSom : [100] cijfer\xA0, plus.\n" + rest, "cijfer\xA0",
       "cijfer<harde spatie>", "cijfer", "cijfer"},
      {"the rewritten name has it",
       "ZINNEN\nSom : [100] cijfer, plus.\ncijfer\xE2\x80\x8B : [100] *1.\nplus : [100] *+.\n", "cijfer", "cijfer",
       "cijfer\xE2\x80\x8B", "cijfer<U+200B>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CheckResult result = CheckGrammar(c.grammar);
    ASSERT_EQ(result.findings.size(), 2u) << Shown(result);
    const Finding& told = result.findings[0];
    EXPECT_EQ(told.line, 2);
    EXPECT_EQ(told.kind, F);
    EXPECT_EQ(told.text, "Hulpsymbool [" + c.unknown_shown + "] wordt niet herschreven... Bedoel je [" +
                             c.suggested_shown + "]?");
    EXPECT_EQ(told.unknown_name, c.unknown);
    EXPECT_EQ(told.suggested_name, c.suggested);
    // The rule that the name missed is then never reached.
    EXPECT_EQ(result.findings[1].text, "De herschrijfregel voor [" + c.suggested_shown +
                                           "] wordt vanuit het beginsymbool [Som] nooit bereikt.");
  }
  // Of two rules whose names look the same the earlier is meant, also for a
  // name an edit away from both.
  for (const std::string unknown : {"cijfer", "cijferr"}) {
    SCOPED_TRACE(unknown);
    const CheckResult twice = CheckGrammar("ZINNEN\nSom : [100] " + unknown + ".\nc\xE2\x80\x8B" "ijfer : [100] *1.\n"
                                           "cijfer\xE2\x80\x8B : [100] *2.\n");
    ASSERT_FALSE(twice.findings.empty());
    EXPECT_EQ(twice.findings[0].suggested_name, "c\xE2\x80\x8B" "ijfer") << Shown(twice);
  }
}

// A line whose chances add up to another number than 100 gives that sum
// with its finding, as the run adds it up: a repeat that the run removes
// counts once, and sums past 32 bits stay whole.  No other finding has one.
TEST(CheckGrammar, GivesTheSumOfAWrongSumAsANumber) {
  const CheckResult result = CheckGrammar(
      "ZINNEN\nS : [100] a, b, c, d.\na : [60] *x; [30] *y.\nb : [50] *x; [50] *x.\n"
      "c : [2147483647] *x; [2147483647] *y.\nd : [5x] *x.\ne : [100] *z.\n");
  std::vector<std::pair<std::int32_t, std::optional<std::int64_t>>> sums;
  for (const Finding& finding : result.findings) sums.emplace_back(finding.line, finding.chance_sum);
  const std::vector<std::pair<std::int32_t, std::optional<std::int64_t>>> expected = {
      {3, 90}, {4, 50}, {5, 4294967294}, {6, std::nullopt}, {7, std::nullopt}};
  EXPECT_EQ(sums, expected) << Shown(result);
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
    double ending_chance;    // NaN: none
  };
  const double none = std::nan("");
  const std::vector<Case> cases = {
      {ReadFileBytes(PRAATWIEL_EXAMPLES "/sommen.grammatica"), 4, 12, 4.0, 1.0},
      // Dying recursion: t = 0.7 + 0.3 * 2t.
      {"ZINNEN\nS : [30] S, S; [70] *a.\n", 1, 2, 1.75, 1.0},
      // A terminal text with commas is one terminal, also when it goes on
      // with a name; right recursion with a mean of 1 / 0.1 words.
      {"ZINNEN\nS : [90] *a,*b, S; [10] *c.\n", 1, 2, 1.0, 1.0},
      {"ZINNEN\nS : [90] W, S; [10] W.\nW : [100] *a,*b.\n", 2, 3, 10.0, 1.0},
      // A cycle of two: A = 0.5 B + 0.5 * 1, B = A + 1 (B names A and a word).
      {"ZINNEN\nA : [50] B; [50] *x.\nB : [100] A, W.\nW : [100] *w.\n", 3, 4, 2.0, 1.0},
      // No length where the sentences may not end or have no finite mean,
      // nor with a fout.  q = 0.4 + 0.6 q^2 ends in 2/3 of the runs; at
      // break-even every run ends, with no finite mean.
      {"ZINNEN\nS : [60] S, S; [40] *a.\n", 1, 2, none, 2.0 / 3.0},
      {"ZINNEN\nS : [50] S, S; [50] *a.\n", 1, 2, none, 1.0},
      {"ZINNEN\nS : [100] T.\n", 1, 1, none, none},
      // A faulty line is not counted.
      {"ZINNEN\nS : [100] *a.\nT : [50] *b.\n", 1, 1, none, none},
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
    if (std::isnan(c.ending_chance)) {
      EXPECT_FALSE(result.ending_chance.has_value()) << *result.ending_chance;
    } else {
      ASSERT_TRUE(result.ending_chance.has_value());
      EXPECT_NEAR(*result.ending_chance, c.ending_chance, 1e-9);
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

// A recursion at break-even above a callee that may not end: the callee is
// to blame for the sentences that do not end, and the recursion is told on
// its own line as being at break-even, however its chances are written.
// (In doubles 0.41 + 0.41 + 0.09 + 0.09 is more than 1.)
TEST(CheckGrammar, BlamesTheCalleeOfARecursionAtBreakEven) {
  struct Callee {
    const char* what;
    std::string rule;
    std::string cause;  // what the start line gives as the cause
    Expected own;       // the callee's own finding
  };
  const std::vector<Callee> callees = {
      {"a callee that grows", "A : [60] A, A; [40] *a.\n",
       "omdat elke [A] gemiddeld meer dan \xC3\xA9\xC3\xA9n nieuwe [A] oplevert.",
       {3, W, "Elke [A] levert gemiddeld meer dan \xC3\xA9\xC3\xA9n nieuwe [A] op"}},
      {"a callee that never ends", "A : [100] A.\n", "omdat hulpsymbool [A] nooit kan eindigen.",
       {3, F, "Hulpsymbool [A] kan nooit eindigen"}},
  };
  for (const Callee& callee : callees) {
    // [twice] S, S; [50 - twice] S, S, A: one new S per S on average.
    for (int twice = 0; twice < 50; ++twice) {
      SCOPED_TRACE(std::string(callee.what) + ", " + std::to_string(twice));
      const std::string recursion = twice == 0 ? "[50] S, S, A"
                                               : "[" + std::to_string(twice) + "] S, S; [" +
                                                     std::to_string(50 - twice) + "] S, S, A";
      const CheckResult result = CheckGrammar("ZINNEN\nS : [50] *e; " + recursion + ".\n" + callee.rule);
      ASSERT_EQ(result.findings.size(), 3u) << Shown(result);
      EXPECT_EQ(result.findings[0].line, 2);
      EXPECT_TRUE(result.findings[0].text.starts_with("Maar ")) << result.findings[0].text;
      EXPECT_TRUE(result.findings[0].text.ends_with(callee.cause)) << result.findings[0].text;
      EXPECT_EQ(result.findings[1].line, 2);
      EXPECT_EQ(result.findings[1].text,
                "Elke [S] levert gemiddeld precies \xC3\xA9\xC3\xA9n nieuwe [S] op: de verwachte lengte is oneindig.");
      EXPECT_EQ(result.findings[2].line, callee.own.line);
      EXPECT_EQ(result.findings[2].kind, callee.own.kind);
      EXPECT_TRUE(result.findings[2].text.starts_with(callee.own.text)) << result.findings[2].text;
    }
  }
}

// "Bedoel je" names, for every name that no line rewrites, the name that a
// plain search over all rewritten names finds: the same but for case first,
// then the fewest edits (at most two, and fewer than the shorter name is
// long), then the earliest line.  Names of few letters from a small
// alphabet are often near each other, and near in every way.
TEST(CheckGrammar, SuggestsWhatAPlainSearchFinds) {
  auto distance = [](const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      next[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      }
      row.swap(next);
    }
    return row[b.size()];
  };
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::mt19937 random(22);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::string alphabet = round % 2 == 0 ? "abAB" : "abcdefgh_";
    const std::size_t longest = round % 4 < 2 ? 6 : 14;
    auto name = [&] {
      std::string text(1 + random() % longest, 'a');
      for (char& c : text) c = alphabet[random() % alphabet.size()];
      return text;
    };
    std::vector<std::string> defined = {"Zin"}, undefined;
    std::set<std::string> taken = {"Zin"};
    while (defined.size() < 60) {
      if (std::string n = name(); taken.insert(n).second) defined.push_back(n);
    }
    while (undefined.size() < 60) {
      if (std::string n = name(); taken.insert(n).second) undefined.push_back(n);
    }
    std::string grammar = "ZINNEN\nZin : [100] ";
    for (const std::string& n : undefined) grammar += n + ", ";
    for (std::size_t i = 1; i < defined.size(); ++i) grammar += defined[i] + (i + 1 < defined.size() ? ", " : ".\n");
    for (std::size_t i = 1; i < defined.size(); ++i) grammar += defined[i] + " : [100] *w.\n";
    const CheckResult result = CheckGrammar(grammar);
    ASSERT_EQ(result.findings.size(), undefined.size()) << Shown(result);
    for (std::size_t u = 0; u < undefined.size(); ++u) {
      const std::string& wanted = undefined[u];
      std::size_t best = defined.size(), best_score = 3;
      for (std::size_t d = 0; d < defined.size(); ++d) {
        const std::string& known = defined[d];
        const std::size_t score = lower(known) == lower(wanted) ? 0 : distance(known, wanted);
        if (score > 2 || (score > 0 && score >= std::min(known.size(), wanted.size()))) continue;
        if (score < best_score) best_score = score, best = d;
      }
      const std::string told = "Hulpsymbool [" + wanted + "] wordt niet herschreven";
      EXPECT_EQ(result.findings[u].text, best < defined.size()
                                             ? told + "... Bedoel je [" + defined[best] + "]?"
                                             : told + "... Misschien een dubbele punt of komma vergeten in " + wanted +
                                                   "?");
      // What an editor's quick fix puts in the name's place.
      EXPECT_EQ(result.findings[u].unknown_name, best < defined.size() ? wanted : "");
      EXPECT_EQ(result.findings[u].suggested_name, best < defined.size() ? defined[best] : "");
    }
  }
}

// Every name gets its suggestion, also with thousands of names of one
// length to look through.
TEST(CheckGrammar, SuggestsForEveryNameOfALargeGrammar) {
  constexpr int kNames = 3000;
  std::mt19937 random(7);
  std::vector<std::string> known;
  std::set<std::string> taken;
  while (known.size() < kNames) {
    std::string name(20, 'a');
    for (char& c : name) c = static_cast<char>('a' + random() % 26);
    if (taken.insert(name).second) known.push_back(name);
  }
  std::string defined, uses;
  for (const std::string& name : known) {
    defined += name + " : [100] *w.\n";
    // A letter lost in the middle of every name, and the name itself.
    uses += name.substr(0, 10) + name.substr(11) + ", " + name + ", ";
  }
  uses.resize(uses.size() - 2);
  const CheckResult result = CheckGrammar("ZINNEN\nZin : [100] " + uses + ".\n" + defined);
  ASSERT_EQ(result.findings.size(), known.size());
  for (std::size_t i = 0; i < known.size(); ++i) {
    EXPECT_NE(result.findings[i].text.find("Bedoel je [" + known[i] + "]?"), std::string::npos)
        << result.findings[i].text;
  }
}

// Names that differ only in a number after a long beginning that they all
// share: each near name, with a letter or two after the number or a letter
// lost in the beginning, gets the one it is near.
TEST(CheckGrammar, SuggestsForNamesThatShareALongBeginning) {
  constexpr int kNames = 2000;
  const std::string shared = "lange_gemeenschappelijke_naam_";
  std::string defined, uses;
  std::vector<std::string> known;
  for (int i = 0; i < kNames; ++i) {
    known.push_back(shared + std::to_string(10000 + i));
    defined += known.back() + " : [100] *w.\n";
    const std::string near = i % 3 == 0   ? known.back() + "x"
                             : i % 3 == 1 ? known.back() + "xy"
                                          : "lange_gemeenschapelijke_naam_" + std::to_string(10000 + i);
    uses += near + ", " + known.back() + (i + 1 < kNames ? ", " : "");
  }
  const CheckResult result = CheckGrammar("ZINNEN\nZin : [100] " + uses + ".\n" + defined);
  ASSERT_EQ(result.findings.size(), known.size()) << Shown(result).substr(0, 2000);
  for (std::size_t i = 0; i < known.size(); ++i) {
    EXPECT_NE(result.findings[i].text.find("Bedoel je [" + known[i] + "]?"), std::string::npos)
        << result.findings[i].text;
  }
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

// Cycles far longer than a person writes, solved exactly: n symbols in a
// ring, each naming the next, the last going back to the first.  Values
// that settle by sweeps one symbol along the ring per pass would need more
// passes than any budget gives.
TEST(CheckGrammar, SolvesLargeCyclesExactly) {
  // C0 .. C(n-2) each "[100] <each>C(k+1)", C(n-1) `last`, and a word W.
  auto cycle = [](int n, const std::string& each, const std::string& last) {
    std::string text = "ZINNEN\n";
    for (int k = 0; k + 1 < n; ++k) {
      text += "C" + std::to_string(k) + " : [100] " + each + "C" + std::to_string(k + 1) + ".\n";
    }
    return text + "C" + std::to_string(n - 1) + " : " + last + "\nW : [100] *w.\n";
  };
  // The least root of q = (1 - p) + p q^2: the chance that the ring ends
  // when its last symbol doubles with chance p.
  auto doubling_ends = [](double p) { return (1 - std::sqrt(1 - 4 * p * (1 - p))) / (2 * p); };
  const double none = std::nan("");
  const std::string grows = "Maar 67 % van de zinnen eindigt: de andere groeien door tot de lengtegrens, omdat elke "
                            "[C0] gemiddeld meer dan \xC3\xA9\xC3\xA9n nieuwe [C0] oplevert.";
  const std::string critical = "De zinnen eindigen, maar zijn vaak extreem lang: hun verwachte lengte is oneindig, "
                               "omdat elke [C0] gemiddeld precies \xC3\xA9\xC3\xA9n nieuwe [C0] oplevert.";
  for (const int n : {300, 467, 5000}) {
    struct Case {
      const char* what;
      std::string grammar;
      double ending, length;  // NaN: none
      std::string finding;    // the one finding, on the first line; empty: none
    };
    const std::vector<Case> cases = {
        // Each symbol writes a word: t = n + 3/4 t.
        {"one way back", cycle(n, "W, ", "[75] W, C0; [25] W."), 1.0, n / 0.25, ""},
        // t = n + 2 * 1/5 t.
        {"doubling below break-even", cycle(n, "W, ", "[20] W, C0, C0; [80] W."), 1.0, n / 0.6, ""},
        {"doubling at break-even", cycle(n, "W, ", "[50] W, C0, C0; [50] W."), 1.0, none, critical},
        {"doubling past break-even", cycle(n, "", "[60] C0, C0; [40] W."), doubling_ends(0.6), none, grows},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(n) + " symbols, " + c.what);
      const CheckResult result = CheckGrammar(c.grammar);
      if (c.finding.empty()) {
        EXPECT_EQ(Shown(result), "");
      } else {
        ASSERT_EQ(result.findings.size(), 1u) << Shown(result);
        EXPECT_EQ(result.findings[0].line, 2);
        EXPECT_EQ(result.findings[0].kind, W);
        EXPECT_EQ(result.findings[0].text, c.finding);
      }
      ASSERT_TRUE(result.ending_chance.has_value());
      EXPECT_NEAR(*result.ending_chance, c.ending, 1e-9);
      if (std::isnan(c.length)) {
        EXPECT_FALSE(result.expected_length.has_value()) << *result.expected_length;
      } else {
        ASSERT_TRUE(result.expected_length.has_value());
        EXPECT_NEAR(*result.expected_length / c.length, 1.0, 1e-9);
      }
    }
  }
}

// A recursive part that neither the elimination nor the sweeps can work out
// within their work is told on its first line, and gives no numbers: 3,000
// symbols in a ring, each also naming three far apart, at break-even, where
// the elimination fills the matrix and the sweeps only creep.
TEST(CheckGrammar, TellsOfARecursivePartTooLargeToWorkOut) {
  constexpr int kSymbols = 3000;
  std::string text = "ZINNEN\n";
  auto name = [](long long i) { return "R" + std::to_string(i % kSymbols); };
  for (long long i = 0; i < kSymbols; ++i) {
    text += name(i) + " : [50] *a; [25] " + name(i + 1) + ", " + name(i * 7919 + 13) + "; [25] " +
            name(i * 104729 + 7) + ", " + name(i * 31 + 3) + ".\n";
  }
  const CheckResult result = CheckGrammar(text);
  ASSERT_EQ(result.findings.size(), 1u) << Shown(result);
  EXPECT_EQ(result.findings[0].line, 2);
  EXPECT_EQ(result.findings[0].kind, W);
  EXPECT_EQ(result.findings[0].text,
            "Hulpsymbool [R0] herschrijft zich via 2.999 andere hulpsymbolen op te veel manieren om door te rekenen: "
            "of de zinnen die het bereiken eindigen, en hoe lang ze gemiddeld zijn, blijft onbekend.");
  EXPECT_FALSE(result.ending_chance.has_value()) << *result.ending_chance;
  EXPECT_FALSE(result.expected_length.has_value()) << *result.expected_length;
}

}  // namespace
}  // namespace praatwiel
