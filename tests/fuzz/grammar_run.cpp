// One grammar through the whole run: read from its file, parsed, a few
// sentences made with a fixed seed.  Then the same again on the same engine,
// as a second click of "Maak Zinnen" does: with the same seed it must show
// exactly the same.
#include <cstddef>
#include <cstdint>

#include "grammar_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace praatwiel;
  using namespace praatwiel::fuzz;
  static GrammarFile file;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  BudgetedDraws draws(kSeed);
  Engine engine(draws);
  const std::string first = RunGrammar(engine, file, bytes, kSentences).shown;
  draws.Seed(kSeed);
  const std::string again = RunGrammar(engine, file, bytes, kSentences).shown;
  if (again != first) Fail("the same grammar and seed gave another run on the same engine", first + "\n---\n" + again);
  return 0;
}
