// How the grammar check words what it finds: the grammar's texts quoted
// with what a reader cannot see written out, the check's own texts in the
// file's encoding, and the findings gathered line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "praatwiel/check.h"

namespace praatwiel {

// The messages' two-character line break becomes one space.
std::string OneLine(std::string_view message);

// A quoted text with what a reader cannot see written out, as "<tab>" or
// "<U+200B>".  The bytes are UTF-8 when `utf8`, and Windows-1252 otherwise,
// as the grammar editor reads the file.
std::string Visible(std::string_view text, bool utf8);

// A name as a reader sees it: two names that differ only in what cannot be
// seen look the same.
std::string WithoutInvisible(std::string_view text, bool utf8);

// A dropped text shown as it was written: "*#" is how the parse holds "*.".
std::string Shown(std::string_view text);

// The check's words for one grammar file.
class Wording {
 public:
  explicit Wording(std::string_view file_bytes);

  // How the file's text is read: as UTF-8 when it is UTF-8 with a byte above
  // 127, as Windows-1252 when it has such bytes otherwise, and as both
  // when it is all ASCII.
  bool Utf8() const { return utf8_; }

  // A text of ours, written in UTF-8 here, in the file's own encoding, so
  // that it reads well beside the file's texts that it quotes.
  std::string Ours(std::string_view text) const;
  // A text of the grammar, quoted short as the run's messages quote it, and
  // a symbol so quoted between its brackets.
  std::string Seen(std::string_view text) const;
  std::string Quote(std::string_view text) const;
  std::string Name(std::string_view symbol) const;

 private:
  bool utf8_, windows1252_;
};

// The findings as they are made.  The same finding again on the same line is
// counted, not repeated: a line of a million alternatives could otherwise
// give a million of them.
class Findings {
 public:
  void Add(std::int32_t line, FindingKind kind, std::string text);
  // The finding added last, for the fields beside its text.
  Finding& Last() { return findings_.back(); }
  std::size_t Faults() const { return faults_; }
  // Every finding, a repeated one with how often, in the order of their lines.
  std::vector<Finding> Done();

 private:
  std::vector<Finding> findings_;
  std::vector<std::pair<std::size_t, std::size_t>> repeats_;  // finding, times told
  std::size_t faults_ = 0;
};

}  // namespace praatwiel
