// Bestand > "Werkblad…": the worksheet made of the grammar in the editor,
// read back from the PDF it prints, with scripted dialogs.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "file_bytes.h"
#include "grammar_editor.h"
#include "main_window.h"
#include "platform.h"
#include "praatwiel/different.h"
#include "praatwiel/engine.h"
#include "praatwiel/random.h"
#include "windows_fixture.h"
#include "worksheet_window.h"

namespace {

// The run's sentences for a grammar's bytes, kept.
class Sentences final : public praatwiel::RunHost {
 public:
  explicit Sentences(QByteArray bytes) : bytes_(bytes.toStdString()) {}
  std::string CountText() override { return {}; }
  void SetCountText(const std::string&) override {}
  std::string GrammarFile() override { return "g"; }
  std::string ReadGrammarFile(const std::string&) override { return bytes_; }
  void SetCurrentLine(std::int32_t) override {}
  void AppendSentence(const std::string& sentence) override { made << QString::fromStdString(sentence); }
  void ShowError(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  void GotoGrammarLine() override {}
  void ShowEditor() override {}
  QStringList made;

 private:
  std::string bytes_;
};

// What `praatwiel-cli --seed NUMBER [--verschillend]` makes of the bytes.
QStringList EngineSentences(const QByteArray& bytes, int count, bool different, std::uint64_t number) {
  Sentences host(bytes);
  praatwiel::Generator draws(number);
  if (different) {
    praatwiel::MakeDifferentSentences(host, count, draws);
  } else {
    praatwiel::Engine engine(draws);
    engine.GenerateFromFile(host, count);
  }
  return host.made;
}

// The text of a PDF as pdftotext lays it out, its pages split at form feeds.
QString PdfText(const QString& pdf) {
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (pdftotext.isEmpty()) return QStringLiteral("<pdftotext is missing: scripts/install-deps.sh installs poppler-utils>");
  QProcess reader;
  reader.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  if (!reader.waitForFinished(60000) || reader.exitCode() != 0) return QStringLiteral("<pdftotext failed>");
  return QString::fromUtf8(reader.readAllStandardOutput());
}

// Where pdftotext finds each word of each page, in points from the top.
struct PdfWord {
  QString text;
  double top, bottom;
};
QList<QList<PdfWord>> PdfWords(const QString& pdf) {
  QList<QList<PdfWord>> pages;
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (pdftotext.isEmpty()) return pages;
  QProcess reader;
  reader.start(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  if (!reader.waitForFinished(60000) || reader.exitCode() != 0) return pages;
  static const QRegularExpression tag(
      QStringLiteral("<page |<word xMin=\"[^\"]*\" yMin=\"([^\"]*)\" xMax=\"[^\"]*\" yMax=\"([^\"]*)\">([^<]*)</word>"));
  const QString html = QString::fromUtf8(reader.readAllStandardOutput());
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    if (match.captured(0) == QStringLiteral("<page ")) {
      pages.append(QList<PdfWord>());
    } else if (!pages.isEmpty()) {
      pages.back().append({match.captured(3), match.captured(1).toDouble(), match.captured(2).toDouble()});
    }
  }
  return pages;
}

// "k." and the item's text, as a word of a line.
QRegularExpression ItemPattern(int number, const QString& text) {
  return QRegularExpression(QStringLiteral("(^|\\s)%1\\.\\s+%2(\\s|$)").arg(number).arg(QRegularExpression::escape(text)));
}

bool OnlyUnderscores(const QString& line, int runs) {
  static const QRegularExpression run(QStringLiteral("_{10,}"));
  if (line.trimmed().isEmpty() || !QString(line).remove(QLatin1Char('_')).trimmed().isEmpty()) return false;
  return line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() == runs;
}

const QString kExamples = QStringLiteral(PRAATWIEL_EXAMPLES);

}  // namespace

class WorksheetTest : public WindowsFixture {
  Q_OBJECT

