/*
 * Makes text fit to show and gets bytes out whole: messages pass through Visible to standard
 * error, sentences through WriteOut to standard output.
 */
#include "cli_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace praatwiel {

std::string Visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Just LF before CR counts as a break; a CR LF between letters shows as \x0D\x0A.
    if (c == '\n' && i + 1 < text.size() && text[i + 1] == '\r') {
      out.push_back('\n');
      ++i;
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      out.append("\\x").push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

void WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop might never end.
    if (written <= 0) throw OutputFailed{};
    // A write may take fewer bytes than offered; the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PrintBox(const std::string& text) {
  std::string out = Visible(text);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

void CliHost::Flush() {
  // Emptied first: what fails to be written is not tried again.
  const std::string_view pending = out_.Lines();
  // The view in pending relies on Clear leaving the bytes in place.
  out_.Clear();
  WriteOut(pending);
}

}  // namespace praatwiel
