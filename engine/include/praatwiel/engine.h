// The grammar engine: a grammar file's run, from reading it to its sentences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "praatwiel/lines.h"
#include "praatwiel/random.h"

namespace praatwiel {

class RuleTable;
class CompiledGrammar;
class SentenceWriter;

// Finished sentences, each with a "\n" after it, gathered for a host that
// writes them out in large pieces.  The run writes a sentence straight into
// it, where it stays: its storage keeps a byte before the first line and a
// few bytes past the end for the run's writing (sentence.h).
class SentenceBuffer {
 public:
  // Full() from this many bytes on.
  explicit SentenceBuffer(std::size_t full_at = std::size_t{1} << 16);

  std::string_view Lines() const { return {begin_, size_}; }
  bool Full() const { return size_ >= full_at_; }
  void Clear() { size_ = 0; }
  // A line the host adds itself, and its "\n".
  void AppendLine(std::string_view line);

 private:
  friend class SentenceWriter;
  // Makes room for `bytes` from `in_use` on (a place in the storage, past
  // the lines), keeping what lies before it; returns where that place is
  // then.  With no storage yet, `in_use` is not read.
  char* Reserve(char* in_use, std::size_t bytes);

  std::unique_ptr<char[]> storage_;
  char* begin_ = nullptr;  // storage_ + 1
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // past begin_, the spare bytes at the end not counted
  std::size_t full_at_;
};

// Whatever holds the count field, the grammar file name, the current line and
// the sentence list, and shows the boxes.  The editor window is one such host,
// the command-line program another, a test fake a third.
class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual std::string CountText() = 0;
  virtual void SetCountText(const std::string& text) = 0;
  // The current grammar file's path as bytes; empty when none is chosen.
  virtual std::string GrammarFile() = 0;
  // The grammar file's bytes as ReadFileBytes reads them; the command line
  // reads "-" from standard input instead.
  virtual std::string ReadGrammarFile(const std::string& file) { return ReadFileBytes(file); }
  virtual void SetCurrentLine(std::int32_t line) = 0;
  // Appends one finished sentence and shows it at once.
  virtual void AppendSentence(const std::string& sentence) = 0;
  // A host that writes its sentences out in bulk returns its buffer: the
  // run then writes every sentence there itself, in place of
  // AppendSentence, and calls WriteSentences whenever the buffer is Full()
  // after a sentence.  Whenever the run calls the host, the buffer holds
  // whole sentences only.
  virtual SentenceBuffer* BulkSentences() { return nullptr; }
  virtual void WriteSentences() {}

  // Modal boxes: they return once the user has closed them.
  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowInformation(const std::string& text) = 0;

  // Puts the editor's caret at the start of the current line and focuses it.
  virtual void GotoGrammarLine() = 0;
  // Shows the grammar editor window and brings it to the front.
  virtual void ShowEditor() = 0;
};

// The message of a run that memory cannot hold; the check ends with it too.
inline constexpr const char* kOutOfMemory = "Niet genoeg geheugen voor deze grammatica.";

enum class RunOutcome {
  Completed,  // every wanted sentence made (or none wanted)
  Ended,      // a message of the program's own ended the run
};

class Engine {
  // The table lies on the heap, named by Gram below, so that this header and
  // its callers need none of its parts.
  std::unique_ptr<RuleTable> table_;

 public:
  // The program's engine draws from the process generator; tests pass their own.
  explicit Engine(DrawSource& draws = ProcessGenerator());
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // "Maak Zinnen": count field rules, then GenerateFromFile.  Platform faults
  // (PlatformFault) leave it where they arise.
  RunOutcome MakeSentences(RunHost& host);

  // The run from loading the grammar file on, for `count` sentences.  A
  // failed allocation anywhere in it ends it with the message that memory
  // cannot hold the grammar.
  RunOutcome GenerateFromFile(RunHost& host, std::int32_t count);

  // True when the last loaded grammar file is UTF-8 text with non-ASCII bytes;
  // the windows turn its sentences into text with that encoding.
  bool GrammarIsUtf8 = false;

  // -------------------------------------------------------------------------
  // Only tests and benchmarks use what follows: the run's state and its
  // steps one by one.  The windows and the command-line program go through
  // the calls above.

  // The table starts with 1001 empty entries and grows when a grammar needs
  // more; a parse overwrites from entry 0 on and leaves later entries alone.
  // Its definition is in the engine's private rule_table.h.
  RuleTable& Gram;
  std::int32_t GramCount = 0;
  LineList GramLines;
  std::int32_t LastLine = 0;
  // The count of the last run, after the count field's rules.
  std::int32_t SentenceCount = 0;

  // Reads GramLines[1..LastLine] into the table.  On success sets GramCount,
  // indexes the table by symbol and shows the summary; on a fault shows its
  // message and returns false.
  bool ParseGrammar(RunHost& host);

  // One weighted choice for a symbol among entries 0..GramCount-1; nullopt
  // when no entry rewrites it.  Valid after a successful ParseGrammar.
  std::optional<std::string> ChooseAlternative(std::string_view symbol);

  // Expands a symbol list into its terminal texts (stars kept, commas of the
  // terminals removed).  On a fault returns nullopt and sets `message` to the
  // text of the box that ends the run.
  std::optional<std::string> ExpandSymbols(std::string_view list, std::string& message);

  // Up to `count` sentences of the start symbol as a run makes them, each
  // finished and ended by "\n", at the end of `buffer`, until it is Full();
  // returns how many, or -1 on a fault, with the box's text in `message`
  // (the buffer then ends with the sentences before it).  Valid after a
  // successful ParseGrammar with at least one rule.
  std::int32_t MakeSentences(SentenceBuffer& buffer, std::int32_t count, std::string& message);

 private:
  RunOutcome Generate(RunHost& host, std::int32_t count);
  // The form sentences are made from: a good parse leaves it, and after a
  // failed one it is made from the table on first use.
  CompiledGrammar& Compiled();

  DrawSource& draws_;
  Generator* generator_;  // draws_, when it is a plain generator
  std::unique_ptr<CompiledGrammar> compiled_;
  // Of the grammar last parsed: whether it makes sentences or strings.
  bool sentence_mode_ = true;
};

}  // namespace praatwiel
