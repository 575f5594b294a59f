/*
 * Searches and replaces in an editor that it only points to, with the editor's own text cursor as
 * the state between calls. A find leaves its match selected there; the next find goes on from that
 * selection, and a single replacement overwrites it. Replacing everything works on separate
 * cursors instead, from the start of the document.
 */
#include "find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace {

// Letters are found whatever their case, as in most editors' find bars.
constexpr QTextDocument::FindFlags kPlain{};

}  // namespace

FindBar::FindBar(QPlainTextEdit* editor, QWidget* parent) : QFrame(parent), editor_(editor) {
  setObjectName(QStringLiteral("FindBar"));
  setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  setAutoFillBackground(true);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->addWidget(new QLabel(QStringLiteral("Zoek:"), this));
  FindField = new QLineEdit(this);
  FindField->setObjectName(QStringLiteral("FindField"));
  layout->addWidget(FindField, 1);
  ReplaceField = new QLineEdit(this);
  ReplaceField->setObjectName(QStringLiteral("ReplaceField"));
  ReplaceField->setPlaceholderText(QStringLiteral("vervang door"));
  layout->addWidget(ReplaceField, 1);
  ReplaceButton = new QPushButton(QStringLiteral("Vervang"), this);
  ReplaceButton->setObjectName(QStringLiteral("ReplaceButton"));
  layout->addWidget(ReplaceButton);
  ReplaceAllButton = new QPushButton(QStringLiteral("Vervang alles"), this);
  ReplaceAllButton->setObjectName(QStringLiteral("ReplaceAllButton"));
  layout->addWidget(ReplaceAllButton);
  Status = new QLabel(this);
  Status->setObjectName(QStringLiteral("Status"));
  // Room for its one message, always: the fields keep their width when it
  // comes and goes.
  Status->setFixedWidth(Status->fontMetrics().horizontalAdvance(QStringLiteral("niet gevonden")) + 8);
  layout->addWidget(Status);

  connect(FindField, &QLineEdit::returnPressed, this, &FindBar::FindNext);
  // textEdited comes only from the user's typing, so the setText in Open starts no search.
  connect(FindField, &QLineEdit::textEdited, this, [this] {
    // Typing finds from where the search started, as the text grows.
    QTextCursor cursor = editor_->textCursor();
    // Drops the selection but keeps its start. With "a" found at 10 to 11, typing "b" searches
    // from 10 and can grow the match to "ab"; from 11 it would skip it.
    cursor.setPosition(cursor.selectionStart());
    editor_->setTextCursor(cursor);
    FindNext();
  });
  connect(ReplaceField, &QLineEdit::returnPressed, this, &FindBar::ReplaceOne);
  connect(ReplaceButton, &QPushButton::clicked, this, &FindBar::ReplaceOne);
  connect(ReplaceAllButton, &QPushButton::clicked, this, &FindBar::ReplaceAll);
  hide();
}

void FindBar::Open(bool replace) {
  const QString selected = editor_->textCursor().selectedText();
  // A selection of one line is what the user wants to find; one of several
  // lines is not.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) FindField->setText(selected);
  for (QWidget* part : {static_cast<QWidget*>(ReplaceField), static_cast<QWidget*>(ReplaceButton),
                        static_cast<QWidget*>(ReplaceAllButton)}) {
    part->setVisible(replace);
  }
  Status->clear();
  // Asks whether the bar itself is hidden, whatever the state of its window, so that OpenChanged
  // reports only real changes: Ctrl+H on an open bar adds the replace field without a second
  // signal.
  const bool was_open = isVisibleTo(parentWidget());
  show();
  raise();
  if (!was_open) emit OpenChanged(true);
  FindField->setFocus();
  FindField->selectAll();
}

void FindBar::OpenFind() { Open(false); }

void FindBar::OpenReplace() { Open(true); }

void FindBar::Close() {
  const bool was_open = isVisibleTo(parentWidget());
  hide();
  if (was_open) emit OpenChanged(false);
  editor_->setFocus();
}

bool FindBar::Find(QTextDocument::FindFlags flags) {
  const QString text = FindField->text();
  if (text.isEmpty()) {
    Status->clear();
    return false;
  }
  QTextDocument* document = editor_->document();
  // The search starts behind the selection, or before it when going backward, so the current match
  // is not simply found again.
  QTextCursor found = document->find(text, editor_->textCursor(), flags | kPlain);
  if (found.isNull()) {
    // Round past the end (or the start) once.
    QTextCursor from(document);
    if (flags & QTextDocument::FindBackward) from.movePosition(QTextCursor::End);
    // A lone match is found again this way. When this fails too, the editor's cursor stays where
    // it was.
    found = document->find(text, from, flags | kPlain);
  }
  if (found.isNull()) {
    Status->setText(QStringLiteral("niet gevonden"));
    return false;
  }
  Status->clear();
  editor_->setTextCursor(found);
  return true;
}

bool FindBar::FindNext() { return Find({}); }

bool FindBar::FindPrevious() { return Find(QTextDocument::FindBackward); }

bool FindBar::SelectionIsFound() const {
  const QString selected = editor_->textCursor().selectedText();
  // Ignores case as the search does; otherwise a match "Zin" for "zin" would be passed over
  // instead of replaced.
  return !selected.isEmpty() && selected.compare(FindField->text(), Qt::CaseInsensitive) == 0;
}

void FindBar::ReplaceOne() {
  // A selection that is not a match is left alone: the next match is selected and replaced in the
  // same step. An empty search text ends here, since both tests fail.
  if (!SelectionIsFound() && !FindNext()) return;
  editor_->textCursor().insertText(ReplaceField->text());
  FindNext();
}

void FindBar::ReplaceAll() {
  const QString text = FindField->text();
  if (text.isEmpty()) return;
  QTextDocument* document = editor_->document();
  // Only brackets the edits: an edit block belongs to the document, so the insertions made through
  // the other cursor fall into the same undo step.
  QTextCursor edit(document);
  QTextCursor found = document->find(text, 0, kPlain);
  if (found.isNull()) {
    Status->setText(QStringLiteral("niet gevonden"));
    return;
  }
  edit.beginEditBlock();
  while (!found.isNull()) {
    found.insertText(ReplaceField->text());
    // Goes on behind the inserted text and never wraps, so a replacement that holds the search
    // text cannot loop: "a" by "aa" turns "aba" into "aabaa" and stops.
    found = document->find(text, found, kPlain);
  }
  edit.endEditBlock();
  Status->clear();
}

void FindBar::keyPressEvent(QKeyEvent* event) {
  // Esc closes the bar, and goes no further: in the window it would be the
  // Cancel button's key.
  if (event->key() == Qt::Key_Escape) {
    Close();
    return;
  }
  QFrame::keyPressEvent(event);
}
