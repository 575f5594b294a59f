// The grammar check's reading of a file's lines, as the run reads them: the
// names, each good rule line and its alternatives (their chances and the
// symbols that they name, and on request their terminal texts), and what a
// faulty line shows.  The check judges it; the analyses' model is made of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/check_words.h"
#include "reading/symbol_table.h"

namespace praatwiel {

struct GrammarReading {
  // A line that read well; its entries are its alternatives.
  struct RuleLine {
    std::int32_t line;  // numbered as messages number lines: the mode line is 1
    std::uint32_t symbol;
    std::uint32_t first, end;  // its entries
  };

  SymbolTable names;
  std::vector<RuleLine> rules;
  bool sentence_mode = false;  // the mode line starts with ZINNEN

  // Per entry: its chance in percent, where its symbols begin in `refs` (and
  // one past the last entry's); a terminal names none.
  std::vector<std::uint8_t> chance;
  std::vector<std::uint32_t> ref_begin;
  std::vector<std::uint32_t> refs;
  // Only when the texts are kept: per entry where its terminal text begins
  // in `texts`, commas left out as a run leaves them (and one past the last
  // entry's); a list has none.
  std::vector<std::uint32_t> text_begin;
  std::vector<char> texts;

  // The start symbol is the first rule line's, when that line shows one:
  // `start_good` when it read well.
  bool have_start = false, start_known = false, start_good = false;
  std::uint32_t start = 0;
  bool line_faults = false;  // a line read badly

  // What the check tells besides.  The alternatives of chance 0 of one line,
  // told in one finding that quotes the first few: a line can hold a million
  // of them.
  struct ZeroChances {
    std::uint32_t first;  // entry
    std::uint32_t count = 0;
    std::vector<std::string> quoted;
  };
  std::vector<ZeroChances> zero_chances;
  // The terminals longer than a sentence may be, by entry: the start of
  // their text, as far as a finding quotes it, and their length in a
  // sentence.
  struct LongText {
    std::uint32_t entry;
    std::string start;
    std::size_t length;
  };
  std::vector<LongText> long_texts;
  // The bodies that are one terminal text with a comma in it, by entry.
  std::vector<std::pair<std::uint32_t, std::string>> text_bodies;
  // The symbols of lines that read badly, and as far as their text tells
  // what they would rewrite once mended: the symbol (kNoSymbol: none to be
  // seen), and their text after the colon, in faulty_text from `offset` to
  // the next one's.
  static constexpr std::uint32_t kNoSymbol = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> faulty_symbols;
  struct FaultyText {
    std::uint32_t symbol;
    std::size_t offset;
  };
  std::vector<FaultyText> faulty_lines;
  std::string faulty_text;

  std::uint32_t RefsBegin(std::uint32_t k) const { return ref_begin[k]; }
  std::uint32_t RefsEnd(std::uint32_t k) const { return ref_begin[k + 1]; }
};

// Reads every line, telling what is wrong with each to `findings`.
GrammarReading ReadGrammarLines(std::string_view file_bytes, bool keep_texts, const Wording& wording,
                                Findings& findings);

// The whole check, and the reading that it judged: what the analyses' model
// is made of, with its texts when `keep_texts`.
struct CheckedReading {
  CheckResult check;
  GrammarReading reading;
};
CheckedReading CheckAndRead(std::string_view file_bytes, bool keep_texts);

}  // namespace praatwiel
