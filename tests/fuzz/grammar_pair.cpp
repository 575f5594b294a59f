// Two grammars one after the other on one engine, as the window runs them:
// the input is grammar A, a form feed, grammar B.  Whatever A left in the
// table, B's run must show exactly what it shows on a fresh engine with the
// same seed, and so must A's run after B's.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "grammar_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace praatwiel;
  using namespace praatwiel::fuzz;
  static GrammarFile file;
  const std::string_view bytes = praatwiel::fuzz::InputText(data, size);
  const std::size_t split = bytes.find('\f');
  if (split == std::string_view::npos) return -1;  // not an input of this shape: not kept
  const std::string_view a = bytes.substr(0, split), b = bytes.substr(split + 1);

  auto fresh = [&](std::string_view grammar) {
    BudgetedDraws draws(kSeed);
    Engine engine(draws);
    return RunGrammar(engine, file, grammar, kSentences);
  };
  const RunLog a_alone = fresh(a), b_alone = fresh(b);
  auto same = [](const RunLog& alone, const RunLog& after) {
    if (after.shown != alone.shown) {
      Fail("a grammar run after another shows something else", alone.shown + "\n---\n" + after.shown);
    }
  };

  BudgetedDraws draws(kSeed);
  Engine engine(draws);
  if (RunGrammar(engine, file, a, kSentences).shown != a_alone.shown) Fail("a fresh engine's run differs");
  draws.Seed(kSeed);
  same(b_alone, RunGrammar(engine, file, b, kSentences));
  draws.Seed(kSeed);
  same(a_alone, RunGrammar(engine, file, a, kSentences));
  return 0;
}
