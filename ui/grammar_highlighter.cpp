#include "grammar_highlighter.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>

#include "editor_line.h"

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
  using praatwiel::LinePart;
  const QList<LinePart> parts = praatwiel::ReadEditorLine(text, line).parts;
  QList<Kind> kinds(parts.size(), Kind::Plain);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    switch (parts[i]) {
      case LinePart::Symbol:
      case LinePart::Name: kinds[i] = Kind::Symbol; break;
      case LinePart::Colon:
      case LinePart::Comma:
      case LinePart::End: kinds[i] = Kind::Separator; break;
      case LinePart::Chance: kinds[i] = Kind::Chance; break;
      case LinePart::Word: kinds[i] = Kind::Word; break;
      case LinePart::Comment: kinds[i] = Kind::Comment; break;
      case LinePart::ModeLine: kinds[i] = Kind::ModeLine; break;
      case LinePart::Passed: break;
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
