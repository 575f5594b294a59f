// The about box: names the program and its version.
#pragma once

#include <QDialog>

class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QPushButton* OKButton = nullptr;
};
