/*
 * Answers each line of standard input, in order, with what one grammar makes of it. A fout in the
 * grammar ends the command before any input is read. Answers gather in one string that WriteAll
 * sends out in large pieces; a text that is not made turns the final status to 1, but the lines
 * after it are still answered.
 */
#include "recognise_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "grammar_command.h"
#include "praatwiel/recognise.h"

namespace praatwiel {

namespace {

// One write may take only part of the bytes, so the view shrinks by what went out until nothing is
// left.
bool WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Reads standard input to its end: the texts are few and short beside the
// grammar, and a whole input keeps the line splitting simple.
std::string ReadInput() {
  std::string input;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    input.append(buffer, static_cast<std::size_t>(got));
  }
  return input;
}

}  // namespace

int RunRecogniseCommand(const std::string& path) {
  return ReportOnGrammarFile(path, std::cerr, [&](const std::string& grammar) {
    const Recogniser recogniser(grammar);
    if (const auto& fout = recogniser.Fout()) {
      std::fprintf(stderr, "%s:%d: fout: %s\n", path.c_str(), fout->line, fout->text.c_str());
      return 1;
    }
    const std::string input = ReadInput();
    int status = 0;
    std::string out;
    std::string_view rest = input;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // Without a final break `end` is npos, and npos + 1 would wrap to 0 and loop forever.
      // "a\n\nb" gives "a", "" and "b"; a closing break adds no empty text.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      const Recognition r = recogniser.Recognise(line);
      if (r.made) {
        out += ProbabilityText(r) + '\t' + Bracketed(*r.tree) + '\n';
      } else {
        status = 1;
        out += "0\t" + ExplainNotMade(line, r) + '\n';
      }
      // `rest` is already past this line, so when empty it marks the last answer, sent whatever
      // its size.
      if (out.size() >= (1 << 16) || rest.empty()) {
        if (!WriteAll(out)) {
          std::fputs("Schrijffout op de standaarduitvoer\n", stderr);
          return 1;
        }
        out.clear();
      }
    }
    return status;
  });
}

}  // namespace praatwiel
