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

#include "editor_line.h"

namespace {

using praatwiel::LinePart;

QString SymbolOfLine(const QTextBlock& block) { return praatwiel::SymbolOfEditorLine(block.text(), block.blockNumber()); }

}  // namespace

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
  editor_->installEventFilter(this);
  editor_->viewport()->installEventFilter(this);
  // The list hands what is typed on to the editor, but would keep offering
  // what fitted when it opened, and replace a range that no longer holds
  // the name.
  connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, &GrammarNavigator::FollowCaret);
  connect(editor_, &QPlainTextEdit::textChanged, this, &GrammarNavigator::FollowCaret);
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
  const QList<LinePart> parts = praatwiel::ReadEditorLine(block.text(), block.blockNumber()).parts;
  // The rule's symbol, or a name of a list.
  const auto is_name = [&parts](qsizetype i) {
    return i >= 0 && i < parts.size() && (parts[i] == LinePart::Symbol || parts[i] == LinePart::Name);
  };
  // The caret may stand just after the name, where one is being typed.
  qsizetype i = at.positionInBlock();
  if (!is_name(i)) --i;
  if (!is_name(i)) return {};
  // A name's spaces are its parts, so a name is one run of them.
  const LinePart part = parts[i];
  qsizetype start = i, end = i + 1;
  while (start > 0 && parts[start - 1] == part) --start;
  while (end < parts.size() && parts[end] == part) ++end;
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

GrammarNavigator::NameSpan GrammarNavigator::NameSlotAt(const QTextCursor& at) const {
  const NameSpan name = NameAround(at);
  if (name.start >= 0) return name;
  const QTextBlock block = at.block();
  const QString text = block.text();
  const QList<LinePart> parts = praatwiel::ReadEditorLine(text, block.blockNumber()).parts;
  qsizetype before = at.positionInBlock() - 1;
  while (before >= 0 && parts[before] == LinePart::Passed && text[before] == QLatin1Char(' ')) --before;
  // A list's next name comes after a comma, an alternative's first after
  // its chance.
  const bool name_may_begin = before >= 0 && (parts[before] == LinePart::Comma ||
                                              (parts[before] == LinePart::Chance && text[before] == QLatin1Char(']')));
  if (!name_may_begin) return {};
  return {at.position(), at.position()};
}

void GrammarNavigator::Complete() {
  const QTextCursor caret = editor_->textCursor();
  const NameSpan slot = NameSlotAt(caret);
  completer_->popup()->hide();
  if (slot.start < 0) return;
  completing_start_ = slot.start;
  QStringList names = DefinedNames();
  // Closest first: the fewest letters still to come, then alphabetical.
  // Among the names that begin alike that order does not depend on what is
  // typed, so the list can narrow it as one types.
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.size() != b.size() ? a.size() < b.size() : a.compare(b, Qt::CaseInsensitive) < 0;
  });
  names_->setStringList(names);
  Narrow();
}

void GrammarNavigator::FollowCaret() {
  // A list closed by a click elsewhere or by losing the focus stays closed.
  if (!completer_->popup()->isVisible()) {
    completing_start_ = -1;
    return;
  }
  Narrow();
}

void GrammarNavigator::Narrow() {
  if (completing_start_ < 0) return;
  QAbstractItemView* const popup = completer_->popup();
  const QTextCursor caret = editor_->textCursor();
  const NameSpan slot = NameSlotAt(caret);
  QTextCursor typed(editor_->document());
  if (slot.start == completing_start_) {
    typed.setPosition(slot.start);
    typed.setPosition(caret.position(), QTextCursor::KeepAnchor);
    completer_->setCompletionPrefix(typed.selectedText());
  }
  if (slot.start != completing_start_ || completer_->completionCount() == 0) {
    completing_start_ = -1;
    popup->hide();
    return;
  }
  QRect place = editor_->cursorRect();
  place.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
  completer_->complete(place);
  popup->setCurrentIndex(completer_->completionModel()->index(0, 0));
}

void GrammarNavigator::Insert(const QString& name) {
  // Only the name the caret is in gives way to the chosen one, as it stands
  // now.
  const NameSpan slot = NameSlotAt(editor_->textCursor());
  completing_start_ = -1;
  if (slot.start < 0) return;
  QTextCursor cursor(editor_->document());
  cursor.setPosition(slot.start);
  cursor.setPosition(slot.end, QTextCursor::KeepAnchor);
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
        return true;
      }
      case Qt::Key_Escape:
        completing_start_ = -1;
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
    if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::ControlModifier &&
        GoToRule(editor_->cursorForPosition(mouse->position().toPoint()))) {
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
