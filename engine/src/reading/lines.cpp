#include "praatwiel/lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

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
  spans_.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Place(i, false, text_.size(), lines[i].size());
    text_.append(lines[i]);
  }
}

LineList::LineList(std::string text) : text_(std::move(text)) {
  // Room for every line is made once: there are at most as many as line
  // breaks, plus one.
  std::size_t breaks = 0;
  for (const char c : text_) breaks += static_cast<std::size_t>((c == '\n') | (c == '\r'));
  spans_.reserve(breaks + 1);
  ForEachLine(text_, [this](std::size_t offset, std::size_t length) {
    spans_.push_back(0);
    Place(spans_.size() - 1, false, offset, length);
  });
}

void LineList::Place(std::size_t i, bool aside, std::size_t offset, std::size_t length) {
  if (offset > kOffsetMask) throw std::bad_alloc();
  Span span = (aside ? kAsideBit : 0) | (static_cast<Span>(offset) << kLengthBits);
  if (length < kLongLength) {
    span |= length;
    if ((spans_[i] & kLongLength) == kLongLength) long_lengths_.erase(i);
  } else {
    span |= kLongLength;
    long_lengths_[i] = length;
  }
  spans_[i] = span;
}

void LineList::Set(std::size_t i, std::string_view line) {
  const Span span = spans_[i];
  if (line.size() <= Length(i)) {
    std::string& buffer = Aside(span) ? aside_ : text_;
    buffer.replace(Offset(span), line.size(), line);
    Place(i, Aside(span), Offset(span), line.size());
  } else {
    const std::string copy(line);  // the line may lie in the buffer about to grow
    Place(i, false, text_.size(), copy.size());
    text_.append(copy);
  }
}

void LineList::ShrinkToFit() {
  std::size_t total = 0;
  bool in_order = aside_.empty();
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    total += Length(i);
    in_order = in_order && (i == 0 || Offset(spans_[i]) >= Offset(spans_[i - 1]));
  }
  // When most of the text stays, the lines move down in their own buffer:
  // a copy would hold a large grammar twice.
  if (in_order && total > text_.size() / 2) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
      const std::size_t length = Length(i);
      text_.replace(offset, length, text_, Offset(spans_[i]), length);
      Place(i, false, offset, length);
      offset += length;
    }
    text_.resize(total);
    released_bytes_ = released_lines_ = 0;
    return;
  }
  std::string text;
  text.reserve(total);
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const std::size_t offset = text.size();
    text.append((*this)[i]);
    Place(i, false, offset, text.size() - offset);
  }
  text_.swap(text);  // a move would keep the old buffer when the new text is short
  aside_ = std::string();
  released_bytes_ = released_lines_ = 0;
}

void LineList::ReleaseBefore(std::size_t first) {
#ifdef MADV_DONTNEED
  if (first >= spans_.size() || Aside(spans_[first])) return;
  constexpr std::uintptr_t kPiece = std::uintptr_t{2} << 20;
  const std::size_t until = Offset(spans_[first]);
  const auto base = reinterpret_cast<std::uintptr_t>(text_.data());
  const std::uintptr_t from = (base + released_bytes_ + kPiece - 1) & ~(kPiece - 1);
  const std::uintptr_t to = (base + until) & ~(kPiece - 1);
  if (from >= to) return;
  // Every line read since the last call that still lies below line `first`
  // moves aside, also one that reaches past the pieces given back now: the
  // next call starts where this one ends.
  for (std::size_t j = released_lines_; j < first; ++j) {
    const Span span = spans_[j];
    const std::size_t length = Length(j);
    if (Aside(span) || Offset(span) >= until || length == 0) continue;
    const std::size_t offset = aside_.size();
    aside_.append(text_, Offset(span), length);
    Place(j, true, offset, length);
  }
  released_lines_ = first;
  released_bytes_ = to - base;
  GiveBackPages(reinterpret_cast<char*>(from), reinterpret_cast<char*>(to));
#else
  (void)first;
#endif
}

void GiveBackPages(char* from, char* to) {
#ifdef MADV_DONTNEED
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
  (void)from;
  (void)to;
#endif
}

namespace {

std::uint64_t PhysicalMemory() {
  static const std::uint64_t bytes = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
  }();
  return bytes;
}

}  // namespace

std::string ReadFileBytes(const std::string& path, bool* ended_at_nul) {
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
  // A file that another program keeps writing would be read without end,
  // memory following it: what was there at the opening is the grammar.
  return ReadFileBytes(fd, static_cast<std::uint64_t>(info.st_size), path, ended_at_nul);
}

std::string ReadFileBytes(int fd, std::uint64_t most, const std::string& path, bool* ended_at_nul) {
  // The text is read a piece at a time, and only the pieces read take
  // memory: a file that holds little before its NUL, however large, costs
  // little.  Once the first piece shows text, room for the whole file is
  // reserved, which costs nothing until written, so that a large grammar is
  // neither copied nor held twice as the buffer grows.  A file larger than
  // memory, or than the room the process may take, is grown into instead:
  // its text may still end early.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  if (ended_at_nul != nullptr) *ended_at_nul = false;
  std::string bytes;
  std::size_t size = 0;
  while (size < most) {
    if (size == bytes.size()) {
      if (size > 0 && bytes.capacity() < most && most <= PhysicalMemory()) {
        try {
          bytes.reserve(static_cast<std::size_t>(most));
        } catch (const std::bad_alloc&) {
        }
      }
      const std::uint64_t grown = std::min<std::uint64_t>(most, std::uint64_t{size} + kPiece);
      if (grown > bytes.max_size()) throw std::bad_alloc();
      bytes.resize(static_cast<std::size_t>(grown));
    }
    const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw CannotOpenFile(path, errno ? errno : EIO);
    }
    if (const void* nul = std::memchr(bytes.data() + size, '\0', static_cast<std::size_t>(got)); nul != nullptr) {
      size = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
      if (ended_at_nul != nullptr) *ended_at_nul = true;
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  bytes.resize(size);
  // Room reserved for a text that ended far sooner goes back.
  if (bytes.capacity() > 2 * size + kPiece) bytes.shrink_to_fit();
  return bytes;
}

}  // namespace praatwiel
