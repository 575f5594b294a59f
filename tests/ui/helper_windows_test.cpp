// The windows of the Grammatica menu, on the editor's text as it stands:
// Voorbeeldzinnen, Ontleed zin and Statistiek.
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include <cmath>
#include <optional>

#include "../engine/hostile_grammars.h"
#include "grammar_highlighter.h"
#include "parse_window.h"
#include "sample_window.h"
#include "statistics_window.h"
#include "windows_fixture.h"

namespace {

// A derivation as the window's tree shows it: "symbol line chance words",
// children in brackets.
QString TreeText(const QTreeWidgetItem* item) {
  QStringList columns;
  for (int column = TOntleedZin::kSymbol; column <= TOntleedZin::kWords; ++column) {
    if (!item->text(column).isEmpty()) columns << item->text(column);
  }
  QString text = columns.join(QLatin1Char(' '));
  if (item->childCount() == 0) return text;
  QStringList children;
  for (int i = 0; i < item->childCount(); ++i) children << TreeText(item->child(i));
  return text + QStringLiteral(" [") + children.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& symbol) {
  const QList<QTreeWidgetItem*> found = tree->findItems(symbol, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

const QString kAnimals = QStringLiteral(
    "ZINNEN\n"
    "Zin : [100] onderwerp, werkwoord, punt.\n"
    "onderwerp : [60] *de*kat; [40] *een, *hond.\n"
    "werkwoord : [50] *slaapt; [50] *blaft.\n"
    "punt : [70] *.; [30] *!.\n");

}  // namespace

class HelperWindowsTest : public WindowsFixture {
  Q_OBJECT

 private slots:
  // --- Sample sentences

  // Five sentences of the editor's text, saved or not: at once for a text
  // put in whole, after a pause in the typing, the first fout instead where
  // there is one, the run's own message where the run ends on one; and the
  // run of "Maak Zinnen" is never touched.
  void sampleSentences() {
    BringUpEditor();
    Form3->Edit1->setText(QStringLiteral("Aantal?"));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\neigen zin\n"));
    Form1->GrammarFile = dir_->filePath(QStringLiteral("g.grammatica"));
    TVoorbeeldzinnen* const samples = Form3->Voorbeeldzinnen;
    samples->SetQuietInterval(20);
    Form1->Voorbeeldzinnen1->trigger();
    QVERIFY(samples->isVisible());
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(samples->frameGeometry()));

    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [100] *hallo.\n"));
    QTRY_COMPARE(samples->Sentences->toPlainText(), QStringLiteral("Hallo\nHallo\nHallo\nHallo\nHallo"));

    // Typing a line without its period.
    Form3->MemoGram->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("x : [100] *y"));
    QTRY_VERIFY2(samples->Sentences->toPlainText().startsWith(
                     QStringLiteral("Regel 3: Deze regel eindigt niet met een punt.")),
                 qPrintable(samples->Sentences->toPlainText()));

    // A word longer than a sentence may be: the check warns, the run says.
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [100] *") + QString(1000001, QLatin1Char('a')) +
                                  QStringLiteral(".\n"));
    QTRY_VERIFY_WITH_TIMEOUT(samples->Sentences->toPlainText().contains(QStringLiteral("De zin wordt te lang")), 20000);

