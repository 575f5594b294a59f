// "Ontleed zin": how the grammar in the editor, saved or not, makes one
// sentence: its chance, and its most probable derivation as a tree whose
// nodes lead to their rules; for a text the grammar cannot make, where it
// stops and what could come next.  The work is done on a thread of its own,
// from a copy of the text, and done again when the grammar changes.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "background_work.h"
#include "quiet_typing.h"

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace praatwiel {
struct Recognition;
}

class TOntleedZin : public QWidget {
  Q_OBJECT

 public:
  // The tree's columns.
  enum Column { kSymbol, kLine, kChance, kWords };

  explicit TOntleedZin(QPlainTextEdit* grammar, QWidget* parent = nullptr);
  ~TOntleedZin() override;

  QLabel* Sentence = nullptr;     // the text, the part the grammar cannot make in red
  QLabel* Chance = nullptr;       // "Kans: 1 op 71 (1,4 %)"
  QLabel* Explanation = nullptr;  // where an unmade text stops, or the grammar's fout
  QTreeWidget* Tree = nullptr;

  // How long the typing in the grammar must rest before the text is taken
  // apart again.
  void SetQuietInterval(int milliseconds) { quiet_.SetInterval(milliseconds); }

  // Takes `text` apart with the grammar as it is now, and again whenever it
  // changes while the window is open.
  void Explain(const QString& text);

  // The text the window takes apart.
  const QString& Text() const { return text_; }

  // Results that came back from the window's work, shown or not: a count
  // or a recognition stopped by closing the window comes back soon.
  int WorkReturned() const { return work_.Returned(); }

 signals:
  // A result for the present grammar is shown.
  void Shown();

 protected:
  // Closed, the window's work stops: nobody waits for it.  Shown again with
  // its parent, it takes the text apart anew.
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Result;
  struct Job {
    std::string grammar;
    QString text;
  };
  // One text taken apart, on the work's thread.
  static std::shared_ptr<const Result> Analyse(const Job& job, std::stop_token stop);

  void GrammarChanged();
  void ExplainNow();
  void Show(const std::shared_ptr<const Result>& result);
  void GoToRule(const QTreeWidgetItem* item);

  QPlainTextEdit* grammar_;
  QString text_;
  QuietTyping quiet_;
  bool explain_when_shown_ = false;
  // A result for a grammar that has changed since is dropped.
  praatwiel::BackgroundWork<Job, std::shared_ptr<const Result>> work_;
};
