/*
 * Builds a titled window with one text box, deleted with it.
 */
#include "unit5.h"

#include <QPlainTextEdit>

TForm5::TForm5(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Uitleg Praatwiel"));
  Memo1 = new QPlainTextEdit(this);
}
