// A line of the grammar editor as the run reads it, character by character:
// the engine's parts of the line's bytes (praatwiel/line_parts.h), carried
// over to the characters of the editor's text.  The colours, F12, the
// completion and the quick fixes all read a line through this, so that each
// shows what "Maak Zinnen" will read.
#pragma once

#include <QList>
#include <QString>

#include "praatwiel/line_parts.h"

namespace praatwiel {

struct EditorLine {
  QList<LinePart> parts;  // one for each character (UTF-16 unit) of the text
  // Each alternative's chance that the run reads, in characters.
  struct Chance {
    int begin = 0, end = 0;
    qint64 value = 0;
  };
  QList<Chance> chances;
  qint64 sum = 0;     // of those chances
  bool rule = false;  // every alternative read, the chances adding up to 100
};

// `block` is the line's number in the editor, 0 being the mode line.
EditorLine ReadEditorLine(const QString& text, int block);

// The symbol of the line's rule as the run takes it (the parts' symbol, its
// spaces left out), read no further than that; empty where the line has
// none.
QString SymbolOfEditorLine(const QString& text, int block);

}  // namespace praatwiel
