#include "grammar_memo.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform.h"
#include "praatwiel/check.h"
#include "praatwiel/text.h"

namespace praatwiel {

namespace {

// Quiet next to the yellow text: a darker yellow strip with olive numbers.
const QColor kMarginBackground{238, 232, 90};
const QColor kMarginRule{200, 190, 60};
const QColor kLineNumber{128, 120, 48};
const QColor kFoutMark{220, 0, 0};
const QColor kWaarschuwingMark{255, 140, 0};
const QColor kMarkOutline{90, 40, 0};

constexpr int kQuietMilliseconds = 300;
constexpr int kMarkSpace = 14;  // left of the numbers
constexpr int kNumberGap = 6;   // right of them, before the text

// The findings by block, in the encoding in which the run would show them:
// the run reads the saved bytes as UTF-8 when they are UTF-8 with a byte
// above 127, and as Windows-1252 otherwise.  The check writes its own words
// in that encoding too, but for a file all in ASCII, which reads the same
// either way, in UTF-8.
std::map<int, LineFindings> MarksOf(const std::string& bytes) {
  const CheckResult result = CheckGrammar(bytes);
  const bool ascii = std::none_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
  const TextEncoding encoding =
      ascii || IsUtf8WithNonAscii(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
  std::map<int, LineFindings> marks;
  std::map<int, int> fouts;  // per line: its faults come first, before its traps
  for (const Finding& finding : result.findings) {
    if (finding.line < 1) continue;
    LineFindings& line = marks[finding.line - 1];
    const QString text = DecodeBytes(finding.text, encoding);
    if (!finding.suggested_name.empty()) {
      line.name_fixes.push_back(
          {DecodeBytes(finding.unknown_name, encoding), DecodeBytes(finding.suggested_name, encoding)});
    }
    if (finding.chance_sum) line.chance_sum = *finding.chance_sum;
    if (finding.kind == FindingKind::Fout) {
      line.mark = LineMark::Fout;
      line.texts.insert(fouts[finding.line]++, QStringLiteral("fout: ") + text);
    } else {
      if (line.mark == LineMark::None) line.mark = LineMark::Waarschuwing;
      line.texts << QStringLiteral("waarschuwing: ") + text;
    }
  }
  return marks;
}

}  // namespace

class GrammarMemo::LineMargin final : public QWidget {
 public:
  explicit LineMargin(GrammarMemo* memo) : QWidget(memo), memo_(memo) {
    setObjectName(QStringLiteral("LineMargin"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
  }

  QSize sizeHint() const override { return {memo_->MarginWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { memo_->PaintMargin(event); }

  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      // The margin and the viewport share their top, so a height in one is
      // the same height in the other.
      if (!memo_->ShowFindingsAt(QPoint(0, help->pos().y()), help->globalPos())) {
        QToolTip::hideText();
        event->ignore();
      }
      return true;
    }
    return QWidget::event(event);
  }

 private:
  GrammarMemo* memo_;
};

namespace {

// New colours on a line mark the whole line, its break included, as changed
// text of the same length, and a key typed in the line is reported with it
// as one change.  The plain layout adds up what went and what came to find
// the last line touched, lands past the line, and repaints everything in
// sight, once per key: with colours that costs three times the key.  A
// change that stays within one line and leaves the number of lines as it
// was is laid out and repainted as that line alone.  (BM_TypeWithColours,
// one key and its rubbing out: 3.1 ms with colours against 0.5 ms without,
// before this; see the closing notes for after.)
class LineLayout final : public QPlainTextDocumentLayout {
 public:
  explicit LineLayout(QTextDocument* document)
      : QPlainTextDocumentLayout(document), lines_(document->blockCount()) {}

 protected:
  void documentChanged(int from, int removed, int added) override {
    const int lines = document()->blockCount();
    const QTextBlock block = document()->findBlock(from);
    const bool one_line =
        lines == lines_ && block.isValid() && added > 0 && from + added <= block.position() + block.length();
    lines_ = lines;
    if (one_line) {
      QPlainTextDocumentLayout::documentChanged(from, 0, 1);
    } else {
      QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }
  }

 private:
  int lines_;
};

}  // namespace

GrammarMemo::GrammarMemo(QWidget* parent) : QPlainTextEdit(parent), margin_(new LineMargin(this)) {
  auto* text = new QTextDocument(this);
  text->setDocumentLayout(new LineLayout(text));
  setDocument(text);
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMilliseconds);
  connect(&quiet_, &QTimer::timeout, this, &GrammarMemo::CheckNow);
  at_once_.setSingleShot(true);
  at_once_.setInterval(0);
  connect(&at_once_, &QTimer::timeout, this, &GrammarMemo::CheckNow);
  connect(this, &QPlainTextEdit::blockCountChanged, this, &GrammarMemo::UpdateMarginWidth);
  connect(this, &QPlainTextEdit::updateRequest, this, &GrammarMemo::UpdateMargin);
  connect(document(), &QTextDocument::contentsChange, this, &GrammarMemo::TextChanged);
  block_count_ = blockCount();
  UpdateMarginWidth();
}

GrammarMemo::~GrammarMemo() {
  // The editor's base parts outlive these members; whatever they still signal
  // while they go must not reach them.
  disconnect(document(), nullptr, this, nullptr);
  disconnect(this, nullptr, this, nullptr);
}

QWidget* GrammarMemo::Margin() const { return margin_; }

void GrammarMemo::SetLiveCheck(bool on) {
  if (on == live_check_) return;
  live_check_ = on;
  if (check_) check_->Drop();
  quiet_.stop();
  at_once_.stop();
  marks_.clear();
  margin_->update();
  if (on) CheckNow();
}

// ---------------------------------------------------------------------------
// The margin

int GrammarMemo::MarginWidth() const {
  int digits = 1;
  for (int count = std::max(1, blockCount()); count >= 10; count /= 10) ++digits;
  // Two places at least, so that the text does not move at the tenth line.
  digits = std::max(digits, 2);
  return kMarkSpace + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + kNumberGap;
}

void GrammarMemo::UpdateMarginWidth() {
  // Setting the margins lays the editor out anew, even when they stay.
  const int width = MarginWidth();
  if (viewportMargins().left() != width) setViewportMargins(width, 0, 0, 0);
  PlaceMargin();
}

void GrammarMemo::PlaceMargin() {
  // Beside the viewport only, so that the horizontal scroll bar below keeps
  // its whole length.
  const QRect text = viewport()->geometry();
  margin_->setGeometry(QRect(contentsRect().left(), text.top(), MarginWidth(), text.height()));
}

void GrammarMemo::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  PlaceMargin();
}

void GrammarMemo::showEvent(QShowEvent* event) {
  QPlainTextEdit::showEvent(event);
  if (check_when_shown_ && live_check_) at_once_.start();
  check_when_shown_ = false;
}

void GrammarMemo::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    UpdateMarginWidth();
    margin_->update();
  }
}

