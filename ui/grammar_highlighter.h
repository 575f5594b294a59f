// Colours for the grammar editor: names, words, chances, separators,
// comments and the mode line each in a colour of its own.  The highlighter
// does not read the line: the kinds come from the run's own parse of it
// (praatwiel/line_parts.h, carried over to the characters by editor_line.h),
// so that each character shows what "Maak Zinnen" will take it for.  Only
// the display changes: the text, its undo history and its modified flag stay
// as they are.
#pragma once

#include <QColor>
#include <QList>
#include <QSyntaxHighlighter>

class QPlainTextEdit;

// A large grammar is coloured where it is seen: the lines in sight and some
// around them at once, the others as they come into sight, so that loading
// a grammar of 100,000 lines costs little more than without colours.
class GrammarHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  // Plain: what the parse marks as passed over (spaces, text before a
  // chance, a repeat the run removes, what follows the last alternative or a
  // chance it cannot read).
  enum class Kind { Plain, Symbol, Word, Chance, Separator, Comment, ModeLine };

  explicit GrammarHighlighter(QPlainTextEdit* editor);

  // Off, the editor shows its text in one colour.
  void SetEnabled(bool on);

  // What each character of a line is, from the run's parse of it; line 0 is
  // the mode line.
  static QList<Kind> KindsOf(const QString& text, int line);

  // The colour of each kind, dark enough to read on the editor's yellow.
  static QColor ColourOf(Kind kind);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  // Colours the lines in sight that are not coloured yet.
  void ColourInSight();

  QPlainTextEdit* editor_;
  // The lines (0-based) coloured at once, those in sight and a margin.
  int near_first_ = 0;
  int near_last_ = 0;
  bool colouring_ = false;
};
