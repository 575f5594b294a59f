// The grammar editor's line margin and live check, driven through the editor
// window with scripted dialogs: a faulty grammar loaded with "Laden" gets its
// marks on the faulty lines and nowhere else, the marks follow the text, and
// the check never changes what it reads.
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>

#include <vector>

#include "file_bytes.h"
#include "grammar_memo.h"
#include "run/rule_table.h"
#include "windows_fixture.h"

using praatwiel::GrammarMemo;
using praatwiel::LineMark;

namespace {

// Lines 2 and 6 hold faults (a symbol that nothing rewrites, chances that add
// up to 90), lines 7 and 8 only traps (a chance of 0, a second rule line for
// a symbol), line 2 a trap as well; the rest is clean.
const QByteArray kFaulty =
    "ZINNEN\r\n"                                         // 1
    "Zin : [100] onderwerp, werkwoord; [0] *niets.\r\n"  // 2
    "onderwerp: [50] *de kat; [50] *de hond.\r\n"        // 3
    "// de kleuren doen nog niet mee\r\n"                // 4
    "\r\n"                                               // 5
    "kleur: [60] *rood; [30] *blauw.\r\n"                // 6
    "dier: [0] *kat; [100] *vis.\r\n"                    // 7
    "onderwerp: [100] *ik.\r\n";                         // 8

const std::vector<int> kMarked = {2, 6, 7, 8};
const LineMark kMarks[] = {LineMark::None, LineMark::None, LineMark::Fout, LineMark::None, LineMark::None,
                           LineMark::None, LineMark::Fout, LineMark::Waarschuwing, LineMark::Waarschuwing};

bool IsRed(const QColor& c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; }
bool IsOrange(const QColor& c) { return c.red() > 220 && c.green() > 100 && c.green() < 180 && c.blue() < 60; }

}  // namespace

class GrammarMemoTest : public WindowsFixture {
  Q_OBJECT

 private slots:
  void init() {
    WindowsFixture::init();
    memo_ = qobject_cast<GrammarMemo*>(Form3->MemoGram);
    QVERIFY(memo_ != nullptr);
  }