void GrammarMemo::UpdateMargin(const QRect& rect, int dy) {
  if (dy != 0) {
    margin_->scroll(0, dy);
  } else {
    margin_->update(0, rect.y(), margin_->width(), rect.height());
  }
  if (rect.contains(viewport()->rect())) UpdateMarginWidth();
}

void GrammarMemo::PaintMargin(QPaintEvent* event) {
  QPainter painter(margin_);
  painter.fillRect(event->rect(), kMarginBackground);
  painter.setPen(kMarginRule);
  painter.drawLine(margin_->width() - 1, event->rect().top(), margin_->width() - 1, event->rect().bottom());
  painter.setFont(font());

  const int number_right = margin_->width() - kNumberGap;
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  const int line_height = fontMetrics().height();
  while (block.isValid() && top <= event->rect().bottom()) {
    if (block.isVisible() && bottom >= event->rect().top()) {
      const int number = block.blockNumber();
      painter.setPen(kLineNumber);
      painter.drawText(0, top, number_right, line_height, Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(number + 1));
      if (const auto found = marks_.find(number); found != marks_.end()) {
        const QRect mark = MarkRect(number + 1);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(kMarkOutline, 1));
        painter.setBrush(found->second.mark == LineMark::Fout ? kFoutMark : kWaarschuwingMark);
        painter.drawEllipse(mark);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
      }
    }
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
  }
}

QRect GrammarMemo::MarkRect(int line) const {
  const QTextBlock block = document()->findBlockByNumber(line - 1);
  if (!block.isValid() || !block.isVisible()) return {};
  const QRectF place = blockBoundingGeometry(block).translated(contentOffset());
  if (place.bottom() < 0 || place.top() > viewport()->height()) return {};
  const int line_height = fontMetrics().height();
  const int size = std::clamp(line_height * 5 / 8, 6, 12);
  return {(kMarkSpace - size) / 2, qRound(place.top()) + (line_height - size) / 2, size, size};
}

// ---------------------------------------------------------------------------
// The findings as a tooltip

int GrammarMemo::BlockAtViewportY(int y) const {
  QTextBlock block = firstVisibleBlock();
  QRectF place = blockBoundingGeometry(block).translated(contentOffset());
  while (block.isValid() && place.top() <= y) {
    if (block.isVisible() && y < place.bottom()) return block.blockNumber();
    block = block.next();
    place.translate(0, place.height());
    place.setHeight(blockBoundingRect(block).height());
  }
  return -1;
}

