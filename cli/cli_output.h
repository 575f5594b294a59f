// What praatwiel-cli writes: sentences on standard output in large pieces,
// boxes as lines on standard error.  The micro benchmarks write through the
// same host, so that they time what the command does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "grammar_input.h"
#include "praatwiel/engine.h"

namespace praatwiel {

// A message may quote a grammar's bytes, and a grammar can hold a terminal's
// escape sequences: on standard error every control byte but a tab, and DEL,
// shows as \xHH, so that no grammar can drive the terminal.  The two-character
// line break of the messages becomes one line break; a line break of any
// other shape is the quoted text's, and shows too.
std::string Visible(std::string_view text);

// Thrown when standard output takes no more: the run stops there.
struct OutputFailed {};
// What standard error then says.
inline constexpr const char* kWriteFailed = "Schrijffout op de standaarduitvoer";

// Writes all of the bytes to standard output, or throws OutputFailed.
void WriteOut(std::string_view bytes);
// What is written to standard output is gathered up to this many bytes
// first: a write per short line would cost more than making it.
inline constexpr std::size_t kWritePiece = std::size_t{1} << 16;

// Boxes become lines on standard error.  Nothing can be done when standard
// error fails, so that is not looked at.
void PrintBox(const std::string& text);

class CliHost final : public RunHost {
 public:
  explicit CliHost(std::string grammar_file) : grammar_file_(std::move(grammar_file)) {}

  std::string CountText() override { return {}; }
  void SetCountText(const std::string&) override {}
  std::string GrammarFile() override { return grammar_file_; }
  std::string ReadGrammarFile(const std::string& file) override { return ReadGrammarBytes(file); }
  void SetCurrentLine(std::int32_t) override {}
  // Sentences are gathered here and written in pieces of kWritePiece.  The
  // run writes them into the buffer itself.
  void AppendSentence(const std::string& sentence) override {
    out_.AppendLine(sentence);
    if (out_.Full()) Flush();
  }
  SentenceBuffer* BulkSentences() override { return &out_; }
  void WriteSentences() override { Flush(); }
  // Throws OutputFailed, which ends the run at the first write that fails.
  void Flush();
  // Sentences made before a box come before it, as in the window.
  void ShowError(const std::string& text) override {
    Flush();
    PrintBox(text);
  }
  void ShowInformation(const std::string& text) override {
    Flush();
    PrintBox(text);
  }
  void GotoGrammarLine() override {}
  void ShowEditor() override {}

 private:
  std::string grammar_file_;
  SentenceBuffer out_{kWritePiece};
};

}  // namespace praatwiel