  // "Laden" of a faulty grammar: red and orange marks on the faulty lines at
  // once, painted in the margin, and nothing on the clean lines.
  void marksOfALoadedGrammar() {
    QVERIFY(LoadFaulty());
    QCOMPARE(memo_->MarkedLines(), kMarked);
    for (int line = 1; line <= 8; ++line) QCOMPARE(memo_->MarkOfLine(line), kMarks[line]);

    // The tooltip texts are the findings, on the line they are about.
    // A line's faults come before its traps.
    const QStringList line2 = memo_->FindingsOfLine(2).split(QLatin1Char('\n'));
    QCOMPARE(line2.size(), 2);
    QVERIFY(line2[0].startsWith(QStringLiteral("fout: ")));
    QVERIFY(line2[0].contains(QStringLiteral("werkwoord")));
    QVERIFY(line2[1].startsWith(QStringLiteral("waarschuwing: ")));
    QVERIFY(memo_->FindingsOfLine(6).contains(QStringLiteral("klopt de som der kansen niet: 90")));
    QVERIFY(!memo_->FindingsOfLine(6).contains(QLatin1Char('\r')));
    QVERIFY(memo_->FindingsOfLine(7).startsWith(QStringLiteral("waarschuwing: ")));
    QVERIFY(!memo_->FindingsOfLine(7).contains(QStringLiteral("fout: ")));
    QVERIFY(memo_->FindingsOfLine(8).contains(QLatin1Char('3')));  // the line of the first rule
    for (int line : {1, 3, 4, 5}) QVERIFY(memo_->FindingsOfLine(line).isEmpty());

    // What the margin shows: a red or orange dot beside each marked line and
    // not a single red or orange pixel beside the others.
    Form3->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    const QImage margin = memo_->Margin()->grab().toImage();
    for (int line = 1; line <= 8; ++line) {
      const QRect place = memo_->MarkRect(line);
      QVERIFY(!place.isEmpty());
      int red = 0;
      int orange = 0;
      for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
          const QColor c = margin.pixelColor(x, y);
          red += IsRed(c);
          orange += IsOrange(c);
        }
      }
      const int area = place.width() * place.height();
      switch (kMarks[line]) {
        case LineMark::Fout: QVERIFY2(red > area / 3 && orange == 0, qPrintable(QString::number(line))); break;
        case LineMark::Waarschuwing:
          QVERIFY2(orange > area / 3 && red == 0, qPrintable(QString::number(line)));
          break;
        case LineMark::None: QVERIFY2(red == 0 && orange == 0, qPrintable(QString::number(line))); break;
      }
    }
  }

  // Hovering a mark or its line shows the findings; a clean line shows none.
  void tooltips() {
    QVERIFY(LoadFaulty());
    Form3->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    struct Hover {
      QWidget* widget;
      int line;
      QString expected;  // empty: no tooltip
    };
    const Hover hovers[] = {
        {memo_->Margin(), 2, QStringLiteral("werkwoord")},
        {memo_->viewport(), 6, QStringLiteral("90")},
        {memo_->Margin(), 3, QString()},
        {memo_->viewport(), 5, QString()},
    };
    for (const Hover& hover : hovers) {
      QToolTip::hideText();
      QTRY_VERIFY(!QToolTip::isVisible());
      const QPoint at(hover.widget == memo_->Margin() ? memo_->MarkRect(hover.line).center().x() : 20,
                      memo_->MarkRect(hover.line).center().y());
      QHelpEvent event(QEvent::ToolTip, at, hover.widget->mapToGlobal(at));
      QApplication::sendEvent(hover.widget, &event);
      if (hover.expected.isEmpty()) {
        QVERIFY2(!QToolTip::isVisible(), qPrintable(QToolTip::text()));
      } else {
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains(hover.expected), qPrintable(QToolTip::text()));
      }
    }
    QToolTip::hideText();
  }

  // Typed lines move the marks with their lines before the check has run
  // again; once the typing stops the check runs and agrees.
  void marksFollowTheText() {
    QVERIFY(LoadFaulty());
    Form3->show();
    memo_->setFocus();
    praatwiel::EditorCaretToLine(memo_, 1);  // the start of line 2
    const int shown = memo_->ChecksShown();
    QTest::keyClick(memo_, Qt::Key_Return);
    QCOMPARE(memo_->MarkedLines(), (std::vector<int>{3, 7, 8, 9}));
    QTRY_VERIFY(memo_->ChecksShown() > shown);
    QCOMPARE(memo_->MarkedLines(), (std::vector<int>{3, 7, 8, 9}));

    // Deleting the line again moves them back.
    praatwiel::EditorCaretToLine(memo_, 2);
    QTest::keyClick(memo_, Qt::Key_Backspace);
    QCOMPARE(memo_->MarkedLines(), kMarked);

    // The missing rule typed at the end: after the pause line 2 keeps only
    // its trap, the others stay.
    // Keys come faster than the pause the check waits for, so it runs once,
    // after the last.
    memo_->SetQuietInterval(1000);
    memo_->moveCursor(QTextCursor::End);
    const int before = memo_->ChecksReturned();
    QTest::keyClicks(memo_, QStringLiteral("werkwoord: [100] *slaapt."), Qt::NoModifier, 20);
    QCOMPARE(memo_->ChecksReturned(), before);
    QTRY_VERIFY_WITH_TIMEOUT(memo_->ChecksReturned() > before, 10000);
    QCOMPARE(memo_->ChecksReturned(), before + 1);
    QCOMPARE(memo_->MarkOfLine(2), LineMark::Waarschuwing);
    QCOMPARE(memo_->MarkOfLine(6), LineMark::Fout);
    QCOMPARE(memo_->MarkOfLine(9), LineMark::None);
  }

  // A result for a text that has changed since the check began is dropped:
  // its lines are no longer the editor's lines.
  void staleResultsAreDropped() {
    QVERIFY(LoadFaulty());
    memo_->SetQuietInterval(3600 * 1000);  // no check but the one started here
    const int returned = memo_->ChecksReturned();
    const int shown = memo_->ChecksShown();
    memo_->CheckNow();
    QTextCursor(memo_->document()).insertText(QStringLiteral("\n"));  // before line 1: everything moves down
    QTRY_COMPARE(memo_->ChecksReturned(), returned + 1);
    QCOMPARE(memo_->ChecksShown(), shown);
    QCOMPARE(memo_->MarkedLines(), (std::vector<int>{3, 7, 8, 9}));
  }

  // The editor's window starts hidden: its text is checked when it shows,
  // not while the program starts.
  void hiddenEditorIsCheckedWhenShown() {
    praatwiel::EditorLoadFromFile(memo_, Write(kFaulty));
    QTest::qWait(100);
    QCOMPARE(memo_->ChecksReturned(), 0);
    Form3->show();
    QTRY_COMPARE(memo_->MarkedLines(), kMarked);
  }

  // A finding quotes the grammar's own symbols, in the encoding the file is
  // in, whichever that is, and its own words read right beside them, also
  // in a file all in ASCII.
  void findingsInTheGrammarsEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("symbol");
    const QString grammar = QStringLiteral("ZINNEN\r\nZin: [50] *a; [50] w\u00e9rkwoord; [50] *a.\r\n");
    QTest::newRow("UTF-8") << grammar.toUtf8() << QStringLiteral("[w\u00e9rkwoord]");
    QTest::newRow("Windows-1252") << grammar.toLatin1() << QStringLiteral("[w\u00e9rkwoord]");
    QTest::newRow("ASCII") << QString(grammar).replace(QChar(0xE9), QLatin1Char('e')).toLatin1()
                           << QStringLiteral("[werkwoord]");
  }

  void findingsInTheGrammarsEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, symbol);
    QVERIFY(LoadFaulty(Write(bytes)));
    QCOMPARE(memo_->MarkOfLine(2), LineMark::Fout);
    const QString findings = memo_->FindingsOfLine(2);
    QVERIFY2(findings.contains(symbol), qPrintable(findings));
    QVERIFY2(findings.contains(QStringLiteral("het telt maar \u00e9\u00e9n keer.")), qPrintable(findings));
  }

  // The check reads and shows, and nothing else: the text, its modified
  // state and undo history, the file and GrammarFile stay as they were.
  void checkOnlyReads() {
    const QString path = Write(kFaulty);
    QVERIFY(LoadFaulty(path));
    QCOMPARE(memo_->toPlainText().toLatin1(), QByteArray(kFaulty).replace("\r\n", "\n"));
    QVERIFY(!memo_->document()->isModified());
    QVERIFY(!memo_->document()->isUndoAvailable());
    QCOMPARE(ReadBytes(path), kFaulty);
    QCOMPARE(Form1->GrammarFile, path);
    QVERIFY(fake_->boxes.empty());
    QCOMPARE(Form3->engine().GramCount, 0);
    QVERIFY(Form3->engine().Gram[0] == praatwiel::TGram{});
  }

  // Off, the margin keeps its numbers but shows no marks and nothing is
  // checked; on again, the marks come back at once.
  void liveCheckOff() {
    QVERIFY(LoadFaulty());
    memo_->SetLiveCheck(false);
    QVERIFY(memo_->MarkedLines().empty());
    const int returned = memo_->ChecksReturned();
    QTest::keyClicks(memo_, QStringLiteral("x"));
    QTest::qWait(memo_->QuietInterval() + 200);
    QCOMPARE(memo_->ChecksReturned(), returned);
    QVERIFY(memo_->MarkedLines().empty());
    memo_->SetLiveCheck(true);
    QTRY_COMPARE(memo_->MarkedLines(), kMarked);
  }

  // The margin sits left of the text, wide enough for the largest number in
  // the editor's own font, and follows a larger font and a longer text.
  void marginFollowsFontAndLength() {
    Form3->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    QCOMPARE(Form3->MemoGram->geometry(), QRect(24, 40, 809, 305));
    QWidget* margin = memo_->Margin();
    QCOMPARE(margin->geometry().right() + 1, memo_->viewport()->geometry().left());
    QCOMPARE(margin->geometry().top(), memo_->viewport()->geometry().top());
    QCOMPARE(margin->height(), memo_->viewport()->height());

    const int short_text = margin->width();
    QStringList lines;
    for (int i = 0; i < 1000; ++i) lines << QStringLiteral("x: [100] *a.");
    praatwiel::EditorSetText(memo_, lines.join(QLatin1Char('\n')));
    const int thousand_lines = margin->width();
    QVERIFY(thousand_lines > short_text);
    QCOMPARE(margin->geometry().right() + 1, memo_->viewport()->geometry().left());

    QFont larger = memo_->font();
    larger.setPixelSize(32);
    memo_->setFont(larger);
    QVERIFY(margin->width() > thousand_lines);
    QCOMPARE(margin->geometry().right() + 1, memo_->viewport()->geometry().left());

    // Scrolled to the end, the last line's mark place is in sight and the
    // first's is not.
    memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
    QVERIFY(memo_->MarkRect(1).isEmpty());
    QVERIFY(!memo_->MarkRect(1000).isEmpty());
  }

 private:
  QString Write(const QByteArray& bytes) {
    const QString path = dir_->filePath(QStringLiteral("fout.grammatica"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
    return path;
  }

  static QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // "Laden" of a grammar file (the faulty one unless told), until its check
  // is shown.  The pause that
  // typing waits for is made endless meanwhile: a load is checked at once.
  bool LoadFaulty(QString path = {}) {
    if (path.isEmpty()) path = Write(kFaulty);
    Form1->GrammarFile = path;
    praatwiel::BringToFront(Form3);
    const int quiet = memo_->QuietInterval();
    memo_->SetQuietInterval(3600 * 1000);
    const int shown = memo_->ChecksShown();
    Form3->Button4->click();
    const bool checked = QTest::qWaitFor([&] { return memo_->ChecksShown() > shown; }, 10000);
    memo_->SetQuietInterval(quiet);
    return checked;
  }

  GrammarMemo* memo_ = nullptr;
};

QTEST_MAIN(GrammarMemoTest)
#include "grammar_memo_test.moc"
