// Reading a rule line of many alternatives, and the scans of a line's text
// that this reader shares with the line parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace praatwiel {

// Past this many alternatives a line is read as a long one.
inline constexpr std::size_t kLongLine = 32;

// Whether `front` ends at byte `end` of `text`, where that byte is already
// known to be its last.  The byte before the last tells most candidates apart
// without a call.
inline bool EndsAt(const char* text, std::size_t end, std::string_view front) {
  const std::size_t before = front.size() - 1;
  return before == 0 ||
         (text[end - 1] == front[before - 1] && std::memcmp(text + end - before, front.data(), before) == 0);
}

// Where the next ";" from `from` on is, or the text's size.
inline std::size_t NextSemicolon(std::string_view text, std::size_t from) {
  const void* hit = std::memchr(text.data() + from, ';', text.size() - from);
  return hit == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// A line of more than kLongLine alternatives, read so that its cost grows
// with its bytes, not with its alternatives times its length.  The parse
// takes the alternatives one by one from the front, as from a short line.
class LongLine {
 public:
  // `text`: the parser's own copy of the line's rest, or the line itself,
  // which a join writes over.  `release`: whether the whole pages of the
  // text read past may go back.  `places`, for a traced parse: beside each
  // byte of the text its place in the source, moved with it (else null).
  LongLine(char* text, std::size_t size, bool release, std::uint32_t* places);
  ~LongLine();
  LongLine(const LongLine&) = delete;
  LongLine& operator=(const LongLine&) = delete;

  bool Done();
  // The first alternative, its ";" included.
  std::string_view Alternative();
  // For a traced parse: the places of its bytes.
  const std::uint32_t* AlternativePlaces();
  void RemoveFirst();
  // The line from the first alternative on.
  void Rest(std::string& out);

 private:
  class Plain;
  std::unique_ptr<Plain> plain_;
};

}  // namespace praatwiel
