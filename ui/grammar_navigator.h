// Finding one's way in a grammar: F12 or Ctrl+click on a name goes to the
// rule line the run uses for it, Alt+Left goes back, and Ctrl+Space offers
// the names the grammar defines.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QCompleter;
class QPlainTextEdit;
class QStringListModel;
class QTextCursor;

class GrammarNavigator : public QObject {
  Q_OBJECT

 public:
  explicit GrammarNavigator(QPlainTextEdit* editor);

  // The names that rule lines define, each once, in the order of their first
  // rule line.
  QStringList DefinedNames() const;
  // The line (0-based) of the first rule line of `name`, the one the run
  // uses; -1 when none defines it.
  int RuleLineOf(const QString& name) const;

  // The caret to the rule line of the name at `at`; the place left is kept
  // for GoBack.  False when `at` is in no name, or the name has no rule.
  bool GoToRule(const QTextCursor& at);
  void GoBack();
  // Lists the defined names that begin with the part of the name before the
  // caret, the closest first; nothing where no name can stand (a comment, a
  // word, a chance, the mode line).  The list follows the caret as one types
  // on, and closes when nothing fits or the caret leaves the name.
  void Complete();

  QCompleter* Completer() const { return completer_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct NameSpan {
    int start = -1;  // in the document
    int end = -1;
  };
  // The name around a position of the document, as the run reads the line.
  NameSpan NameAround(const QTextCursor& at) const;
  // The name the caret is in or just after, or an empty span at the caret
  // where a name of the line may begin; none where no name can stand.
  NameSpan NameSlotAt(const QTextCursor& at) const;
  // While the list is up: its names narrowed to what is typed now, or the
  // list closed.
  void FollowCaret();
  void Narrow();
  void Insert(const QString& name);

  QPlainTextEdit* editor_;
  QList<int> back_;
  QCompleter* completer_;
  QStringListModel* names_;
  // Where the name being completed begins: the list closes when the caret
  // leaves it.
  int completing_start_ = -1;
};
