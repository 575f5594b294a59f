// Writing in the grammar editor: the colours, F12 and completion, the quick
// fixes, find and replace.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include "file_bytes.h"
#include "find_bar.h"
#include "grammar_fixes.h"
#include "grammar_highlighter.h"
#include "grammar_memo.h"
#include "grammar_navigator.h"
#include "sample_window.h"
#include "windows_fixture.h"

class EditingTest : public WindowsFixture {
  Q_OBJECT

 private slots:
  // --- Colours

  // Each kind of text in its colour, as the run reads the line; probes are
  // a line and the character that must have the kind's colour.
  void colours_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("probe");  // a text in the line; its first character is looked at
    QTest::addColumn<int>("kind");
    using Kind = GrammarHighlighter::Kind;
    const QString rule = QStringLiteral("Zin : [40] onderwerp, werkwoord; [60] *de kat. // twee");
    QTest::newRow("rule's symbol") << rule << "Zin" << int(Kind::Symbol);
    QTest::newRow("colon") << rule << ":" << int(Kind::Separator);
    QTest::newRow("chance") << rule << "40" << int(Kind::Chance);
    QTest::newRow("chance's bracket") << rule << "[60" << int(Kind::Chance);
    QTest::newRow("name in a list") << rule << "werkwoord" << int(Kind::Symbol);
    QTest::newRow("comma in a list") << rule << ", werk" << int(Kind::Separator);
    QTest::newRow("semicolon") << rule << "; [" << int(Kind::Separator);
    QTest::newRow("word") << rule << "*de" << int(Kind::Word);
    QTest::newRow("word after a space") << rule << "kat" << int(Kind::Word);
    QTest::newRow("period") << rule << ". //" << int(Kind::Separator);
    QTest::newRow("comment") << rule << "// twee" << int(Kind::Comment);
    QTest::newRow("comment's text") << rule << "twee" << int(Kind::Comment);
    QTest::newRow("a period that is a word") << QStringLiteral("punt : [100] *.; [0] *!.") << ".;" << int(Kind::Word);
    QTest::newRow("after a word's period") << QStringLiteral("punt : [100] *.; [0] *!.") << "; [0]" << int(Kind::Separator);
    QTest::newRow("commas after a star are text") << QStringLiteral("S : [100] *de, N, V.") << ", N" << int(Kind::Word);
    QTest::newRow("the run cuts a word at //") << QStringLiteral("S : [100] *http://x.") << "//x" << int(Kind::Comment);
  }
  void colours() {
    QFETCH(QString, line);
    QFETCH(QString, probe);
    QFETCH(int, kind);
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\n") + line + QStringLiteral("\n"));
    const qsizetype at = line.indexOf(probe);
    QVERIFY(at >= 0);
    QCOMPARE(ColourAt(1, int(at)), GrammarHighlighter::ColourOf(GrammarHighlighter::Kind(kind)));
  }

  // Every character of a line in the colour of what it is to the run: a ";"
  // or "." ends an alternative also after a "*" (only "*." is a word), and
  // what the run removes as a repeat is drawn plain.  Spaces take the colour
  // before them and are not looked at.
  void coloursAsTheRunReads_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kinds");  // n name, | separator, c chance, w word, / comment, - plain
    QTest::newRow("an empty word") << "S : [50] *; [50] *b."
                                   << "n-|-cccc-w|-cccc-ww|";
    QTest::newRow("a word that ends in a star") << "S : [50] *x*; [50] *b."
                                                << "n-|-cccc-www|-cccc-ww|";
    QTest::newRow("a period that is a word") << "S : [50] * .; [50] *b."
                                             << "n-|-cccc-w-w|-cccc-ww|";
    QTest::newRow("a repeat") << "x : [50] a; [20] *b; [50] a; [30] c, d."
                              << "n-|-cccc-n|-cccc-ww|---------cccc-n|-n|";
  }
  void coloursAsTheRunReads() {
    QFETCH(QString, line);
    QFETCH(QString, kinds);
    using Kind = GrammarHighlighter::Kind;
    const QString letters = QStringLiteral("-n|cw/");
    const Kind by_letter[] = {Kind::Plain, Kind::Symbol, Kind::Separator, Kind::Chance, Kind::Word, Kind::Comment};
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\n") + line + QStringLiteral("\n"));
    QCOMPARE(kinds.size(), line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
      if (line[i] == QLatin1Char(' ')) continue;
      const QColor expected = GrammarHighlighter::ColourOf(by_letter[letters.indexOf(kinds[i])]);
      QVERIFY2(ColourAt(1, int(i)) == expected, qPrintable(QStringLiteral("at %1: %2").arg(i).arg(line.mid(i))));
    }
  }

  // The mode line has one colour; the colours change nothing of the text,
  // its undo history or its modified flag.
  void coloursChangeOnlyTheLook() {
    const QString path = dir_->filePath(QStringLiteral("g.grammatica"));
    const QByteArray bytes = "ZINNEN\r\nS : [100] *a. // x\r\n";
    WriteAll(path, bytes);
    praatwiel::EditorLoadFromFile(Form3->MemoGram, path);
    QCOMPARE(ColourAt(0, 0), GrammarHighlighter::ColourOf(GrammarHighlighter::Kind::ModeLine));
    QCOMPARE(ColourAt(0, 5), GrammarHighlighter::ColourOf(GrammarHighlighter::Kind::ModeLine));
    QVERIFY(!Form3->MemoGram->document()->isModified());
    QVERIFY(!Form3->MemoGram->document()->isUndoAvailable());
    QCOMPARE(praatwiel::EditorFileBytes(Form3->MemoGram), bytes);
  }

  // A long grammar is coloured where it comes into sight; the colours of a
  // scroll start neither the live check nor the sample sentences again.
  void coloursFollowTheScrolling() {
    BringUpEditor();
    auto* const memo = static_cast<praatwiel::GrammarMemo*>(Form3->MemoGram);
    Form1->Voorbeeldzinnen1Click();
    QStringList lines{QStringLiteral("ZINNEN")};
    for (int i = 0; i < 2000; ++i) lines << QStringLiteral("r%1 : [100] *w%1.").arg(i);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    QSignalSpy samples(Form3->Voorbeeldzinnen, &TVoorbeeldzinnen::Shown);
    QTRY_COMPARE(samples.count(), 1);
    QTRY_VERIFY(memo->ChecksShown() > 0);
    const int checks = memo->ChecksReturned();
    QTextCursor far(memo->document()->findBlockByNumber(1900));
    memo->setTextCursor(far);
    memo->ensureCursorVisible();
    const QColor symbol = GrammarHighlighter::ColourOf(GrammarHighlighter::Kind::Symbol);
    QTRY_COMPARE(ColourAt(1900, 0), symbol);
    QCOMPARE(ColourAt(1900, int(lines[1900].indexOf(QLatin1Char('*')))),
             GrammarHighlighter::ColourOf(GrammarHighlighter::Kind::Word));
    QTest::qWait(memo->QuietInterval() + 400);
    QCOMPARE(memo->ChecksReturned(), checks);
    QCOMPARE(samples.count(), 1);
  }

  // A key typed in a coloured line repaints that line, not everything in
  // sight: a repaint of coloured text is what typing costs.
  void aKeyRepaintsItsLine() {
    BringUpEditor();
    QStringList lines{QStringLiteral("ZINNEN")};
    for (int i = 0; i < 60; ++i) lines << QStringLiteral("r%1 : [50] *w%1; [50] r%2, r%3.").arg(i).arg(i + 1).arg(i + 2);
    Form3->MemoGram->setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor caret(Form3->MemoGram->document()->findBlockByNumber(5));
    caret.movePosition(QTextCursor::EndOfBlock);
    Form3->MemoGram->setTextCursor(caret);
    QTRY_COMPARE(ColourAt(5, 0), GrammarHighlighter::ColourOf(GrammarHighlighter::Kind::Symbol));
    QTest::qWait(50);

    struct PaintRects final : QObject {
      QList<QRect> rects;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(event)->rect();
        return false;
      }
    } paints;
    Form3->MemoGram->viewport()->installEventFilter(&paints);
    QTest::keyClick(Form3->MemoGram, Qt::Key_X);
    QTRY_VERIFY(!paints.rects.isEmpty());
    QTest::qWait(50);
    Form3->MemoGram->viewport()->removeEventFilter(&paints);
    const int line = Form3->MemoGram->fontMetrics().lineSpacing();
    for (const QRect& rect : paints.rects) QVERIFY2(rect.height() <= 2 * line, qPrintable(QString::number(rect.height())));
    QCOMPARE(ColourAt(5, 0), GrammarHighlighter::ColourOf(GrammarHighlighter::Kind::Symbol));
  }

  // --- Going to a rule, completing a name

  // F12 or Ctrl+click in a name puts the caret on the rule line the run
  // uses for it (the first; a comment is none); Alt+Left goes back.  A word
  // or a name without a rule leaves the caret where it is.
  void goToRule_data() {
    QTest::addColumn<bool>("click");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("in");  // the caret goes just inside this text of that line
    QTest::addColumn<int>("ruleLine");
    QTest::newRow("F12 in a name of a list") << false << 1 << "nderwerp" << 4;
    QTest::newRow("F12 just after a name") << false << 1 << "." << 3;
    QTest::newRow("Ctrl+click on a name") << true << 1 << "erkwoord" << 3;
    QTest::newRow("F12 on the rule's own symbol") << false << 5 << "nderwerp" << 4;
    QTest::newRow("F12 in a word") << false << 3 << "laapt" << -1;
    QTest::newRow("F12 in a name without a rule") << false << 3 << "ijwoord" << -1;
    QTest::newRow("F12 in a name after a word that a ; ends") << false << 6 << "nderwerp" << 4;
  }
  void goToRule() {
    QFETCH(bool, click);
    QFETCH(int, line);
    QFETCH(QString, in);
    QFETCH(int, ruleLine);
    BringUpEditor();
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\n"
                                                 "Zin : [100] onderwerp, werkwoord.\n"
                                                 "// onderwerp : [100] *niets.\n"
                                                 "werkwoord : [50] *slaapt; [50] bijwoord.\n"
                                                 "onderwerp : [100] *de kat.\n"
                                                 "onderwerp : [100] *tweede.\n"
                                                 "Bijzin : [50] *; [50] onderwerp.\n"));
    const QTextBlock block = Form3->MemoGram->document()->findBlockByNumber(line);
    const qsizetype at = block.text().indexOf(in);
    QVERIFY(at >= 0);
    QTextCursor caret(block);
    caret.setPosition(block.position() + int(at));
    Form3->MemoGram->setTextCursor(caret);
    const int start = caret.position();
    if (click) {
      const QPoint point = Form3->MemoGram->cursorRect(caret).center() + QPoint(2, 0);
      QTest::mouseClick(Form3->MemoGram->viewport(), Qt::LeftButton, Qt::ControlModifier, point);
    } else {
      QTest::keyClick(Form3->MemoGram, Qt::Key_F12);
    }
    if (ruleLine < 0) {
      QCOMPARE(Form3->MemoGram->textCursor().position(), start);
      return;
    }
    QCOMPARE(LineOfCaret(Form3->MemoGram), ruleLine);
    QCOMPARE(Form3->MemoGram->textCursor().positionInBlock(), 0);
    QTest::keyClick(Form3->MemoGram, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(Form3->MemoGram->textCursor().position(), start);
  }

  // Ctrl+Space lists the names the grammar defines that begin with what is
  // typed, whatever the case, the closest first; Enter puts the chosen one
  // in the place of the whole name.
  void completion() {
    BringUpEditor();
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\n"
                                                 "Zin : [100] zinsdeel.\n"
                                                 "zinsdeel : [100] Zinnetje.\n"
                                                 "Zinnetje : [100] *ja.\n"
                                                 "werkwoord : [100] *loopt.\n"
                                                 "X : [100] werkwoord, ZIx."));
    QTextCursor caret(Form3->MemoGram->document()->lastBlock());
    caret.setPosition(caret.block().position() + int(caret.block().text().indexOf(QStringLiteral("x."))));
    Form3->MemoGram->setTextCursor(caret);
    QTest::keyClick(Form3->MemoGram, Qt::Key_Space, Qt::ControlModifier);
    QCompleter* const completer = Form3->Navigator1->Completer();
    QVERIFY(completer->popup()->isVisible());
    QStringList listed;
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row) {
      listed << completer->completionModel()->index(row, 0).data().toString();
    }
    QCOMPARE(listed, (QStringList{"Zin", "Zinnetje", "zinsdeel"}));
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QVERIFY(!completer->popup()->isVisible());
    QCOMPARE(Form3->MemoGram->document()->lastBlock().text(), QStringLiteral("X : [100] werkwoord, Zinnetje."));
    QCOMPARE(Form3->MemoGram->document()->blockCount(), 6);

    // Esc closes the list, and only the list.
    Form1->GrammarFile = QStringLiteral("/x/g.grammatica");
    QTest::keyClick(Form3->MemoGram, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(completer->popup()->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Escape);
    QVERIFY(!completer->popup()->isVisible());
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form1->GrammarFile, QStringLiteral("/x/g.grammatica"));
    QCOMPARE(Form3->MemoGram->document()->lastBlock().text(), QStringLiteral("X : [100] werkwoord, Zinnetje."));
  }

  // The list follows what is typed after Ctrl+Space: it narrows, closes when
  // nothing fits or the caret leaves the name, and Enter changes only the
  // name under the caret as it stands then, never another line.  In a
  // comment there is nothing to complete.
  void completionFollowsTyping_data() {
    QTest::addColumn<QString>("line");  // line 2, the caret at its end; "|" marks another place
    QTest::addColumn<QString>("keys");  // typed after Ctrl+Space; "<" is Backspace, "\n" Enter
    QTest::addColumn<bool>("listed");   // whether the list came up
    QTest::addColumn<QString>("after");  // line 2 afterwards, "\n" where a new line began
    QTest::newRow("typing narrows the list") << "X : [100] " << "ci\n" << true << "X : [100] cijfer";
    QTest::newRow("an alternative's first name, no space") << "X : [100]p" << "\n" << true << "X : [100]plus";
    QTest::newRow("a name in a list") << "X : [100] is, c" << "\n" << true << "X : [100] is, cijfer";
    QTest::newRow("after a word that a ; ends") << "X : [50] *; [50] pl" << "\n" << true << "X : [50] *; [50] plus";
    QTest::newRow("backspaced out of the name") << "X : [100] pl" << "<<<<<\n" << true << "X : [10\n";
    QTest::newRow("typed past every name") << "Zin : [100] p" << "eer\n" << true << "Zin : [100] peer\n";
    QTest::newRow("in a comment") << "// een peer" << "\n" << false << "// een peer\n";
    QTest::newRow("in a word") << "X : [100] *pl" << "\n" << false << "X : [100] *pl\n";
    QTest::newRow("in a chance") << "X : [1|00] plus." << "\n" << false << "X : [1\n00] plus.";
    QTest::newRow("on the mode line") << "|" << "\n" << false << "";
  }
  void completionFollowsTyping() {
    QFETCH(QString, line);
    QFETCH(QString, keys);
    QFETCH(bool, listed);
    QFETCH(QString, after);
    BringUpEditor();
    const QString rest = QStringLiteral("Som : [100] cijfer, plus, cijfer, is.\n"
                                        "cijfer : [50] *1; [50] *2.\n"
                                        "plus : [100] *+.\n"
                                        "is : [100] *=.");
    const qsizetype mark = line.indexOf(QLatin1Char('|'));
    QString clean = line;
    clean.remove(QLatin1Char('|'));
    const bool mode_line = line == QStringLiteral("|");
    Form3->MemoGram->setPlainText(mode_line ? QStringLiteral("ZINNEN\n") + rest
                                            : QStringLiteral("ZINNEN\n") + clean + QLatin1Char('\n') + rest);
    const QTextBlock block = Form3->MemoGram->document()->findBlockByNumber(mode_line ? 0 : 1);
    QTextCursor caret(block);
    caret.setPosition(block.position() + int(mark >= 0 && !mode_line ? mark : block.length() - 1));
    Form3->MemoGram->setTextCursor(caret);

    QCompleter* const completer = Form3->Navigator1->Completer();
    QTest::keyClick(Form3->MemoGram, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(completer->popup()->isVisible(), listed);
    // Keys go where a person's would: to the list while it is up, which
    // hands what it does not take on to the editor.
    for (const QChar key : keys) {
      QWidget* const target = completer->popup()->isVisible() ? completer->popup() : static_cast<QWidget*>(Form3->MemoGram);
      if (key == QLatin1Char('<')) QTest::keyClick(target, Qt::Key_Backspace);
      else if (key == QLatin1Char('\n')) QTest::keyClick(target, Qt::Key_Return);
      else QTest::keyClick(target, key.toLatin1());
    }
    QVERIFY(!completer->popup()->isVisible());
    if (mode_line) {
      QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\n\n") + rest);
      return;
    }
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\n") + after + QLatin1Char('\n') + rest);
  }

  // --- Quick fixes

  // A line with a finding whose fix is certain offers it in its context
  // menu; the fix is one step of the undo history.
  void quickFixes_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fixes");
    QTest::addColumn<QString>("fixed");
    QTest::newRow("a name meant otherwise") << "Zin : [100] onderwrp, werkwoord."
                                            << QStringList{"Vervang door [onderwerp]"}
                                            << "Zin : [100] onderwerp, werkwoord.";
    QTest::newRow("chances short of 100") << "Zin : [60] *a; [30] *b." << QStringList{"Maak de som 100"}
                                          << "Zin : [60] *a; [40] *b.";
    QTest::newRow("chances past 100") << "Zin : [60] onderwerp; [ 50 ] *b." << QStringList{"Maak de som 100"}
                                      << "Zin : [60] onderwerp; [40] *b.";
    QTest::newRow("the last chance would fall below 0") << "Zin : [60] *a; [50] *b; [0] *c." << QStringList{} << "";
    QTest::newRow("after a word that a ; ends") << "Zin : [50] *; [30] *b." << QStringList{"Maak de som 100"}
                                                << "Zin : [50] *; [50] *b.";
    // The run removes the last "[40] *a" as a repeat of the first, so that
    // line would add up to 60.
    QTest::newRow("a fix that would make a repeat") << "Zin : [40] *a; [20] *b; [10] *a." << QStringList{} << "";
    QTest::newRow("a name meant otherwise, with a space in it") << "Zin : [100] onder wrp, werkwoord."
                                                                << QStringList{"Vervang door [onderwerp]"}
                                                                << "Zin : [100] onderwerp, werkwoord.";
    QTest::newRow("a chance that is no number") << "Zin : [6x] *a; [30] *b." << QStringList{} << "";
    QTest::newRow("no finding") << "Zin : [100] onderwerp, werkwoord." << QStringList{} << "";
  }
  void quickFixes() {
    QFETCH(QString, line);
    QFETCH(QStringList, fixes);
    QFETCH(QString, fixed);
    BringUpEditor();
    auto* const memo = static_cast<praatwiel::GrammarMemo*>(Form3->MemoGram);
    const int shown = memo->ChecksShown();
    memo->setPlainText(QStringLiteral("ZINNEN\n") + line +
                       QStringLiteral("\nonderwerp : [100] *de kat.\nwerkwoord : [100] *slaapt.\n"));
    memo->CheckNow();
    QTRY_VERIFY(memo->ChecksShown() > shown);
    QMenu menu;
    const QList<QAction*> offered = Form3->Fixes1->FixesFor(1, &menu);
    QStringList captions;
    for (const QAction* action : offered) captions << action->text();
    QCOMPARE(captions, fixes);
    if (offered.isEmpty()) return;
    offered.front()->trigger();
    QCOMPARE(memo->document()->findBlockByNumber(1).text(), fixed);
    memo->undo();
    QCOMPARE(memo->document()->findBlockByNumber(1).text(), line);
  }

  // --- Find and replace

  // Ctrl+F: typing finds, whatever the case; Enter and F3 go on, Shift+F3
  // goes back, both round past the ends; Esc closes the bar and no more.
  void findBar() {
    BringUpEditor();
    Form1->GrammarFile = dir_->filePath(QStringLiteral("g.grammatica"));
    Form3->MemoGram->setPlainText(QStringLiteral("ab Ab aB\nx"));
    Form3->MemoGram->setFocus();
    QVERIFY(Form3->FindBar1->isHidden());
    QWindow* const window = Form3->windowHandle();
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(Form3->FindBar1->isVisible());
    QVERIFY(Form3->FindBar1->ReplaceField->isHidden());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form3->FindBar1->FindField));
    QTest::keyClicks(Form3->FindBar1->FindField, QStringLiteral("ab"));
    const auto found_at = [] {
      const QTextCursor cursor = Form3->MemoGram->textCursor();
      return cursor.selectedText().compare(QStringLiteral("ab"), Qt::CaseInsensitive) == 0 ? cursor.selectionStart()
                                                                                            : -1;
    };
    QCOMPARE(found_at(), 0);
    const struct {
      int key;
      Qt::KeyboardModifiers modifiers;
      int at;
    } steps[] = {{Qt::Key_Return, Qt::NoModifier, 3}, {Qt::Key_F3, Qt::NoModifier, 6},
                 {Qt::Key_F3, Qt::NoModifier, 0},     {Qt::Key_F3, Qt::ShiftModifier, 6},
                 {Qt::Key_F3, Qt::ShiftModifier, 3}};
    for (const auto& step : steps) {
      QTest::keyClick(window, Qt::Key(step.key), step.modifiers);
      QCOMPARE(found_at(), step.at);
    }
    QVERIFY(Form3->FindBar1->Status->text().isEmpty());
    Form3->FindBar1->FindField->clear();
    QTest::keyClicks(Form3->FindBar1->FindField, QStringLiteral("zz"));
    QCOMPARE(Form3->FindBar1->Status->text(), QStringLiteral("niet gevonden"));

    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(Form3->FindBar1->isHidden());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form3->MemoGram));
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form1->GrammarFile, dir_->filePath(QStringLiteral("g.grammatica")));
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ab Ab aB\nx"));
  }

  // Ctrl+H: "Vervang" replaces the place found and finds the next; "Vervang
  // alles" replaces every place as one step of the undo history.
  void replaceBar() {
    BringUpEditor();
    Form3->MemoGram->setPlainText(QStringLiteral("ab Ab aB\nx"));
    Form3->MemoGram->setFocus();
    QTest::keyClick(Form3->windowHandle(), Qt::Key_H, Qt::ControlModifier);
    FindBar* const bar = Form3->FindBar1;
    QVERIFY(bar->isVisible());
    QVERIFY(bar->ReplaceField->isVisible());
    // Open, it takes its room from the grammar's area and covers no control
    // of the window's: a click on a file button reaches the button.
    const QRect designed(24, 40, 809, 305);
    QVERIFY(designed.contains(bar->geometry()));
    QCOMPARE(Form3->MemoGram->geometry().bottom() + 1, bar->geometry().top());
    for (QWidget* control : std::initializer_list<QWidget*>{Form3->Button4, Form3->BitBtn1, Form3->Button2, Form3->Button1,
                                                            Form3->Button3, Form3->MemoZinnen, Form3->Edit1}) {
      QVERIFY2(!bar->geometry().intersects(control->geometry()), qPrintable(control->objectName()));
      QWidget* const hit = Form3->childAt(control->geometry().center());
      QVERIFY2(hit == control || control->isAncestorOf(hit), qPrintable(control->objectName()));
    }
    QTest::keyClicks(bar->FindField, QStringLiteral("ab"));
    bar->ReplaceField->setText(QStringLiteral("Zin"));
    QTest::mouseClick(bar->ReplaceButton, Qt::LeftButton);
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("Zin Ab aB\nx"));
    QCOMPARE(Form3->MemoGram->textCursor().selectionStart(), 4);
    QTest::mouseClick(bar->ReplaceAllButton, Qt::LeftButton);
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("Zin Zin Zin\nx"));
    Form3->MemoGram->undo();
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("Zin Ab aB\nx"));
    bar->FindField->setText(QStringLiteral("qq"));
    QTest::mouseClick(bar->ReplaceAllButton, Qt::LeftButton);
    QCOMPARE(bar->Status->text(), QStringLiteral("niet gevonden"));
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("Zin Ab aB\nx"));
    // Closed, the grammar has its whole area again.
    QTest::keyClick(Form3->windowHandle(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(Form3->MemoGram->geometry(), designed);
  }

 private:
  // The colour the editor gives a character of a line.  The colours take
  // effect once the event loop has run after the window was made.
  static QColor ColourAt(int line, int position) {
    QCoreApplication::processEvents();
    const QTextBlock block = Form3->MemoGram->document()->findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
      if (position >= range.start && position < range.start + range.length &&
          range.format.hasProperty(QTextFormat::ForegroundBrush)) {
        return range.format.foreground().color();
      }
    }
    return {};
  }
};

QTEST_MAIN(EditingTest)
#include "editing_test.moc"
