#include "editor_line.h"

#include <optional>
#include <string>
#include <vector>

namespace praatwiel {

namespace {

// The text in UTF-8, as a save of an all-Unicode grammar writes it, and for
// each byte the character it belongs to.  A file in another code page holds
// the same ASCII bytes, and the run's reading turns on those alone: spaces,
// "//", ":", "[", "]", "*", ",", ";" and ".".  A lone surrogate, which no
// file holds, stands as U+FFFD.
struct Utf8Text {
  std::string bytes;
  std::vector<int> characters;
};

Utf8Text Encoded(const QString& text) {
  Utf8Text encoded;
  encoded.bytes.reserve(static_cast<std::size_t>(text.size()));
  encoded.characters.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int at = static_cast<int>(i);
    char32_t code = text[i].unicode();
    if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    } else if (QChar::isSurrogate(code)) {
      code = 0xFFFD;
    }
    auto put = [&](unsigned byte) {
      encoded.bytes.push_back(static_cast<char>(byte));
      encoded.characters.push_back(at);
    };
    if (code < 0x80) {
      put(code);
    } else if (code < 0x800) {
      put(0xC0 | (code >> 6));
      put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      put(0xE0 | (code >> 12));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      put(0xF0 | (code >> 18));
      put(0x80 | ((code >> 12) & 0x3F));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }
  return encoded;
}

}  // namespace

EditorLine ReadEditorLine(const QString& text, int block) {
  const Utf8Text encoded = Encoded(text);
  const LineParts read = PartsOfLine(encoded.bytes, block + 1);
  EditorLine line;
  line.parts.resize(text.size(), LinePart::Passed);
  // A character takes the part of its first byte; the bytes that matter are
  // ASCII, each a character of its own.
  for (std::size_t b = encoded.bytes.size(); b-- > 0;) line.parts[encoded.characters[b]] = read.parts[b];
  auto character = [&](std::size_t byte) {
    return byte < encoded.characters.size() ? encoded.characters[byte] : static_cast<int>(text.size());
  };
  for (const LineParts::Chance& chance : read.chances) {
    line.chances.push_back({character(chance.begin), character(chance.end), chance.value});
  }
  line.sum = read.sum;
  line.rule = read.rule;
  return line;
}

QString SymbolOfEditorLine(const QString& text, int block) {
  const std::optional<std::string> symbol = SymbolOfLine(Encoded(text).bytes, block + 1);
  return symbol ? QString::fromStdString(*symbol) : QString();
}

}  // namespace praatwiel
