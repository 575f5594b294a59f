// The help window: the rule syntax explained with a worked example.
#pragma once

#include <QWidget>

class QPlainTextEdit;

class TForm5 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm5(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1 = nullptr;
};
