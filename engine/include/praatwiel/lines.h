// Reading a file into a plain list of lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace praatwiel {

// Splits at every CR LF, lone CR and lone LF.  A break at the very end gives
// no empty last line; LF followed by CR is two breaks, so an empty line
// between them.  A NUL byte ends the text.
std::vector<std::string> SplitLines(std::string_view text);

// The whole file as bytes.  Throws PlatformFault "Cannot open file ..." when
// it cannot be opened or read (a folder cannot be read as a file).
std::string ReadFileBytes(const std::string& path);

}  // namespace praatwiel
