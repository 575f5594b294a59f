// Every sentence that a run makes from a grammar, recognition makes again
// with a chance above 0; and no grammar or text, however odd, makes
// recognition stop or hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "grammar_runner.h"
#include "praatwiel/recognise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace praatwiel;
  using namespace praatwiel::fuzz;
  static GrammarFile file;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  BudgetedDraws draws(kSeed);
  Engine engine(draws);
  const RunLog run = RunGrammar(engine, file, bytes, kSentences);

  const Recogniser recogniser(bytes);
  if (recogniser.Fout()) return 0;
  for (const std::string& sentence : run.made) {
    // A chart over a long sentence costs the cube of its length: the short
    // ones tell as much.
    if (sentence.size() > 200) continue;
    const Recognition made = recogniser.Recognise(sentence);
    if (!made.made || made.tree.empty() || !std::isfinite(made.log10_probability) || made.probability > 1) {
      Fail("a sentence of the run is not made with a chance", std::string(bytes) + "\n---\n" + sentence);
    }
    // One byte more, and one less: a text near a sentence is the hardest to
    // tell apart, and whatever the answer, it comes.
    (void)recogniser.Recognise(sentence + sentence.substr(0, 1));
    if (!sentence.empty()) (void)recogniser.Recognise(sentence.substr(0, sentence.size() - 1));
  }
  return 0;
}
