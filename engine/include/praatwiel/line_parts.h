// What each byte of a grammar line is to the run, read by the run's own line
// parse: for an editor that colours a line, goes from a name to its rule,
// completes a name or mends a line's chances, and must read the line exactly
// as "Maak Zinnen" will.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace praatwiel {

// A space inside a symbol, a chance, a name or a word (with nothing else
// between its neighbours) is a part of it, as the run, which drops spaces,
// reads on over it.
enum class LinePart : std::uint8_t {
  Passed,    // what the run passes over or drops: other spaces, text before a
             // chance, a repeat that it removes, what follows the last
             // alternative or the chance that fails
  Symbol,    // the rule's symbol
  Colon,     // the ":" after it
  Chance,    // an alternative's chance as the run takes it, "[" and "]" included
  Word,      // a body that begins with "*": text to its end, commas and all
  Name,      // a name in a body's list
  Comma,     // between the names of a list
  End,       // the ";" or "." that ends an alternative
  Comment,   // from the first "//" on, also inside a word
  ModeLine,  // all of line 1
};

struct LineParts {
  std::vector<LinePart> parts;  // one for each byte of the line
  // The chance of each alternative that the run reads, in order: where its
  // text begins in the line (its "[", where it has one) and ends (after its
  // "]"), and its value.
  struct Chance {
    std::size_t begin = 0, end = 0;
    std::int64_t value = 0;
  };
  std::vector<Chance> chances;
  std::int64_t sum = 0;  // of those chances
  // Whether the run takes the line as a rule: every alternative read, and
  // the chances adding up to 100.
  bool rule = false;
};

// `number` is the line's number as the run's messages count it, the mode
// line being 1.  A line without its period reads as though its last
// alternative ended where the line ends (before its comment), as a line that
// is being written is meant; the run itself would stop at it, so it is no
// rule.  A line of any length is read in time that grows with its length.
LineParts PartsOfLine(std::string_view line, std::int32_t number);

// The symbol of a rule line as the run takes it, the line read no further;
// also for a line with a fault after its colon, and a line without its period
// as above.  None for the mode line and a line without a colon.
std::optional<std::string> SymbolOfLine(std::string_view line, std::int32_t number);

}  // namespace praatwiel
