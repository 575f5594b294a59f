/*
 * Adds rule jumps and name completion to a plain text editor by filtering its events, without
 * subclassing it. The event filter turns keys and clicks into a jump, a step back or a list of
 * names. Jumps and completion both rest on the highlighter's kinds for the characters of a line,
 * read afresh from the document on each request, so no index of rules has to keep up with edits.
 * Complete leaves the span to be replaced in completing_ and Insert reads it, so an insertion
 * depends on the Complete before it.
 */
#include "grammar_navigator.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

#include "grammar_highlighter.h"

namespace {

// The symbol of a rule line as the run takes it: its name before the first
// ":", spaces left out, as the colours read the line.
QString SymbolOfLine(const QTextBlock& block) {
  // The scan ends at the first separator, so names after it do not count: "Som : [100] cijfer,
  // plus" gives "Som". A line without a symbol there gives an empty string.
  const QString text = block.text();
  const QList<GrammarHighlighter::Kind> kinds = GrammarHighlighter::KindsOf(text, block.blockNumber());
  QString symbol;
  for (qsizetype i = 0; i < kinds.size() && kinds[i] != GrammarHighlighter::Kind::Separator; ++i) {
    if (kinds[i] == GrammarHighlighter::Kind::Symbol) symbol += text[i];
  }
  return symbol;
}

}  // namespace

// The editor is the parent, and the completer and its model are children of this object, so all of
// them go when the editor goes.
GrammarNavigator::GrammarNavigator(QPlainTextEdit* editor)
    : QObject(editor), editor_(editor), completer_(new QCompleter(this)), names_(new QStringListModel(this)) {
  completer_->setModel(names_);
  completer_->setWidget(editor_);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  // The list comes in the order made for it: the closest names first.
  completer_->setModelSorting(QCompleter::UnsortedModel);
  // A click in the list.
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, &GrammarNavigator::Insert);
  // The list hands Enter and Esc to the editor first, which would take them
  // as a line break or the window's Cancel: this filter, installed after
  // the list's own, answers them before.
  completer_->popup()->installEventFilter(this);
  // Key presses arrive at the editor itself but mouse presses at its viewport, so both are
  // watched.
  editor_->installEventFilter(this);
  editor_->viewport()->installEventFilter(this);
}

// The walk starts at the second block, so the first line never defines a name.
QStringList GrammarNavigator::DefinedNames() const {
  QStringList names;
  QSet<QString> seen;
  for (QTextBlock block = editor_->document()->begin().next(); block.isValid(); block = block.next()) {
    const QString symbol = SymbolOfLine(block);
    if (!symbol.isEmpty() && !seen.contains(symbol)) {
      seen.insert(symbol);
      names << symbol;
    }
  }
  return names;
}

// The comparison is exact, case included, unlike the prefix match in Complete.
int GrammarNavigator::RuleLineOf(const QString& name) const {
  for (QTextBlock block = editor_->document()->begin().next(); block.isValid(); block = block.next()) {
    if (SymbolOfLine(block) == name) return block.blockNumber();
  }
  return -1;
}

GrammarNavigator::NameSpan GrammarNavigator::NameAround(const QTextCursor& at) const {
  const QTextBlock block = at.block();
  const QList<GrammarHighlighter::Kind> kinds = GrammarHighlighter::KindsOf(block.text(), block.blockNumber());
  const auto is_name = [&kinds](qsizetype i) {
    return i >= 0 && i < kinds.size() && kinds[i] == GrammarHighlighter::Kind::Symbol;
  };
  // The caret may stand just after the name, where one is being typed.
  qsizetype i = at.positionInBlock();
  // With the caret right behind "plus" in "plus: [100] *+.", column 4 is the colon, so i steps
  // back to 3 and the span covers columns 0 up to, not including, 4. At column 0 the step gives
  // -1, which is_name rejects.
  if (!is_name(i)) --i;
  if (!is_name(i)) return {};
  qsizetype start = i, end = i + 1;
  while (is_name(start - 1)) --start;
  while (is_name(end)) ++end;
  return {block.position() + static_cast<int>(start), block.position() + static_cast<int>(end)};
}

