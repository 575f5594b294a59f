// A run host that records everything the engine shows or changes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "praatwiel/engine.h"
#include "run/rule_table.h"

namespace praatwiel {

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// TGram and not move into testing.
inline void PrintTo(const TGram& entry, std::ostream* os) {
  *os << "{" << entry.Symbol << ", " << entry.Cumulative << ", " << entry.Alternative << "}";
}

}  // namespace praatwiel

namespace praatwiel::testing {

// Equality compares kind and text, so an error never matches an information box with the same
// words.
struct Box {
  enum Kind { Error, Information } kind;
  std::string text;
  friend bool operator==(const Box&, const Box&) = default;
};

class FakeHost : public RunHost {
 public:
  // Both input and output: SetCountText overwrites what the next CountText returns.
  std::string count_text = "Aantal?";
  std::string grammar_file;
  // Keeps only the last line set.
  std::int32_t current_line = 0;
  std::vector<std::string> sentences;
  // Errors and information share one list, which keeps their order among themselves but not
  // relative to editor_calls.
  std::vector<Box> boxes;
  // Every call that touches the editor window, in order: "goto:<line>", "show".
  std::vector<std::string> editor_calls;

  std::string CountText() override { return count_text; }
  void SetCountText(const std::string& text) override { count_text = text; }
  std::string GrammarFile() override { return grammar_file; }
  void SetCurrentLine(std::int32_t line) override { current_line = line; }
  void AppendSentence(const std::string& sentence) override { sentences.push_back(sentence); }
  void ShowError(const std::string& text) override { boxes.push_back({Box::Error, text}); }
  void ShowInformation(const std::string& text) override { boxes.push_back({Box::Information, text}); }
  // Records the line set last: after SetCurrentLine(7) this adds "goto:7", and before any call
  // "goto:0".
  void GotoGrammarLine() override { editor_calls.push_back("goto:" + std::to_string(current_line)); }
  void ShowEditor() override { editor_calls.push_back("show"); }
};

// Builds an expected value to compare with an entry of boxes.
inline Box ErrorBox(std::string text) { return {Box::Error, std::move(text)}; }
inline Box InfoBox(std::string text) { return {Box::Information, std::move(text)}; }

}  // namespace praatwiel::testing
