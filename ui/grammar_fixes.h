// Fixes the check is sure of, in the context menu of a line with a finding:
// "Vervang door [naam]" for a name that no rule rewrites where the check
// names the one meant, and "Maak de som 100" for a rule line whose chances
// add up to another number.  Each fix is one step of the undo history.
#pragma once

#include <QList>
#include <QObject>

class QAction;

namespace praatwiel {
class GrammarMemo;
}

class GrammarFixes : public QObject {
  Q_OBJECT

 public:
  explicit GrammarFixes(praatwiel::GrammarMemo* editor);

  // The fixes for line `block` (0-based) as the last check found it, as
  // actions that apply them, owned by `parent`.
  QList<QAction*> FixesFor(int block, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  praatwiel::GrammarMemo* editor_;
};
