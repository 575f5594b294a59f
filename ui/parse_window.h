// "Ontleed zin": how the grammar in the editor, saved or not, makes one
// sentence: its chance, and its most probable derivation as a tree whose
// nodes lead to their rules; for a text the grammar cannot make, where it
// stops and what could come next.  The work is done on a thread of its own,
// from a copy of the text, and done again when the grammar changes.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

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
  void SetQuietInterval(int milliseconds) { quiet_.setInterval(milliseconds); }

  // Takes `text` apart with the grammar as it is now, and again whenever it
  // changes while the window is open.
  void Explain(const QString& text);

  // The text the window takes apart.
  const QString& Text() const { return text_; }

 signals:
  // A result for the present grammar is shown.
  void Shown();

 private:
  class Worker;
  struct Result;

  void GrammarChanged();
  void ExplainNow();
  void Deliver(std::uint64_t generation, const std::shared_ptr<const Result>& result);
  void GoToRule(const QTreeWidgetItem* item);

  QPlainTextEdit* grammar_;
  QString text_;
  QTimer quiet_;
  // Counts the grammars asked for; a result for an earlier one is dropped.
  std::uint64_t generation_ = 0;
  std::unique_ptr<Worker> worker_;
};
