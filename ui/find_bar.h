// The grammar editor's find bar: Ctrl+F finds, Ctrl+H also replaces.  While
// it is open it takes its room from the editor's, which its window makes
// smaller for it.
#pragma once

#include <QFrame>
#include <QTextDocument>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class FindBar : public QFrame {
  Q_OBJECT

 public:
  explicit FindBar(QPlainTextEdit* editor, QWidget* parent);

  QLineEdit* FindField = nullptr;
  QLineEdit* ReplaceField = nullptr;
  QPushButton* ReplaceButton = nullptr;     // "Vervang"
  QPushButton* ReplaceAllButton = nullptr;  // "Vervang alles"
  QLabel* Status = nullptr;                 // "niet gevonden"

 public slots:
  // Opens the bar, with the replace field or without it, the editor's
  // selection as the text to find.
  void OpenFind();
  void OpenReplace();
  void Close();
  // The next (previous) place of the text, from the caret on, round past
  // the end; false, and "niet gevonden", where there is none.
  bool FindNext();
  bool FindPrevious();
  // Replaces the found text under the selection and finds the next place.
  void ReplaceOne();
  // Replaces every place at once: one step of the undo history.
  void ReplaceAll();

 signals:
  // The bar opened or closed: its window gives it room or takes it back.
  void OpenChanged(bool open);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Open(bool replace);
  bool Find(QTextDocument::FindFlags flags);
  bool SelectionIsFound() const;

  QPlainTextEdit* editor_;
};