 private slots:
  // Thirty different sums in two columns with answer lines: the title, the
  // name line, the items in the sheet's order, a row of two to a line with
  // their answer lines under them, and the number at the foot.  The same
  // number gives the same text again, printed or saved; another number
  // another sheet.
  void sheetOfDifferentSums() {
    const QString grammar = CopyExample(QStringLiteral("sommen.grammatica"));
    TWerkblad* sheet = OpenSheet(grammar);
    QVERIFY(sheet);
    QCOMPARE(sheet->Titel->text(), QStringLiteral("sommen"));
    QVERIFY(sheet->Verschillend->isChecked());
    QVERIFY(sheet->Antwoordlijnen->isChecked());
    QVERIFY(sheet->NaamEnDatum->isChecked());
    QCOMPARE(sheet->Aantal->maximum(), 200);
    QCOMPARE(sheet->Kolommen->maximum(), 3);
    QVERIFY(sheet->Bron->text().contains(QStringLiteral("editor")));
    QVERIFY(sheet->Bron->text().contains(QStringLiteral("nog niet is opgeslagen")));
    sheet->Kolommen->setValue(2);
    Settle(sheet, [&] { sheet->Aantal->setValue(30); });
    Settle(sheet, [&] { sheet->Nummer->setText(QStringLiteral("4821")); });
    QCOMPARE(sheet->Blad->currentWidget(), static_cast<QWidget*>(sheet->Voorbeeld));
    QVERIFY(sheet->Afdrukken->isEnabled() && sheet->OpslaanPdf->isEnabled());
    QCOMPARE(sheet->Melding->text(), QString());

    const QStringList items = sheet->Sheet().items;
    QCOMPARE(items, EngineSentences(ReadAll(grammar), 30, true, 4821));
    QCOMPARE(std::set<QString>(items.begin(), items.end()).size(), std::size_t{30});

    const QString pdf = SavePdf(sheet, QStringLiteral("eerste.pdf"));
    QCOMPARE(fake_->dialogs.back().file_name, dir_->filePath(QStringLiteral("sommen-werkblad-4821.pdf")));
    QCOMPARE(fake_->dialogs.back().filter, QStringLiteral("PDF-bestand|*.pdf"));
    const QString text = PdfText(pdf);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY2(lines.value(0).trimmed() == QStringLiteral("sommen"), qPrintable(text));
    qsizetype at = 1;
    while (at < lines.size() && lines[at].trimmed().isEmpty()) ++at;
    QVERIFY2(QRegularExpression(QStringLiteral("^Naam: _{10,}\\s+Datum: _{10,}$")).match(lines.value(at).trimmed()).hasMatch(),
             qPrintable(text));
    for (int row = 0; row < 15; ++row) {
      const int left = 2 * row, right = left + 1;
      const QRegularExpression first = ItemPattern(left + 1, items.value(left)), second = ItemPattern(right + 1, items.value(right));
      qsizetype found = at + 1;
      while (found < lines.size() && !first.match(lines[found]).hasMatch()) ++found;
      QVERIFY2(found < lines.size(), qPrintable(QStringLiteral("item %1 in order in:\n").arg(left + 1) + text));
      const QRegularExpressionMatch beside = second.match(lines[found]);
      QVERIFY2(beside.hasMatch() && beside.capturedStart() > first.match(lines[found]).capturedStart(),
               qPrintable(lines[found]));
      qsizetype answer = found + 1;
      while (answer < lines.size() && lines[answer].trimmed().isEmpty()) ++answer;
      QVERIFY2(OnlyUnderscores(lines.value(answer), 2), qPrintable(lines.value(answer)));
      at = answer;
    }
    QVERIFY2(text.contains(QStringLiteral("Werkblad nummer 4821")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("blad 1 van 2")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("31.")), qPrintable(text));

    // The same number again, saved and printed: the same text.
    Settle(sheet, [&] { sheet->Nummer->setText(QStringLiteral("4822")); });
    QVERIFY(sheet->Sheet().items != items);
    const QString other = PdfText(SavePdf(sheet, QStringLiteral("ander.pdf")));
    QVERIFY(other != text);
    Settle(sheet, [&] { sheet->Nummer->setText(QStringLiteral("4821")); });
    QCOMPARE(PdfText(SavePdf(sheet, QStringLiteral("weer.pdf"))), text);
    fake_->print_to = dir_->filePath(QStringLiteral("afgedrukt.pdf"));
    QTest::mouseClick(sheet->Afdrukken, Qt::LeftButton);
    QCOMPARE(fake_->print_dialogs, 1);
    QCOMPARE(PdfText(*fake_->print_to), text);
    QVERIFY(fake_->boxes.empty());
    // Nothing of "Maak Zinnen" is touched.
    QCOMPARE(Form3->MemoZinnen->toPlainText(), QStringLiteral("\n"));
    QCOMPARE(Form1->GrammarFile, grammar);
  }

