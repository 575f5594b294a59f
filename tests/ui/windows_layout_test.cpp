// The program's windows as they open: their places on the screen, their
// looks and controls, the menu and what its items reach, the shortcuts and
// the program's end.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <optional>

#include "parse_window.h"
#include "sample_window.h"
#include "statistics_window.h"
#include "windows_fixture.h"
#include "worksheet_window.h"

// The expected geometry is written out as literal numbers and compared with the windows that the
// fixture made. Places that depend on the screen are tested in two ways: on the real windows with
// the screen the test runs on, and by calling the placing functions directly with made-up screens.
// The later tests drive menu items, keys and closing, and read the effect from fake_ or from which
// windows are visible.
class WindowsLayoutTest : public WindowsFixture {
  Q_OBJECT

 private slots:
  void mainWindowLayout() {
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Praatwiel"));
    QCOMPARE(Form1->palette().color(QPalette::Window), QColor(255, 255, 0));
    QCOMPARE(Form1->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(Form1->font().pixelSize(), 11);
    QVERIFY(Form1->windowIcon().availableSizes().contains(QSize(24, 24)));

    struct Picture {
      QLabel* label;
      QRect box;
      QSize size;
    };
    // The box is the label's place and the size is that of its pixmap. They differ on purpose: the
    // labels do not scale, so Image3, 106 x 125 in a box of 89 x 81, shows only a part of its
    // picture.
    const Picture pictures[] = {
        {Form1->Image1, QRect(8, 16, 137, 41), QSize(135, 40)},
        {Form1->Image2, QRect(8, 16, 361, 297), QSize(368, 301)},
        {Form1->Image3, QRect(280, 16, 89, 81), QSize(106, 125)},
    };
    // Among sibling widgets a later child is drawn over an earlier one. Image2 covers nearly the
    // whole area, so Image1 lies under it and Image3 on top; another order would hide a different
    // picture.
    const QObjectList stacking = Form1->centralWidget()->children();
    for (const Picture& picture : pictures) {
      QCOMPARE(picture.label->geometry(), picture.box);
      QCOMPARE(picture.label->pixmap().size(), picture.size);
      QVERIFY(!picture.label->hasScaledContents());
    }
    QVERIFY(stacking.indexOf(Form1->Image1) < stacking.indexOf(Form1->Image2));
    QVERIFY(stacking.indexOf(Form1->Image2) < stacking.indexOf(Form1->Image3));

    // The yellow of the drawing is not drawn; its other colours are.
    const QImage drawing = Form1->Image2->pixmap().toImage();
    // Two points of the background must be fully transparent, so that the window's own yellow
    // shows through, and one point inside the drawing must be fully opaque.
    QCOMPARE(qAlpha(drawing.pixel(0, 300)), 0);
    QCOMPARE(qAlpha(drawing.pixel(5, 5)), 0);
    QCOMPARE(qAlpha(drawing.pixel(184, 178)), 255);
  }

  // Each window at its designed place where that fits the screen's available
  // area; otherwise moved, and made smaller only as far as it must, so that
  // all of it is on the screen.  Run at the test screen's size and at
  // 1280 x 1024, where the editor does not fit.
  void windowsKeepOrLeaveTheirDesignedPlace() {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    struct Window {
      QWidget* window;
      QRect designed;  // outer frame
      int menu_bar;    // the part of the designed frame that is a menu bar
    };
    const Window windows[] = {
        {Form1, QRect(192, 114, 392, 379), 20},
        {Form3, QRect(437, 26, 870, 627), 0},
        {Form5, QRect(192, 114, 870, 500), 0},
    };
    for (const Window& w : windows) {
      // For the main window the central widget is measured, so the height that the current style
      // gives the menu bar does not matter; the designed 20 is added instead.
      const QSize client = w.window == Form1 ? Form1->centralWidget()->size() : w.window->size();
      // The outer frame is reckoned from the designed borders, 8 at the sides and below and 31
      // above, and not from the platform's own. For the main window a client area of 376 x 320
      // gives 392 wide and 320 + 31 + 8 + 20 = 379 high.
      const QRect outer(w.window->pos(), client + QSize(2 * 8, 31 + 8 + w.menu_bar));
      if (available.contains(w.designed)) {
        QCOMPARE(outer, w.designed);
      } else {
        QVERIFY2(available.contains(outer), qPrintable(w.window->windowTitle()));
        // A side is cut down only where it exceeds the screen's; otherwise the window keeps its
        // designed size and is just moved.
        QCOMPARE(outer.size(), w.designed.size().boundedTo(available.size()));
        // Moved no further than it must.
        QVERIFY(outer.right() == available.right() || outer.left() == w.designed.left());
        QVERIFY(outer.bottom() == available.bottom() || outer.top() == w.designed.top());
      }
    }
    // The designed right side is at 437 + 870 = 1307, which is 27 too far for a width of 1280, so
    // the window moves to 1280 - 870 = 410. Its bottom at 26 + 627 = 653 fits, and the top stays
    // at 26.
    if (available.size() == QSize(1280, 1024)) QCOMPARE(Form3->pos(), QPoint(410, 26));
  }

  // The windows that work beside the grammar stay above the editor (tool
  // windows of it), and open where they leave the grammar's text in sight,
  // beside the editor where the screen has room for that.
  void helperWindowsKeepClearOfTheGrammar() {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available.width() < 1024 || available.height() < 768) QSKIP("the windows need a screen of 1024 x 768 or more");
    BringUpEditor();
    fake_->text_answers = {QStringLiteral("A")};
    Form1->Voorbeeldzinnen1Click();
    Form1->OntleedZin1Click();
    Form1->Statistiek1Click();
    // The field's own geometry is relative to the editor. It is mapped to the screen so that it
    // can be compared with the frames of the other windows.
    const QRect grammar(Form3->MemoGram->mapToGlobal(QPoint(0, 0)), Form3->MemoGram->size());
    // The element type is spelled out because the three windows have different classes, from which
    // a plain braced list could not deduce one.
    for (QWidget* window : std::initializer_list<QWidget*>{Form3->Voorbeeldzinnen, Form3->OntleedZin, Form3->Statistiek}) {
      QVERIFY(window->isVisible());
      QCOMPARE(window->windowType(), Qt::Tool);
      QCOMPARE(window->parentWidget(), static_cast<QWidget*>(Form3));
      QVERIFY2(available.contains(window->frameGeometry()), qPrintable(window->objectName()));
      // The message includes the window's smallest size, because a window that cannot shrink far
      // enough for the free space is a likely reason for an overlap.
      QVERIFY2(!window->frameGeometry().intersects(grammar),
               qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, smallest %6x%7")
                              .arg(window->objectName())
                              .arg(window->frameGeometry().x())
                              .arg(window->frameGeometry().y())
                              .arg(window->frameGeometry().width())
                              .arg(window->frameGeometry().height())
                              .arg(window->minimumSizeHint().width())
                              .arg(window->minimumSizeHint().height())));
      window->close();
    }
  }

  // Where they go, for the sizes they are made in, on the screens of a
  // classroom: each clear of the grammar's text and on the screen; the
  // sample sentences, small, clear of the whole editor.
  void helperWindowPlaces_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");  // outer frame
    QTest::addColumn<bool>("clearOfTheEditor");
    for (const QSize screen : {QSize(1280, 1024), QSize(1024, 768), QSize(1920, 1080)}) {
      const QString name = QStringLiteral("%1x%2, ").arg(screen.width()).arg(screen.height());
      // Below the editor there is room on every screen but the smallest.
      const bool room = screen.height() > 768;
      QTest::newRow(qPrintable(name + QStringLiteral("Voorbeeldzinnen"))) << screen << QSize(436, 259) << room;
      QTest::newRow(qPrintable(name + QStringLiteral("Ontleed zin"))) << screen << QSize(496, 459) << room;
      QTest::newRow(qPrintable(name + QStringLiteral("Statistiek"))) << screen << QSize(576, 699) << room;
    }
  }
  void helperWindowPlaces() {
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(bool, clearOfTheEditor);
    const QRect desk(QPoint(0, 0), screen);
    // The editor at its designed place, moved onto the screen as it is at
    // start; its grammar field inside its frame (8 at the side, 31 above).
    const QRect editor = praatwiel::FitOnScreen(QRect(437, 26, 870, 627), desk);
    // The offsets are the frame's 8 and 31 plus the field's place in the editor, 24 and 40. They
    // must follow when the field's geometry in editorLayout() changes.
    const QRect grammar(editor.topLeft() + QPoint(8 + 24, 31 + 40), QSize(809, 305));
    // The size 300 x 200 is the least that the window may be shrunk to. Statistiek, 699 high,
    // cannot keep its height on a screen of 1024 x 768 without covering the grammar, so the checks
    // below ask only for this smallest size and not for the one requested.
    const std::optional<QRect> found = praatwiel::PlaceClearOf(window, QSize(300, 200), editor, grammar, desk);
    QVERIFY(found);
    const QRect place = *found;
    QVERIFY(desk.contains(place));
    QVERIFY(!place.intersects(grammar));
    QCOMPARE(!place.intersects(editor), clearOfTheEditor);
    QVERIFY(place.width() >= 300 && place.height() >= 200);
  }

  void menu() {
    struct Item {
      QAction* action;
      const char* caption;
      QKeySequence shortcut;
    };
    const Item items[] = {
        {Form1->Bestand2->menuAction(), "&Bestand", {}},
        {Form1->Nieuw1, "&Nieuw", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {Form1->Openen2, "&Openen", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {Form1->Afdrukken1, "&Afdrukken…", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {Form1->Exporteren1, "&Exporteren als PDF…", {}},
        {Form1->Werkblad1, "&Werkblad…", {}},
        {Form1->Sluiten2, "&Sluiten", {}},
        {Form1->Op1, "&Open_Grammatica", {}},
        {Form1->Help1->menuAction(), "&Help", {}},
        {Form1->Help2, "&Help", QKeySequence(Qt::Key_F1)},
        {Form1->OverRijmpot1, "&Over Praatwiel", {}},
        {Form1->Handleiding1, "Hand&leiding", {}},
        {Form1->Grammatica1->menuAction(), "&Grammatica", {}},
        {Form1->Voorbeeldzinnen1, "&Voorbeeldzinnen", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)},
        {Form1->OntleedZin1, "&Ontleed zin", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {Form1->Statistiek1, "&Statistiek", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    };
    for (const Item& item : items) {
      // The captions are decoded as UTF-8 because some of them contain the ellipsis character.
      QCOMPARE(item.action->text(), QString::fromUtf8(item.caption));
      QCOMPARE(item.action->shortcut(), item.shortcut);
    }
    QCOMPARE(Form1->MainMenu1->actions(),
             (QList<QAction*>{Form1->Bestand2->menuAction(), Form1->Op1, Form1->Help1->menuAction(),
                              Form1->Grammatica1->menuAction()}));
    QCOMPARE(Form1->Grammatica1->actions(), (QList<QAction*>{Form1->Voorbeeldzinnen1, Form1->OntleedZin1, Form1->Statistiek1}));
    const QList<QAction*> file_items = Form1->Bestand2->actions();
    // Of the eight entries, the first six are commands, the seventh is a separator and the last is
    // the submenu of recent files.
    QCOMPARE(file_items.mid(0, 6), (QList<QAction*>{Form1->Nieuw1, Form1->Openen2, Form1->Afdrukken1,
                                                    Form1->Exporteren1, Form1->Werkblad1, Form1->Sluiten2}));
    QCOMPARE(file_items.size(), 8);
    QVERIFY(file_items[6]->isSeparator());
    QCOMPARE(file_items[7], Form1->RecenteBestanden1->menuAction());
    QCOMPARE(Form1->RecenteBestanden1->menuAction()->text(), QStringLiteral("&Recente bestanden"));
    QCOMPARE(Form1->Help1->actions(), (QList<QAction*>{Form1->Help2, Form1->OverRijmpot1, Form1->Handleiding1}));
    // One face for the whole menu.
    for (const QMenu* menu : {Form1->Bestand2, Form1->Help1, Form1->Grammatica1}) {
      QCOMPARE(menu->font().family(), Form1->MainMenu1->font().family());
      QCOMPARE(menu->font().pixelSize(), Form1->MainMenu1->font().pixelSize());
      QCOMPARE(menu->font().bold(), Form1->MainMenu1->font().bold());
    }
    QCOMPARE(Form1->MainMenu1->font().family(), QStringLiteral("MS Sans Serif"));

    // Each item reaches its handler: the file items ask for a name.
    Form1->Nieuw1->trigger();
    Form1->Openen2->trigger();
    Form1->Op1->trigger();
    QCOMPARE(fake_->dialogs.size(), 3u);
    QCOMPARE(fake_->dialogs[0].kind, praatwiel::FileDialogKind::Save);
    QCOMPARE(fake_->dialogs[1].kind, praatwiel::FileDialogKind::Open);
    QCOMPARE(fake_->dialogs[2].kind, praatwiel::FileDialogKind::Open);
    // Printing and exporting need at least one sentence; with an empty list they show a box and no
    // dialog, and the counts below would not be reached.
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nEen zin.\n"));
    Form1->Afdrukken1->trigger();
    QCOMPARE(fake_->print_dialogs, 1);
    Form1->Exporteren1->trigger();
    QCOMPARE(fake_->dialogs.size(), 4u);
    QCOMPARE(fake_->dialogs[3].filter, QStringLiteral("PDF-bestand|*.pdf"));
    // The worksheet window does not exist until its command is first used, so code that asks for
    // it must be ready for null.
    QVERIFY(Form1->Werkblad() == nullptr);
    Form1->Werkblad1->trigger();
    QVERIFY(Form1->Werkblad() != nullptr && Form1->Werkblad()->isVisible());
    Form1->Help2->trigger();
    QVERIFY(Form5->isVisible());
  }

  void editorLayout() {
    QCOMPARE(Form3->Caption(), QStringLiteral("Bewerk Grammatica"));
    QVERIFY(!Form3->isVisible());
    QCOMPARE(Form3->palette().color(QPalette::Window), QColor(255, 255, 0));
    struct Control {
      QWidget* widget;
      QRect place;
      QString text;
    };
    const Control controls[] = {
        {Form3->Panel2, QRect(8, 400, 841, 185), "Panel2"},
        {Form3->Panel1, QRect(8, 8, 841, 385), "Panel1"},
        {Form3->MemoGram, QRect(24, 40, 809, 305), "\n"},
        {Form3->Button2, QRect(184, 360, 65, 25), "&Opslaan"},
        {Form3->Button3, QRect(345, 360, 65, 25), "&Save/Exit"},
        {Form3->BitBtn1, QRect(101, 360, 73, 25), "&Cancel"},
        {Form3->Button4, QRect(24, 360, 65, 25), "&Laden"},
        {Form3->Button1, QRect(261, 360, 73, 25), "Opslaan &Als"},
        {Form3->MemoZinnen, QRect(24, 408, 809, 113), "\n"},
        {Form3->Button5, QRect(24, 552, 89, 25), "&Maak Zinnen"},
        {Form3->Button6, QRect(120, 552, 97, 25), "&Bewaar Zinnen"},
        {Form3->Button7, QRect(224, 552, 97, 25), "&Veeg schoon"},
        {Form3->Edit1, QRect(24, 528, 89, 21), "Aantal?"},
    };
    // It starts below the first valid index. A widget that is not a direct child of the editor
    // gets index -1 and so fails the check too.
    int previous = -1;
    for (const Control& control : controls) {
      QCOMPARE(control.widget->geometry(), control.place);
      // The text is taken from whichever kind of control this is. The panels are labels, and for
      // both memos the starting text is a single line break.
      QString text;
      if (auto* label = qobject_cast<QLabel*>(control.widget)) text = label->text();
      if (auto* button = qobject_cast<QPushButton*>(control.widget)) {
        text = button->text();
        QVERIFY(button->font().bold());
        QVERIFY(!button->isDefault());
      }
      if (auto* editor = qobject_cast<QPlainTextEdit*>(control.widget)) text = editor->toPlainText();
      if (auto* edit = qobject_cast<QLineEdit*>(control.widget)) text = edit->text();
      QCOMPARE(text, control.text);
      // Stacked in the order of the table.
      const int index = int(Form3->children().indexOf(control.widget));
      QVERIFY(index > previous);
      previous = index;
    }
    QCOMPARE(Form3->MemoGram->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(Form3->MemoGram->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(Form3->MemoGram->font().pixelSize(), 16);
    QCOMPARE(Form3->MemoZinnen->font().pixelSize(), 13);
    QCOMPARE(Form3->MemoZinnen->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(Form3->MemoZinnen->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(Form3->Edit1->palette().color(QPalette::Text), QColor(255, 0, 0));
    QVERIFY(!Form3->BitBtn1->icon().isNull());
  }

  void tabOrder() {
    // The editor must be the active window, because QApplication::focusWidget() finds no focus in
    // a window that is not active.
    BringUpEditor();
    // The memo stands at both ends, so the last step also checks that the order goes round from
    // the count field to the start.
    const QList<QWidget*> order = {Form3->MemoGram,   Form3->Button4, Form3->BitBtn1, Form3->Button2,
                                   Form3->Button1,    Form3->Button3, Form3->MemoZinnen, Form3->Button5,
                                   Form3->Button6,    Form3->Button7, Form3->Edit1,   Form3->MemoGram};
    Form3->MemoGram->setFocus();
    for (qsizetype i = 1; i < order.size(); ++i) {
      QVERIFY(Form3->focusWidget());
      // The key goes to whatever has the focus, the two memos included. They must pass the Tab on;
      // if one took it as text, the focus would stay there and the next comparison would fail.
      QTest::keyClick(Form3->focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), order[i]);
    }
  }

  // --- Shortcuts and the program's end

  void shortcutsActFromEveryWindow() {
    BringUpEditor();
    QApplication::setActiveWindow(Form3);
    Form3->Edit1->setFocus();
    // The key is sent to a field of the editor, while the action belongs to the main window's
    // menu. It must work there even though the field takes typed text itself.
    QTest::keyClick(Form3->Edit1, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(fake_->dialogs.size(), 1u);
    QCOMPARE(fake_->dialogs[0].kind, praatwiel::FileDialogKind::Save);
    QTest::keyClick(Form3->Edit1, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(fake_->dialogs.size(), 2u);
    QCOMPARE(fake_->dialogs[1].kind, praatwiel::FileDialogKind::Open);

    // Nothing while a modal window is up.
    QDialog modal;
    // A modal window for the whole application blocks input to the others, the main window with
    // its menu included. The number of dialogs must therefore stay at two after both keys.
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    QApplication::setActiveWindow(&modal);
    QTest::keyClick(&modal, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(&modal, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(fake_->dialogs.size(), 2u);
  }

  void closingMainWindowEndsTheProgram() {
    BringUpEditor();
    Form3->MemoGram->setPlainText(QStringLiteral("niet opgeslagen"));
    Form5->show();
    // The command is queued before the event loop starts and runs as its first work. Called
    // directly, it would come before exec(), which then would have nothing to end it.
    QTimer::singleShot(0, Form1, &TForm1::Sluiten2Click);
    // The editor and Form5 are still open here, so the loop ends because the main window closes
    // and not because no window is left. The text in the editor raises no box.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!Form1->isVisible());
    QVERIFY(fake_->boxes.empty());
  }

  void closingOtherWindowsOnlyHides() {
    Form1->Help2Click();
    QVERIFY(Form5->isVisible());
    Form5->close();
    BringUpEditor();
    Form3->close();
    QVERIFY(!Form5->isVisible());
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form1->isVisible());
    // The editor still exists after closing and keeps its text, so it can be shown again as it
    // was.
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("\n"));
  }
};

// It makes this test a program of its own, apart from the other window tests; the include below
// brings in the meta-object code through which Qt Test finds the private slots.
QTEST_MAIN(WindowsLayoutTest)
#include "windows_layout_test.moc"
