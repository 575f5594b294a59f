#include "recognise_command.h"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <string_view>

#include "cli_output.h"
#include "grammar_command.h"
#include "praatwiel/dutch_numbers.h"
#include "praatwiel/recognise.h"

namespace praatwiel {

namespace {

// A line is a text of at most this many bytes: a run stops at a sentence of
// a million bytes, so no longer one is a sentence of it, and standard input
// may be endless.
constexpr std::size_t kLineBudget = 1'000'000;

// Standard input line by line, as it comes: each line is answered before the
// next is waited for, and no more than one line is held.
class LineReader {
 public:
  // The next line without its LF (or CR LF); false at the end of the input.
  // `too_long` is set for a line past kLineBudget, of which nothing is kept.
  bool Next(std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    for (;;) {
      const std::string_view rest = std::string_view(buffer_).substr(used_);
      const std::size_t end = rest.find('\n');
      const std::size_t take = end == std::string_view::npos ? rest.size() : end;
      if (!too_long) {
        if (line.size() + take > kLineBudget + 1) {
          too_long = true;
          line.clear();
        } else {
          line.append(rest.substr(0, take));
        }
      }
      used_ += take;
      if (end != std::string_view::npos) {
        ++used_;
        break;
      }
      if (!Fill()) {
        if (line.empty() && !too_long && !partial_) return false;
        break;
      }
    }
    partial_ = false;
    if (line.ends_with('\r')) line.pop_back();
    if (line.size() > kLineBudget) {
      too_long = true;
      line.clear();
    }
    return true;
  }

 private:
  bool Fill() {
    buffer_.resize(1 << 16);
    used_ = 0;
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      // Bytes after the last line break make a line of their own.
      if (got > 0) partial_ = true;
      return got > 0;
    }
  }

  std::string buffer_;
  std::size_t used_ = 0;
  bool partial_ = false;  // bytes of a line have been read that no line break ended yet
};

}  // namespace

int RunRecogniseCommand(const std::string& path) {
  return ReportOnGrammar(path, [&](const std::string& grammar, ReportOut& report) {
    const Recogniser recogniser(grammar);
    if (const auto& fout = recogniser.Fout()) {
      PrintFout(path, *fout);
      return 1;
    }
    int status = 0;
    LineReader reader;
    std::string line, out;
    bool too_long;
    while (reader.Next(line, too_long)) {
      if (too_long) {
        status = 1;
        out = "?\tDeze regel is langer dan " + CountText(kLineBudget) +
              " bytes: te lang om te ontleden.\n";
      } else {
        try {
          const Recognition r = recogniser.Recognise(line);
          if (r.made) {
            out = ProbabilityText(r) + '\t' + Bracketed(r.tree) + '\n';
          } else {
            status = 1;
            out = (r.too_large ? "?\t" : "0\t") + ExplainNotMade(line, r) + '\n';
          }
        } catch (const std::bad_alloc&) {
          status = 1;
          out = "?\tNiet genoeg geheugen om deze zin te ontleden.\n";
        }
      }
      // Each answer as soon as it is made: the next line may be long in
      // coming.
      report << out;
      report.Flush();
    }
    return status;
  });
}

}  // namespace praatwiel
