// Recognition is a chart parse in Earley's manner with inside and Viterbi
// probabilities, run over the text paired with the state of the finishing.
// Its parts: the finishing read backwards (finishing.h), the grammar
// prepared once (recognition_grammar.h), the chart of one text (chart.h),
// the explanation of a text not made (beginning.cpp) and the texts of a
// result (recognition_texts.cpp).
//
// Chances in the chart are doubles with an exponent of their own
// (`Chance`): a text of hundreds of words is less likely than the smallest
// double, and the chances that meet at one node differ by as much, so no
// single scale per node would keep them all.
#include "praatwiel/recognise.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "analyses/chart.h"
#include "analyses/grammar_model.h"
#include "analyses/recognition_grammar.h"

namespace praatwiel {

using namespace recognition;

Recogniser::Recogniser(std::string_view file_bytes) {
  ModelReading reading = ReadGrammarModel(file_bytes);
  if (reading.fout) {
    fout_ = std::move(reading.fout);
    return;
  }
  *this = RecogniserOf(std::move(reading.model));
}

Recogniser RecogniserOf(std::shared_ptr<const GrammarModel> model) {
  Recogniser recogniser;
  auto grammar = std::make_unique<Recogniser::Grammar>(std::move(model));
  grammar->Build();
  recogniser.grammar_ = std::move(grammar);
  return recogniser;
}

Recogniser::~Recogniser() = default;
Recogniser::Recogniser(Recogniser&&) noexcept = default;
Recogniser& Recogniser::operator=(Recogniser&&) noexcept = default;

bool Recogniser::SentenceMode() const { return grammar_ && grammar_->model.sentence_mode; }


Recognition Recogniser::Recognise(std::string_view text, std::stop_token stop) const {
  Recognition none;
  none.log10_probability = -std::numeric_limits<double>::infinity();
  if (!grammar_) return none;
  try {
    const bool sentence_mode = grammar_->model.sentence_mode;
    const bool mark = sentence_mode && !text.empty() && IsMark(static_cast<unsigned char>(text.back()));
    Chart chart(*grammar_, text, mark, stop);
    chart.Run();
    Recognition result = ChartResult(chart).Make();
    if (result.made) return result;
    // How far the text can begin a sentence that ends in a final mark, or in
    // none (which decides whether the last space goes).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> next, found;
    std::size_t reached = 0;
    for (const bool ending : {false, true}) {
      // Without a final mark in any text no sentence ends in one.
      if (ending && (!sentence_mode || !grammar_->any_mark)) break;
      std::size_t k;
      if (ending == mark) {
        k = ChartBeginning(chart).Find(found);
      } else {
        Chart other(*grammar_, text, ending, stop);
        other.Run();
        k = ChartBeginning(other).Find(found);
      }
      if (k > reached) {
        reached = k;
        next.clear();
      }
      if (k == reached) next.insert(next.end(), found.begin(), found.end());
    }
    result.prefix_length = reached;
    result.next_words = NextWords(*grammar_, next, reached);
    return result;
  } catch (const StopRequested&) {
    none.stopped = true;
  } catch (const ChartFull&) {
    none.too_large = true;
  }
  return none;
}

}  // namespace praatwiel
