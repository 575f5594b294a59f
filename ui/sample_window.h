// "Voorbeeldzinnen": five sentences from the grammar as it stands in the
// editor, saved or not, made anew when the typing stops.  They are made on a
// thread of their own with an engine of their own, from a copy of the text:
// the run of "Maak Zinnen", its sentence list, the grammar file and the count
// field are never touched.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

#include "background_work.h"
#include "quiet_typing.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TVoorbeeldzinnen : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSentences = 5;

  explicit TVoorbeeldzinnen(QPlainTextEdit* grammar, QWidget* parent = nullptr);
  ~TVoorbeeldzinnen() override;

  QPlainTextEdit* Sentences = nullptr;
  QPushButton* NewSentences = nullptr;  // "Nieuwe zinnen"

  // How long the typing must rest before new sentences are made.
  void SetQuietInterval(int milliseconds) { quiet_.SetInterval(milliseconds); }

 public slots:
  // New sentences for the text as it is now.
  void MakeNow();

 signals:
  // A result for the present text is shown.
  void Shown();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Job {
    std::string bytes;
    std::uint64_t seed = 0;
  };

  void TextChanged();
  void Show(const QString& text);

  QPlainTextEdit* grammar_;
  QuietTyping quiet_;
  praatwiel::BackgroundWork<Job, QString> work_;
};
