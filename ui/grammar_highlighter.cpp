#include "grammar_highlighter.h"

#include <QTextCharFormat>
#include <QTextDocument>

GrammarHighlighter::GrammarHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

QColor GrammarHighlighter::ColourOf(Kind kind) {
  switch (kind) {
    case Kind::Symbol: return {0, 40, 210};       // blue
    case Kind::Word: return {0, 100, 0};          // dark green
    case Kind::Chance: return {140, 0, 140};      // purple
    case Kind::Separator: return {170, 0, 0};     // dark red
    case Kind::Comment: return {96, 96, 96};      // grey
    case Kind::ModeLine: return {0, 90, 110};     // teal
    case Kind::Plain: break;
  }
  return {};
}

namespace {

QTextCharFormat FormatOf(GrammarHighlighter::Kind kind) {
  QTextCharFormat format;
  format.setForeground(GrammarHighlighter::ColourOf(kind));
  if (kind == GrammarHighlighter::Kind::ModeLine) format.setFontWeight(QFont::Bold);
  if (kind == GrammarHighlighter::Kind::Comment) format.setFontItalic(true);
  return format;
}

}  // namespace

QList<GrammarHighlighter::Kind> GrammarHighlighter::KindsOf(const QString& text, int line) {
  using enum Kind;
  QList<Kind> kinds(text.size(), Plain);
  // The first line only says whether the run makes sentences or strings.
  if (line == 0) {
    kinds.fill(ModeLine);
    return kinds;
  }
  // The run cuts a line at its first "//", wherever it stands, also inside
  // a word: what is grey here is what the run never reads.
  const qsizetype comment = text.indexOf(QStringLiteral("//"));
  const qsizetype end = comment < 0 ? text.size() : comment;
  for (qsizetype i = end; i < text.size(); ++i) kinds[i] = Comment;

  const qsizetype colon = text.left(end).indexOf(QLatin1Char(':'));
  if (colon < 0) return kinds;
  for (qsizetype i = 0; i < colon; ++i) kinds[i] = text[i] == QLatin1Char(' ') ? Plain : Symbol;
  kinds[colon] = Separator;

  // The alternatives: "[chance]" then a body, up to a ";" or a "." that no
  // "*" stands before (spaces do not count: the run drops them first).  A
  // body that starts with "*" is text to its end, commas and all; any other
  // body is a list of names.
  enum class Part { BeforeChance, Chance, Body };
  Part part = Part::BeforeChance;
  bool words = false, body_started = false;
  QChar previous;
  for (qsizetype i = colon + 1; i < end; ++i) {
    const QChar c = text[i];
    const bool ends_alternative = (c == QLatin1Char(';') || c == QLatin1Char('.')) && previous != QLatin1Char('*');
    if (c != QLatin1Char(' ')) previous = c;
    if (ends_alternative) {
      kinds[i] = Separator;
      part = Part::BeforeChance;
      words = body_started = false;
      continue;
    }
    switch (part) {
      case Part::BeforeChance:
        if (c == QLatin1Char('[')) {
          part = Part::Chance;
          kinds[i] = Chance;
        }
        break;
      case Part::Chance:
        kinds[i] = Chance;
        if (c == QLatin1Char(']')) part = Part::Body;
        break;
      case Part::Body:
        if (c == QLatin1Char(' ')) break;
        if (!body_started) {
          body_started = true;
          words = c == QLatin1Char('*');
        }
        kinds[i] = words ? Word : c == QLatin1Char(',') ? Separator : Symbol;
        break;
    }
  }
  return kinds;
}

void GrammarHighlighter::highlightBlock(const QString& text) {
  const QList<Kind> kinds = KindsOf(text, currentBlock().blockNumber());
  for (qsizetype start = 0; start < kinds.size();) {
    qsizetype end = start + 1;
    while (end < kinds.size() && kinds[end] == kinds[start]) ++end;
    if (kinds[start] != Kind::Plain) setFormat(static_cast<int>(start), static_cast<int>(end - start), FormatOf(kinds[start]));
    start = end;
  }
}
