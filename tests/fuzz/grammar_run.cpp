// One grammar through the whole run: read from its file, parsed, a few
// sentences made with a fixed seed.  Then the same again on the same engine,
// as a second click of "Maak Zinnen" does: with the same seed it must show
// exactly the same, also to a host that takes its sentences in bulk; and
// each sentence is its expanded text (stars and all) finished.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "grammar_runner.h"
#include "run/sentence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace praatwiel;
  using namespace praatwiel::fuzz;
  static GrammarFile file;
  const std::string_view bytes = praatwiel::fuzz::InputText(data, size);

  BudgetedDraws draws(kSeed);
  Engine engine(draws);
  const std::string first = RunGrammar(engine, file, bytes, kSentences).shown;
  draws.Seed(kSeed);
  const RunLog again = RunGrammar(engine, file, bytes, kSentences);
  if (again.shown != first) {
    Fail("the same grammar and seed gave another run on the same engine", first + "\n---\n" + again.shown);
  }
  draws.Seed(kSeed);
  const std::string bulk = RunGrammar(engine, file, bytes, kSentences, true).shown;
  if (bulk != first) Fail("a host that takes its sentences in bulk was shown another run", first + "\n---\n" + bulk);
  // The sentences are the expanded texts, stars and all, finished (where
  // the start symbol's name can be given as a list: it has no comma).
  const std::string start(again.made.empty() ? std::string_view() : engine.Gram.Symbol(0));
  if (!again.made.empty() && start.find(',') == std::string::npos) {
    draws.Seed(kSeed);
    const bool sentence_mode = bytes.substr(0, bytes.find('\0')).starts_with("ZINNEN");
    for (const std::string& made : again.made) {
      std::string message;
      const std::optional<std::string> expanded = engine.ExpandSymbols(start, message);
      if (!expanded) Fail("a sentence made could not be expanded again", message);
      if (FinishSentence(*expanded, sentence_mode) != made) Fail("a sentence is not its expanded text finished", made);
    }
  }
  return 0;
}
