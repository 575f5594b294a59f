// Colours for the grammar editor: names, words, chances, separators,
// comments and the mode line each in a colour of its own, as the run reads
// the line.  Only the display changes: the text, its undo history and its
// modified flag stay as they are.
#pragma once

#include <QColor>
#include <QList>
#include <QSyntaxHighlighter>

class QTextDocument;

class GrammarHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  // Plain: what the run passes over (spaces, text before a chance).
  enum class Kind { Plain, Symbol, Word, Chance, Separator, Comment, ModeLine };

  explicit GrammarHighlighter(QTextDocument* document);

  // What each character of a line is, as the run reads it; line 0 is the
  // mode line.
  static QList<Kind> KindsOf(const QString& text, int line);

  // The colour of each kind, dark enough to read on the editor's yellow.
  static QColor ColourOf(Kind kind);

 protected:
  void highlightBlock(const QString& text) override;
};
