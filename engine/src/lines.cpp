#include "praatwiel/lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "praatwiel/fault.h"

namespace praatwiel {

namespace {

// Calls line(offset, length) for each line of the text, in order.
template <class Line>
void ForEachLine(std::string_view text, Line&& line) {
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::size_t start = 0;
  // The next LF, and the next CR, are looked for with fast searches; the
  // nearer one ends the line.
  std::size_t lf = text.find('\n');
  std::size_t cr = text.find('\r');
  while (lf != std::string_view::npos || cr != std::string_view::npos) {
    if (cr < lf) {
      line(start, cr - start);
      start = cr + 1;
      if (lf == start) {  // CR LF is one break
        ++start;
        lf = text.find('\n', start);
      }
      cr = text.find('\r', start);
    } else {
      line(start, lf - start);
      start = lf + 1;
      lf = text.find('\n', start);
    }
  }
  if (start < text.size()) line(start, text.size() - start);
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> LineSpans(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  ForEachLine(text, [&spans](std::size_t offset, std::size_t length) { spans.emplace_back(offset, length); });
  return spans;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (const auto& [offset, length] : LineSpans(text)) lines.emplace_back(text.substr(offset, length));
  return lines;
}

LineList::LineList(std::initializer_list<std::string_view> lines)
    : LineList(std::vector<std::string>(lines.begin(), lines.end())) {}

LineList::LineList(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    spans_.push_back({text_.size(), line.size(), line.size()});
    text_.append(line);
  }
}

LineList::LineList(std::string text) : text_(std::move(text)) {
  // Room for every line is made once: there are at most as many as line
  // breaks, plus one.
  std::size_t breaks = 0;
  for (const char c : text_) breaks += static_cast<std::size_t>((c == '\n') | (c == '\r'));
  spans_.reserve(breaks + 1);
  ForEachLine(text_, [this](std::size_t offset, std::size_t length) { spans_.push_back({offset, length, length}); });
}

void LineList::Set(std::size_t i, std::string_view line) {
  Span& span = spans_[i];
  if (line.size() <= span.room) {
    std::string& buffer = (span.offset & kAside) != 0 ? aside_ : text_;
    buffer.replace(span.offset & ~kAside, line.size(), line);
  } else {
    const std::string copy(line);  // the line may lie in the buffer about to grow
    span.offset = text_.size();
    span.room = copy.size();
    text_.append(copy);
  }
  span.length = line.size();
}

void LineList::ShrinkToFit() {
  std::size_t total = 0;
  for (const Span& span : spans_) total += span.length;
  std::string text;
  text.reserve(total);
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const std::size_t offset = text.size();
    text.append((*this)[i]);
    spans_[i] = {offset, spans_[i].length, spans_[i].length};
  }
  text_.swap(text);  // a move would keep the old buffer when the new text is short
  aside_ = std::string();
  released_bytes_ = released_lines_ = 0;
}

void LineList::ReleaseBefore(std::size_t first) {
#ifdef MADV_DONTNEED
  if (first >= spans_.size() || (spans_[first].offset & kAside) != 0) return;
  constexpr std::uintptr_t kPiece = std::uintptr_t{2} << 20;
  const std::size_t until = spans_[first].offset;
  const auto base = reinterpret_cast<std::uintptr_t>(text_.data());
  const std::uintptr_t from = (base + released_bytes_ + kPiece - 1) & ~(kPiece - 1);
  const std::uintptr_t to = (base + until) & ~(kPiece - 1);
  if (from >= to) return;
  // Every line read since the last call that still lies below line `first`
  // moves aside, also one that reaches past the pieces given back now: the
  // next call starts where this one ends.
  for (std::size_t j = released_lines_; j < first; ++j) {
    Span& span = spans_[j];
    if ((span.offset & kAside) != 0 || span.offset >= until || span.length == 0) continue;
    const std::size_t offset = aside_.size();
    aside_.append(text_, span.offset, span.length);
    span = {offset | kAside, span.length, span.length};
  }
  released_lines_ = first;
  released_bytes_ = to - base;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
  (void)first;
#endif
}

std::string ReadFileBytes(const std::string& path) {
  // Opened without waiting, so that a FIFO with no writer cannot hold the
  // program; only a regular file is read, since a device or a pipe may never
  // end.  A folder keeps the system's own cause.
  errno = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw CannotOpenFile(path, errno ? errno : ENOENT);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0) throw CannotOpenFile(path, errno ? errno : EIO);
  if (S_ISDIR(info.st_mode)) throw CannotOpenFile(path, EISDIR);
  if (!S_ISREG(info.st_mode)) throw CannotOpenFile(path, std::string_view("Not a regular file"));

  // Read straight into the result, at once when the file's size is known: a
  // large grammar is not copied through a growing buffer, and a small one
  // takes no bounce buffer that a new process would have to fault in.  One
  // byte more than the size lets the end show itself without a regrowth.
  // The text ends at its first NUL, so reading stops there.
  std::string bytes;
  if (info.st_size > 0) bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(std::max<std::size_t>(bytes.size() * 2, std::size_t{1} << 16));
    const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw CannotOpenFile(path, errno ? errno : EIO);
    }
    if (const void* nul = std::memchr(bytes.data() + size, '\0', static_cast<std::size_t>(got)); nul != nullptr) {
      size = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace praatwiel
