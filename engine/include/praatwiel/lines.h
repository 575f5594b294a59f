// Reading a file into a plain list of lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace praatwiel {

// Where each line lies in a text, split at every CR LF, lone CR and lone LF.
// A break at the very end gives no empty last line; LF followed by CR is two
// breaks, so an empty line between them.  A NUL byte ends the text.
std::vector<std::pair<std::size_t, std::size_t>> LineSpans(std::string_view text);

// The lines themselves, as texts of their own.
std::vector<std::string> SplitLines(std::string_view text);

// The lines of a grammar file.  They share the file's own buffer, since a
// grammar can be large; a line rewritten no longer than it was stays in its
// place.
class LineList {
 public:
  LineList() = default;
  LineList(std::initializer_list<std::string_view> lines);
  explicit LineList(const std::vector<std::string>& lines);
  // Takes the file's text and splits it as SplitLines does.
  explicit LineList(std::string text);

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const Span span = spans_[i];
    const std::string& buffer = Aside(span) ? aside_ : text_;
    return std::string_view(buffer).substr(Offset(span), Length(i));
  }
  void Set(std::size_t i, std::string_view line);
  // Line i's own bytes, to be worked on where they lie; its length stays
  // what operator[] gives until Set(i, ...).
  char* Writable(std::size_t i) {
    const Span span = spans_[i];
    return (Aside(span) ? aside_ : text_).data() + Offset(span);
  }
  void clear() { *this = LineList(); }
  // Gives back the room of lines that were shortened.
  void ShrinkToFit();
  // The lines before `first` are done with: the whole 2 MiB pieces of the
  // buffer below line `first` go back to the system, and what is left of
  // those lines is kept aside first.  Line `first` must still be where it was
  // read.  Nothing is copied but the lines' remains.
  void ReleaseBefore(std::size_t first);

 private:
  // A line's place in 8 bytes, since a file can hold a line for every byte:
  // whether it lies in aside_, its offset in its buffer (40 bits) and its
  // length (23 bits).  A line too long for those bits has its length kept in
  // long_lengths_.  A line is rewritten in its place when it grows no longer.
  using Span = std::uint64_t;
  static constexpr Span kAsideBit = Span{1} << 63;
  static constexpr unsigned kLengthBits = 23;
  static constexpr Span kLongLength = (Span{1} << kLengthBits) - 1;
  static constexpr Span kOffsetMask = (Span{1} << 40) - 1;
  static bool Aside(Span span) { return (span & kAsideBit) != 0; }
  static std::size_t Offset(Span span) { return static_cast<std::size_t>((span >> kLengthBits) & kOffsetMask); }
  std::size_t Length(std::size_t i) const {
    const auto length = static_cast<std::size_t>(spans_[i] & kLongLength);
    return length != kLongLength ? length : long_lengths_.at(i);
  }
  // Writes line i's place; a file too large for the offsets is more than
  // memory can hold anyway.
  void Place(std::size_t i, bool aside, std::size_t offset, std::size_t length);

  std::string text_;
  std::string aside_;
  std::vector<Span> spans_;
  std::unordered_map<std::size_t, std::size_t> long_lengths_;
  std::size_t released_bytes_ = 0;  // of text_, from its start
  std::size_t released_lines_ = 0;  // lines before this one are out of text_'s given-back part
};

// Gives the whole pages between `from` and `to` back to the system, where it
// can: the memory stays the caller's, and reads as zeros until written.
void GiveBackPages(char* from, char* to);

// The file's bytes up to its first NUL, where its text ends.  Throws
// PlatformFault "Cannot open file ..." when it cannot be opened or read, or is
// no regular file (a folder, a device, a FIFO or a socket).  `ended_at_nul`,
// when given, tells whether a NUL ended the text before the file's end.
// Bytes that the file gains while it is read are not read.
std::string ReadFileBytes(const std::string& path, bool* ended_at_nul = nullptr);

// The same from a descriptor open for reading, at most `most` bytes of it:
// reading stops at the first NUL, at the end, or after `most` bytes, and
// the descriptor's position shows how far it went.  A failed read throws
// the fault for `path`.
std::string ReadFileBytes(int fd, std::uint64_t most, const std::string& path, bool* ended_at_nul = nullptr);

}  // namespace praatwiel
