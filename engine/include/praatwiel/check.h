// The grammar check: every fault and every trap of a grammar, found before a
// run.  It reads a grammar file's bytes as the run reads them (the same line
// splitting, the same line parse, the mode line being line 1) and only
// reports: it shows no box and touches no engine, table or file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace praatwiel {

enum class FindingKind {
  Fout,          // the run would stop here, or never finish
  Waarschuwing,  // the run goes on, but not as the writer meant
};

struct Finding {
  std::int32_t line = 0;  // counted from 1, the mode line being line 1
  FindingKind kind = FindingKind::Fout;
  // Dutch, on one line, in the grammar file's own encoding (UTF-8 for a file
  // all in ASCII), with what cannot be seen in the texts it quotes written
  // out, as "<tab>".
  std::string text;
  // A name that no rule rewrites and the defined name that the text offers
  // in its place ("Bedoel je"), in the file's own bytes: what an editor's
  // quick fix puts there.  Both empty for every other finding.
  std::string unknown_name;
  std::string suggested_name;
  // For a rule line whose chances add up to another number than 100: what
  // they add up to as the run reads them, repeats that it removes not
  // counted.  What an editor's quick fix makes 100.
  std::optional<std::int64_t> chance_sum;

  friend bool operator==(const Finding&, const Finding&) = default;
};

struct CheckResult {
  std::vector<Finding> findings;  // ordered by line
  std::size_t rules = 0;          // rule lines that read well
  std::size_t alternatives = 0;   // their alternatives
  // The mean number of terminals in a sentence: only for a grammar without a
  // fout whose sentences end and whose mean length is finite.
  std::optional<double> expected_length;
  // The chance that a sentence's expansion ends at all: only for a grammar
  // without a fout.
  std::optional<double> ending_chance;
};

CheckResult CheckGrammar(std::string_view file_bytes);

}  // namespace praatwiel
