// The windows that explain a grammar stop their work when they close: a
// count or a recognition that would take many seconds comes back soon after
// the window is gone, with nothing shown, and the window works again when it
// opens again.  Without the stop these take over ten seconds each, far past
// the time allowed here for the stopped work to come back.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "../engine/hostile_grammars.h"
#include "grammar_editor.h"
#include "main_window.h"
#include "parse_window.h"
#include "statistics_window.h"
#include "windows_fixture.h"

namespace {

// Far more than a stop request needs, far less than the unstopped work.
constexpr int kSoonMs = 1500;

}  // namespace

class StoppingTest : public WindowsFixture {
  Q_OBJECT

 private slots:
  void init() {
    WindowsFixture::init();
    Form3->show();
  }

  // A branching recursion of 100,000 symbols that ends only just: its
  // lengths and its most probable sentences take over six seconds.
  void closingStatistiekStopsItsCount() {
    Form3->MemoGram->setPlainText(QString::fromStdString(praatwiel::testing::CriticalCycle(100'000)));
    Form1->Statistiek1Click();
    TStatistiek* const window = Form3->Statistiek;
    QVERIFY(window->isVisible());
    QTest::qWait(200);
    QCOMPARE(window->Status->text(), QStringLiteral("Bezig met rekenen…"));
    const int returned = window->WorkReturned();
    window->close();
    QTRY_COMPARE_WITH_TIMEOUT(window->WorkReturned(), returned + 1, kSoonMs);
    QVERIFY(window->Derivations->text().isEmpty());

    // Opened again, it counts the grammar as it is then.
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nS : [50] *a; [50] *b.\n"));
    Form1->Statistiek1Click();
    QTRY_COMPARE(window->Sentences->text(), QStringLiteral("2"));
  }

  // An ambiguous sentence of 1,500 words: the chart grows for over ten
  // seconds before it passes its budget.
  void closingOntleedZinStopsItsRecognition() {
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nS : [50] S, S; [50] a.\na : [100] *a.\n"));
    TOntleedZin* const window = Form3->OntleedZin;
    window->Explain(QStringLiteral("A") + QStringLiteral(" a").repeated(1499));
    praatwiel::BringToFront(window);
    QTest::qWait(200);
    QCOMPARE(window->Chance->text(), QStringLiteral("Bezig met ontleden…"));
    const int returned = window->WorkReturned();
    window->close();
    QTRY_COMPARE_WITH_TIMEOUT(window->WorkReturned(), returned + 1, kSoonMs);

    window->Explain(QStringLiteral("A a a"));
    praatwiel::BringToFront(window);
    QTRY_VERIFY(window->Chance->text().startsWith(QStringLiteral("Kans: ")));
  }

  // The windows' end (the program's end) stops what is under way.
  void theEndStopsTheWork() {
    Form3->MemoGram->setPlainText(QString::fromStdString(praatwiel::testing::CriticalCycle(100'000)));
    Form1->Statistiek1Click();
    QTest::qWait(200);
    QElapsedTimer ended;
    ended.start();
    windows_.reset();
    // Not a measure of speed: only that the end did not wait for the work.
    QVERIFY2(ended.elapsed() < kSoonMs, qPrintable(QString::number(ended.elapsed())));
  }
};

QTEST_MAIN(StoppingTest)
#include "stopping_test.moc"