  // One, two or three items to a line, in order, each with its answer line
  // or without.
  void columns_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("answers");
    QTest::newRow("1, answer lines") << 1 << true;
    QTest::newRow("2, answer lines") << 2 << true;
    QTest::newRow("3, answer lines") << 3 << true;
    QTest::newRow("3, none") << 3 << false;
  }
  void columns() {
    QFETCH(int, columns);
    QFETCH(bool, answers);
    TWerkblad* sheet = OpenSheet(CopyExample(QStringLiteral("sommen.grammatica")));
    QVERIFY(sheet);
    sheet->Kolommen->setValue(columns);
    sheet->Antwoordlijnen->setChecked(answers);
    sheet->NaamEnDatum->setChecked(false);
    sheet->Titel->setText(QStringLiteral("Plussommen"));
    Settle(sheet, [&] { sheet->Aantal->setValue(12); });
    const QStringList items = sheet->Sheet().items;
    QCOMPARE(items.size(), 12);
    const QString text = PdfText(SavePdf(sheet, QStringLiteral("kolommen.pdf")));
    QVERIFY2(!text.contains(QStringLiteral("Naam:")), qPrintable(text));
    // The pages one after another, without their feet.
    QStringList lines = QString(text).replace(QLatin1Char('\f'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) {
      return line.trimmed().isEmpty() || line.contains(QStringLiteral("Werkblad nummer"));
    });
    QCOMPARE(lines.value(0).trimmed(), QStringLiteral("Plussommen"));
    const int rows = (12 + columns - 1) / columns;
    const int per_row = answers ? 2 : 1;
    for (int row = 0; row < rows; ++row) {
      const QString& line = lines.value(1 + row * per_row);
      qsizetype before = -1;
      for (int c = 0; c < columns; ++c) {
        const QRegularExpressionMatch match = ItemPattern(row * columns + c + 1, items.value(row * columns + c)).match(line);
        QVERIFY2(match.hasMatch() && match.capturedStart() > before, qPrintable(line));
        before = match.capturedStart();
      }
      QVERIFY2(!line.contains(QStringLiteral("%1.").arg(row * columns + columns + 1)), qPrintable(line));
      if (answers) QVERIFY2(OnlyUnderscores(lines.value(2 + row * per_row), columns), qPrintable(text));
    }
  }

