// The making of a sentence: its limits and messages, which the check and the
// statistics share, its finishing, which the statistics, the different
// sentences and the tests share, and how the run writes a sentence where the
// host keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "praatwiel/engine.h"

namespace praatwiel {

// Limits of one sentence: past them the grammar is taken to rewrite itself
// without end, and the run stops instead of exhausting memory.
inline constexpr std::int64_t kMaxChoicesPerSentence = 1'000'000;
inline constexpr std::size_t kMaxSentenceLength = 1'000'000;

// The message that ends a run at a symbol that no rule rewrites; the grammar
// check tells the same.
std::string NotRewritten(std::string_view symbol);
// The message that ends a run whose sentence passes the limits above at a symbol.
std::string TooLong(std::string_view symbol);

// Whether a grammar's first line, its mode line, asks for sentences, or
// else for strings; the check reads it as the run does.
inline bool IsSentenceModeLine(std::string_view mode_line) { return mode_line.starts_with("ZINNEN"); }

// A final mark: before one, the finishing drops the sentence's last space.
inline bool IsFinalMark(char c) { return c == '.' || c == '!' || c == '?'; }

// The mark each sentence is finished with: spacing, final punctuation, the
// ASCII capital and, for strings, no spaces at all.  The forms here read the
// expanded text, stars and all; the run writes its terminals finished
// instead (SentenceWriter).
void FinishSentenceInPlace(std::string& text, bool sentence_mode);
std::string FinishSentence(std::string_view expanded, bool sentence_mode);

// Writes sentences at the end of a SentenceBuffer, one after the other,
// from the finished texts of their terminals: each "*" already the space it
// becomes, "*#" the " ." of a period, commas gone.  Of the finishing only
// what depends on the whole sentence is left, and that is done where the
// sentence lies:
// - A terminal text starts with the space of its star, and the trim drops
//   a sentence's first byte, so the sentence is written from one byte
//   before its place, over the line break of the line before (or the
//   buffer's spare first byte), which is put back after.  Moving the
//   sentence back instead takes a sums sentence from 356 instructions to
//   383.
// - A text of up to kMove bytes is copied with one move of kMove bytes:
//   the buffer keeps that much room past the end, and every text handed in
//   must have that many bytes readable from its start.  Copied to its
//   length, a sums sentence takes 425 instructions, one of the deep
//   grammar 12,698 instead of 11,204.
// - The trim, the last space before a final mark and the capital look only
//   at the ends, and a sentence that needs no more than its capital gets
//   just that (356 instructions a sums sentence, 379 without); only strings
//   are read once more, for their spaces.
class SentenceWriter {
 public:
  static constexpr std::size_t kMove = 16;

  // For up to `count` (at least 1) sentences, as long as the buffer is not
  // Full() after one.
  SentenceWriter(SentenceBuffer& buffer, bool sentence_mode, std::int32_t count);
  SentenceWriter(const SentenceWriter&) = delete;
  SentenceWriter& operator=(const SentenceWriter&) = delete;
  // A sentence not finished leaves the buffer as it was.
  ~SentenceWriter() { *origin_ = '\n'; }

  // Where the next text goes and how far texts may go, which the expansion
  // keeps in locals while it appends.  Texts may go up to `limit`: kMove
  // before the room's end, and no further than the longest sentence.
  struct Cursor {
    char* at;
    char* limit;
  };
  Cursor Start() const { return {origin_, limit_}; }

  // Appends a terminal's finished text of `size` bytes (at least 1) from
  // `text`, whose first byte is taken as the space it always is.  False,
  // with nothing appended, when the sentence would pass kMaxSentenceLength.
  bool Append(Cursor& cursor, const char* text, std::size_t size) {
    if (size > static_cast<std::size_t>(cursor.limit - cursor.at)) {
      cursor = MakeRoom(cursor, size);
      if (cursor.at == nullptr) return false;
    }
    if (size <= kMove) {
      std::memcpy(cursor.at, text, kMove);
    } else {
      std::memcpy(cursor.at, text, size);
    }
    *cursor.at = ' ';
    cursor.at += size;
    return true;
  }

  // Finishes the sentence that ends at the cursor and ends its line: from
  // here on the buffer's lines hold it.  True when another sentence is
  // wanted, which then starts at the cursor.
  bool Finish(Cursor& cursor) {
    char* const first = origin_ + 1;
    *origin_ = '\n';
    char* end = cursor.at < first ? first : cursor.at;
    // Most sentences need no more than their capital.
    if (first < end && sentence_mode_ && !IsBlankOrMark(*first) && !IsBlankOrMark(end[-1])) {
      if (*first >= 'a' && *first <= 'z') *first = static_cast<char>(*first - 'a' + 'A');
    } else {
      end = FinishEnds(first, end);
    }
    *end = '\n';
    buffer_.size_ = static_cast<std::size_t>(end + 1 - buffer_.begin_);
    if (--left_ == 0 || buffer_.Full()) return false;
    origin_ = end;
    cursor = {origin_, LimitFrom(origin_)};
    return true;
  }

 private:
  // A blank, or (at the end) a final mark; the first byte is never a mark
  // whose test matters, so one test serves both ends.
  static bool IsBlankOrMark(char c) {
    return static_cast<unsigned char>(c) <= ' ' || IsFinalMark(c);
  }
  // The trim, the last space before a final mark, the capital and, for
  // strings, no spaces, on [first, end); returns the new end.
  char* FinishEnds(char* first, char* end) const;
  char* LimitFrom(char* origin) const {
    const auto room = static_cast<std::size_t>(buffer_.begin_ + buffer_.capacity_ - origin);
    return origin + (room < kMaxSentenceLength ? room : kMaxSentenceLength);
  }
  // The cursor after making room for `size` bytes more, or one at null when
  // the sentence would grow too long.
  Cursor MakeRoom(Cursor cursor, std::size_t size);

  SentenceBuffer& buffer_;
  const bool sentence_mode_;
  std::int32_t left_;
  char* origin_;  // where the sentence's first byte goes, one before its place
  char* limit_;
};

}  // namespace praatwiel
