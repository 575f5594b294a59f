#include "praatwiel/lines.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "praatwiel/fault.h"

namespace praatwiel {

std::vector<std::string> SplitLines(std::string_view text) {
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    text = text.substr(0, nul);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string ReadFileBytes(const std::string& path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  errno = 0;
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw CannotOpenFile(path, errno ? errno : ENOENT);

  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  // A folder opens on this system but cannot be read: that is the same
  // failure to open a file, with the system's own cause (EISDIR).
  if (std::ferror(file.get())) throw CannotOpenFile(path, errno ? errno : EIO);
  return bytes;
}

}  // namespace praatwiel