bool GrammarNavigator::GoToRule(const QTextCursor& at) {
  const NameSpan span = NameAround(at);
  if (span.start < 0) return false;
  QTextCursor name(editor_->document());
  name.setPosition(span.start);
  name.setPosition(span.end, QTextCursor::KeepAnchor);
  // SymbolOfLine yields names without spaces, so the selected text must lose them to match.
  const int line = RuleLineOf(name.selectedText().remove(QLatin1Char(' ')));
  if (line < 0) return false;
  // Kept only once a rule is found, so a failed jump adds no step to go back through.
  back_ << editor_->textCursor().position();
  QTextCursor rule(editor_->document()->findBlockByNumber(line));
  editor_->setTextCursor(rule);
  editor_->ensureCursorVisible();
  return true;
}

void GrammarNavigator::GoBack() {
  if (back_.isEmpty()) return;
  QTextCursor cursor = editor_->textCursor();
  // Kept positions do not follow edits, and the text may have become shorter: with a character
  // count of 31, a kept 40 becomes 30, the last valid position.
  cursor.setPosition(std::min(back_.takeLast(), editor_->document()->characterCount() - 1));
  editor_->setTextCursor(cursor);
  editor_->ensureCursorVisible();
}

void GrammarNavigator::Complete() {
  const QTextCursor caret = editor_->textCursor();
  completing_ = NameAround(caret);
  // Outside a name the span is empty, and so is the prefix, which makes every defined name a
  // candidate.
  if (completing_.start < 0) completing_ = {caret.position(), caret.position()};
  QTextCursor typed(editor_->document());
  typed.setPosition(completing_.start);
  // The prefix stops at the caret while completing_ covers the whole name: with the caret after
  // "cij" in "cijfer", "cij" is matched but all six letters are replaced.
  typed.setPosition(caret.position(), QTextCursor::KeepAnchor);
  const QString prefix = typed.selectedText();

  QStringList names;
  for (const QString& name : DefinedNames()) {
    if (name.startsWith(prefix, Qt::CaseInsensitive)) names << name;
  }
  // Closest first: the fewest letters still to come, then alphabetical.
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    // All names here share the prefix, so the shorter name has fewer letters to come: for "s",
    // "som" precedes "staart".
    return a.size() != b.size() ? a.size() < b.size() : a.compare(b, Qt::CaseInsensitive) < 0;
  });
  names_->setStringList(names);
  completer_->setCompletionPrefix(prefix);
  if (names.isEmpty()) return;
  QRect place = editor_->cursorRect();
  place.setWidth(completer_->popup()->sizeHintForColumn(0) + completer_->popup()->verticalScrollBar()->sizeHint().width());
  completer_->complete(place);
  // The first row is made current so that Enter takes the closest name without an arrow key.
  completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
}

void GrammarNavigator::Insert(const QString& name) {
  // The whole name the caret was in gives way to the chosen one.
  QTextCursor cursor(editor_->document());
  cursor.setPosition(completing_.start);
  // Typing can go on while the list is open, so the caret may have passed the recorded end: a span
  // of 7 to 9 with the caret now at 10 replaces 7 to 10.
  cursor.setPosition(std::max(completing_.end, editor_->textCursor().position()), QTextCursor::KeepAnchor);
  cursor.insertText(name);
  editor_->setTextCursor(cursor);
}

bool GrammarNavigator::eventFilter(QObject* watched, QEvent* event) {
  QAbstractItemView* const popup = completer_->popup();
  if (watched == popup && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Enter:
      case Qt::Key_Return:
      case Qt::Key_Tab: {
        const QString chosen = popup->currentIndex().data().toString();
        popup->hide();
        if (!chosen.isEmpty()) Insert(chosen);
        // Stopping the key here also keeps the completer from activating the same row, which would
        // insert the name twice.
        return true;
      }
      case Qt::Key_Escape:
        popup->hide();
        return true;
      default: break;
    }
  }
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F12 && key->modifiers() == Qt::NoModifier) {
      GoToRule(editor_->textCursor());
      return true;
    }
    if (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier) {
      GoBack();
      return true;
    }
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::ControlModifier) {
      Complete();
      return true;
    }
  }
  if (watched == editor_->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A Ctrl+click that leads to no rule falls through and stays an ordinary click for the editor.
    if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::ControlModifier &&
        GoToRule(editor_->cursorForPosition(mouse->position().toPoint()))) {
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
