// "Handleiding": how to write a grammar and what the windows do, for a
// newcomer, inside the program.  The help window keeps its own worked
// example; this is the rest.
#pragma once

#include <QWidget>

class QTextBrowser;

class THandleiding : public QWidget {
  Q_OBJECT

 public:
  explicit THandleiding(QWidget* parent = nullptr);

  QTextBrowser* Text = nullptr;

  // The manual's text, as HTML.
  static QString Html();
};
