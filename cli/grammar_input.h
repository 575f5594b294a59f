// Where praatwiel-cli reads a grammar file: "-" is standard input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "praatwiel/fault.h"
#include "praatwiel/lines.h"

namespace praatwiel {

// A grammar file's bytes as ReadFileBytes reads them; "-" is standard input,
// read to its end or its first NUL.  A fault there names no file, but
// standard input.
inline std::string ReadGrammarBytes(const std::string& path) {
  if (path != "-") return ReadFileBytes(path);
  try {
    return ReadFileBytes(0, UINT64_MAX, path);
  } catch (const PlatformFault& fault) {
    // The cause after the quoted path: the system's words have no quote.
    const std::string_view text = fault.what();
    const std::size_t cause = text.rfind("\". ");
    throw PlatformFault("Cannot read standard input. " +
                        std::string(cause == std::string_view::npos ? text : text.substr(cause + 3)));
  }
}

}  // namespace praatwiel
