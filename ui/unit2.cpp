/*
 * Builds a titled dialog whose one button closes it with result Accepted.
 */
#include "unit2.h"

#include <QPushButton>

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Over..."));
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}