bool GrammarMemo::ShowFindingsAt(const QPoint& viewport_pos, const QPoint& global_pos) {
  const QString text = FindingsOfLine(BlockAtViewportY(viewport_pos.y()) + 1);
  if (text.isEmpty()) return false;
  // Rich text, so that a symbol holding "<" shows as written and a long
  // finding stays on its line.
  QString shown = QStringLiteral("<p style='white-space:pre'>");
  shown += text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  shown += QStringLiteral("</p>");
  QToolTip::showText(global_pos, shown, this);
  return true;
}

bool GrammarMemo::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (!ShowFindingsAt(help->pos(), help->globalPos())) {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QPlainTextEdit::viewportEvent(event);
}

LineMark GrammarMemo::MarkOfLine(int line) const {
  const auto found = marks_.find(line - 1);
  return found == marks_.end() ? LineMark::None : found->second.mark;
}

QList<NameFix> GrammarMemo::NameFixesOfLine(int line) const {
  const auto found = marks_.find(line - 1);
  return found == marks_.end() ? QList<NameFix>() : found->second.name_fixes;
}

std::optional<qint64> GrammarMemo::ChanceSumOfLine(int line) const {
  const auto found = marks_.find(line - 1);
  return found == marks_.end() ? std::nullopt : found->second.chance_sum;
}

QString GrammarMemo::FindingsOfLine(int line) const {
  const auto found = marks_.find(line - 1);
  return found == marks_.end() ? QString() : found->second.texts.join(QLatin1Char('\n'));
}

std::vector<int> GrammarMemo::MarkedLines() const {
  std::vector<int> lines;
  for (const auto& [block, findings] : marks_) lines.push_back(block + 1);
  return lines;
}

// ---------------------------------------------------------------------------
// The live check

void GrammarMemo::TextChanged(int position, int removed, int added) {
  if (check_) check_->Drop();
  const QTextDocument* text = document();
  const int count = text->blockCount();
  const int delta = count - block_count_;
  block_count_ = count;

  // A whole new text (a file loaded, a text set, everything replaced) is
  // checked at once, though not before the load has also set the encoding the
  // text will be saved in; its old marks are gone with the old text.
  if (position == 0 && added > 0 && added >= text->characterCount() - 1) {
    if (!marks_.empty()) {
      marks_.clear();
      margin_->update();
    }
    if (live_check_) {
      quiet_.stop();
      at_once_.start();
    }
    return;
  }

  // The old lines first..first+gone made way for first..first+came: a mark
  // below them moves with its line, a mark on a line that went goes with it.
  // Until the check has run again that is the best guess, and it keeps marks
  // from jumping onto the wrong lines as lines are typed or joined.
  if (!marks_.empty()) {
    const QTextBlock first_block = text->findBlock(position);
    const int first = first_block.blockNumber();
    const int came = text->findBlock(std::min(position + added, text->characterCount() - 1)).blockNumber() - first;
    const int gone = came - delta;
    // Lines typed in front of a line push the whole line down.
    const bool pushed = removed == 0 && position == first_block.position() && came > 0;
    std::map<int, LineFindings> moved;
    for (auto& [block, findings] : marks_) {
      if (block < first || (block == first && !pushed)) {
        moved.emplace(block, std::move(findings));
      } else if (block == first) {
        moved.emplace(first + came, std::move(findings));
      } else if (block > first + gone) {
        moved.emplace(block + delta, std::move(findings));
      } else if (block == first + gone) {
        // The end of the last line that went is joined to the first one.
        moved.emplace(first, std::move(findings));
      }
    }
    if (moved.size() != marks_.size() || delta != 0 || pushed) margin_->update();
    marks_ = std::move(moved);
  }
  if (live_check_) quiet_.start();
}

void GrammarMemo::CheckNow() {
  quiet_.stop();
  at_once_.stop();
  if (!live_check_) return;
  // A hidden editor is checked when it shows: the window starts hidden with
  // an empty text, and the program's start need not wait for its check.
  if (!isVisible()) {
    check_when_shown_ = true;
    return;
  }
  if (!check_) {
    check_ = std::make_unique<BackgroundWork<std::string, Marks>>(
        this,
        [](const std::string& bytes, std::stop_token) -> Marks {
          try {
            return MarksOf(bytes);
          } catch (const std::exception&) {
            // A check that cannot finish shows nothing rather than take the
            // editor down; the next change tries again.
            return std::nullopt;
          }
        },
        [this](Marks marks) { CheckReturned(std::move(marks)); });
  }
  check_->Submit(EditorFileBytes(this).toStdString());
}

void GrammarMemo::CheckReturned(Marks marks) {
  if (!live_check_ || !marks) return;
  ++checks_shown_;
  marks_ = std::move(*marks);
  margin_->update();
}

}  // namespace praatwiel