  // Pages break between items, never inside one: every item's lines and its
  // answer line are on one page, above its foot, and each item is there
  // once, in order.
  void pagesBreakBetweenItems() {
    // Items of one, two and four or five lines.
    QString grammar = QStringLiteral("ZINNEN\nZin : [40] kort; [30] middel; [30] lang.\n");
    for (const auto& [name, words] : {std::pair{"kort", 6}, std::pair{"middel", 30}, std::pair{"lang", 70}}) {
      grammar += QString::fromLatin1(name) + QStringLiteral(" : [100] w");
      for (int i = 1; i < words; ++i) grammar += QStringLiteral(", w");
      grammar += QStringLiteral(".\n");
    }
    grammar += QStringLiteral("w : [50] *aap; [50] *noot.\n");
    TWerkblad* sheet = OpenSheet({});
    QVERIFY(sheet);
    Settle(sheet, [&] { Form3->MemoGram->setPlainText(grammar); });
    Settle(sheet, [&] { sheet->Aantal->setValue(80); });
    const QStringList items = sheet->Sheet().items;
    QCOMPARE(items.size(), 80);
    const QString pdf = SavePdf(sheet, QStringLiteral("bladen.pdf"));
    const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 4, qPrintable(QString::number(pages.size())));
    int next = 0;
    for (qsizetype p = 0; p < pages.size(); ++p) {
      QVERIFY2(pages[p].contains(QStringLiteral("blad %1 van %2").arg(p + 1).arg(pages.size())), qPrintable(pages[p]));
      QStringList lines = pages[p].split(QLatin1Char('\n'));
      lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
      const int first_on_page = next;
      for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString start = QStringLiteral("%1. ").arg(next + 1);
        if (!lines[i].trimmed().startsWith(start)) continue;
        // The item's text up to its answer line, on this page.
        QString words = lines[i].trimmed().mid(start.size());
        qsizetype k = i + 1;
        for (; k < lines.size() && !OnlyUnderscores(lines[k], 1); ++k) words += QLatin1Char(' ') + lines[k].trimmed();
        QVERIFY2(k < lines.size(), qPrintable(QStringLiteral("item %1 without its answer line on page %2:\n").arg(next + 1).arg(p + 1) + pages[p]));
        QCOMPARE(words.simplified(), items.value(next));
        ++next;
        i = k;
      }
      QVERIFY2(next > first_on_page, qPrintable(pages[p]));
    }
    QCOMPARE(next, 80);
    // Nothing runs on past its page's foot, where a text cut off would
    // still be read.
    const QList<QList<PdfWord>> words = PdfWords(pdf);
    QCOMPARE(words.size(), pages.size());
    for (const QList<PdfWord>& page : words) {
      const auto foot = std::find_if(page.begin(), page.end(), [](const PdfWord& w) { return w.text == QStringLiteral("nummer"); });
      QVERIFY(foot != page.end());
      for (const PdfWord& word : page) {
        if (std::abs(word.top - foot->top) > 1) QVERIFY2(word.bottom < foot->top, qPrintable(word.text));
      }
    }
    QCOMPARE(sheet->Melding->text(), QString());
  }

  // An item longer than a whole page cannot be kept whole: it is cut at
  // the page's foot, and the dialog says so.
  void anItemLongerThanAPage() {
    QString grammar = QStringLiteral("ZINNEN\nZin : [100] w");
    for (int i = 1; i < 3000; ++i) grammar += QStringLiteral(", w");
    grammar += QStringLiteral(".\nw : [50] *aap; [50] *noot.\n");
    TWerkblad* sheet = OpenSheet({});
    QVERIFY(sheet);
    Settle(sheet, [&] { Form3->MemoGram->setPlainText(grammar); });
    Settle(sheet, [&] { sheet->Aantal->setValue(2); });
    QCOMPARE(sheet->Melding->text(), QStringLiteral("Opgave 1 is langer dan een blad: wat niet past, staat er niet op."));
    const QList<QList<PdfWord>> words = PdfWords(SavePdf(sheet, QStringLiteral("lang.pdf")));
    QCOMPARE(words.size(), 2);
    QVERIFY(fake_->boxes.empty());
  }

  // Every setting and button has a letter of its own.
  void letters() {
    TWerkblad* sheet = OpenSheet({});
    QVERIFY(sheet);
    QStringList letters;
    for (const QLabel* label : sheet->findChildren<QLabel*>()) {
      if (label->buddy() != nullptr) letters << label->text();
    }
    for (const QAbstractButton* button : sheet->findChildren<QAbstractButton*>()) letters << button->text();
    QSet<QChar> seen;
    for (const QString& text : letters) {
      const qsizetype at = text.indexOf(QLatin1Char('&'));
      QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
      const QChar letter = text[at + 1].toLower();
      QVERIFY2(!seen.contains(letter), qPrintable(text));
      seen.insert(letter);
    }
    // The number's field, which lies in a row of its own, is reached too.
    const QList<QLabel*> labels = sheet->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const QLabel* l) { return l->buddy() == sheet->Nummer; }));
  }

  // A grammar with a fout shows it, as the check words it with its line,
  // instead of a preview, and nothing can be printed; mended, the sheet is
  // back.  A number that is none says so.
  void aFoutInsteadOfThePreview() {
    TWerkblad* sheet = OpenSheet({});
    QVERIFY(sheet);
    Settle(sheet, [&] { Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [100] *hallo\n")); });
    QCOMPARE(sheet->Blad->currentWidget(), static_cast<QWidget*>(sheet->Fout));
    QVERIFY2(sheet->Fout->text().startsWith(QStringLiteral("Regel 2: Deze regel eindigt niet met een punt.")),
             qPrintable(sheet->Fout->text()));
    QVERIFY(!sheet->Afdrukken->isEnabled());
    QVERIFY(!sheet->OpslaanPdf->isEnabled());
    sheet->AfdrukkenClick();
    sheet->OpslaanPdfClick();
    QCOMPARE(fake_->print_dialogs, 0);
    QVERIFY(fake_->dialogs.empty());

    Settle(sheet, [&] {
      Form3->MemoGram->moveCursor(QTextCursor::End);
      Form3->MemoGram->moveCursor(QTextCursor::Up);
      Form3->MemoGram->moveCursor(QTextCursor::EndOfLine);
      QTest::keyClick(Form3->MemoGram, Qt::Key_Period);
    });
    QCOMPARE(sheet->Blad->currentWidget(), static_cast<QWidget*>(sheet->Voorbeeld));
    QCOMPARE(sheet->Sheet().items, QStringList{QStringLiteral("Hallo")});
    QCOMPARE(sheet->Melding->text(), QStringLiteral("De grammatica maakt maar 1 zin."));
    QVERIFY(sheet->OpslaanPdf->isEnabled());

    Settle(sheet, [&] { sheet->Nummer->clear(); });
    QCOMPARE(sheet->Blad->currentWidget(), static_cast<QWidget*>(sheet->Fout));
    QVERIFY2(sheet->Fout->text().startsWith(QStringLiteral("Geef het nummer van het werkblad")), qPrintable(sheet->Fout->text()));
    QVERIFY(!sheet->OpslaanPdf->isEnabled());
    QTest::keyClicks(sheet->Nummer, QStringLiteral("12x"));
    QCOMPARE(sheet->Nummer->text(), QStringLiteral("12"));
  }

  // Cancelled, the print dialog and the PDF's dialog write nothing; a PDF
  // that cannot be written says why.
  void cancelledOrRefused() {
    TWerkblad* sheet = OpenSheet(CopyExample(QStringLiteral("sommen.grammatica")));
    QVERIFY(sheet);
    QTest::mouseClick(sheet->Afdrukken, Qt::LeftButton);
    QCOMPARE(fake_->print_dialogs, 1);
    fake_->answers = {std::nullopt};
    QTest::mouseClick(sheet->OpslaanPdf, Qt::LeftButton);
    QCOMPARE(fake_->dialogs.size(), std::size_t{1});
    QVERIFY(fake_->boxes.empty());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("sommen.grammatica")});

    fake_->answers = {dir_->filePath(QStringLiteral("nergens/blad"))};
    QTest::mouseClick(sheet->OpslaanPdf, Qt::LeftButton);
    QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Cannot create file \"%1\". No such file or directory.")
                                            .arg(dir_->filePath(QStringLiteral("nergens/blad.pdf")))});
    QVERIFY(sheet->isVisible());
  }

  // The sheet is made of the text in the editor, saved or not, as the
  // dialog says; "Maak Zinnen" still reads the file.  Without "different",
  // items repeat as the run's sentences do.
  void theEditorsTextAndRepeats() {
    const QString grammar = CopyExample(QStringLiteral("sommen.grammatica"));
    TWerkblad* sheet = OpenSheet(grammar);
    QVERIFY(sheet);
    const QString changed = QStringLiteral("ZINNEN\nZin : [50] *kop; [50] *munt.\n");
    Settle(sheet, [&] {
      QTextCursor all(Form3->MemoGram->document());
      all.select(QTextCursor::Document);
      all.insertText(changed);
    });
    QVERIFY(Form3->GrammarChanged());
    Settle(sheet, [&] { sheet->Aantal->setValue(6); });
    QCOMPARE(sheet->Sheet().items.size(), 2);
    QCOMPARE(std::set<QString>(sheet->Sheet().items.begin(), sheet->Sheet().items.end()),
             (std::set<QString>{QStringLiteral("Kop"), QStringLiteral("Munt")}));
    QCOMPARE(sheet->Melding->text(), QStringLiteral("De grammatica maakt maar 2 verschillende zinnen."));
    Settle(sheet, [&] { sheet->Verschillend->setChecked(false); });
    QCOMPARE(sheet->Sheet().items,
             EngineSentences(changed.toUtf8().replace("\n", "\r\n"), 6, false, *sheet->Number()));
    QCOMPARE(sheet->Melding->text(), QString());
    QCOMPARE(ReadAll(grammar), ReadAll(kExamples + QStringLiteral("/sommen.grammatica")));

    // "Nieuw nummer" makes a second version.
    Settle(sheet, [&] { sheet->Verschillend->setChecked(true); });
    const std::uint64_t number = *sheet->Number();
    Settle(sheet, [&] { QTest::mouseClick(sheet->NieuwNummer, Qt::LeftButton); });
    QVERIFY(*sheet->Number() != number);
  }

  // The title is proposed for each grammar file: its name without its
  // extension; one typed stays while the file does.
  void theTitle() {
    TWerkblad* sheet = OpenSheet({});
    QVERIFY(sheet);
    QCOMPARE(sheet->Titel->text(), QStringLiteral("Werkblad"));
    sheet->close();
    const QString first = CopyExample(QStringLiteral("sommen-tot-20.grammatica"));
    sheet = OpenSheet(first);
    QVERIFY(sheet);
    QCOMPARE(sheet->Titel->text(), QStringLiteral("sommen-tot-20"));
    sheet->Titel->setText(QStringLiteral("Groep 4, week 12"));
    sheet->close();
    Form1->Werkblad1->trigger();
    QCOMPARE(sheet->Titel->text(), QStringLiteral("Groep 4, week 12"));
    sheet->close();
    sheet = OpenSheet(CopyExample(QStringLiteral("letters.grammatica")));
    QVERIFY(sheet);
    QCOMPARE(sheet->Titel->text(), QStringLiteral("letters"));
  }

 private:
  QString CopyExample(const QString& name) {
    const QString copy = dir_->filePath(name);
    QFile::copy(kExamples + QLatin1Char('/') + name, copy);
    return copy;
  }

  // Opens the grammar file as Openen does (none: the editor's text as it
  // is), then the worksheet, and waits for its sheet.
  TWerkblad* OpenSheet(const QString& grammar) {
    if (!grammar.isEmpty()) Form1->OpenFile(grammar, Form1);
    TWerkblad* sheet = Form1->Werkblad();
    std::unique_ptr<QSignalSpy> shown;
    if (sheet != nullptr) shown = std::make_unique<QSignalSpy>(sheet, &TWerkblad::Shown);
    Form1->Werkblad1->trigger();
    sheet = Form1->Werkblad();
    if (sheet == nullptr) return nullptr;
    sheet->SetQuietInterval(10);
    // Made with the first trigger, its sheet may have come already.
    const bool ready = QTest::qWaitFor([&] { return (!shown || !shown->isEmpty()) && sheet->Current(); }, 60000);
    return ready ? sheet : nullptr;
  }

  // Makes a change and waits for the sheet that follows it.
  template <class Change>
  void Settle(TWerkblad* sheet, Change&& change) {
    QSignalSpy shown(sheet, &TWerkblad::Shown);
    change();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && sheet->Current(), 60000);
  }

  QString SavePdf(TWerkblad* sheet, const QString& name) {
    const QString pdf = dir_->filePath(name);
    fake_->answers = {pdf};
    QTest::mouseClick(sheet->OpslaanPdf, Qt::LeftButton);
    return pdf;
  }
};

QTEST_MAIN(WorksheetTest)
#include "worksheet_test.moc"