    QCOMPARE(Form3->engine().GramCount, 0);
    QCOMPARE(Form3->MemoZinnen->toPlainText(), QStringLiteral("\neigen zin\n"));
    QCOMPARE(Form3->Edit1->text(), QStringLiteral("Aantal?"));
    QCOMPARE(Form1->GrammarFile, dir_->filePath(QStringLiteral("g.grammatica")));
    QVERIFY(fake_->boxes.empty());
  }

  // A result for a text that has changed since is dropped; "Nieuwe zinnen"
  // draws again.
  void sampleSentencesFollowTheLatestText() {
    TVoorbeeldzinnen* const samples = Form3->Voorbeeldzinnen;
    Form1->Voorbeeldzinnen1Click();
    QTRY_VERIFY(!samples->Sentences->toPlainText().isEmpty());
    QSignalSpy shown(samples, &TVoorbeeldzinnen::Shown);
    // The first text takes the worker a while, so that the second comes
    // while it is at work; no event is handled in between, so that the
    // first's result, when it comes, comes after the second text.
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [100] *") + QString(1000001, QLatin1Char('a')) +
                                  QStringLiteral(".\n"));
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [100] *tweede.\n"));
    // The long text's job may be under way and must end first: on a loaded
    // machine that takes longer than QTRY's usual five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 60000);
    QTest::qWait(300);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(samples->Sentences->toPlainText().split(QLatin1Char('\n')), QStringList(5, QStringLiteral("Tweede")));
    QTest::mouseClick(samples->NewSentences, Qt::LeftButton);
    QTRY_COMPARE(shown.count(), 2);
  }

  // --- Taking a sentence apart

  // "Ontleed zin" takes the line of the sentence list that holds the caret,
  // or asks for a text where that line is empty, and shows its chance and
  // its tree; of a text the grammar cannot make, where it stops; of a
  // grammar with a fout, that fout.  The grammar is the editor's, saved or
  // not.
  void ontleedZin_data() {
    QTest::addColumn<QString>("grammar");
    QTest::addColumn<int>("line");      // of the sentence list, for the caret
    QTest::addColumn<QString>("typed");  // the answer to the question, if asked
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("chance");
    QTest::addColumn<QString>("explanation");  // how it begins
    QTest::addColumn<QString>("tree");
    QTest::addColumn<bool>("windows1252");  // the grammar's encoding, else UTF-8
    QTest::newRow("a made sentence")
        << kAnimals << 0 << "" << "De kat slaapt." << "Kans: 1 op 4,8 (21 %)" << ""
        << "Zin 2 100 % [onderwerp 3 60 % de kat, werkwoord 4 50 % slaapt, punt 5 70 % .]" << false;
    QTest::newRow("a typed line") << kAnimals << 1 << "" << "Een hond blaft!" << "Kans: 1 op 17 (6 %)" << ""
                                  << "Zin 2 100 % [onderwerp 3 40 % een hond, werkwoord 4 50 % blaft, punt 5 30 % !]"
                                  << false;
    QTest::newRow("an empty line asks") << kAnimals << 2 << "Een hond slaapt." << "Een hond slaapt."
                                        << "Kans: 1 op 7,1 (14 %)" << ""
                                        << "Zin 2 100 % [onderwerp 3 40 % een hond, werkwoord 4 50 % slaapt, punt 5 70 % .]"
                                        << false;
    QTest::newRow("not made") << kAnimals << 3 << "" << "Een hond goslaapt." << "Kans: 0. Deze grammatica maakt deze zin niet."
                              << "De grammatica kan 'Een hond' maken, maar daarna niet 'goslaapt.'. Daarna kan wel "
                                 "'slaapt', 'blaft'."
                              << "" << false;
    QTest::newRow("a fout") << "ZINNEN\nZin : [100] *a\n" << 0 << "" << "De kat slaapt."
                            << "De grammatica heeft een fout; daarom is de zin niet te ontleden."
                            << "Regel 2: Deze regel eindigt niet met een punt." << "" << false;
    for (const bool windows1252 : {false, true}) {
      QTest::addRow("a grammar in %s", windows1252 ? "Windows-1252" : "UTF-8")
          << QString::fromUtf8("ZINNEN\nZin : [50] *een*café; [50] *één*café.\n") << 4 << ""
          << QString::fromUtf8("Een café") << "Kans: 1 op 2 (50 %)" << ""
          << QString::fromUtf8("Zin 2 50 % een café") << windows1252;
    }
  }
  void ontleedZin() {
    QFETCH(QString, grammar);
    QFETCH(int, line);
    QFETCH(QString, typed);
    QFETCH(QString, sentence);
    QFETCH(QString, chance);
    QFETCH(QString, explanation);
    QFETCH(QString, tree);
    QFETCH(bool, windows1252);
    BringUpEditor();
    Form3->MemoGram->setPlainText(grammar);
    if (windows1252) praatwiel::SetEditorEncoding(Form3->MemoGram, praatwiel::TextEncoding::Windows1252);
    // Sentences in Windows-1252, as a list read from an old file.
    praatwiel::SetEditorEncoding(Form3->MemoZinnen, praatwiel::TextEncoding::Windows1252);
    Form3->MemoZinnen->setPlainText(QString::fromUtf8("De kat slaapt.\nEen hond blaft!\n\nEen hond goslaapt.\nEen café"));
    QTextCursor caret(Form3->MemoZinnen->document()->findBlockByNumber(line));
    caret.movePosition(QTextCursor::EndOfBlock);
    Form3->MemoZinnen->setTextCursor(caret);
    if (!typed.isEmpty()) fake_->text_answers = {typed};

    TOntleedZin* const window = Form3->OntleedZin;
    QSignalSpy shown(window, &TOntleedZin::Shown);
    Form1->OntleedZin1->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window->frameGeometry()));
    QCOMPARE(window->windowTitle(), QStringLiteral("Ontleed zin"));
    QCOMPARE(window->windowIcon().cacheKey() != 0, true);
    QCOMPARE(int(fake_->text_questions.size()), typed.isEmpty() ? 0 : 1);
    if (!typed.isEmpty()) QCOMPARE(fake_->text_questions[0].owner, static_cast<QWidget*>(Form1));
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);

    QCOMPARE(window->Text(), sentence);
    QCOMPARE(window->Sentence->text().remove(QRegularExpression(QStringLiteral("<[^>]*>"))), sentence.toHtmlEscaped());
    QCOMPARE(window->Chance->text(), chance);
    QVERIFY2(explanation.isEmpty() ? window->Explanation->text().isEmpty()
                                   : window->Explanation->text().startsWith(explanation),
             qPrintable(window->Explanation->text()));
    QCOMPARE(window->Tree->isVisibleTo(window), !tree.isEmpty());
    QCOMPARE(window->Tree->topLevelItemCount(), tree.isEmpty() ? 0 : 1);
    if (!tree.isEmpty()) QCOMPARE(TreeText(window->Tree->topLevelItem(0)), tree);
    // The part the grammar cannot make stands out.
    QCOMPARE(window->Sentence->text().contains(QStringLiteral("<span")), explanation.startsWith(QStringLiteral("De grammatica kan")));
    QVERIFY(fake_->boxes.empty());
  }

  // A derivation as deep as the run makes them: the window shows it, and
  // replaces and destroys it, without going deeper on the stack with it.
  void ontleedZinDeepTree() {
    BringUpEditor();
    constexpr int kDepth = 200'000;
    const QString chain = QString::fromStdString(praatwiel::testing::UnitChain(kDepth));
    Form3->MemoGram->setPlainText(chain);
    Form3->MemoZinnen->setPlainText(QStringLiteral("End"));
    TOntleedZin* const window = Form3->OntleedZin;
    QSignalSpy shown(window, &TOntleedZin::Shown);
    Form1->OntleedZin1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 60000);
    QCOMPARE(window->Chance->text(), QStringLiteral("Kans: 1 op 1 (100 %)"));
    QCOMPARE(window->Tree->topLevelItemCount(), 1);
    int depth = 0, open = 0;
    for (QTreeWidgetItem* item = window->Tree->topLevelItem(0); item->childCount() > 0; item = item->child(0)) {
      ++depth;
      if (item->isExpanded()) ++open;
    }
    QCOMPARE(depth, kDepth);
    // The first levels are open, as in a tree of a few levels all are.
    QVERIFY(open > 100 && open < kDepth);
    // A grammar put in whole is taken apart at once: the deep tree goes.
    Form3->MemoGram->setPlainText(kAnimals);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 60000);
    QCOMPARE(window->Tree->topLevelItemCount(), 0);
    Form3->MemoGram->setPlainText(chain);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 3, 60000);
    QCOMPARE(window->Tree->topLevelItemCount(), 1);
    window->hide();
  }

  // Answered with Annuleren, the question leaves everything as it was.
  void ontleedZinCancelled() {
    BringUpEditor();
    Form3->MemoGram->setPlainText(kAnimals);
    Form3->MemoZinnen->setPlainText(QStringLiteral("\n"));
    fake_->text_answers = {std::nullopt};
    Form1->OntleedZin1->trigger();
    QCOMPARE(fake_->text_questions.size(), 1u);
    QVERIFY(!Form3->OntleedZin->isVisible());
    QVERIFY(fake_->boxes.empty());
  }

  // A click on a node of the tree puts the grammar editor's caret at the
  // start of that node's rule, with the editor in front.
  void ontleedZinLeadsToTheRules() {
    BringUpEditor();
    Form3->MemoGram->setPlainText(kAnimals);
    Form3->MemoGram->moveCursor(QTextCursor::Start);
    Form3->MemoZinnen->setPlainText(QStringLiteral("De kat blaft!"));
    TOntleedZin* const window = Form3->OntleedZin;
    QSignalSpy shown(window, &TOntleedZin::Shown);
    Form1->OntleedZin1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
    QApplication::setActiveWindow(window);
    for (const auto& [symbol, line] : {std::pair{"werkwoord", 3}, std::pair{"punt", 4}, std::pair{"Zin", 1}}) {
      QTreeWidgetItem* const node = FindNode(window->Tree, QString::fromLatin1(symbol));
      QVERIFY(node != nullptr);
      const QRect place = window->Tree->visualItemRect(node);
      QVERIFY(!place.isEmpty());
      QTest::mouseClick(window->Tree->viewport(), Qt::LeftButton, {}, place.center());
      QCOMPARE(LineOfCaret(Form3->MemoGram), line);
      QCOMPARE(Form3->MemoGram->textCursor().positionInBlock(), 0);
      // The keyboard goes there once the desktop has activated the editor.
      QCOMPARE(Form3->focusWidget(), static_cast<QWidget*>(Form3->MemoGram));
    }
  }

  // The tree follows the grammar as it changes, and a result for a grammar
  // that has changed since is dropped: the first one shown is the new
  // grammar's.
  void ontleedZinFollowsTheGrammar() {
    BringUpEditor();
    Form3->MemoGram->setPlainText(kAnimals);
    Form3->MemoZinnen->setPlainText(QStringLiteral("De kat slaapt."));
    TOntleedZin* const window = Form3->OntleedZin;
    QSignalSpy shown(window, &TOntleedZin::Shown);
    Form1->OntleedZin1->trigger();
    // No event has been handled yet, so the first grammar's result, done or
    // not, is still on its way.
    Form3->MemoGram->setPlainText(QString(kAnimals).replace(QStringLiteral("[60] *de*kat; [40]"),
                                                             QStringLiteral("[20] *de*kat; [80]")));
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
    QCOMPARE(window->Chance->text(), QStringLiteral("Kans: 1 op 14 (7 %)"));
    QVERIFY(window->Tree->isEnabled());

    // Typing: the tree names lines of a grammar that is gone until the new
    // one is taken apart.
    window->SetQuietInterval(20);
    QTextCursor end(Form3->MemoGram->document());
    end.movePosition(QTextCursor::End);
    Form3->MemoGram->setTextCursor(end);
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("x : [100] *y"));
    QVERIFY(!window->Tree->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 20000);
    QVERIFY2(window->Explanation->text().startsWith(QStringLiteral("Regel 6: Deze regel eindigt niet met een punt.")),
             qPrintable(window->Explanation->text()));
  }

  // --- Statistics

  // "Statistiek" counts the editor's grammar, saved or not: its numbers in
  // Dutch, the most probable sentences and a bar for every length.
  void statistiek_data() {
    QTest::addColumn<QString>("grammar");
    QTest::addColumn<QStringList>("numbers");  // derivations, sentences, ending, mean length
    QTest::addColumn<QString>("topNote");      // how it begins
    QTest::addColumn<QStringList>("top");
    QTest::addColumn<QList<qreal>>("bars");  // from length 0 on
    QTest::addColumn<QString>("lengthNote");  // how it begins
    QTest::newRow("finite")
        << "ZINNEN\nZin : [50] a; [30] a, a; [20] a, a, a.\na : [100] *x.\n"
        << QStringList{"3", "3", "100 %", "1,7 eindsymbolen"} << "Alle zinnen, de waarschijnlijkste eerst:"
        << QStringList{"X: 1 op 2 (50 %)", "X x: 1 op 3,3 (30 %)", "X x x: 1 op 5 (20 %)"}
        << QList<qreal>{0, 50, 30, 20} << "";
    // Ten sentences found, and nothing left unfound that could pass them.
    QTest::newRow("without end")
        << "ZINNEN\nZin : [50] a; [50] a, Zin.\na : [100] *a.\n"
        << QStringList{"oneindig veel", "oneindig veel", "100 %", "2,0 eindsymbolen"}
        << "De tien waarschijnlijkste zinnen:"
        << QStringList{"A: 1 op 2 (50 %)", "A a: 1 op 4 (25 %)", "A a a: 1 op 8 (13 %)"}
        << QList<qreal>{0, 50, 25, 12.5} << "Zinnen langer dan ";
    // Each sentence with its own chance, also the ten-word one, of which
    // the derivations found give only 0,037 %; what is not known is said as
    // what it is.
    QTest::newRow("exact chances")
        << "ZINNEN\nS : [60] *a; [40] S, S.\n"
        << QStringList{"oneindig veel", "oneindig veel", "100 %", "3,0 eindsymbolen"}
        << "De tien waarschijnlijkste zinnen die gevonden zijn, met hun precieze kans. Niet alle afleidingen zijn "
           "nagegaan: een zin die hier niet staat, heeft een kans van hoogstens 1 op 16 (6,1 %)."
        << QStringList{"A: 1 op 1,7 (60 %)", "A a: 1 op 6,9 (14 %)", "A a a: 1 op 14 (6,9 %)",
                       "A a a a: 1 op 24 (4,1 %)", "A a a a a: 1 op 36 (2,8 %)", "A a a a a a: 1 op 50 (2 %)",
                       "A a a a a a a: 1 op 66 (1,5 %)", "A a a a a a a a: 1 op 85 (1,2 %)",
                       "A a a a a a a a a: 1 op 106 (0,94 %)", "A a a a a a a a a a: 1 op 130 (0,77 %)"}
        << QList<qreal>{0, 60, 14.4, 6.912} << "Zinnen langer dan ";
    // A recursion too large for the check: whether its sentences end is not
    // known, which is not the same as that they never do.
    QString unknown = QStringLiteral("ZINNEN\n");
    for (int i = 0; i < 3000; ++i) {
      unknown += QStringLiteral("C%1: [50] C%2, C%3; [50] *c%1.\n").arg(i).arg((i + 1) % 3000).arg(7 * i % 3000);
    }
    QTest::newRow("unknown ending")
        << unknown << QStringList{"oneindig veel", "oneindig veel", "onbekend", "onbekend"}
        << "De tien waarschijnlijkste zinnen" << QStringList{"C0: 1 op 2 (50 %)", "C1 c0: 1 op 8 (13 %)"}
        << QList<qreal>{0, 50, 12.5, 6.25} << "Zinnen langer dan 1000 eindsymbolen staan niet in de grafiek.";
  }
  void statistiek() {
    QFETCH(QString, grammar);
    QFETCH(QStringList, numbers);
    QFETCH(QString, topNote);
    QFETCH(QStringList, top);
    QFETCH(QList<qreal>, bars);
    QFETCH(QString, lengthNote);
    BringUpEditor();
    Form3->MemoGram->setPlainText(grammar);
    TStatistiek* const window = Form3->Statistiek;
    QSignalSpy shown(window, &TStatistiek::Shown);
    Form1->Statistiek1->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window->frameGeometry()));
    QCOMPARE(window->windowTitle(), QStringLiteral("Statistiek"));
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);

    QCOMPARE(window->Status->text(), QString());
    QCOMPARE((QStringList{window->Derivations->text(), window->Sentences->text(), window->Ending->text(),
                          window->MeanLength->text()}),
             numbers);
    QVERIFY2(window->TopNote->text().startsWith(topNote), qPrintable(window->TopNote->text()));
    QStringList shownTop;
    for (int row = 0; row < window->Top->topLevelItemCount(); ++row) {
      const QTreeWidgetItem* item = window->Top->topLevelItem(row);
      shownTop << item->text(TStatistiek::kSentence) + QStringLiteral(": ") + item->text(TStatistiek::kChance);
    }
    QCOMPARE(shownTop.mid(0, top.size()), top);
    QVERIFY2(lengthNote.isEmpty() ? window->LengthNote->text().isEmpty()
                                  : window->LengthNote->text().startsWith(lengthNote),
             qPrintable(window->LengthNote->text()));

    // The bars, and drawn: each of them as high as its chance.
    QVERIFY(window->LengthChart->isVisible());
    QVERIFY(window->LengthBars != nullptr);
    QList<qreal> values;
    for (int i = 0; i < std::min(window->LengthBars->count(), int(bars.size())); ++i) {
      values << window->LengthBars->at(i);
    }
    for (qreal& value : values) value = std::round(value * 1000) / 1000;
    QCOMPARE(values, bars);
    const QImage picture = window->LengthChart->grab().toImage();
    QChart* const chart = window->LengthChart->chart();
    const auto series = chart->series();
    QCOMPARE(series.size(), 1);
    auto redHeight = [&](int length) {
      const QPoint base = window->LengthChart->mapFromScene(chart->mapToPosition(QPointF(length, 0), series.front()));
      int height = 0;
      for (int y = base.y() - 2; y >= 0; --y) {
        const QColor colour = picture.pixelColor(base.x(), y);
        if (colour.red() > 200 && colour.green() < 60 && colour.blue() < 60) ++height;
      }
      return height;
    };
    // A thousand bars are thinner than a pixel: only fewer are looked at.
    for (int length = 1; length + 1 < int(bars.size()) && window->LengthBars->count() <= 100; ++length) {
      QVERIFY2(redHeight(length) > redHeight(length + 1) && redHeight(length + 1) > 0,
               qPrintable(QStringLiteral("length %1: %2, length %3: %4")
                              .arg(length)
                              .arg(redHeight(length))
                              .arg(length + 1)
                              .arg(redHeight(length + 1))));
    }
    QVERIFY(fake_->boxes.empty());
  }

  // What was not counted says why, in words without a number beside one
  // that was; a sentence too long to show whole shows its beginning and its
  // length.
  void statistiekNotCounted_data() {
    QTest::addColumn<QString>("grammar");
    QTest::addColumn<QStringList>("numbers");  // derivations, sentences
    QTest::addColumn<QString>("topNote");
    QTest::addColumn<QString>("first");  // the first sentence: its end and its chance
    QTest::addColumn<QString>("lengthNote");
    QString chain = QStringLiteral("ZINNEN\n");
    for (int i = 0; i < 100000; ++i) chain += QStringLiteral("S%1: [50] S%2; [50] *x%1.\n").arg(i).arg(i + 1);
    chain += QStringLiteral("S100000: [100] *end.\n");
    QTest::newRow("a long chain") << chain << QStringList{"100.001", "100.001"} << "De tien waarschijnlijkste zinnen:"
                                  << "X0: 1 op 2 (50 %)" << "";
    QTest::newRow("too much work")
        << "ZINNEN\nS : [100] D, D, D, D, D, D, D, D.\nD : [10] *a; [10] *b; [10] *c; [10] *d; [10] *e; [10] *f; "
           "[10] *g; [10] *h; [10] *i; [10] *j.\n"
        << QStringList{"100.000.000", "niet geteld: de afleidingen zijn samen te lang om ze allemaal te maken"}
        << "De tien waarschijnlijkste zinnen" << "A a a a a a a a: 1 op 100 miljoen (minder dan 0,0001 %)" << "";
    QString huge = QStringLiteral("ZINNEN\n");
    for (int i = 0; i < 8; ++i) {
      huge += QStringLiteral("L%1: [100] %2.\n").arg(i).arg(QStringList(10, QStringLiteral("L%1").arg(i + 1)).join(", "));
    }
    huge += QStringLiteral("L8: [100] *x.\n");
    QTest::newRow("longer than a run makes")
        << huge << QStringList{"1", "niet geteld: een afleiding is langer dan Maak Zinnen toelaat"}
        << "Geen zin gevonden: er zijn afleidingen die langer zijn dan Maak Zinnen toelaat, en die worden niet gemaakt."
        << "" << "Geen zin is 1.000 eindsymbolen lang of korter: er is niets te tekenen.";
    QString doubling = QStringLiteral("ZINNEN\n");
    for (int i = 0; i < 12; ++i) doubling += QStringLiteral("L%1: [100] L%2, L%2.\n").arg(i).arg(i + 1);
    doubling += QStringLiteral("L12: [100] *x.\n");
    QTest::newRow("a long sentence") << doubling << QStringList{"1", "1"} << "Alle zinnen"
                                     << QString::fromUtf8(" x x… (8.191 tekens): 1 op 1 (100 %)")
                                     << "Geen zin is 1.000 eindsymbolen lang of korter: er is niets te tekenen.";
  }
  void statistiekNotCounted() {
    QFETCH(QString, grammar);
    QFETCH(QStringList, numbers);
    QFETCH(QString, topNote);
    QFETCH(QString, first);
    QFETCH(QString, lengthNote);
    BringUpEditor();
    Form3->MemoGram->setPlainText(grammar);
    TStatistiek* const window = Form3->Statistiek;
    QSignalSpy shown(window, &TStatistiek::Shown);
    Form1->Statistiek1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 60000);
    QCOMPARE(window->Status->text(), QString());
    QCOMPARE((QStringList{window->Derivations->text(), window->Sentences->text()}), numbers);
    QVERIFY2(window->TopNote->text().startsWith(topNote), qPrintable(window->TopNote->text()));
    if (first.isEmpty()) {
      QCOMPARE(window->Top->topLevelItemCount(), 0);
    } else {
      QVERIFY(window->Top->topLevelItemCount() > 0);
      const QTreeWidgetItem* item = window->Top->topLevelItem(0);
      const QString shownFirst = item->text(TStatistiek::kSentence) + QStringLiteral(": ") + item->text(TStatistiek::kChance);
      QVERIFY2(shownFirst.endsWith(first), qPrintable(shownFirst.right(200)));
    }
    QCOMPARE(window->LengthNote->text(), lengthNote);
  }

  // A grammar with a fout has nothing to count: the window says which.
  void statistiekOfAFout() {
    BringUpEditor();
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [100] *a\n"));
    TStatistiek* const window = Form3->Statistiek;
    QSignalSpy shown(window, &TStatistiek::Shown);
    Form1->Statistiek1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
    QVERIFY2(window->Status->text().startsWith(QStringLiteral(
                 "De grammatica heeft een fout, dus er is niets te tellen. Regel 2: Deze regel eindigt niet met een punt.")),
             qPrintable(window->Status->text()));
    QVERIFY(window->Derivations->text().isEmpty());
    QCOMPARE(window->Top->topLevelItemCount(), 0);
    QVERIFY(!window->LengthChart->isVisible());
  }

  // A result for a text that has changed since is dropped, and the window
  // says so; "Opnieuw berekenen" counts the text as it is then.
  void statistiekOfTheLatestText() {
    BringUpEditor();
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [50] *a; [50] *b.\n"));
    TStatistiek* const window = Form3->Statistiek;
    QSignalSpy shown(window, &TStatistiek::Shown);
    QSignalSpy dropped(window, &TStatistiek::Dropped);
    Form1->Statistiek1->trigger();
    // No event has been handled yet: the first text's result is on its way.
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [50] *a; [25] *b; [25] *c.\n"));
    QCOMPARE(window->Status->text(),
             QStringLiteral("De grammatica veranderde tijdens het rekenen. Klik op ‘Opnieuw berekenen’."));
    QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, 20000);
    QCOMPARE(shown.count(), 0);
    QVERIFY(window->Derivations->text().isEmpty());
    QTest::mouseClick(window->Recompute, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
    QCOMPARE(window->Derivations->text(), QStringLiteral("3"));
    // New colours are no new text.
    Form3->Highlighter1->rehighlight();
    QCOMPARE(window->Status->text(), QString());

    Form3->MemoGram->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("x"));
    QVERIFY(window->Status->text().startsWith(QStringLiteral("De grammatica is veranderd")));
    QCOMPARE(window->Derivations->text(), QStringLiteral("3"));
  }
};

QTEST_MAIN(HelperWindowsTest)
#include "helper_windows_test.moc"
