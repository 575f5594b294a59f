// Text primitives of the grammar engine.
//
// Texts are byte strings: positions count from 1 and comparisons are byte
// for byte.  LeftText, RightText and MidText take 16-bit counts: a caller's
// 32-bit value arrives modulo 65536, so -1 asks for 65535 characters.  The
// grammar syntax was defined through these functions, so their clipping at
// the edges is part of what a grammar means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace praatwiel {

// 1-based position of the leftmost occurrence of pattern in text; 0 when the
// pattern is absent, empty, longer than the text, or the text is empty.
std::size_t Pos(std::string_view pattern, std::string_view text);

// Replaces the leftmost occurrence of pattern, searching again from the start
// of the changed text after each replacement, so a replacement that joins with
// its neighbours into a new occurrence is replaced too.  count < 0 means until
// the pattern is gone; count n > 0 means at most n passes.  A negative count
// with a replacement that can form the pattern again never ends, exactly as
// the plain search-and-replace loop would not; no caller passes one.
// Runs in time linear in the text and the replacements made.
std::string Substitute(std::string_view text, std::string_view pattern,
                       std::string_view replacement, std::int32_t count);

std::string LeftText(std::string_view text, std::uint16_t count);
std::string RightText(std::string_view text, std::uint16_t count);
std::string MidText(std::string_view text, std::uint16_t start, std::uint16_t count);
std::string ReverseText(std::string_view text);

// True when every byte is '0'..'9'; the empty text passes.
bool AllDigits(std::string_view text);

// A byte of code 0..32, which Trim removes.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Removes every blank byte from both ends.
std::string_view Trim(std::string_view text);

// True when text is well-formed UTF-8 and holds at least one byte above 127:
// such a file was written as UTF-8, anything else is read as Windows-1252.
bool IsUtf8WithNonAscii(std::string_view text);

// A text of a file read as Windows-1252, in UTF-8.  The five bytes that
// Windows-1252 leaves undefined become the control characters of the same
// number, as the editor's decoder reads them.
std::string Windows1252ToUtf8(std::string_view text);

}  // namespace praatwiel
