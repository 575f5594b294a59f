#include "printing.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cerrno>
#include <memory>

#include "platform.h"
#include "praatwiel/fault.h"

void SetUpPaper(QPrinter& printer) { printer.setPageSize(QPageSize(QPageSize::A4)); }

void WritePdf(const QString& path, const std::function<void(QPrinter&)>& print) {
  // The printer writes its file only as it ends, and says nothing when it
  // cannot: whether the file may be written is found out first, with the
  // system's reason.
  const std::string name = praatwiel::PathBytes(path);
  if (QFileInfo(path).isDir()) throw praatwiel::CannotCreateFile(name, EISDIR);
  {
    QFile probe(path);
    errno = 0;
    if (!probe.open(QIODevice::WriteOnly)) throw praatwiel::CannotCreateFile(name, errno ? errno : EACCES);
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  SetUpPaper(printer);
  printer.setDocName(QFileInfo(path).fileName());
  print(printer);
  if (QFileInfo(path).size() == 0) throw praatwiel::PlatformFault("Stream write error");
}

namespace {

// A face set in pixels for the screen is set in points on paper, at the
// same size it has on a screen of 96 dots per inch.
QFont PaperFont(QFont font) {
  if (font.pixelSize() > 0) font.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
  return font;
}

// The printed page as a document: the header, then the list's lines that
// hold text, numbered from 1.
std::unique_ptr<QTextDocument> SentencesDocument(const QPlainTextEdit* sentences, const QString& grammar_file,
                                                 const QDate& date) {
  auto document = std::make_unique<QTextDocument>();
  const QFont font = PaperFont(sentences->font());
  document->setDefaultFont(font);
  QTextCursor cursor(document.get());

  QTextCharFormat header;
  QFont bold = font;
  bold.setBold(true);
  header.setFont(bold);
  const QString name =
      grammar_file.isEmpty() ? QStringLiteral("(geen grammatica)") : QFileInfo(grammar_file).fileName();
  cursor.insertText(name + QStringLiteral(" \u2014 ") + QLocale(QLocale::Dutch).toString(date, QLocale::LongFormat),
                    header);

  QTextBlockFormat spaced;
  spaced.setTopMargin(QFontMetricsF(font).lineSpacing());
  QTextListFormat numbered;
  numbered.setStyle(QTextListFormat::ListDecimal);
  QTextCharFormat plain;
  plain.setFont(font);
  QTextList* list = nullptr;
  // An empty line (the list starts with one) is no sentence and gets no number.
  for (QTextBlock line = sentences->document()->begin(); line.isValid(); line = line.next()) {
    if (line.text().trimmed().isEmpty()) continue;
    cursor.insertBlock(list == nullptr ? spaced : QTextBlockFormat(), plain);
    if (list == nullptr) {
      list = cursor.createList(numbered);
    } else {
      list->add(cursor.block());
    }
    cursor.insertText(line.text(), plain);
  }
  return document;
}

}  // namespace

bool NoSentencesToPrint(const QPlainTextEdit* sentences) {
  for (QTextBlock line = sentences->document()->begin(); line.isValid(); line = line.next()) {
    if (!line.text().trimmed().isEmpty()) return false;
  }
  return true;
}

void PrintSentences(QPrinter& printer, const QPlainTextEdit* sentences, const QString& grammar_file,
                    const QDate& date) {
  const std::unique_ptr<QTextDocument> document = SentencesDocument(sentences, grammar_file, date);
  document->print(&printer);
}

void ExportSentencesPdf(const QString& path, const QPlainTextEdit* sentences, const QString& grammar_file,
                        const QDate& date) {
  WritePdf(path, [&](QPrinter& printer) { PrintSentences(printer, sentences, grammar_file, date); });
}
