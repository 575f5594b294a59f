// The run on a grammar's bytes in memory, for the windows that make
// sentences of the editor's text as it stands (Voorbeeldzinnen, the
// worksheet): the bytes are the run's grammar file, its sentences and its
// first message are kept instead of shown.  The run reads them as it reads a
// file (its lines end at a NUL there too), so no copy on disk is needed.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

#include "praatwiel/engine.h"

class TextHost final : public praatwiel::RunHost {
 public:
  // `bytes` must outlive the run.
  explicit TextHost(const std::string& bytes) : bytes_(bytes) {}

  std::string CountText() override { return {}; }
  void SetCountText(const std::string&) override {}
  // The run wants a name before it reads; none is ever shown.
  std::string GrammarFile() override { return "tekst"; }
  std::string ReadGrammarFile(const std::string&) override { return bytes_; }
  void SetCurrentLine(std::int32_t) override {}
  void AppendSentence(const std::string& sentence) override { sentences.push_back(sentence); }
  void ShowError(const std::string& text) override {
    if (message.empty()) message = text;
  }
  void ShowInformation(const std::string&) override {}
  void GotoGrammarLine() override {}
  void ShowEditor() override {}

  // The sentences and the message as text, read in the grammar's encoding
  // (UTF-8 or Windows-1252, as the run found it); the message on one line.
  QStringList SentenceTexts(bool utf8) const;
  QString MessageText(bool utf8) const;

  std::vector<std::string> sentences;
  std::string message;

 private:
  const std::string& bytes_;
};
