#include "run/sentence.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "praatwiel/engine.h"
#include "praatwiel/fault.h"
#include "praatwiel/text.h"

namespace praatwiel {

std::string TooLong(std::string_view symbol) {
  return "De zin wordt te lang bij hulpsymbool [" + MessageQuote(symbol) +
         "]...\n\rHerschrijft een regel zichzelf zonder einde?";
}

std::string NotRewritten(std::string_view symbol) {
  const std::string s = MessageQuote(symbol);
  return "Hulpsymbool [" + s + "] wordt niet herschreven...\n\rMisschien een dubbele punt of komma vergeten in " +
         s + "?";
}

void FinishSentenceInPlace(std::string& text, bool sentence_mode) {
  // Steps 1 to 3 in one pass that moves the text forward over what goes;
  // sentences are short, and a search or a move per step would cost more
  // than looking at each byte once.
  // 1. Every "*#" becomes "*.": the "." cannot start or end another "*#",
  //    so one pass from the left is the same as searching again.
  // 2. Every mark becomes a space.
  // 3. Trim (as Trim does): blanks at the start are not copied, those at the
  //    end are cut after.
  const std::size_t size = text.size();
  std::size_t kept = 0;
  for (std::size_t p = 0; p < size; ++p) {
    char c = text[p];
    if (c == '*') {
      c = ' ';
      if (p + 1 < size && text[p + 1] == '#') text[p + 1] = '.';
    }
    if (kept == 0 && IsBlank(c)) continue;
    text[kept++] = c;
  }
  while (kept > 0 && IsBlank(text[kept - 1])) --kept;
  text.resize(kept);
  // 4. Before a final mark, the last space of the text goes.
  if (!text.empty() && IsFinalMark(text.back())) {
    if (const std::size_t space = text.rfind(' '); space != std::string::npos) text.erase(space, 1);
  }
  // 5. An ASCII capital.
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  }
  // 6. Strings have no spaces at all.
  if (!sentence_mode) std::erase(text, ' ');
}

std::string FinishSentence(std::string_view expanded, bool sentence_mode) {
  std::string text(expanded);
  FinishSentenceInPlace(text, sentence_mode);
  return text;
}

// ---------------------------------------------------------------------------
// Sentences written where they are kept

SentenceBuffer::SentenceBuffer(std::size_t full_at) : full_at_(full_at) {
  Reserve(nullptr, full_at + 1024);  // the first sentences' room, made once
}

char* SentenceBuffer::Reserve(char* in_use, std::size_t bytes) {
  // Everything before `in_use` (at least the lines, and the spare byte
  // before them) is kept; `in_use` may be that spare byte itself.
  const std::size_t kept = storage_ ? static_cast<std::size_t>(in_use - storage_.get()) : 1;
  if (storage_ && 1 + capacity_ - kept >= bytes) return in_use;
  const std::size_t capacity = std::max(2 * capacity_, kept + bytes);
  std::unique_ptr<char[]> bigger(new char[1 + capacity + SentenceWriter::kMove]);
  bigger[0] = '\n';
  if (storage_) std::memcpy(bigger.get(), storage_.get(), kept);
  storage_ = std::move(bigger);
  begin_ = storage_.get() + 1;
  capacity_ = capacity;
  return storage_.get() + kept;
}

void SentenceBuffer::AppendLine(std::string_view line) {
  char* const at = Reserve(begin_ + size_, line.size() + 1);
  std::memcpy(at, line.data(), line.size());
  at[line.size()] = '\n';
  size_ += line.size() + 1;
}

SentenceWriter::SentenceWriter(SentenceBuffer& buffer, bool sentence_mode, std::int32_t count)
    : buffer_(buffer), sentence_mode_(sentence_mode), left_(count) {
  origin_ = buffer.begin_ + buffer.size_ - 1;
  limit_ = LimitFrom(origin_);
}

SentenceWriter::Cursor SentenceWriter::MakeRoom(Cursor cursor, std::size_t size) {
  if (static_cast<std::size_t>(cursor.at - origin_) + size > kMaxSentenceLength) return {nullptr, nullptr};
  // The line break under the first byte goes back first, so that a failed
  // allocation leaves the lines whole: that byte is dropped anyway.
  *origin_ = '\n';
  cursor.at = buffer_.Reserve(cursor.at, size);
  origin_ = buffer_.begin_ + buffer_.size_ - 1;
  cursor.limit = limit_ = LimitFrom(origin_);
  return cursor;
}

char* SentenceWriter::FinishEnds(char* first, char* end) const {
  // The trim: the first byte was a blank and is gone; any more are rare.
  if (first < end && IsBlank(*first)) {
    const char* const kept = std::find_if(first, end, [](char c) { return !IsBlank(c); });
    end = std::copy(kept, static_cast<const char*>(end), first);
  }
  while (end > first && IsBlank(end[-1])) --end;
  if (first == end) return end;
  // Strings lose every space, this one too.
  if (sentence_mode_ && IsFinalMark(end[-1])) {
    char* space = end - 1;
    while (space > first && space[-1] != ' ') --space;
    if (space > first) {
      std::memmove(space - 1, space, static_cast<std::size_t>(end - space));
      --end;
    }
  }
  if (*first >= 'a' && *first <= 'z') *first = static_cast<char>(*first - 'a' + 'A');
  if (!sentence_mode_) end = std::remove(first, end, ' ');
  return end;
}

}  // namespace praatwiel
