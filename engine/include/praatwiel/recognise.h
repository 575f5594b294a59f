// Recognising a text: whether a grammar makes it, how likely a run's sentence
// is exactly that text, and the most likely way the grammar makes it.  The
// grammar is read as a run reads it, with the run's chances, and a text is
// compared with the finished sentence byte for byte.  A Recogniser holds no
// state between texts, so one may be used from any thread, also from several
// at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "praatwiel/check.h"

namespace praatwiel {

struct GrammarModel;

inline constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;

// The chart of one text may take this many bytes, and as many more as a few
// entries for every alternative of the grammar take (which one node that
// predicts the whole grammar holds): a text that needs more gets no answer
// but a message (ExplainNotMade).
inline constexpr std::size_t kChartBudget = std::size_t{256} << 20;
inline constexpr std::size_t kChartBytesPerAlternative = 256;

// One symbol of a derivation and the alternative chosen for it.  A
// derivation is a vector of them, each node before its children and the
// children left to right, so that neither making nor destroying nor reading
// one goes deeper on the stack than one node, however deep the derivation.
struct DerivationNode {
  std::string symbol;
  std::int32_t line = 0;         // of the symbol's rule, as messages number lines
  std::int32_t alternative = 0;  // its place in that line, counted from 1
  std::int32_t chance = 0;       // in percent
  // A terminal alternative: its text as the run appends it (star included,
  // commas left out, a period after a star written "*." as in the grammar),
  // and no children.
  bool terminal = false;
  std::string text;
  std::uint32_t parent = kNoParent;  // its place in the vector; the root has none
  std::uint32_t end = 0;             // one past the place of its last descendant
};

struct Recognition {
  // The chance that one sentence of a run is exactly the text, summed over
  // every derivation that finishes to it.  A long text can be less likely
  // than the smallest double: `probability` is then 0 while
  // `log10_probability` still holds it.
  double probability = 0;
  double log10_probability = 0;
  bool made = false;
  // The most probable derivation, when made; empty otherwise.
  std::vector<DerivationNode> tree;
  // When not made: the length in bytes of the longest beginning of the text
  // that a sentence of the grammar begins with, and at most ten words that
  // could follow there.
  std::size_t prefix_length = 0;
  std::vector<std::string> next_words;
  // No answer: a stop was asked for first, or the chart would pass
  // kChartBudget.  Nothing above holds then.
  bool stopped = false;
  bool too_large = false;
};

class Recogniser {
 public:
  // Reads the grammar file's bytes once, for any number of texts.
  explicit Recogniser(std::string_view file_bytes);
  ~Recogniser();
  Recogniser(Recogniser&&) noexcept;
  Recogniser& operator=(Recogniser&&) noexcept;

  // The grammar's first fout, as the check finds it: a grammar with one
  // recognises nothing.
  const std::optional<Finding>& Fout() const { return fout_; }
  bool SentenceMode() const;

  // `text` is one sentence as a run writes it, without its line break.
  // Returns soon after `stop` is asked to, with `stopped` set.
  Recognition Recognise(std::string_view text, std::stop_token stop = {}) const;

  // The grammar as recognition prepares it once, in the engine's private
  // headers.
  struct Grammar;

 private:
  // The engine's own analyses, which have read the grammar already, share it.
  friend Recogniser RecogniserOf(std::shared_ptr<const GrammarModel> model);
  Recogniser() = default;
  std::unique_ptr<const Grammar> grammar_;
  std::optional<Finding> fout_;
};

// For a text that is not made: where it goes wrong, in one line of Dutch;
// for one too large to take apart, that it is.
std::string ExplainNotMade(std::string_view text, const Recognition& recognition);

// A derivation as a labelled bracketing, "(Som (cijfer *3) (plus *+))".  A
// name or text with a space, a parenthesis, a double quote or a backslash is
// written in double quotes, with \" and \\ inside.
std::string Bracketed(const std::vector<DerivationNode>& tree);

// A chance in C notation with nine significant digits, "0.014" or
// "3.5e-09", also below the smallest double.
std::string ProbabilityText(const Recognition& recognition);

}  // namespace praatwiel
