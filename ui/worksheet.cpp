/*
 * Makes the numbered items of a worksheet from a grammar and prints them in columns.
 * MakeWorksheetItems checks the grammar and then runs it with draws seeded by the sheet's number;
 * faults it expects come back as text in the sheet. PrintWorksheet knows nothing of grammars: it
 * measures the items, divides them in rows over pages, and only then draws, because each foot
 * names the total number of pages. The number in its look has to be the one the items were made
 * with, or the paper does not lead back to the same sheet.
 */
#include "worksheet.h"

#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "platform.h"
#include "praatwiel/check.h"
#include "praatwiel/different.h"
#include "praatwiel/engine.h"
#include "praatwiel/fault.h"
#include "praatwiel/random.h"
#include "text_host.h"

namespace {

// Sizes on paper, in points: items a pupil reads easily, a title above them.
constexpr double kItemPoints = 14;
constexpr double kTitlePoints = 20;
constexpr double kNamePoints = 12;
constexpr double kFootPoints = 9;
constexpr double kGutterMillimetres = 10;
constexpr double kMarginMillimetres = 15;

// Underline and italics are switched off because the font comes from outside and may carry them.
QFont Sized(QFont font, double points, bool bold) {
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setUnderline(false);
  font.setItalic(false);
  return font;
}

// A text laid out in lines of `width` device pixels; its height.
double LayOut(QTextLayout& layout, double width) {
  // A word wider than the line is broken inside, so that nothing sticks out of its column. The
  // lines keep their positions in the layout, which can be drawn later without being laid out
  // again.
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

// Underscores as far as `width` reaches: a line to write on, which also
// reads as one where the sheet is read as text.
QString Underscores(const QFontMetricsF& metrics, double width) {
  const double one = metrics.horizontalAdvance(QLatin1Char('_'));
  // Rounded down, so that the line stays within the width: 100 pixels with underscores of 8 gives
  // 12. There is at least one, also when a caption has left no room.
  return QString(std::max(1, static_cast<int>(std::floor(width / one))), QLatin1Char('_'));
}

}  // namespace

// If `fault` is filled in the answer, `items` is empty, on each path out of the function.
WorksheetItems MakeWorksheetItems(const std::string& grammar_bytes, int count, bool different, std::uint64_t number) {
  WorksheetItems sheet;
  try {
    const praatwiel::CheckResult check = praatwiel::CheckGrammar(grammar_bytes);
    for (const praatwiel::Finding& finding : check.findings) {
      // Only a finding of kind Fout stops the sheet; the run goes ahead with findings of other
      // kinds.
      if (finding.kind != praatwiel::FindingKind::Fout) continue;
      sheet.fault = praatwiel::FindingOnItsLine(finding, grammar_bytes);
      return sheet;
    }
    praatwiel::Generator draws(number);
    TextHost host(grammar_bytes);
    bool utf8 = false;
    if (different) {
      const praatwiel::DifferentSentences made = praatwiel::MakeDifferentSentences(host, count, draws);
      utf8 = made.grammar_is_utf8;
      sheet.note = QString::fromUtf8(made.message);
    } else {
      praatwiel::Engine engine(draws);
      engine.GenerateFromFile(host, count);
      utf8 = engine.GrammarIsUtf8;
    }
    // A sheet that the run could not finish is no sheet.
    if (!host.message.empty()) {
      sheet.fault = host.MessageText(utf8);
      return sheet;
    }
    sheet.items = host.SentenceTexts(utf8);
  } catch (const praatwiel::PlatformFault& fault) {
    sheet = {};
    sheet.fault = QString::fromStdString(praatwiel::FaultDisplayText(fault.what()));
  } catch (const std::bad_alloc&) {
    // Memory can run out after the note was set, so the sheet is emptied before the fault goes in.
    sheet = {};
    sheet.fault = QString::fromUtf8(praatwiel::kOutOfMemory);
  }
  return sheet;
}

// To be called before PrintWorksheet, which reads the printable area from the page layout when it
// starts.
void SetUpWorksheetPage(QPrinter& printer) {
  printer.setPageMargins(QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
                         QPageLayout::Millimeter);
}

// Returns an empty text, or a remark if a row did not fit on a page. Throws PlatformFault if the
// printer cannot begin or cannot give a new page.
QString PrintWorksheet(QPrinter& printer, const WorksheetLook& look, const QStringList& items) {
  QPainter painter;
  if (!painter.begin(&printer)) throw praatwiel::PlatformFault("Printing failed");
  const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
  const double width = paper.width();
  const double pixels_per_mm = printer.resolution() / 25.4;

  const QFont item_font = Sized(look.font, kItemPoints, false);
  const QFont title_font = Sized(look.font, kTitlePoints, true);
  const QFont name_font = Sized(look.font, kNamePoints, false);
  const QFont foot_font = Sized(look.font, kFootPoints, false);
  // Measured for the printer, not the screen, so that widths and heights are in the pixels that
  // are drawn in.
  const QFontMetricsF item_metrics(item_font, &printer);
  const QFontMetricsF name_metrics(name_font, &printer);
  const QFontMetricsF foot_metrics(foot_font, &printer);
  const double line = item_metrics.lineSpacing();

  // The foot of every page holds the sheet's number, so that the same
  // sheet can be made again from the paper.
  const double foot_height = foot_metrics.lineSpacing() * 1.5;
  const double body = paper.height() - foot_height;

  // The head of the first page.
  QTextLayout title(look.title, title_font, &printer);
  const double title_height = look.title.isEmpty() ? 0 : LayOut(title, width) + line * 0.6;
  QString name_line;
  if (look.name_line) {
    const QString name = QStringLiteral("Naam: "), date = QStringLiteral("   Datum: ");
    // Each share of the width includes its own caption; 0.58 and 0.38 together leave a small part
    // free at the right.
    name_line = name + Underscores(name_metrics, width * 0.58 - name_metrics.horizontalAdvance(name)) + date +
                Underscores(name_metrics, width * 0.38 - name_metrics.horizontalAdvance(date));
  }
  const double name_height = look.name_line ? name_metrics.lineSpacing() : 0;

  // The items, each laid out in its column: its number, then its text.
  const int columns = std::clamp(look.columns, 1, 3);
  const double gutter = kGutterMillimetres * pixels_per_mm;
  // With a width of 1000, gutters of 50 and three columns, each column gets (1000 - 100) / 3 =
  // 300.
  const double column_width = (width - gutter * (columns - 1)) / columns;
  // Room for the highest number and a space, so that the texts in a column all start at the same
  // place.
  const double number_width =
      item_metrics.horizontalAdvance(QString::number(std::max<qsizetype>(1, items.size())) + QLatin1Char('.')) +
      item_metrics.horizontalAdvance(QLatin1Char(' '));
  const double text_width = std::max(1.0, column_width - number_width);
  const QString answer = Underscores(item_metrics, text_width);
  const double answer_gap = line * 0.9;
  std::vector<std::unique_ptr<QTextLayout>> layouts;
  std::vector<double> text_heights, heights;
  for (const QString& item : items) {
    layouts.push_back(std::make_unique<QTextLayout>(item, item_font, &printer));
    // At least one line high, because the number beside the text takes a line.
    text_heights.push_back(std::max(LayOut(*layouts.back(), text_width), line));
    heights.push_back(text_heights.back() + (look.answer_lines ? answer_gap + line : 0));
  }

  // Rows across the columns, a row on the page where it fits whole.
  struct Row {
    int page;
    double top, height;
  };
  std::vector<Row> rows;
  QString note;
  const double row_gap = line * 0.8;
  int page = 0;
  // Without a title and a name line the items start at the very top, with no blank line above
  // them.
  const double first_top = title_height + name_height > 0 ? title_height + name_height + line : 0;
  double y = first_top;
  for (qsizetype first = 0; first < items.size(); first += columns) {
    double height = 0;
    for (qsizetype k = first; k < std::min<qsizetype>(first + columns, items.size()); ++k) {
      height = std::max(height, heights[static_cast<std::size_t>(k)]);
    }
    // Until a row is added, y holds exactly one of these two values, so comparing doubles for
    // equality works. A row on an empty page stays there however tall it is, as turning the page
    // again would not make room.
    const bool page_empty = y == (page == 0 ? first_top : 0.0);
    if (y + height > body && !page_empty) {
      ++page;
      y = 0;
    }
    if (y + height > body && note.isEmpty()) {
      note = QStringLiteral("Opgave %1 is langer dan een blad: wat niet past, staat er niet op.").arg(first + 1);
    }
    rows.push_back({page, y, height});
    y += height + row_gap;
  }
  // A sheet without items still has one page, with its head and foot.
  const int pages = page + 1;

  painter.setPen(Qt::black);
  // Not reset for each page: the rows are in page order, so every page goes on where the last one
  // stopped.
  std::size_t row = 0;
  for (int p = 0; p < pages; ++p) {
    if (p > 0 && !printer.newPage()) throw praatwiel::PlatformFault("Printing failed");
    if (p == 0) {
      if (!look.title.isEmpty()) title.draw(&painter, QPointF(0, 0));
      if (look.name_line) {
        painter.setFont(name_font);
        painter.drawText(QPointF(0, title_height + name_metrics.ascent()), name_line);
      }
    }
    for (; row < rows.size() && rows[row].page == p; ++row) {
      const Row& r = rows[row];
      painter.save();
      // Cuts off a row that is too tall just above the foot. The save and restore around it keep
      // the clipping away from the foot and the next row.
      painter.setClipRect(QRectF(0, r.top, width, std::min(r.height, body - r.top)));
      for (int c = 0; c < columns; ++c) {
        // With three columns, row 2 and column 1 give index 7, printed as item 8. The last row may
        // be shorter, which ends the loop.
        const std::size_t k = row * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c);
        if (k >= layouts.size()) break;
        const double x = c * (column_width + gutter);
        painter.setFont(item_font);
        painter.drawText(QRectF(x, r.top, number_width - item_metrics.horizontalAdvance(QLatin1Char(' ')), line),
                         Qt::AlignRight | Qt::AlignTop, QString::number(k + 1) + QLatin1Char('.'));
        layouts[k]->draw(&painter, QPointF(x + number_width, r.top));
        if (look.answer_lines) {
          // A text drawn at a point stands with its baseline there, hence the ascent. The answer
          // line follows its own item's text, not the tallest one in the row.
          painter.drawText(QPointF(x + number_width, r.top + text_heights[k] + answer_gap + item_metrics.ascent()), answer);
        }
      }
      painter.restore();
    }
    painter.setFont(foot_font);
    const QRectF foot(0, body, width, foot_height);
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Werkblad nummer %1").arg(look.number));
    painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("blad %1 van %2").arg(p + 1).arg(pages));
  }
  painter.end();
  return note;
}
