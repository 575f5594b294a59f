#include "grammar_highlighter.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>

namespace {

// A line's state: coloured, or passed over while it was out of sight.
constexpr int kColoured = 1;
constexpr int kPassedOver = 0;
// Lines above and below those in sight that are coloured with them.
constexpr int kMargin = 100;

}  // namespace

GrammarHighlighter::GrammarHighlighter(QPlainTextEdit* editor)
    : QSyntaxHighlighter(editor->document()), editor_(editor), near_last_(2 * kMargin) {
  // Scrolling, a resize and every repaint come this way.
  connect(editor_, &QPlainTextEdit::updateRequest, this, &GrammarHighlighter::ColourInSight);
}

void GrammarHighlighter::SetEnabled(bool on) { setDocument(on ? editor_->document() : nullptr); }

void GrammarHighlighter::ColourInSight() {
  // New colours ask for a repaint, which comes back here.
  if (document() == nullptr || colouring_) return;
  colouring_ = true;
  const auto done = qScopeGuard([this] { colouring_ = false; });
  // The scroll bar counts the lines above those in sight; a hit test would
  // walk the document from its start on every repaint.
  const QTextBlock top = document()->findBlockByLineNumber(editor_->verticalScrollBar()->value());
  if (!top.isValid()) return;
  const int first = top.blockNumber();
  const int last = first + editor_->viewport()->height() / std::max(1, editor_->fontMetrics().lineSpacing()) + 1;
  near_first_ = first - kMargin;
  near_last_ = last + kMargin;
  // New colours are no change of the text: the live check and the sample
  // sentences, which follow the document's changes, must not start again
  // as one scrolls.  The view learns of the new colours from the layout.
  const QSignalBlocker quiet(document());
  // Colouring one line goes on to the next as long as each changes state,
  // so one call colours a run of lines passed over.
  QTextBlock block = document()->findBlockByNumber(first);
  for (int number = first; block.isValid() && number <= last; ++number, block = block.next()) {
    if (block.userState() != kColoured) rehighlightBlock(block);
  }
}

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
  const int number = currentBlock().blockNumber();
  if (number < near_first_ || number > near_last_) {
    setCurrentBlockState(kPassedOver);
    return;
  }
  setCurrentBlockState(kColoured);
  QList<Kind> kinds = KindsOf(text, number);
  // A space shows no colour: it takes that of the text before it, so that a
  // line is drawn in fewer pieces (every change of format is one more).
  for (qsizetype i = 1; i < kinds.size(); ++i) {
    if (kinds[i] == Kind::Plain && text[i] == QLatin1Char(' ')) kinds[i] = kinds[i - 1];
  }
  for (qsizetype start = 0; start < kinds.size();) {
    qsizetype end = start + 1;
    while (end < kinds.size() && kinds[end] == kinds[start]) ++end;
    if (kinds[start] != Kind::Plain) setFormat(static_cast<int>(start), static_cast<int>(end - start), FormatOf(kinds[start]));
    start = end;
  }
}
