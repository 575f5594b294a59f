// The grammar editor's text field: a plain text editor with the line numbers
// in a margin at its left and the grammar check's marks beside them.  The
// check reads the editor's text as a save would write it, a short moment
// after the typing stops (at once when a whole new text comes in), on a
// thread of its own, so that typing never waits for it.  It only reads: the
// text, the file and the run are never touched.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "background_work.h"

namespace praatwiel {

enum class LineMark { None, Waarschuwing, Fout };

// What the check found on one line, ready to show.
// A name that no rule rewrites and the defined name the check offers for it.
struct NameFix {
  QString unknown;
  QString suggested;
};

struct LineFindings {
  LineMark mark = LineMark::None;
  QStringList texts;  // "fout: ..." first, then "waarschuwing: ...", each in the check's order
  QList<NameFix> name_fixes;
  std::optional<qint64> chance_sum;  // where the chances add up to another number than 100
};

class GrammarMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit GrammarMemo(QWidget* parent = nullptr);
  ~GrammarMemo() override;

  // The check after each change; off, the margin shows only line numbers.
  void SetLiveCheck(bool on);
  bool LiveCheck() const { return live_check_; }
  // The quiet moment after the last change before the check starts.
  void SetQuietInterval(int milliseconds) { quiet_.setInterval(milliseconds); }
  int QuietInterval() const { return quiet_.interval(); }
  // Checks the text as it is now, without waiting for a pause; a hidden
  // editor, once it shows.
  void CheckNow();

  // Lines are counted from 1, the first line of the text being line 1, as the
  // run's messages count them.
  LineMark MarkOfLine(int line) const;
  QString FindingsOfLine(int line) const;  // the tooltip's text, empty without findings
  QList<NameFix> NameFixesOfLine(int line) const;
  std::optional<qint64> ChanceSumOfLine(int line) const;
  std::vector<int> MarkedLines() const;
  // Where a visible line's mark is painted, in the margin's coordinates; an
  // empty rectangle when the line is out of sight.
  QRect MarkRect(int line) const;

  QWidget* Margin() const;
  // Results of the check that came back, and those of them that were shown
  // (the others were for a text that had changed meanwhile).
  int ChecksReturned() const { return check_ ? check_->Returned() : 0; }
  int ChecksShown() const { return checks_shown_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  class LineMargin;
  friend class LineMargin;

  int MarginWidth() const;
  void UpdateMarginWidth();
  void PlaceMargin();
  void UpdateMargin(const QRect& rect, int dy);
  void PaintMargin(QPaintEvent* event);
  bool ShowFindingsAt(const QPoint& viewport_pos, const QPoint& global_pos);
  // The block under a point of the viewport, or -1 below the last line.
  int BlockAtViewportY(int y) const;

  // A check's marks by block number; nothing where it could not finish
  // (memory ran out).
  using Marks = std::optional<std::map<int, LineFindings>>;
  void TextChanged(int position, int removed, int added);
  void CheckReturned(Marks marks);

  LineMargin* margin_ = nullptr;
  QTimer quiet_;
  QTimer at_once_;  // the next turn of the event loop, when a load has finished
  bool live_check_ = true;
  bool check_when_shown_ = false;
  int block_count_ = 1;
  // By block number (0-based); between a change and its check the marks move
  // with the lines they stand on.
  std::map<int, LineFindings> marks_;
  // The check of the latest text, on a thread of its own once there is
  // something to check; a result for a text that is no longer there is
  // dropped.
  std::unique_ptr<BackgroundWork<std::string, Marks>> check_;
  int checks_shown_ = 0;
};

}  // namespace praatwiel
