// "Statistiek": what the grammar in the editor, saved or not, makes,
// counted: its derivations and different sentences, the chance that a
// sentence ends and its mean length, the ten most probable sentences, and
// the chance of every length as a bar chart.  Worked out on a thread of its
// own from a copy of the text, for the text as it is when asked; a result
// for a text that has changed since is dropped.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "background_work.h"

class QChartView;
class QBarSet;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TStatistiek : public QWidget {
  Q_OBJECT

 public:
  // The list of sentences' columns.
  enum Column { kSentence, kChance };

  explicit TStatistiek(QPlainTextEdit* grammar, QWidget* parent = nullptr);
  ~TStatistiek() override;

  QLabel* Status = nullptr;  // at work, or the grammar changed since
  QLabel* Derivations = nullptr;
  QLabel* Sentences = nullptr;
  QLabel* Ending = nullptr;
  QLabel* MeanLength = nullptr;
  QLabel* TopNote = nullptr;
  QTreeWidget* Top = nullptr;  // the most probable sentences
  QChartView* LengthChart = nullptr;
  // The chart's bars: one per length from 0 on, so that a bar's place is its
  // length; null while there is no chart.
  QBarSet* LengthBars = nullptr;
  QLabel* LengthNote = nullptr;
  QPushButton* Recompute = nullptr;  // "Opnieuw berekenen"

 public slots:
  // The statistics of the grammar as it is now.
  void ComputeNow();

  // Results that came back from the window's work, shown or not: a count
  // or a recognition stopped by closing the window comes back soon.
  int WorkReturned() const { return work_.Returned(); }

 signals:
  // A result for the present text is shown.
  void Shown();
  // A result came for a text that has changed since, and is not shown.
  void Dropped();

 protected:
  // Closed, the window's count stops: nobody waits for it.  Shown again
  // with its parent, it counts anew.
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Result;
  // The statistics of one text, on the work's thread.
  static std::shared_ptr<const Result> Count(const std::string& bytes, std::stop_token stop);

  void GrammarChanged();
  // Whether the editor holds the text last asked for.
  bool TextIsAsked() const;
  void Show(const std::shared_ptr<const Result>& result);
  void ShowChart(const Result& result);

  QPlainTextEdit* grammar_;
  // Only the latest request's result is shown, and only while the editor
  // still holds the text it was asked for.
  std::string asked_;
  bool shown_ = false;    // a result is on the window
  bool changed_ = false;  // the text is no longer the one asked for
  bool count_when_shown_ = false;

  praatwiel::BackgroundWork<std::string, std::shared_ptr<const Result>> work_;
};
