// The main window's commands and the grammar editor window's buttons, driven
// through the windows themselves with scripted dialogs.
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QLocale>
#include <QProcess>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QWindow>

#include <cmath>
#include <memory>
#include <optional>

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_dialogs.h"
#include "file_bytes.h"
#include "program_windows.h"
#include "windows.h"
#include "praatwiel/engine.h"
#include "main_window.h"
#include "about_box.h"
#include "grammar_editor.h"
#include "help_window.h"
#include "find_bar.h"
#include "grammar_highlighter.h"
#include "grammar_fixes.h"
#include "grammar_memo.h"
#include "grammar_navigator.h"
#include "parse_window.h"
#include "sample_window.h"
#include "statistics_window.h"
#include "worksheet_window.h"

using praatwiel::BoxIcon;

namespace {

// The whole text of a box must equal this, so the unusual order of line feed before carriage
// return is part of the expectation. openenMissing compares it with the box of Openen, and laden
// with that of "Laden".
const QString kNotYet = QStringLiteral("File bestaat nog niet...\n\rVoer regels in...");

const QStringList kTemplate = {
    "ZINNEN",
    "",
    "// Beginsymbool, bijvoorbeeld: START : [kans] X, Y, Z. ",
    "",
    "// Hulpsymbolen, bijvoorbeeld: X : [kans] A, B; [kans] C. ",
    "",
    "// Eindsymbolen, bijvoorbeeld: A : [kans] *x; [kans]*y; [kans] *z. ",
    "",
};

// Empty parts are kept, so a text that ends in a line break gives a last empty entry: "a\n"
// becomes "a" and "". An empty text gives a list of one empty string, not an empty list.
QStringList Lines(const QPlainTextEdit* editor) { return editor->toPlainText().split(QLatin1Char('\n')); }

// Counts from 0, as QTextCursor does. The program's messages and the lines in the derivation tree
// count from 1, so "Regel 3" is block 2 here.
int LineOfCaret(const QPlainTextEdit* editor) { return editor->textCursor().blockNumber(); }

// A derivation as the window's tree shows it: "symbol line chance words",
// children in brackets.
QString TreeText(const QTreeWidgetItem* item) {
  // Works from the node down: first the node's own columns, then each child through the same
  // function. A leaf ends the recursion with its bare text, such as "punt 5 70 % .", and a parent
  // puts those texts in brackets behind its own: "Zin 2 100 % [onderwerp ..., werkwoord ..., punt
  // ...]".
  QStringList columns;
  // Runs through the columns by number, so kSymbol to kWords must stay consecutive and in the
  // order in which the expected texts name them.
  for (int column = TOntleedZin::kSymbol; column <= TOntleedZin::kWords; ++column) {
    // An empty column is left out, so that a node without words of its own, such as Zin with
    // children, leaves no double or trailing space in the compared text.
    if (!item->text(column).isEmpty()) columns << item->text(column);
  }
  QString text = columns.join(QLatin1Char(' '));
  if (item->childCount() == 0) return text;
  QStringList children;
  for (int i = 0; i < item->childCount(); ++i) children << TreeText(item->child(i));
  return text + QStringLiteral(" [") + children.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Looks through all levels of the tree for an item whose first column is exactly the symbol, and
// takes the first found when the symbol occurs more than once. The result is null when there is
// none; the caller checks that before it asks where the item lies.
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

// Records what a run hands to its host, to compare the window with.
class RecordingHost final : public praatwiel::RunHost {
 public:
  // The file's name is the one thing the run asks this host for that matters to the comparison;
  // the sentences come back through AppendSentence.
  explicit RecordingHost(std::string file) : file_(std::move(file)) {}
  // Apart from GrammarFile and AppendSentence the callbacks answer with nothing and do nothing, so
  // a comparison run shows no box and moves no caret. A run that ends on an error would therefore
  // show only in the outcome, which maakZinnenEndToEnd compares with Completed before it uses the
  // sentences.
  std::string CountText() override { return {}; }
  void SetCountText(const std::string&) override {}
  std::string GrammarFile() override { return file_; }
  void SetCurrentLine(std::int32_t) override {}
  void AppendSentence(const std::string& sentence) override { sentences.push_back(sentence); }
  void ShowError(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  void GotoGrammarLine() override {}
  void ShowEditor() override {}
  // In the order in which the run made them, one entry for each call, without the empty lines that
  // the window's list has around them.
  std::vector<std::string> sentences;

 private:
  std::string file_;
};

// init gives this seed to the windows' generator and maakZinnenEndToEnd to a second one. Two
// generators with one seed must make the same draws, so the expected sentences are worked out in
// the test and none is written down for this number.
constexpr std::uint64_t kSeed = 20240611;

}  // namespace

class WindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // As the main block does: only the main window ends the program.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // The order is a rule: the windows are handed the generator by reference, so it must exist
  // first, and the fake dialogs are in place before there is a window that could ask for one. The
  // old generator is replaced here only after cleanup has removed the windows that were given it.
  void init() {
    generator_ = std::make_unique<praatwiel::Generator>(kSeed);
    fake_ = std::make_unique<FakeDialogs>();
    dir_ = std::make_unique<QTemporaryDir>();
    // The constructor fills the global window variables, so Form1 and the others may be used only
    // from here until cleanup, which lets the destructor set them to null again.
    windows_ = std::make_unique<ProgramWindows>(*generator_);
    Form1->show();
  }

  // QTest calls this also when a check has failed and the test returned halfway. The windows go
  // first, while the dialogs and the folder they may still use exist; resetting dir_ last deletes
  // the files of the test.
  void cleanup() {
    windows_.reset();
    fake_.reset();
    dir_.reset();
  }

  void mainWindowLayout() {
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Praatwiel"));
    QCOMPARE(Form1->palette().color(QPalette::Window), QColor(255, 255, 0));
    QCOMPARE(Form1->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(Form1->font().pixelSize(), 11);
    QVERIFY(Form1->windowIcon().availableSizes().contains(QSize(24, 24)));

    // The label's box and the pixmap's size are kept apart because they differ: the box says where
    // the label lies, the size what the drawing itself measures.
    struct Picture {
      QLabel* label;
      QRect box;
      QSize size;
    };
    // No drawing has the size of its box: Image3 is 106 by 125 in a box of 89 by 81. Without
    // scaled contents a QLabel draws the pixmap at its own size, so turning scaling on would
    // distort all three.
    const Picture pictures[] = {
        {Form1->Image1, QRect(8, 16, 137, 41), QSize(135, 40)},
        {Form1->Image2, QRect(8, 16, 361, 297), QSize(368, 301)},
        {Form1->Image3, QRect(280, 16, 89, 81), QSize(106, 125)},
    };
    // Qt paints child widgets in the order of this list, later ones on top. The box of Image2
    // covers those of Image1 and Image3 entirely, so the order decides that Image1 lies under the
    // big drawing and Image3 over it.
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
    // Alpha 0 is fully transparent and 255 fully opaque. The point (0, 300) is in the lowest row
    // of a drawing 301 pixels high, so the transparency must reach the drawing's edge.
    QCOMPARE(qAlpha(drawing.pixel(0, 300)), 0);
    QCOMPARE(qAlpha(drawing.pixel(5, 5)), 0);
    QCOMPARE(qAlpha(drawing.pixel(184, 178)), 255);
  }

  // Each window at its designed place where that fits the screen's available
  // area; otherwise moved, and made smaller only as far as it must, so that
  // all of it is on the screen.  Run at the test screen's size and at
  // 1280 x 1024, where the editor does not fit.
  void windowsKeepOrLeaveTheirDesignedPlace() {
    // The available area of the primary screen is the measure for every window here, so the
    // expectations follow from the screen the test happens to run on and both branches of the loop
    // are valid results.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    struct Window {
      QWidget* window;
      QRect designed;  // outer frame
      int menu_bar;    // the part of the designed frame that is a menu bar
    };
    // Designed places as outer frames, with borders and title. Only the main window has a menu
    // bar, and its 20 pixels belong to the designed height of 379.
    const Window windows[] = {
        {Form1, QRect(192, 114, 392, 379), 20},
        {Form3, QRect(437, 26, 870, 627), 0},
        {Form5, QRect(192, 114, 870, 500), 0},
    };
    for (const Window& w : windows) {
      // The menu bar takes its height from the main window itself, so there the central widget
      // gives the client area; the other windows have no such part and their own size is the
      // client area.
      const QSize client = w.window == Form1 ? Form1->centralWidget()->size() : w.window->size();
      // Adds the frame to the client size: 16 pixels across, 39 down and the menu bar if there is
      // one. For the main window the designed 392 by 379 thus stands for a central widget of 376
      // by 320.
      const QRect outer(w.window->pos(), client + QSize(2 * 8, 31 + 8 + w.menu_bar));
      if (available.contains(w.designed)) {
        QCOMPARE(outer, w.designed);
      } else {
        QVERIFY2(available.contains(outer), qPrintable(w.window->windowTitle()));
        // Each dimension is cut only where the screen is smaller than the design: an 870 by 627
        // frame on an area of 800 by 1000 would become 800 by 627.
        QCOMPARE(outer.size(), w.designed.size().boundedTo(available.size()));
        // Moved no further than it must.
        QVERIFY(outer.right() == available.right() || outer.left() == w.designed.left());
        QVERIFY(outer.bottom() == available.bottom() || outer.top() == w.designed.top());
      }
    }
    // The arithmetic of one case: the editor's frame would run from 437 to 437 + 870 = 1307, past
    // 1280, so its left side moves to 1280 - 870 = 410. Its height fits, since 26 + 627 is 653, so
    // the top stays at 26.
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
    const QRect grammar(Form3->MemoGram->mapToGlobal(QPoint(0, 0)), Form3->MemoGram->size());
    for (QWidget* window : std::initializer_list<QWidget*>{Form3->Voorbeeldzinnen, Form3->OntleedZin, Form3->Statistiek}) {
      QVERIFY(window->isVisible());
      QCOMPARE(window->windowType(), Qt::Tool);
      QCOMPARE(window->parentWidget(), static_cast<QWidget*>(Form3));
      QVERIFY2(available.contains(window->frameGeometry()), qPrintable(window->objectName()));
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
    const QRect grammar(editor.topLeft() + QPoint(8 + 24, 31 + 40), QSize(809, 305));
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
      QCOMPARE(item.action->text(), QString::fromUtf8(item.caption));
      QCOMPARE(item.action->shortcut(), item.shortcut);
    }
    QCOMPARE(Form1->MainMenu1->actions(),
             (QList<QAction*>{Form1->Bestand2->menuAction(), Form1->Op1, Form1->Help1->menuAction(),
                              Form1->Grammatica1->menuAction()}));
    QCOMPARE(Form1->Grammatica1->actions(), (QList<QAction*>{Form1->Voorbeeldzinnen1, Form1->OntleedZin1, Form1->Statistiek1}));
    const QList<QAction*> file_items = Form1->Bestand2->actions();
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
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nEen zin.\n"));
    Form1->Afdrukken1->trigger();
    QCOMPARE(fake_->print_dialogs, 1);
    Form1->Exporteren1->trigger();
    QCOMPARE(fake_->dialogs.size(), 4u);
    QCOMPARE(fake_->dialogs[3].filter, QStringLiteral("PDF-bestand|*.pdf"));
    QVERIFY(Form1->Werkblad() == nullptr);
    Form1->Werkblad1->trigger();
    QVERIFY(Form1->Werkblad() != nullptr && Form1->Werkblad()->isVisible());
    Form1->Help2->trigger();
    QVERIFY(Form5->isVisible());
  }

  void dialogSettings() {
    QCOMPARE(Form1->SaveDialog1.Filter,
             QStringLiteral("Grammatica Praatwiel|*.Grammatica|Resultaten Praatwiel|*.resultaat"));
    // Each filter of the save dialog lists the files it names.
    const QStringList filters = praatwiel::NameFilters(Form1->SaveDialog1.Filter);
    QCOMPARE(filters.size(), 2);
    const struct {
      const char* description;
      const char* file;
    } listed[] = {{"Grammatica Praatwiel", "sommen.grammatica"}, {"Resultaten Praatwiel", "sommen.resultaat"}};
    for (qsizetype i = 0; i < filters.size(); ++i) {
      const QString& filter = filters[i];
      QVERIFY(filter.startsWith(QString::fromLatin1(listed[i].description) + QStringLiteral(" (")));
      // Takes what stands between the brackets: the text after the opening one, less its last
      // character, the closing bracket.
      const QString mask = filter.mid(filter.indexOf(QLatin1Char('(')) + 1).chopped(1);
      // The match is case-sensitive, while the setting itself writes "*.Grammatica" with a
      // capital. The converted mask must therefore also accept the small letters with which the
      // program writes its extension; a mask taken over unchanged would not match
      // "sommen.grammatica".
      QVERIFY2(QRegularExpression::fromWildcard(mask, Qt::CaseSensitive).match(QString::fromLatin1(listed[i].file)).hasMatch(),
               qPrintable(filter));
    }
    QCOMPARE(Form1->OpenDialog1.Filter, QStringLiteral("Grammatica Praatwiel|*.grammatica"));
    QVERIFY(Form1->OpenDialog1.InitialDir.isEmpty());
    // Openen sets the program's own folder, and the dialog remembers its name.
    const QString first = dir_->filePath(QStringLiteral("a"));
    // One answer for each dialog: the first call gets a name, the second is cancelled. The second
    // dialog is needed only to see with which name it opens.
    fake_->answers = {first, std::nullopt};
    Form1->Openen2Click();
    Form1->Openen2Click();
    QCOMPARE(fake_->dialogs.size(), 2u);
    // The test program has no installed examples beside it, so the folder that Openen starts in is
    // the program's own, the same fallback that the "build tree" row of examplesFolder checks.
    QCOMPARE(fake_->dialogs[0].initial_dir, QCoreApplication::applicationDirPath());
    QCOMPARE(fake_->dialogs[1].file_name, first);
  }

  void addGrammarExtension_data() {
    // The rows fix one rule: the extension is added unless ".grammatica", in small letters, occurs
    // somewhere in the path. That is why "dieren.Grammatica" gets a second extension, while a
    // folder called "oud.grammatica" keeps the name "zinnen" in it without one.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    QTest::newRow("added") << "dieren" << "dieren.grammatica";
    QTest::newRow("case differs") << "dieren.Grammatica" << "dieren.Grammatica.grammatica";
    QTest::newRow("inside the name") << "oud.grammatica.txt" << "oud.grammatica.txt";
    QTest::newRow("in a folder") << "/oud.grammatica/zinnen" << "/oud.grammatica/zinnen";
    QTest::newRow("empty") << "" << ".grammatica";
  }
  void addGrammarExtension() {
    QFETCH(QString, path);
    QFETCH(QString, result);
    QCOMPARE(AddGrammarExtension(path), result);
  }

  // Openen starts among the example grammars: installed, they lie under the
  // prefix's share folder; in a build tree, beside the program.
  void examplesFolder_data() {
    // The column "made" tells the test what to put in the prefix: a path that ends in a slash
    // becomes a folder, one without a slash an empty file, and an empty one nothing.
    QTest::addColumn<QString>("made");
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed") << "share/praatwiel/examples/" << true;
    QTest::newRow("build tree") << "" << false;
    QTest::newRow("a file of that name") << "share/praatwiel/examples" << false;
    QTest::newRow("another program's share") << "share/ander/examples/" << false;
  }
  void examplesFolder() {
    QFETCH(QString, made);
    QFETCH(bool, installed);
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    // The trailing slash is the table's own mark for a folder and not part of what is tested;
    // mkpath takes the path with or without it.
    if (made.endsWith(QLatin1Char('/'))) {
      QVERIFY(QDir().mkpath(prefix.filePath(made)));
    } else if (!made.isEmpty()) {
      // Only the parents are made as folders, so that the last part, "examples", can be a plain
      // file. Opening it for writing creates it empty, and such a file must not be taken for the
      // examples' folder.
      QVERIFY(QDir().mkpath(QFileInfo(prefix.filePath(made)).path()));
      QFile file(prefix.filePath(made));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The examples are looked for beside bin, not in it: for /p/bin that is
    // /p/share/praatwiel/examples. In the other rows the folder handed in comes back as it is.
    const QString expected =
        installed ? prefix.filePath(QStringLiteral("share/praatwiel/examples")) : bin;
    QCOMPARE(ExamplesFolder(bin), expected);
  }

  void resultFileName_data() {
    // The rows agree with one rule: the last "grammatica" in small letters goes, and "resultaat"
    // is put at the end. The period before it is not part of this, so "dieren" becomes
    // "dierenresultaat" without a period, and an empty name gives just "resultaat", the name on
    // which bewaarZinnenWithoutGrammarFile relies.
    QTest::addColumn<QString>("grammar");
    QTest::addColumn<QString>("result");
    QTest::newRow("plain") << "/Taal/dieren.grammatica" << "/Taal/dieren.resultaat";
    QTest::newRow("last one goes") << "/grammatica/dieren.grammatica" << "/grammatica/dieren.resultaat";
    QTest::newRow("case differs") << "/Taal/dieren.Grammatica" << "/Taal/dieren.Grammaticaresultaat";
    QTest::newRow("none") << "/Taal/dieren" << "/Taal/dierenresultaat";
    QTest::newRow("empty") << "" << "resultaat";
    QTest::newRow("accents") << QString::fromUtf8("/Taal/één.grammatica") << QString::fromUtf8("/Taal/één.resultaat");
  }
  void resultFileName() {
    QFETCH(QString, grammar);
    QFETCH(QString, result);
    QCOMPARE(ResultFileName(grammar), result);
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
    int previous = -1;
    for (const Control& control : controls) {
      QCOMPARE(control.widget->geometry(), control.place);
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
    BringUpEditor();
    // The grammar editor stands first and last, so the walk also proves that Tab goes round. It is
    // thus also a check that Tab in either text editor moves the focus and is not typed into the
    // text.
    const QList<QWidget*> order = {Form3->MemoGram,   Form3->Button4, Form3->BitBtn1, Form3->Button2,
                                   Form3->Button1,    Form3->Button3, Form3->MemoZinnen, Form3->Button5,
                                   Form3->Button6,    Form3->Button7, Form3->Edit1,   Form3->MemoGram};
    Form3->MemoGram->setFocus();
    for (qsizetype i = 1; i < order.size(); ++i) {
      QVERIFY(Form3->focusWidget());
      // The key goes to the widget that has the focus in this window, while the result is read
      // from the application. The two agree only in an active window, hence BringUpEditor at the
      // start.
      QTest::keyClick(Form3->focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), order[i]);
    }
  }

  // --- Bestand > Nieuw

  void nieuw_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("grammarFile");
    QTest::newRow("extension added") << "dieren" << "dieren.grammatica";
    QTest::newRow("case differs") << "dieren.Grammatica" << "dieren.Grammatica.grammatica";
    QTest::newRow("left alone") << "dieren.grammatica.txt" << "dieren.grammatica.txt";
  }
  void nieuw() {
    QFETCH(QString, typed);
    QFETCH(QString, grammarFile);
    Form3->MemoGram->setPlainText(QStringLiteral("oude tekst"));
    fake_->answers = {dir_->filePath(typed)};
    Form1->Nieuw1Click();
    const QString expected = dir_->filePath(grammarFile);
    QCOMPARE(Form1->GrammarFile, expected);
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->Caption(), expected);
    QCOMPARE(Lines(Form3->MemoGram), kTemplate);
    QCOMPARE(LineOfCaret(Form3->MemoGram), 3);
    QCOMPARE(Form3->MemoGram->textCursor().positionInBlock(), 0);
    QVERIFY(!QFile::exists(expected));
    QVERIFY(fake_->boxes.empty());
  }

  void nieuwCancelled() {
    Form1->GrammarFile = QStringLiteral("/oud");
    Form3->MemoGram->setPlainText(QStringLiteral("oude tekst"));
    // No answer was scripted, so the dialog counts as cancelled; the name, the hidden window and
    // the old text must all survive it.
    Form1->Nieuw1Click();
    QCOMPARE(fake_->dialogs.size(), 1u);
    QCOMPARE(Form1->GrammarFile, QStringLiteral("/oud"));
    QVERIFY(!Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("oude tekst"));
  }

  // --- Bestand > Openen

  void openenExisting() {
    const QString path = dir_->filePath(QStringLiteral("dieren.txt"));
    WriteAll(path, "ZINNEN\nS : [100] *a.\n");
    fake_->answers = {path};
    Form1->Openen2Click();
    QCOMPARE(Form1->GrammarFile, path);
    QCOMPARE(Form3->Caption(), path);
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nS : [100] *a.\n"));
    QVERIFY(fake_->boxes.empty());
  }

  void openenMissing_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "dieren";
    QTest::newRow("a folder") << "map";
  }
  void openenMissing() {
    QFETCH(QString, name);
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("map")));
    WriteAll(dir_->filePath(QStringLiteral("dieren.grammatica")), "ZINNEN\n");
    Form3->MemoGram->setPlainText(QStringLiteral("oude tekst"));
    const QString path = dir_->filePath(name);
    fake_->answers = {path};
    QString caption_when_shown;
    fake_->on_box = [&](const praatwiel::MessageBoxRequest&) { caption_when_shown = Form3->Caption(); };
    Form1->Openen2Click();
    fake_->on_box = nullptr;
    QCOMPARE(fake_->boxes.size(), 1u);
    QCOMPARE(fake_->boxes[0].text, kNotYet);
    // The window already names the file behind the box.
    QCOMPARE(caption_when_shown, path);
    QCOMPARE(fake_->boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN"));
    QCOMPARE(Form1->GrammarFile, path);
    QCOMPARE(Form3->Caption(), path);
    // A later "Opslaan" creates it under exactly that name.
    if (name == QStringLiteral("dieren")) {
      Form3->Button2Click();
      QCOMPARE(ReadAll(path), QByteArray("ZINNEN"));
      QCOMPARE(fake_->boxes.back().text, QStringLiteral("Opgeslagen in [") + path + QStringLiteral("]"));
      QCOMPARE(int(fake_->boxes.back().icon), int(BoxIcon::None));
    }
  }

  void openenCancelled() {
    Form3->MemoGram->setPlainText(QStringLiteral("oude tekst"));
    Form1->Openen2Click();
    QVERIFY(Form1->GrammarFile.isEmpty());
    QVERIFY(!Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("oude tekst"));
  }

  // --- Open_Grammatica

  void openGrammaticaWithGrammarFileSet() {
    // The file does not exist. Nothing complains, because with a name already set the command only
    // shows the window and reads nothing.
    Form1->GrammarFile = QStringLiteral("/ergens/dieren.grammatica");
    Form3->MemoGram->setPlainText(QStringLiteral("bewerkt"));
    Form1->Op1Click();
    QVERIFY(fake_->dialogs.empty());
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("bewerkt"));
  }

  void openGrammaticaCancelled() {
    Form3->MemoGram->setPlainText(QStringLiteral("bewerkt"));
    Form1->Op1Click();
    QCOMPARE(fake_->dialogs.size(), 1u);
    QVERIFY(Form3->isVisible());
    QVERIFY(Form1->GrammarFile.isEmpty());
    QCOMPARE(Form3->Caption(), QStringLiteral("Bewerk Grammatica"));
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("bewerkt"));
  }

  void openGrammaticaExisting() {
    WriteAll(dir_->filePath(QStringLiteral("dieren.grammatica")), "ZINNEN\r\nregel");
    fake_->answers = {dir_->filePath(QStringLiteral("dieren"))};
    Form1->Op1Click();
    QCOMPARE(Form1->GrammarFile, dir_->filePath(QStringLiteral("dieren.grammatica")));
    QCOMPARE(Form3->Caption(), Form1->GrammarFile);
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nregel"));
  }

  void openGrammaticaMissing() {
    Form3->MemoGram->setPlainText(QStringLiteral("eerdere tekst"));
    fake_->answers = {dir_->filePath(QStringLiteral("dieren"))};
    Form1->Op1Click();
    const QString expected = dir_->filePath(QStringLiteral("dieren.grammatica"));
    QCOMPARE(fake_->boxes.size(), 1u);
    QCOMPARE(fake_->boxes[0].text,
             QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(expected));
    QCOMPARE(int(fake_->boxes[0].icon), int(BoxIcon::Error));
    QCOMPARE(fake_->boxes[0].caption, praatwiel::ApplicationTitle());
    QCOMPARE(Form1->GrammarFile, expected);
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->Caption(), expected);
    // The load comes before the editor is cleared, so the text survives.
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("eerdere tekst"));
  }

  void closeBoxKeepsGrammarFile() {
    Form1->GrammarFile = QStringLiteral("/x/dieren.grammatica");
    BringUpEditor();
    Form3->MemoGram->setPlainText(QStringLiteral("tekst"));
    // The window's close box and its Cancel button differ: both hide the editor, but only Cancel
    // lets the grammar's file go. Since the name is kept, Op1 below shows the window again without
    // a dialog.
    Form3->close();
    QVERIFY(!Form3->isVisible());
    QCOMPARE(Form1->GrammarFile, QStringLiteral("/x/dieren.grammatica"));
    Form1->Op1Click();
    QVERIFY(fake_->dialogs.empty());
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("tekst"));
  }

  // --- The file buttons

  void laden_data() {
    QTest::addColumn<QString>("grammarFile");
    QTest::addColumn<bool>("loads");
    QTest::newRow("file exists") << "g.grammatica" << true;
    QTest::newRow("missing") << "weg.grammatica" << false;
    QTest::newRow("a folder") << "map" << false;
    QTest::newRow("empty") << "" << false;
  }
  void laden() {
    QFETCH(QString, grammarFile);
    QFETCH(bool, loads);
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("map")));
    WriteAll(dir_->filePath(QStringLiteral("g.grammatica")), "ZINNEN\nlf\rcr\r\n");
    Form1->GrammarFile = grammarFile.isEmpty() ? QString() : dir_->filePath(grammarFile);
    const QString before = Form1->GrammarFile;
    Form3->MemoGram->setPlainText(QStringLiteral("oud"));
    Form3->Button4Click();
    if (loads) {
      QVERIFY(fake_->boxes.empty());
      QCOMPARE(Lines(Form3->MemoGram), (QStringList{"ZINNEN", "lf", "cr", ""}));
    } else {
      QCOMPARE(fake_->Texts(), QStringList{kNotYet});
      QCOMPARE(Lines(Form3->MemoGram), kTemplate);
      QCOMPARE(LineOfCaret(Form3->MemoGram), 3);
    }
    QCOMPARE(Form1->GrammarFile, before);
    QCOMPARE(Form3->Caption(), QStringLiteral("Bewerk Grammatica"));
  }

  // Every command that loads a grammar into the editor says when a NUL cut
  // its text short, after the text is there.
  void loadedFileWithNul_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("Openen") << 0 << QByteArray("ZINNEN\r\nS : [100] *a.\0rest\r\n", 28);
    QTest::newRow("Open_Grammatica") << 1 << QByteArray("ZINNEN\r\nS : [100] *a.\0", 22);
    QTest::newRow("Laden") << 2 << QByteArray("ZINNEN\r\nS : [100] *a.\0\0\xe9", 24);
    QTest::newRow("Laden, no NUL") << 2 << QByteArray("ZINNEN\r\nS : [100] *a.");
  }
  void loadedFileWithNul() {
    QFETCH(int, command);
    QFETCH(QByteArray, file);
    const QString path = dir_->filePath(QStringLiteral("nul.grammatica"));
    WriteAll(path, file);
    QString text_when_shown;
    QString caption_when_shown;
    fake_->on_box = [&](const praatwiel::MessageBoxRequest&) {
      text_when_shown = Form3->MemoGram->toPlainText();
      caption_when_shown = Form3->Caption();
    };
    fake_->answers = {path};
    Form1->GrammarFile = command == 2 ? path : QString();
    switch (command) {
      case 0: Form1->Openen2Click(); break;
      case 1: Form1->Op1Click(); break;
      case 2: Form3->Button4Click(); break;
    }
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nS : [100] *a."));
    if (!file.contains('\0')) {
      QVERIFY(fake_->boxes.empty());
      return;
    }
    QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Het bestand bevat een NUL-teken. Alleen de tekst ervoor is "
                                                        "geladen; opslaan vervangt het hele bestand.")});
    QCOMPARE(fake_->boxes[0].caption, QStringLiteral("Information"));
    QCOMPARE(int(fake_->boxes[0].icon), int(BoxIcon::Information));
    QCOMPARE(text_when_shown, QStringLiteral("ZINNEN\nS : [100] *a."));
    // Openen and Open_Grammatica have named the file by then; Laden loads
    // the file the window has, and leaves its caption.
    QCOMPARE(caption_when_shown, command == 2 ? QStringLiteral("Bewerk Grammatica") : path);
  }

  void cancelButton() {
    Form1->GrammarFile = QStringLiteral("/x/g.grammatica");
    BringUpEditor();
    Form3->setWindowTitle(QStringLiteral("/x/g.grammatica[*]"));
    Form3->MemoGram->setPlainText(QStringLiteral("tekst"));
    Form3->BitBtn1->click();
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form1->GrammarFile.isEmpty());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("tekst"));
    QCOMPARE(Form3->Caption(), QStringLiteral("/x/g.grammatica"));
    // Open_Grammatica cancelled brings the old text back; a run has no grammar.
    Form1->Op1Click();
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("tekst"));
    Form3->Edit1->setText(QStringLiteral("2"));
    Form3->Button5Click();
    QCOMPARE(fake_->Texts(), QStringList{"Er is nog geen grammatica geopend..."});
  }

  // Typed work outlives the file: Cancel lets the file go and keeps the
  // text, and a file that cannot be read leaves the text where it was.  The
  // program still asks for the work when it ends.
  void typedWorkOutlivesTheFile_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Open_Grammatica, a file that cannot be read") << 1;
  }
  void typedWorkOutlivesTheFile() {
    QFETCH(int, command);
    BringUpEditor();
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("getypt"));
    fake_->answers = {dir_->filePath(QStringLiteral("weg"))};
    if (command == 0) {
      Form3->BitBtn1->click();
    } else {
      Form1->Op1Click();
      QCOMPARE(fake_->boxes.size(), 1u);
      QCOMPARE(Form3->Caption(), dir_->filePath(QStringLiteral("weg.grammatica")));
    }
    QVERIFY(Form3->MemoGram->toPlainText().startsWith(QStringLiteral("getypt")));
    QVERIFY(Form3->GrammarChanged());
    fake_->save_answers = {praatwiel::SaveAnswer::Cancel};
    QVERIFY(!Form1->close());
    QCOMPARE(fake_->questions.size(), 1u);
  }

  void escapeKey_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("cancels");
    // Esc belongs to the Cancel button from the controls that have no use for it. In the two text
    // editors it must not close the window, so that a key struck while typing does not let the
    // grammar's file go.
    QTest::newRow("count field") << "Edit1" << true;
    QTest::newRow("a button") << "Button5" << true;
    QTest::newRow("grammar editor") << "MemoGram" << false;
    QTest::newRow("sentence list") << "MemoZinnen" << false;
  }
  void escapeKey() {
    QFETCH(QString, control);
    QFETCH(bool, cancels);
    Form1->GrammarFile = QStringLiteral("/x/g.grammatica");
    BringUpEditor();
    // The table names the controls by object name, so those names have to equal the member names;
    // a name that is not found ends the row at the check below.
    auto* widget = Form3->findChild<QWidget*>(control);
    QVERIFY(widget);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Escape);
    QCOMPARE(Form3->isVisible(), !cancels);
    QCOMPARE(Form1->GrammarFile.isEmpty(), cancels);
    // With a modifier, Esc is not the Cancel button's.
    if (!cancels) return;
    // The first half hid the window and cleared the name, so both are put back before the same key
    // is tried with Shift.
    BringUpEditor();
    Form1->GrammarFile = QStringLiteral("/x/g.grammatica");
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Escape, Qt::ShiftModifier);
    QVERIFY(Form3->isVisible());
  }

  void enterClicksOnlyTheFocusedButton() {
    // Two halves: Enter in the count field must start no run, which would show a box, and Enter on
    // a button with the focus clicks that one, here "Veeg schoon", which empties the list.
    BringUpEditor();
    Form3->MemoZinnen->setPlainText(QStringLiteral("zin"));
    Form3->Edit1->setFocus();
    QTest::keyClick(Form3->Edit1, Qt::Key_Return);
    QVERIFY(fake_->boxes.empty());
    QCOMPARE(Form3->MemoZinnen->toPlainText(), QStringLiteral("zin"));
    Form3->Button7->setFocus();
    QTest::keyClick(Form3->Button7, Qt::Key_Return);
    QCOMPARE(Form3->MemoZinnen->toPlainText(), QString());
  }

  void opslaan_data() {
    QTest::addColumn<QString>("grammarFile");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("plainBox");
    QTest::newRow("set, no extension added") << "dieren" << "" << "dieren" << true;
    QTest::newRow("empty, from the dialog") << "" << "dieren" << "dieren.grammatica" << false;
    QTest::newRow("empty, case differs") << "" << "dieren.Grammatica" << "dieren.Grammatica.grammatica" << false;
  }
  void opslaan() {
    QFETCH(QString, grammarFile);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, plainBox);
    Form1->GrammarFile = grammarFile.isEmpty() ? QString() : dir_->filePath(grammarFile);
    if (!typed.isEmpty()) fake_->answers = {dir_->filePath(typed)};
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nS : [100] *a.\n"));
    Form3->Button2Click();
    const QString path = dir_->filePath(written);
    QCOMPARE(ReadAll(path), QByteArray("ZINNEN\r\nS : [100] *a.\r\n"));
    QCOMPARE(Form1->GrammarFile, path);
    if (plainBox) {
      QCOMPARE(fake_->boxes.size(), 1u);
      QCOMPARE(fake_->boxes[0].text, QStringLiteral("Opgeslagen in [%1]").arg(path));
      QCOMPARE(fake_->boxes[0].caption, praatwiel::ApplicationTitle());
      QCOMPARE(Form3->Caption(), QStringLiteral("Bewerk Grammatica"));
    } else {
      QVERIFY(fake_->boxes.empty());
      QCOMPARE(Form3->Caption(), path);
    }
  }

  void opslaanAls_data() {
    QTest::addColumn<QString>("grammarFile");
    QTest::newRow("set") << "oud.grammatica";
    QTest::newRow("empty") << "";
  }
  void opslaanAls() {
    QFETCH(QString, grammarFile);
    Form1->GrammarFile = grammarFile.isEmpty() ? QString() : dir_->filePath(grammarFile);
    fake_->answers = {dir_->filePath(QStringLiteral("dieren.Grammatica"))};
    Form3->MemoGram->setPlainText(QStringLiteral("a"));
    Form3->Button1Click();
    const QString path = dir_->filePath(QStringLiteral("dieren.Grammatica.grammatica"));
    QCOMPARE(ReadAll(path), QByteArray("a"));
    QCOMPARE(Form1->GrammarFile, path);
    QCOMPARE(Form3->Caption(), path);
    QVERIFY(fake_->boxes.empty());
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("oud.grammatica"))));
  }

  void saveCommandsCancelled_data() {
    QTest::addColumn<int>("button");
    // The numbers are those of the editor's buttons, as Click() takes them, not the order on the
    // screen.
    QTest::newRow("Opslaan") << 2;
    QTest::newRow("Opslaan Als") << 1;
    QTest::newRow("Save/Exit") << 3;
  }
  void saveCommandsCancelled() {
    QFETCH(int, button);
    BringUpEditor();
    Form3->MemoGram->setPlainText(QStringLiteral("niet weggooien"));
    // "Opslaan Als" asks even when there is a name, so it gets one, to show that cancelling keeps
    // it. The other two ask only when the name is empty.
    Form1->GrammarFile = button == 1 ? dir_->filePath(QStringLiteral("g.grammatica")) : QString();
    const QString before = Form1->GrammarFile;
    Click(button);
    QCOMPARE(fake_->dialogs.size(), 1u);
    QVERIFY(fake_->boxes.empty());
    QCOMPARE(Form1->GrammarFile, before);
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("niet weggooien"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList());
  }

  void saveExit_data() {
    QTest::addColumn<QString>("grammarFile");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("plainBox");
    QTest::newRow("set, extension added") << "dieren" << "" << "dieren.grammatica" << true;
    QTest::newRow("empty, name as typed") << "" << "dieren" << "dieren" << false;
  }
  void saveExit() {
    QFETCH(QString, grammarFile);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, plainBox);
    BringUpEditor();
    Form1->GrammarFile = grammarFile.isEmpty() ? QString() : dir_->filePath(grammarFile);
    if (!typed.isEmpty()) fake_->answers = {dir_->filePath(typed)};
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\n"));
    Form3->Button3Click();
    const QString path = dir_->filePath(written);
    QCOMPARE(ReadAll(path), QByteArray("ZINNEN\r\n"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).size(), 1);
    if (plainBox) {
      QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Opgeslagen in [%1]").arg(path)});
      QCOMPARE(Form3->Caption(), QStringLiteral("Bewerk Grammatica"));
    } else {
      QVERIFY(fake_->boxes.empty());
      QCOMPARE(Form3->Caption(), path);
    }
    QCOMPARE(Form3->MemoGram->toPlainText(), QString());
    QVERIFY(Form1->GrammarFile.isEmpty());
    QVERIFY(!Form3->isVisible());
  }

  // A save that cannot create its file: the message, and the state the
  // failure rows of the editor window describe.
  void saveFailures_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("grammarFile");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("failing");
    QTest::newRow("Opslaan, set, no folder") << 2 << "nergens/g" << "" << "nergens/g";
    QTest::newRow("Opslaan, set, a folder") << 2 << "map" << "" << "map";
    QTest::newRow("Opslaan, dialog") << 2 << "" << "nergens/g" << "nergens/g.grammatica";
    QTest::newRow("Opslaan Als") << 1 << "" << "nergens/g" << "nergens/g.grammatica";
    QTest::newRow("Opslaan Als, set") << 1 << "oud.grammatica" << "nergens/g" << "nergens/g.grammatica";
    QTest::newRow("Save/Exit, set") << 3 << "nergens/g" << "" << "nergens/g.grammatica";
    QTest::newRow("Save/Exit, dialog") << 3 << "" << "nergens/g" << "nergens/g";
  }
  void saveFailures() {
    QFETCH(int, button);
    QFETCH(QString, grammarFile);
    QFETCH(QString, typed);
    QFETCH(QString, failing);
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("map")));
    BringUpEditor();
    Form1->GrammarFile = grammarFile.isEmpty() ? QString() : dir_->filePath(grammarFile);
    if (!typed.isEmpty()) fake_->answers = {dir_->filePath(typed)};
    Form3->MemoGram->setPlainText(QStringLiteral("teks"));
    Form3->MemoGram->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("t"));
    Click(button);
    const QString path = dir_->filePath(failing);
    const QString cause = failing == QStringLiteral("map") ? QStringLiteral("Is a directory")
                                                           : QStringLiteral("No such file or directory");
    QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Cannot create file \"%1\". %2.").arg(path, cause)});
    QCOMPARE(fake_->boxes[0].caption, praatwiel::ApplicationTitle());
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("tekst"));
    QVERIFY(Form3->GrammarChanged());
    QCOMPARE(Form3->Caption(), QStringLiteral("Bewerk Grammatica"));
    // A name from the dialog is taken only once its file is written; a name
    // that was set is kept, with the extension that "Save/Exit" adds to it.
    const QString before = grammarFile.isEmpty() ? QString() : dir_->filePath(grammarFile);
    QCOMPARE(Form1->GrammarFile, typed.isEmpty() ? path : before);
  }

  // A pupil with rights on the file but not on its folder: each save writes
  // the file in place.  A file that cannot be written at all still gives its
  // message, and a device is not written.
  void saveWhereTheFolderRefuses_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("written");
    const QString grammar = QStringLiteral("%1/klas/sommen.grammatica");
    const QString result = QStringLiteral("%1/klas/sommen.resultaat");
    const QString saved = QStringLiteral("Opgeslagen in [%1]").arg(grammar);
    QTest::newRow("Opslaan") << 2 << grammar << QStringList{saved} << true;
    QTest::newRow("Save/Exit") << 3 << grammar << QStringList{saved} << true;
    QTest::newRow("Opslaan Als") << 1 << grammar << QStringList{} << true;
    QTest::newRow("Bewaar Zinnen") << 6 << result
                                   << QStringList{QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(result)}
                                   << true;
    QTest::newRow("file read-only too")
        << 2 << grammar << QStringList{QStringLiteral("Cannot create file \"%1\". Permission denied.").arg(grammar)}
        << false;
    QTest::newRow("a device") << 2 << QStringLiteral("/dev/full")
                              << QStringList{QStringLiteral("Cannot create file \"/dev/full\". Dit is geen gewoon bestand, "
                                                            "maar een apparaat, FIFO of socket; er is niets in geschreven.")}
                              << false;
  }
  void saveWhereTheFolderRefuses() {
    QFETCH(int, button);
    QFETCH(QString, file);
    QFETCH(QStringList, boxes);
    QFETCH(bool, written);
    const auto in_folder = [this](QString text) {
      return text.contains(QStringLiteral("%1")) ? text.arg(dir_->path()) : text;
    };
    file = in_folder(file);
    for (QString& box : boxes) box = in_folder(box);
    const QString klas = dir_->filePath(QStringLiteral("klas"));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("klas")));
    for (const char* name : {"sommen.grammatica", "sommen.resultaat"}) {
      const QString path = klas + QLatin1Char('/') + QLatin1String(name);
      WriteAll(path, "oud\r\n");
      const bool read_only = !written && file.startsWith(dir_->path());
      QCOMPARE(::chmod(QFile::encodeName(path).constData(), read_only ? 0444 : 0666), 0);
    }
    FolderRights refusing(klas, 0555);
    FolderRights open_above(dir_->path(), 0755);

    BringUpEditor();
    Form1->GrammarFile = file.endsWith(QStringLiteral("resultaat")) ? klas + QStringLiteral("/sommen.grammatica") : file;
    if (button == 1) {
      Form1->GrammarFile.clear();
      fake_->answers = {file};
    }
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nS : [100] *a.\n"));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nEen zin.\n"));
    const std::optional<Outcome> outcome = AsUserWithoutRightsOn(klas, [button] { Click(button); });
    if (!outcome) QSKIP("no user could be had whom the folder refuses: as root, a child as nobody needs setuid");
    const Outcome& seen = *outcome;
    QVERIFY2(seen.failure.isEmpty(), qPrintable(seen.failure));
    QVERIFY2(seen.folder_refused, "the folder did not refuse a new file");
    QCOMPARE(seen.boxes, boxes);
    if (!file.startsWith(dir_->path())) return;
    const QByteArray expected = !written ? QByteArray("oud\r\n")
                                : button == 6 ? QByteArray("\r\nEen zin.\r\n")
                                              : QByteArray("ZINNEN\r\nS : [100] *a.\r\n");
    QCOMPARE(ReadAll(file), expected);
    QCOMPARE(QDir(klas).entryList(QDir::Files), (QStringList{"sommen.grammatica", "sommen.resultaat"}));
    if (button == 1) {
      QCOMPARE(seen.grammar_file, file);
      QCOMPARE(seen.caption, file);
    }
  }

  // A shared folder with the sticky bit, as /tmp or a class share: another
  // user may write the teacher's file but not put a file in its place.
  // Each save writes the file in place; a file that user may not write
  // says why, and the folder keeps no copy beside the file.
  void saveInASharedFolder_data() {
    // The mode is that of the two files, not of the folder: with 0666 another user may write them,
    // with 0644 only their owner may.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("boxes");
    const QString grammar = QStringLiteral("%1/gedeeld/sommen.grammatica");
    const QString result = QStringLiteral("%1/gedeeld/sommen.resultaat");
    QTest::newRow("Opslaan") << 2 << 0666 << QStringList{QStringLiteral("Opgeslagen in [%1]").arg(grammar)};
    QTest::newRow("Bewaar Zinnen") << 6 << 0666
                                   << QStringList{QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(result)};
    QTest::newRow("file not writable")
        << 2 << 0644 << QStringList{QStringLiteral("Cannot create file \"%1\". Permission denied.").arg(grammar)};
  }
  void saveInASharedFolder() {
    QFETCH(int, button);
    QFETCH(int, mode);
    QFETCH(QStringList, boxes);
    // The sticky bit does not hinder the files' own owner, so the save has to be made by someone
    // else than the user who made them. Only root can hand it to another user.
    if (::geteuid() != 0) QSKIP("the files must be another user's: run as root, which hands the save to nobody");
    for (QString& box : boxes) box = box.arg(dir_->path());
    const QString shared = dir_->filePath(QStringLiteral("gedeeld"));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("gedeeld")));
    const QStringList files{"sommen.grammatica", "sommen.resultaat"};
    for (const QString& name : files) {
      const QString path = shared + QLatin1Char('/') + name;
      WriteAll(path, "oud\r\n");
      QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    }
    // With 01777 everyone may make files in the folder, but only the owner of a file or of the
    // folder may rename or remove one. A save that puts a new file in the place of the old would
    // be refused at that last step, so only writing in place can work.
    FolderRights sticky(shared, 01777);
    FolderRights open_above(dir_->path(), 0755);

    BringUpEditor();
    Form1->GrammarFile = shared + QStringLiteral("/sommen.grammatica");
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nS : [100] *a.\n"));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nEen zin.\n"));
    const std::optional<Outcome> outcome = AsUserWithoutRightsOn(shared, [button] { Click(button); });
    if (!outcome) QSKIP("no other user could be had: a child as nobody needs setuid");
    // Whether the folder refused a new file is not checked here, unlike in the test above: a
    // shared folder does accept one. It is the replacing of someone else's file that it refuses.
    QVERIFY2(outcome->failure.isEmpty(), qPrintable(outcome->failure));
    QCOMPARE(outcome->boxes, boxes);
    const bool written = mode == 0666;
    // Each button may change only its own file. The other must still have its old content, and
    // with mode 0644 both must.
    QCOMPARE(ReadAll(shared + QStringLiteral("/sommen.grammatica")),
             written && button == 2 ? QByteArray("ZINNEN\r\nS : [100] *a.\r\n") : QByteArray("oud\r\n"));
    QCOMPARE(ReadAll(shared + QStringLiteral("/sommen.resultaat")),
             written && button == 6 ? QByteArray("\r\nEen zin.\r\n") : QByteArray("oud\r\n"));
    // The listing also shows that no leftover of the save stayed behind; Observe has removed its
    // own trial file by then.
    QCOMPARE(QDir(shared).entryList(QDir::Files), files);
  }

  // A full disk: a save that cannot get room for the new text leaves the
  // old file whole and says so, whether it writes beside the file or, in a
  // class folder that refuses the pupil a new file, in place; a text that
  // fits where the old one was is saved.  The disk is a small file system
  // of the test's own, which only root may mount.
  void saveOnAFullDisk_data() {
    QTest::addColumn<bool>("classFolder");
    QTest::addColumn<int>("newLength");
    QTest::addColumn<bool>("saved");
    QTest::newRow("class folder, a longer text") << true << 20'000 << false;
    QTest::newRow("class folder, one letter changed") << true << 3'027 << true;
    QTest::newRow("own folder, a longer text") << false << 20'000 << false;
  }
  void saveOnAFullDisk() {
    QFETCH(bool, classFolder);
    QFETCH(int, newLength);
    QFETCH(bool, saved);
    const QString disk = dir_->filePath(QStringLiteral("schijf"));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("schijf")));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
      QSKIP("a small file system is mounted only by root (CI runs as root)");
    }
    const auto unmounted = qScopeGuard([&disk] { ::umount(QFile::encodeName(disk).constData()); });
    const QString klas = disk + QStringLiteral("/klas");
    QVERIFY(QDir(disk).mkdir(QStringLiteral("klas")));
    const QString grammar = klas + QStringLiteral("/sommen.grammatica");
    const QByteArray old = "ZINNEN\r\n// " + QByteArray(3'027 - 13, 'o') + "\r\n";
    QCOMPARE(old.size(), 3'027);
    WriteAll(grammar, old);
    QCOMPARE(::chmod(QFile::encodeName(grammar).constData(), 0666), 0);
    {
      QFile filler(disk + QStringLiteral("/vol"));
      QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
      const QByteArray block(4096, 'x');
      while (filler.write(block) == block.size()) {}
    }
    const QByteArray typed = "ZINNEN\r\n// " + QByteArray(newLength - 13, 'n') + "\r\n";
    QString text = QString::fromLatin1(typed);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    BringUpEditor();
    Form1->GrammarFile = grammar;
    Form3->MemoGram->setPlainText(text);
    QStringList expected{saved ? QStringLiteral("Opgeslagen in [%1]").arg(grammar)
                               : QStringLiteral("Stream write error. Het bestand op schijf is niet veranderd.")};
    if (classFolder) {
      FolderRights refusing(klas, 0555);
      FolderRights open_above(dir_->path(), 0755);
      const std::optional<Outcome> outcome = AsUserWithoutRightsOn(klas, [] { Click(2); });
      QVERIFY(outcome);
      QVERIFY2(outcome->failure.isEmpty(), qPrintable(outcome->failure));
      QVERIFY(outcome->folder_refused);
      QCOMPARE(outcome->boxes, expected);
    } else {
      Click(2);
      QCOMPARE(fake_->Texts(), expected);
    }
    QCOMPARE(ReadAll(grammar), saved ? typed : old);
    QCOMPARE(QDir(klas).entryList(QDir::Files | QDir::Hidden), QStringList{"sommen.grammatica"});
  }

  // A save keeps what the file is: a FIFO or a device is not written and not
  // replaced; a file with another link, another group or another owner is
  // written in place, so that all of them stay; a link is followed; a file
  // of one's own that is replaced keeps its mode.
  void saveKeepsWhatTheFileIs_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a device") << "device";
    QTest::newRow("a hard link") << "hard link";
    QTest::newRow("a symbolic link") << "symbolic link";
    QTest::newRow("the class's group") << "group";
    QTest::newRow("another owner") << "owner";
    QTest::newRow("one's own, mode 0640") << "mode";
  }
  void saveKeepsWhatTheFileIs() {
    QFETCH(QString, kind);
    const bool root = ::geteuid() == 0;
    if (!root && (kind == QStringLiteral("device") || kind == QStringLiteral("group") || kind == QStringLiteral("owner"))) {
      QSKIP("making a device or giving a file away takes root (CI runs as root)");
    }
    const QString path = dir_->filePath(QStringLiteral("g.grammatica"));
    const QByteArray name = QFile::encodeName(path);
    const QByteArray old = "ZINNEN\r\nS : [100] *oud.\r\n";
    const QString other = dir_->filePath(QStringLiteral("ander.grammatica"));
    if (kind == QStringLiteral("fifo")) {
      QCOMPARE(::mkfifo(name.constData(), 0666), 0);
    } else if (kind == QStringLiteral("device")) {
      QCOMPARE(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    } else if (kind == QStringLiteral("symbolic link")) {
      WriteAll(other, old);
      QVERIFY(QFile::link(other, path));
    } else {
      WriteAll(path, old);
    }
    if (kind == QStringLiteral("hard link")) QCOMPARE(::link(name.constData(), QFile::encodeName(other).constData()), 0);
    if (kind == QStringLiteral("group")) QCOMPARE(::chown(name.constData(), 0, 1), 0);
    if (kind == QStringLiteral("owner")) QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    if (kind == QStringLiteral("group") || kind == QStringLiteral("mode")) QCOMPARE(::chmod(name.constData(), 0640), 0);
    struct stat before {};
    QCOMPARE(::lstat(name.constData(), &before), 0);

    BringUpEditor();
    Form1->GrammarFile = path;
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nS : [100] *nieuw.\n"));
    Click(2);
    struct stat after {};
    QCOMPARE(::lstat(name.constData(), &after), 0);
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    if (kind == QStringLiteral("fifo") || kind == QStringLiteral("device")) {
      QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Cannot create file \"%1\". Dit is geen gewoon bestand, maar een "
                                                          "apparaat, FIFO of socket; er is niets in geschreven.")
                                               .arg(path)});
      QCOMPARE(after.st_rdev, before.st_rdev);
      return;
    }
    QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Opgeslagen in [%1]").arg(path)});
    const QByteArray saved = "ZINNEN\r\nS : [100] *nieuw.\r\n";
    QCOMPARE(ReadAll(path), saved);
    if (kind == QStringLiteral("hard link") || kind == QStringLiteral("symbolic link")) QCOMPARE(ReadAll(other), saved);
    if (kind == QStringLiteral("symbolic link")) return;
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(after.st_nlink, before.st_nlink);
    if (kind != QStringLiteral("mode")) QCOMPARE(after.st_ino, before.st_ino);
  }

  // A box that a command of the editor's text shows comes up over the window
  // of the command; when it closes, the desktop activates that window again.
  // The user's typing must go on in the grammar all the same.
  void typingGoesToTheGrammarAfterABox_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("Openen, a name that does not exist") << 0;
    QTest::newRow("Open_Grammatica, a file that cannot be read") << 1;
    QTest::newRow("Laden, no file") << 2;
    QTest::newRow("Openen, the question about typed work answered Annuleren") << 3;
    QTest::newRow("Nieuw, the question about typed work answered Annuleren") << 4;
  }
  void typingGoesToTheGrammarAfterABox() {
    QFETCH(int, command);
    // Used by Openen and Open_Grammatica, for which the file is missing. Laden has no dialog and
    // the commands 3 and 4 are stopped by the question before theirs, as the check on
    // fake_->dialogs shows.
    fake_->answers = {dir_->filePath(QStringLiteral("weg"))};
    // activateWindow only asks for the activation; the events have to be handled before the
    // application knows its active window.
    const auto activate = [](QWidget* window) {
      window->activateWindow();
      QCoreApplication::processEvents();
    };
    activate(Form1);
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form1));
    // The fake box returns at once, without an event loop of its own. The hook plays the part of
    // the desktop: it handles what is waiting and then activates the owner, which takes the
    // activation away from the editor if the command had moved it there too early.
    fake_->on_box = [activate](const praatwiel::MessageBoxRequest& box) {
      // The box's own event loop runs what waits; when it closes, the
      // desktop activates the window it came up over.
      QCoreApplication::processEvents();
      activate(box.owner);
    };
    fake_->on_question = [activate](const praatwiel::SaveQuestion& question) {
      QCoreApplication::processEvents();
      activate(question.owner);
    };
    switch (command) {
      case 0: Form1->Openen2->trigger(); break;
      case 1: Form1->Op1->trigger(); break;
      case 2:
        BringUpEditor();
        Form3->Edit1->setFocus();
        Form3->Button4->click();
        break;
      case 3:
      case 4:
        // Typing in the grammar, then Ctrl+O or Ctrl+N.
        praatwiel::BringToFront(Form3);
        QCoreApplication::processEvents();
        Form3->MemoGram->setFocus();
        // The keys go to the window itself, as from the platform, and reach a widget or a shortcut
        // only by way of the focus. The typed "a" is what makes the text unsaved work, so that the
        // next key meets the question.
        QTest::keyClick(Form3->windowHandle(), Qt::Key_A);
        fake_->save_answers = {praatwiel::SaveAnswer::Cancel};
        QTest::keyClick(Form3->windowHandle(), command == 3 ? Qt::Key_O : Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(fake_->questions.size(), 1u);
        QVERIFY(fake_->dialogs.empty());
        break;
    }
    // The commands 3 and 4 end at the question, which is kept apart in fake_->questions, so there
    // is no box for them.
    QCOMPARE(fake_->boxes.size(), command >= 3 ? 0u : 1u);
    // The editor may come to the front only after the command has returned and the event loop has
    // run, so this waits for it and does not look just once.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form3));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form3->MemoGram));
    // Sent to the window and not to the memo, so that the letters land in the grammar only if the
    // focus really is there.
    for (const char key : {'x', 'y', 'z'}) QTest::keyClick(Form3->windowHandle(), key);
    QVERIFY2(Form3->MemoGram->toPlainText().contains(QStringLiteral("xyz")), qPrintable(Form3->MemoGram->toPlainText()));
  }

  // Alt+B, O, Esc in the dialog: the menu bar had the focus, and kept it,
  // so "b" and then "s" ran Sluiten.  After a command letters only type.
  void lettersDoNotWorkTheMenuAfterACommand() {
    // The menu's letters work only in an active window, and its popup takes the keys while it is
    // open. So the first key goes to the window and the O to the menu.
    QApplication::setActiveWindow(Form1);
    QWindow* const window = Form1->windowHandle();
    QTest::keyClick(window, Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY(Form1->Bestand2->isVisible());
    QTest::keyClick(Form1->Bestand2, Qt::Key_O);
    QCOMPARE(fake_->dialogs.size(), 1u);
    QVERIFY(!Form1->Bestand2->isVisible());
    // The cause of the trouble is checked directly: after the command the menu bar must not have
    // the focus any more, or the next plain letter would open a menu.
    QVERIFY(Form1->focusWidget() != Form1->MainMenu1);
    QTest::keyClick(window, Qt::Key_B);
    // What must not happen cannot be waited for. The pause gives a menu that would open the time
    // to do so.
    QTest::qWait(50);
    QVERIFY(!Form1->Bestand2->isVisible());
    QVERIFY(Form1->isVisible());
    // Alt still opens the menu.
    QTest::keyClick(window, Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY(Form1->Bestand2->isVisible());
    // An open popup holds on to keyboard and mouse, so it is closed before the windows are
    // removed.
    Form1->Bestand2->hide();
  }

  // --- Work that is not saved

  // Each command that would lose typed work asks first.  "Annuleren" keeps
  // everything as it is; "Niet opslaan" goes on; "Opslaan" saves under the
  // grammar's file and goes on.
  void typedWorkIsAskedFor_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("answer");
    const char* const commands[] = {"Sluiten", "close box", "Nieuw", "Openen", "Laden"};
    const char* const answers[] = {"Opslaan", "Niet opslaan", "Annuleren"};
    // Makes fifteen rows, each command with each answer. The numbers go into the table and the
    // words only into the row's name; RunCommand takes the first number.
    for (int c = 0; c < 5; ++c) {
      for (int a = 0; a < 3; ++a) QTest::addRow("%s, %s", commands[c], answers[a]) << c << a;
    }
  }
  void typedWorkIsAskedFor() {
    QFETCH(int, command);
    QFETCH(int, answer);
    // The answer's number is the enum's value, so the list of names in the table must have the
    // order of SaveAnswer: first save, then do not save, then cancel.
    const auto reply = static_cast<praatwiel::SaveAnswer>(answer);
    const QString path = dir_->filePath(QStringLiteral("g.grammatica"));
    WriteAll(path, "ZINNEN\r\n");
    fake_->answers = {path};
    Form1->Openen2Click();
    QVERIFY(fake_->questions.empty());
    // The file ends in a line break, so the end of the text is an empty second line. What is typed
    // there gets no break of its own, and the saved file must not have one either.
    Form3->MemoGram->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("S : [100] *a."));
    fake_->save_answers = {reply};
    // Runs after the answer was set, and reports whether the command got past its question. A
    // dialog that Nieuw or Openen then opens finds no answer and is cancelled.
    const bool went_on = RunCommand(command);

    QCOMPARE(fake_->questions.size(), 1u);
    QCOMPARE(fake_->questions[0].caption, praatwiel::ApplicationTitle());
    QCOMPARE(fake_->questions[0].text,
             QStringLiteral("De grammatica is gewijzigd en nog niet opgeslagen.\n\rWil je de wijzigingen opslaan?"));
    // The question belongs to the window of the command: "Laden" is a button of the editor, the
    // other four belong to the main window.
    QCOMPARE(fake_->questions[0].owner, command == 4 ? static_cast<QWidget*>(Form3) : Form1);
    QCOMPARE(went_on, reply != praatwiel::SaveAnswer::Cancel);
    QCOMPARE(ReadAll(path), reply == praatwiel::SaveAnswer::Save ? QByteArray("ZINNEN\r\nS : [100] *a.")
                                                                 : QByteArray("ZINNEN\r\n"));
    if (reply == praatwiel::SaveAnswer::Save) {
      QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Opgeslagen in [%1]").arg(path)});
    }
    // Only Annuleren promises that the text stays. After the other answers Laden, for example, has
    // read the file again.
    if (!went_on) QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nS : [100] *a."));
  }

  // No question where nothing is lost: a file as it was loaded or saved, the
  // template of a new grammar, an emptied sentence list.  A question whose
  // save fails or is cancelled keeps the program as it is.
  void questionsOnlyWhereWorkWouldBeLost() {
    const QString path = dir_->filePath(QStringLiteral("g.grammatica"));
    WriteAll(path, "ZINNEN\r\n");
    fake_->answers = {path};
    Form1->Openen2Click();
    fake_->answers = {dir_->filePath(QStringLiteral("nieuw"))};
    Form1->Nieuw1Click();
    Form3->Button4Click();  // "Laden" of a file that is not there: the template
    QVERIFY(Form1->close());
    QVERIFY(fake_->questions.empty());
    Form1->show();

    // Typed, saved: no question.
    Form3->MemoGram->insertPlainText(QStringLiteral("S : [100] *a.\n"));
    fake_->answers = {path};
    Form3->Button1Click();
    QVERIFY(Form1->close());
    QVERIFY(fake_->questions.empty());
    Form1->show();

    // Typed into a grammar without a file: "Opslaan" asks for a name, and a
    // cancelled dialog or a save that fails stops the command.
    BringUpEditor();
    Form3->BitBtn1Click();
    Form3->MemoGram->insertPlainText(QStringLiteral("meer"));
    fake_->save_answers = {praatwiel::SaveAnswer::Save, praatwiel::SaveAnswer::Save, praatwiel::SaveAnswer::Save};
    fake_->answers = {std::nullopt, dir_->filePath(QStringLiteral("nergens/g")), dir_->filePath(QStringLiteral("h"))};
    QVERIFY(!Form1->close());
    QVERIFY(!Form1->close());
    QCOMPARE(fake_->Texts().back(),
             QStringLiteral("Cannot create file \"%1\". No such file or directory.")
                 .arg(dir_->filePath(QStringLiteral("nergens/g.grammatica"))));
    QVERIFY(Form1->isVisible());
    QVERIFY(Form1->close());
    QCOMPARE(fake_->questions.size(), 3u);
    QVERIFY(ReadAll(dir_->filePath(QStringLiteral("h.grammatica"))).contains("meer"));
    QCOMPARE(Form1->GrammarFile, dir_->filePath(QStringLiteral("h.grammatica")));
    QCOMPARE(Form3->Caption(), dir_->filePath(QStringLiteral("h.grammatica")));
  }

  // Sentences that were never saved are asked for when the program closes,
  // and only then; "Opslaan" is "Bewaar Zinnen".
  void unsavedSentencesAreAskedForAtTheEnd() {
    const QString path = dir_->filePath(QStringLiteral("z.grammatica"));
    // The grammar can make one sentence only, so what the list contains does not depend on the
    // draws.
    WriteAll(path, "ZINNEN\r\nZin : [100] *hallo.\r\n");
    Form1->GrammarFile = path;
    Form3->Edit1->setText(QStringLiteral("2"));
    Form3->Button5Click();
    // Nieuw replaces the grammar but leaves the list of sentences, so nothing is lost and nothing
    // may be asked.
    fake_->answers = {dir_->filePath(QStringLiteral("ander"))};
    Form1->Nieuw1Click();
    QVERIFY(fake_->questions.empty());
    // Nieuw has put its own name in this variable. The name of the result file is made from it, so
    // the first one is put back to let the save end in z.resultaat.
    Form1->GrammarFile = path;

    fake_->save_answers = {praatwiel::SaveAnswer::Cancel, praatwiel::SaveAnswer::Save};
    QVERIFY(!Form1->close());
    QCOMPARE(fake_->questions.size(), 1u);
    QCOMPARE(fake_->questions[0].text, QStringLiteral("De zinnen in de lijst zijn nog niet bewaard.\n\rWil je ze bewaren?"));
    QVERIFY(Form1->close());
    const QString list = Form3->MemoZinnen->toPlainText();
    // An empty line, two sentences and an empty end: three line breaks. The file must be the same
    // text with CR LF.
    QCOMPARE(list.count(QLatin1Char('\n')), 3);
    QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("z.resultaat"))), list.toUtf8().replace("\n", "\r\n"));

    // Saved, or swept away: nothing to ask.
    Form1->show();
    Form3->Button5Click();
    Form3->Button6Click();
    QVERIFY(Form1->close());
    Form1->show();
    Form3->Button5Click();
    Form3->Button7Click();
    QVERIFY(Form1->close());
    // The same two as before. Closing after a save, and after the list was swept empty, has added
    // no question.
    QCOMPARE(fake_->questions.size(), 2u);
  }

  // --- The installed examples

  // An installed example is a template: its saves go through the save
  // dialog, which proposes its name in the documents folder, and nothing is
  // ever written into the examples' folder.
  void examplesAreTemplates_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("Opslaan") << 2 << "sommen.grammatica" << "mijn/sommen" << "mijn/sommen.grammatica";
    QTest::newRow("Opslaan Als") << 1 << "sommen.grammatica" << "mijn/sommen" << "mijn/sommen.grammatica";
    QTest::newRow("Save/Exit") << 3 << "sommen.grammatica" << "mijn/sommen" << "mijn/sommen";
    QTest::newRow("Bewaar Zinnen") << 6 << "sommen.resultaat" << "mijn/uit.resultaat" << "mijn/uit.resultaat";
    QTest::newRow("Opslaan, into the examples") << 2 << "sommen.grammatica" << "voorbeelden/sommen" << "";
    QTest::newRow("Opslaan Als, into the examples") << 1 << "sommen.grammatica" << "voorbeelden/sommen" << "";
    QTest::newRow("Save/Exit, into the examples") << 3 << "sommen.grammatica" << "voorbeelden/sommen" << "";
    QTest::newRow("Bewaar Zinnen, into the examples") << 6 << "sommen.resultaat" << "voorbeelden/x.resultaat" << "";
    QTest::newRow("Opslaan, no documents folder") << 2 << "" << "mijn/sommen" << "mijn/sommen.grammatica";
  }
  void examplesAreTemplates() {
    QFETCH(int, button);
    QFETCH(QString, proposed);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    // A home of the test's own, with a documents folder or without one.
    const QString home = dir_->filePath(QStringLiteral("thuis"));
    QVERIFY(QDir(dir_->path()).mkpath(proposed.isEmpty() ? QStringLiteral("thuis") : QStringLiteral("thuis/Documents")));
    const QByteArray old_home = qgetenv("HOME");
    const auto restore_home = qScopeGuard([&old_home] { qputenv("HOME", old_home); });
    qputenv("HOME", QFile::encodeName(home));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(documents, home + QStringLiteral("/Documents"));
    const QString expected_proposal =
        proposed.isEmpty() ? home + QStringLiteral("/sommen.grammatica") : documents + QLatin1Char('/') + proposed;
    const QString examples = dir_->filePath(QStringLiteral("voorbeelden"));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("voorbeelden")));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("mijn")));
    const QString example = examples + QStringLiteral("/sommen.grammatica");
    WriteAll(example, "ZINNEN\r\nSom : [100] *een.\r\n");
    Form1->InstalledExamples = examples;
    fake_->answers = {example};
    Form1->Openen2Click();
    QCOMPARE(Form1->GrammarFile, example);
    Form3->MemoGram->moveCursor(QTextCursor::End);
    Form3->MemoGram->insertPlainText(QStringLiteral("// mijn regel"));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nEen.\n"));
    fake_->answers = {dir_->filePath(chosen)};
    Click(button);

    QCOMPARE(fake_->dialogs.size(), 2u);
    QCOMPARE(fake_->dialogs[1].kind, praatwiel::FileDialogKind::Save);
    QCOMPARE(fake_->dialogs[1].file_name, expected_proposal);
    // Sentences are offered the filter of result files.
    QCOMPARE(fake_->dialogs[1].filter_index, button == 6 ? 1 : 0);
    QCOMPARE(QDir(examples).entryList(QDir::Files), QStringList{"sommen.grammatica"});
    QCOMPARE(ReadAll(example), QByteArray("ZINNEN\r\nSom : [100] *een.\r\n"));
    if (written.isEmpty()) {
      QCOMPARE(fake_->Texts().back(),
               QStringLiteral("De voorbeelden worden niet overschreven. Kies een andere map voor je eigen bestand."));
      QCOMPARE(Form1->GrammarFile, example);
      QCOMPARE(Form3->Caption(), example);
      QVERIFY(Form3->isVisible());
      return;
    }
    QCOMPARE(ReadAll(dir_->filePath(written)), button == 6 ? QByteArray("\r\nEen.\r\n")
                                                           : QByteArray("ZINNEN\r\nSom : [100] *een.\r\n// mijn regel"));
    if (button == 6) {
      QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(dir_->filePath(written))});
    }
    if (button == 1 || button == 2) QCOMPARE(Form1->GrammarFile, dir_->filePath(written));
    QCOMPARE(Form3->Caption(), button == 6 ? example : dir_->filePath(written));
  }

  // --- Colours

  // Each kind of text in its colour, as the run reads the line; probes are
  // a line and the character that must have the kind's colour.
  void colours_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("probe");  // a text in the line; its first character is looked at
    QTest::addColumn<int>("kind");
    using Kind = GrammarHighlighter::Kind;
    // One line holds nearly every kind of text, and most rows look at it. A probe is found by its
    // first occurrence, so it is made long enough to be the right one: "[60" for the second
    // chance, ". //" for the period that ends the rule.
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
    // After a star everything up to the semicolon or the closing period is text, commas and spaces
    // included. The names that look like a list here are words to the run, and the colour has to
    // show that.
    QTest::newRow("commas after a star are text") << QStringLiteral("S : [100] *de, N, V.") << ", N" << int(Kind::Word);
    QTest::newRow("the run cuts a word at //") << QStringLiteral("S : [100] *http://x.") << "//x" << int(Kind::Comment);
  }
  void colours() {
    QFETCH(QString, line);
    QFETCH(QString, probe);
    QFETCH(int, kind);
    // The rule goes on the second line, since the first one is read as the mode line and has a
    // colour of its own.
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
    // Highlighting puts its formats on the layout of a line and not in the document. The flag and
    // the undo history would betray a highlighter that changed the text itself, and then merely
    // opening a file would lead to the question about unsaved work.
    QVERIFY(!Form3->MemoGram->document()->isModified());
    QVERIFY(!Form3->MemoGram->document()->isUndoAvailable());
    QCOMPARE(praatwiel::EditorFileBytes(Form3->MemoGram), bytes);
  }

  // A long grammar is coloured where it comes into sight; the colours of a
  // scroll start neither the live check nor the sample sentences again.
  void coloursFollowTheScrolling() {
    BringUpEditor();
    // The cast gives access to the counters of the live check, which the base class does not have.
    auto* const memo = static_cast<praatwiel::GrammarMemo*>(Form3->MemoGram);
    Form1->Voorbeeldzinnen1Click();
    QStringList lines{QStringLiteral("ZINNEN")};
    // Rule number i stands on block i + 1, behind the mode line, so block 1900 holds r1899. Both
    // marks in the text get the same number.
    for (int i = 0; i < 2000; ++i) lines << QStringLiteral("r%1 : [100] *w%1.").arg(i);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    QSignalSpy samples(Form3->Voorbeeldzinnen, &TVoorbeeldzinnen::Shown);
    // Both the samples and the live check react to the new text. They have to be finished before
    // the counts are taken, or their first results would be mistaken for an effect of the
    // scrolling.
    QTRY_COMPARE(samples.count(), 1);
    QTRY_VERIFY(memo->ChecksShown() > 0);
    const int checks = memo->ChecksReturned();
    QTextCursor far(memo->document()->findBlockByNumber(1900));
    memo->setTextCursor(far);
    memo->ensureCursorVisible();
    const QColor symbol = GrammarHighlighter::ColourOf(GrammarHighlighter::Kind::Symbol);
    // The colour comes only after the line was brought into sight, so it is waited for.
    QTRY_COMPARE(ColourAt(1900, 0), symbol);
    QCOMPARE(ColourAt(1900, int(lines[1900].indexOf(QLatin1Char('*')))),
             GrammarHighlighter::ColourOf(GrammarHighlighter::Kind::Word));
    // Longer than the pause after which the check would start by itself, so a restart caused by
    // the new colours would have shown in both counts.
    QTest::qWait(memo->QuietInterval() + 400);
    QCOMPARE(memo->ChecksReturned(), checks);
    QCOMPARE(samples.count(), 1);
  }

  // A key typed in a coloured line repaints that line, not everything in
  // sight: a repaint of coloured text is what typing costs.
  void aKeyRepaintsItsLine() {
    BringUpEditor();
    QStringList lines{QStringLiteral("ZINNEN")};
    // Each call of arg() fills the lowest mark that is left: i goes in both places of %1, then i +
    // 1 in %2 and i + 2 in %3. The lines have several colours each, so a repaint has real work to
    // do.
    for (int i = 0; i < 60; ++i) lines << QStringLiteral("r%1 : [50] *w%1; [50] r%2, r%3.").arg(i).arg(i + 1).arg(i + 2);
    Form3->MemoGram->setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor caret(Form3->MemoGram->document()->findBlockByNumber(5));
    caret.movePosition(QTextCursor::EndOfBlock);
    Form3->MemoGram->setTextCursor(caret);
    QTRY_COMPARE(ColourAt(5, 0), GrammarHighlighter::ColourOf(GrammarHighlighter::Kind::Symbol));
    // Lets the painting that belongs to the filling and the caret finish, so that the filter sees
    // only what the key causes.
    QTest::qWait(50);

    // Collects the areas that are painted and returns false, so that the editor still handles each
    // event itself.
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
    // The filter is a local object, and it is taken off before the function ends.
    Form3->MemoGram->viewport()->removeEventFilter(&paints);
    const int line = Form3->MemoGram->fontMetrics().lineSpacing();
    // Two line heights leave room for a line and its margin, while a repaint of all that is in
    // sight would be many times as high.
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
    // The caret goes between "ZI" and "x", in the middle of a name. The list is made from the part
    // before the caret, and the choice has to replace the "x" behind it as well.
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
    // Of the defined names only these three begin with "zi" when the case is ignored; werkwoord
    // and X do not. The order is part of the expectation.
    QCOMPARE(listed, (QStringList{"Zin", "Zinnetje", "zinsdeel"}));
    // One step down from the first entry reaches "Zinnetje", so the first one is already selected
    // when the list opens.
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QVERIFY(!completer->popup()->isVisible());
    QCOMPARE(Form3->MemoGram->document()->lastBlock().text(), QStringLiteral("X : [100] werkwoord, Zinnetje."));
    // Still six lines: the Enter that chose the name was used up by the list and did not also
    // break the line.
    QCOMPARE(Form3->MemoGram->document()->blockCount(), 6);

    // Esc closes the list, and only the list.
    Form1->GrammarFile = QStringLiteral("/x/g.grammatica");
    // The name is set because Esc in this window can also mean Cancel, which would clear it and
    // hide the window.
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

  // --- Sample sentences

  // Five sentences of the editor's text, saved or not: at once for a text
  // put in whole, after a pause in the typing, the first fout instead where
  // there is one, the run's own message where the run ends on one; and the
  // run of "Maak Zinnen" is never touched.
  void sampleSentences() {
    BringUpEditor();
    // Neither a count nor sentences from "Maak Zinnen" are needed for samples. These texts, and
    // the name of a file that does not exist, are set here to be found unchanged at the end.
    Form3->Edit1->setText(QStringLiteral("Aantal?"));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\neigen zin\n"));
    Form1->GrammarFile = dir_->filePath(QStringLiteral("g.grammatica"));
    TVoorbeeldzinnen* const samples = Form3->Voorbeeldzinnen;
    // A short pause of 20 milliseconds keeps the waiting after typed text brief.
    samples->SetQuietInterval(20);
    Form1->Voorbeeldzinnen1->trigger();
    QVERIFY(samples->isVisible());
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(samples->frameGeometry()));

    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [100] *hallo.\n"));
    // Five lines, since five sentences are drawn, all alike because the grammar allows one only.
    // The first letter has become a capital, and there is no period because the grammar makes
    // none.
    QTRY_COMPARE(samples->Sentences->toPlainText(), QStringLiteral("Hallo\nHallo\nHallo\nHallo\nHallo"));

    // Typing a line without its period.
    Form3->MemoGram->moveCursor(QTextCursor::End);
    // Typed on the empty third line, which the message calls "Regel 3" because it counts from 1.
    // The missing period is an error of the grammar, so it takes the place of the sentences.
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("x : [100] *y"));
    QTRY_VERIFY2(samples->Sentences->toPlainText().startsWith(
                     QStringLiteral("Regel 3: Deze regel eindigt niet met een punt.")),
                 qPrintable(samples->Sentences->toPlainText()));

    // A word longer than a sentence may be: the check warns, the run says.
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [100] *") + QString(1000001, QLatin1Char('a')) +
                                  QStringLiteral(".\n"));
    QTRY_VERIFY_WITH_TIMEOUT(samples->Sentences->toPlainText().contains(QStringLiteral("De zin wordt te lang")), 20000);

    // The window's own engine has read no grammar, so the samples were made by another one, and a
    // run of "Maak Zinnen" cannot be disturbed by them.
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
    // 0.4 times 0.5 times 0.3 is 0.06, and 1 divided by that is 16.7, shown as 17. In the tree
    // every node has the number of its rule's line, counted from 1, and its own chance, not the
    // product.
    QTest::newRow("a typed line") << kAnimals << 1 << "" << "Een hond blaft!" << "Kans: 1 op 17 (6 %)" << ""
                                  << "Zin 2 100 % [onderwerp 3 40 % een hond, werkwoord 4 50 % blaft, punt 5 30 % !]"
                                  << false;
    QTest::newRow("an empty line asks") << kAnimals << 2 << "Een hond slaapt." << "Een hond slaapt."
                                        << "Kans: 1 op 7,1 (14 %)" << ""
                                        << "Zin 2 100 % [onderwerp 3 40 % een hond, werkwoord 4 50 % slaapt, punt 5 70 % .]"
                                        << false;
    // "goslaapt" ends in a word the grammar knows, but it does not begin with one. The explanation
    // must name the longest beginning that works, what follows it, and which words could have come
    // there.
    QTest::newRow("not made") << kAnimals << 3 << "" << "Een hond goslaapt." << "Kans: 0. Deze grammatica maakt deze zin niet."
                              << "De grammatica kan 'Een hond' maken, maar daarna niet 'goslaapt.'. Daarna kan wel "
                                 "'slaapt', 'blaft'."
                              << "" << false;
    QTest::newRow("a fout") << "ZINNEN\nZin : [100] *a\n" << 0 << "" << "De kat slaapt."
                            << "De grammatica heeft een fout; daarom is de zin niet te ontleden."
                            << "Regel 2: Deze regel eindigt niet met een punt." << "" << false;
    // The sentences are always in Windows-1252 here, so in one of the two rows the encodings of
    // list and grammar differ. "Een café" must still fit the rule, and only its first alternative:
    // "één" is another word than "een", so the chance is one half.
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
    // Set up before the command, since the count is compared with exactly 1: one command, one
    // result.
    QSignalSpy shown(window, &TOntleedZin::Shown);
    Form1->OntleedZin1->trigger();
    QVERIFY(window->isVisible());
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window->frameGeometry()));
    QCOMPARE(window->windowTitle(), QStringLiteral("Ontleed zin"));
    QCOMPARE(window->windowIcon().cacheKey() != 0, true);
    // The question may come only for the empty line, and then over the main window, whose menu
    // started the command.
    QCOMPARE(int(fake_->text_questions.size()), typed.isEmpty() ? 0 : 1);
    if (!typed.isEmpty()) QCOMPARE(fake_->text_questions[0].owner, static_cast<QWidget*>(Form1));
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);

    QCOMPARE(window->Text(), sentence);
    // The label holds rich text with marks around the part that does not fit. With the tags taken
    // out, the escaped sentence must remain complete.
    QCOMPARE(window->Sentence->text().remove(QRegularExpression(QStringLiteral("<[^>]*>"))), sentence.toHtmlEscaped());
    QCOMPARE(window->Chance->text(), chance);
    QVERIFY2(explanation.isEmpty() ? window->Explanation->text().isEmpty()
                                   : window->Explanation->text().startsWith(explanation),
             qPrintable(window->Explanation->text()));
    // isVisibleTo tells whether the tree itself was hidden inside its window, whatever the state
    // of the window on the screen.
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
    std::string chain = "ZINNEN\n";
    constexpr int kDepth = 200'000;
    for (int k = 0; k < kDepth; ++k) chain += "S" + std::to_string(k) + ": [100] S" + std::to_string(k + 1) + ".\n";
    chain += "S" + std::to_string(kDepth) + ": [100] *end.\n";
    Form3->MemoGram->setPlainText(QString::fromStdString(chain));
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
    Form3->MemoGram->setPlainText(QString::fromStdString(chain));
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 3, 60000);
    QCOMPARE(window->Tree->topLevelItemCount(), 1);
    window->hide();
  }

  // Answered with Annuleren, the question leaves everything as it was.
  void ontleedZinCancelled() {
    BringUpEditor();
    Form3->MemoGram->setPlainText(kAnimals);
    Form3->MemoZinnen->setPlainText(QStringLiteral("\n"));
    // An empty optional stands for the Cancel button. An empty text would be a different answer.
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
    // These are blocks counted from 0, one less than the line the tree shows. The caret starts at
    // the top and the last step goes back up, so each click has to move it.
    for (const auto& [symbol, line] : {std::pair{"werkwoord", 3}, std::pair{"punt", 4}, std::pair{"Zin", 1}}) {
      QTreeWidgetItem* const node = FindNode(window->Tree, QString::fromLatin1(symbol));
      QVERIFY(node != nullptr);
      const QRect place = window->Tree->visualItemRect(node);
      // An item inside a closed branch has no place on the screen. A filled rectangle thus also
      // shows that the tree is opened out.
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
    // With the new chance 0.2 times 0.5 times 0.7 is 0.07, or 1 op 14; the old grammar would have
    // given 21 %. As this is the first result counted, the old one was not shown in between.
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
    // Empty texts and a hidden chart, so that the message does not stand beside numbers that
    // belong to no grammar. Shown is still emitted once, which is how the test knows that the work
    // is done.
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
    // Two signals tell the endings apart: Shown for a result that was put in the window, Dropped
    // for one that came too late. Without the second the test could not know that the old result
    // had arrived.
    QSignalSpy dropped(window, &TStatistiek::Dropped);
    Form1->Statistiek1->trigger();
    // No event has been handled yet: the first text's result is on its way.
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [50] *a; [25] *b; [25] *c.\n"));
    // The status has to speak as soon as the text changes, before the worker is done, so this is
    // checked before any event is handled.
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
    // After a result the window keeps its numbers and says that they are old. It does not count
    // again by itself, unlike the sentence window.
    QVERIFY(window->Status->text().startsWith(QStringLiteral("De grammatica is veranderd")));
    QCOMPARE(window->Derivations->text(), QStringLiteral("3"));
  }

  // --- Find and replace

  // Ctrl+F: typing finds, whatever the case; Enter and F3 go on, Shift+F3
  // goes back, both round past the ends; Esc closes the bar and no more.
  void findBar() {
    BringUpEditor();
    Form1->GrammarFile = dir_->filePath(QStringLiteral("g.grammatica"));
    // Three places, at 0, 3 and 6, written with different capitals, so that a search that minds
    // the case would find only the first.
    Form3->MemoGram->setPlainText(QStringLiteral("ab Ab aB\nx"));
    Form3->MemoGram->setFocus();
    QVERIFY(Form3->FindBar1->isHidden());
    QWindow* const window = Form3->windowHandle();
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(Form3->FindBar1->isVisible());
    QVERIFY(Form3->FindBar1->ReplaceField->isHidden());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form3->FindBar1->FindField));
    QTest::keyClicks(Form3->FindBar1->FindField, QStringLiteral("ab"));
    // Gives the start of the selection when it is a place found, and -1 for any other selection or
    // none, so a caret that merely stands at the right spot does not pass.
    const auto found_at = [] {
      const QTextCursor cursor = Form3->MemoGram->textCursor();
      return cursor.selectedText().compare(QStringLiteral("ab"), Qt::CaseInsensitive) == 0 ? cursor.selectionStart()
                                                                                            : -1;
    };
    QCOMPARE(found_at(), 0);
    // From the place at 0: Enter to 3, F3 to 6, F3 past the end back to 0, then Shift+F3 past the
    // beginning to 6 and on to 3.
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
    // The field is emptied first, since keyClicks would add to the "ab" in it.
    Form3->FindBar1->FindField->clear();
    QTest::keyClicks(Form3->FindBar1->FindField, QStringLiteral("zz"));
    QCOMPARE(Form3->FindBar1->Status->text(), QStringLiteral("niet gevonden"));

    // Esc is also the key of the window's Cancel button. With the bar open it may only close the
    // bar: the editor stays visible and keeps its file.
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

  // --- Printing

  // The list on paper or in a PDF: the grammar's name and the date above,
  // then the sentences in order, numbered; the empty line is no sentence.
  void printedSentences_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("Exporteren als PDF") << 0;
    QTest::newRow("Afdrukken") << 1;
  }
  void printedSentences() {
    QFETCH(int, command);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Fails and does not skip, so that a machine without the tool cannot pass without the printed
    // pages ever being read.
    if (pdftotext.isEmpty()) QFAIL("pdftotext is missing: scripts/install-deps.sh installs poppler-utils");
    const QStringList sentences = {QStringLiteral("Een plus een is twee."), QString::fromUtf8("één café, getypt"),
                                   QStringLiteral("Drie min een is twee.")};
    Form1->GrammarFile = dir_->filePath(QStringLiteral("sommen.grammatica"));
    // Laid out as a run leaves the list: an empty line in front and a line break at the end.
    // Neither may get a number on paper.
    Form3->MemoZinnen->setPlainText(QLatin1Char('\n') + sentences.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    const QString pdf = dir_->filePath(QStringLiteral("zinnen.pdf"));
    if (command == 0) {
      // Typed without an extension, while the file is read back as zinnen.pdf, so the export has
      // to add it. The proposed name is that of the grammar with ".pdf" in the place of its
      // extension.
      fake_->answers = {dir_->filePath(QStringLiteral("zinnen"))};
      Form1->Exporteren1->trigger();
      QCOMPARE(fake_->dialogs.size(), 1u);
      QCOMPARE(fake_->dialogs[0].file_name, dir_->filePath(QStringLiteral("sommen.pdf")));
    } else {
      fake_->print_to = pdf;
      Form1->Afdrukken1->trigger();
      QCOMPARE(fake_->print_dialogs, 1);
    }
    QVERIFY(fake_->boxes.empty());

    QProcess reader;
    // With -layout the tool keeps number and sentence on one line as on the page, and the last "-"
    // sends the text to standard output.
    reader.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    const QString header = QStringLiteral("sommen.grammatica \u2014 ") +
                           QLocale(QLocale::Dutch).toString(QDate::currentDate(), QLocale::LongFormat);
    qsizetype at = text.indexOf(header);
    QVERIFY2(at >= 0, qPrintable(text));
    for (qsizetype i = 0; i < sentences.size(); ++i) {
      // The sentence is escaped because its period would otherwise match any character. White
      // space of any width may stand between the number and the sentence.
      const QRegularExpression numbered(QStringLiteral("%1\\.\\s+%2").arg(i + 1).arg(QRegularExpression::escape(sentences[i])));
      // Each search begins where the last one was found, so the sentences must come in the order
      // of the list, the first one below the header.
      const qsizetype next = text.indexOf(numbered, at);
      QVERIFY2(next > at, qPrintable(sentences[i] + QStringLiteral(" in:\n") + text));
      at = next;
    }
    // With three sentences a fourth number would mean that an empty line was counted as one.
    QVERIFY2(!text.contains(QStringLiteral("4.")), qPrintable(text));
  }

  void printingCancelledOrFailing() {
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nZin.\n"));
    // No answers are scripted, so both dialogs are cancelled: each was shown once, and no box or
    // file may follow.
    Form1->Afdrukken1Click();
    Form1->Exporteren1Click();
    QCOMPARE(fake_->print_dialogs, 1);
    QCOMPARE(fake_->dialogs.size(), 1u);
    // Without a grammar file the PDF is proposed where the examples' files go.
    QCOMPARE(fake_->dialogs[0].file_name, TForm1::InDocuments(QStringLiteral("zinnen.pdf")));
    QVERIFY(fake_->boxes.empty());
    fake_->answers = {dir_->filePath(QStringLiteral("nergens/zinnen.pdf"))};
    Form1->Exporteren1Click();
    QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Cannot create file \"%1\". No such file or directory.")
                                            .arg(dir_->filePath(QStringLiteral("nergens/zinnen.pdf")))});
    // A PDF that cannot be made leaves nothing behind, neither a folder nor an unfinished file.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  // A list without sentences is not printed as a page with only its header:
  // the program says that the list is empty, before any dialog.
  void printingAnEmptyList_data() {
    QTest::addColumn<QString>("list");
    QTest::newRow("as the window starts") << "\n";
    QTest::newRow("cleared") << "";
    QTest::newRow("only blanks") << "\n   \n\n";
  }
  void printingAnEmptyList() {
    QFETCH(QString, list);
    Form3->MemoZinnen->setPlainText(list);
    fake_->print_to = dir_->filePath(QStringLiteral("leeg.pdf"));
    fake_->answers = {dir_->filePath(QStringLiteral("leeg.pdf"))};
    Form1->Afdrukken1Click();
    Form1->Exporteren1Click();
    const QString empty = QStringLiteral("De lijst met zinnen is leeg. Maak eerst zinnen met \"Maak Zinnen\".");
    QCOMPARE(fake_->Texts(), (QStringList{empty, empty}));
    QCOMPARE(fake_->boxes[0].icon, BoxIcon::Information);
    QCOMPARE(fake_->print_dialogs, 0);
    QVERIFY(fake_->dialogs.empty());
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("leeg.pdf"))));
  }

  // "Bewaar Zinnen" where the result file cannot be beside the grammar (a
  // class folder that is not the pupil's): the fault, then the save dialog
  // with the filter of result files, proposing the documents folder; the
  // sentences go where the user chooses.  Cancelled, nothing is written.
  void saveSentencesWhereTheFolderRefuses_data() {
    QTest::addColumn<bool>("chosen");
    QTest::newRow("another place chosen") << true;
    QTest::newRow("cancelled") << false;
  }
  void saveSentencesWhereTheFolderRefuses() {
    QFETCH(bool, chosen);
    const QString klas = dir_->filePath(QStringLiteral("klas"));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("klas")));
    const QString elsewhere = dir_->filePath(QStringLiteral("mijn.resultaat"));
    if (chosen) fake_->answers = {elsewhere};
    FolderRights refusing(klas, 0555);
    FolderRights open_above(dir_->path(), 0777);
    BringUpEditor();
    Form1->GrammarFile = klas + QStringLiteral("/sommen.grammatica");
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nEen zin.\n"));
    const std::optional<Outcome> outcome = AsUserWithoutRightsOn(klas, [] { Click(6); });
    if (!outcome) QSKIP("no user could be had whom the folder refuses: as root, a child as nobody needs setuid");
    QVERIFY2(outcome->failure.isEmpty(), qPrintable(outcome->failure));
    QVERIFY(outcome->folder_refused);
    const QString result = klas + QStringLiteral("/sommen.resultaat");
    QStringList expected{QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(result),
                         QStringLiteral("Cannot create file \"%1\". Permission denied.").arg(result)};
    if (chosen) expected << QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(elsewhere);
    QCOMPARE(outcome->boxes, expected);
    QCOMPARE(outcome->dialogs, QStringList{QStringLiteral("1 %1").arg(TForm1::InDocuments(QStringLiteral("sommen.resultaat")))});
    QCOMPARE(ReadAll(elsewhere), chosen ? QByteArray("\r\nEen zin.\r\n") : QByteArray("<missing>"));
    QCOMPARE(QDir(klas).entryList(QDir::Files), QStringList());
  }

  // --- The sentences

  void maakZinnenEndToEnd() {
    const QByteArray grammar =
        "ZINNEN\r\n"
        "Zin : [100] onderwerp, werkwoord.\r\n"
        "onderwerp : [50] *de*kat; [50] *een*hond.\r\n"
        "werkwoord : [40] *slaapt; [60] *blaft.\r\n";
    const QString path = dir_->filePath(QStringLiteral("zinnen.grammatica"));
    WriteAll(path, grammar);
    Form1->GrammarFile = path;
    Form3->Edit1->setText(QStringLiteral("5"));
    Form3->Button5->click();

    // Does the same work a second time without a window. The generator starts from the seed of the
    // windows' own, so the sentences agree only if the window takes its draws in the same order
    // and nothing drew from it before the run.
    praatwiel::Generator same(kSeed);
    praatwiel::Engine engine(same);
    RecordingHost host(path.toStdString());
    QCOMPARE(engine.GenerateFromFile(host, 5), praatwiel::RunOutcome::Completed);
    // The list starts out as two empty lines, and the sentences are put in before the last one. So
    // the expectation is an empty line, five sentences and an empty end.
    QStringList expected{""};
    for (const std::string& sentence : host.sentences) expected << QString::fromStdString(sentence);
    expected << "";
    QCOMPARE(Lines(Form3->MemoZinnen), expected);
    QCOMPARE(fake_->Texts(), QStringList{"Grammatica bestaat uit 5 regels."});
    QCOMPARE(int(fake_->boxes[0].icon), int(BoxIcon::Information));

    // The result file starts with the list's first empty line ...
    Form3->Button6Click();
    const QString result = dir_->filePath(QStringLiteral("zinnen.resultaat"));
    // The first line break is written out and the other lines follow it; the empty last entry
    // makes the text end in CR LF.
    QCOMPARE(ReadAll(result), ("\r\n" + expected.mid(1).join(QStringLiteral("\r\n"))).toLatin1());
    QCOMPARE(fake_->Texts().back(), QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(result));

    // ... and after "Veeg schoon" and a new run it does not.
    Form3->Button7->click();
    QCOMPARE(Form3->MemoZinnen->toPlainText(), QString());
    Form3->Edit1->setText(QStringLiteral("1"));
    Form3->Button5->click();
    Form3->Button6Click();
    const QByteArray second = ReadAll(result);
    QVERIFY(second.endsWith("\r\n"));
    QVERIFY(!second.startsWith("\r\n"));
    QCOMPARE(second.count("\r\n"), 1);
  }

  // A run holds the window while it works: the busy cursor shows then, but
  // not over the boxes the run shows, nor after it, also after a fault.
  void busyCursorWhileARunWorks_data() {
    QTest::addColumn<QByteArray>("grammar");
    QTest::addColumn<QString>("count");
    QTest::newRow("sentences") << QByteArray("ZINNEN\r\nZin : [100] *hallo.\r\n") << "3";
    QTest::newRow("a fault in the grammar") << QByteArray("ZINNEN\r\nZin : [90] *hallo.\r\n") << "3";
    QTest::newRow("no integer") << QByteArray("ZINNEN\r\n") << "drie";
  }
  void busyCursorWhileARunWorks() {
    QFETCH(QByteArray, grammar);
    QFETCH(QString, count);
    const QString path = dir_->filePath(QStringLiteral("g.grammatica"));
    WriteAll(path, grammar);
    Form1->GrammarFile = path;
    Form3->Edit1->setText(count);
    QList<bool> busy_at_box, busy_at_sentence;
    const auto busy = [] {
      // There is no override cursor at all when nothing is busy, so the pointer is looked at
      // before the shape.
      const QCursor* cursor = QGuiApplication::overrideCursor();
      return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    };
    fake_->on_box = [&](const praatwiel::MessageBoxRequest&) { busy_at_box << busy(); };
    // The lists are locals and the connection refers to them, so it is cut straight after the run,
    // before a check can leave the function.
    const QMetaObject::Connection appended =
        connect(Form3->MemoZinnen, &QPlainTextEdit::textChanged, [&] { busy_at_sentence << busy(); });
    Form3->Button5->click();
    disconnect(appended);
    QVERIFY(!fake_->boxes.empty());
    // Compared with a list of the same length that holds only false, which means false at every
    // box. An empty list would pass too, hence the check above that there was a box. For the
    // sentences the rows with an error have none, and only the good grammar must give three.
    QCOMPARE(busy_at_box, QList<bool>(busy_at_box.size(), false));
    QCOMPARE(busy_at_sentence, QList<bool>(busy_at_sentence.size(), true));
    if (count == QStringLiteral("3") && grammar.contains("[100]")) QCOMPARE(busy_at_sentence.size(), 3);
    QVERIFY(!busy());
    // Override cursors are stacked, so one set without being taken away would remain here, in the
    // rows that end on an error too.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  void sentencesKeepTheGrammarsEncoding_data() {
    QTest::addColumn<QByteArray>("word");
    // The same word "één" in two encodings: one byte for each é in Windows-1252, two in UTF-8. The
    // grammar's other letters are the same bytes in both, so this word alone decides which
    // encoding is recognised.
    QTest::newRow("windows-1252") << QByteArray("\xe9\xe9n");
    QTest::newRow("utf-8") << QByteArray("\xc3\xa9\xc3\xa9n");
  }
  void sentencesKeepTheGrammarsEncoding() {
    QFETCH(QByteArray, word);
    const QString path = dir_->filePath(QStringLiteral("g.grammatica"));
    WriteAll(path, "ZINNEN\r\nZin : [100] *" + word + "*kat.\r\n");
    Form1->GrammarFile = path;
    Form3->Edit1->setText(QStringLiteral("1"));
    Form3->Button5Click();
    // The two starred words are joined with a space. The é at the start stays as it is, where
    // "hallo" elsewhere becomes "Hallo".
    QCOMPARE(Lines(Form3->MemoZinnen).at(1), QString::fromUtf8("één kat"));
    // Saved in the grammar's own encoding.
    Form3->Button6Click();
    QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("g.resultaat"))), "\r\n" + word + " kat\r\n");
  }

  // A file's text goes back in the encoding it was read in; after "Veeg
  // schoon" or a new grammar the text is new again, and new text is UTF-8,
  // also in the sentences of a new grammar.
  void encodingOverAnEditorsLife() {
    const QString old_grammar = dir_->filePath(QStringLiteral("oud.grammatica"));
    // The bytes are kept to compare the saved grammar with, so that opening and saving must give
    // back the very same file.
    const QByteArray windows1252 = "ZINNEN\r\nZin : [100] *\xe9\xe9n*kat.\r\n";
    WriteAll(old_grammar, windows1252);
    fake_->answers = {old_grammar};
    Form1->Openen2Click();
    Form3->Edit1->setText(QStringLiteral("1"));
    Form3->Button5Click();
    Form3->Button6Click();
    QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("oud.resultaat"))), QByteArray("\r\n\xe9\xe9n kat\r\n"));
    Form3->Button2Click();
    QCOMPARE(ReadAll(old_grammar), windows1252);

    // Emptied by the button, the list forgets that its sentences came from a Windows-1252 grammar.
    // The same word typed now must be written in UTF-8, and the file loses the empty line at its
    // top as well.
    Form3->Button7->click();
    Form3->MemoZinnen->insertPlainText(QString::fromUtf8("één\n"));
    Form3->Button6Click();
    QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("oud.resultaat"))), QByteArray("\xc3\xa9\xc3\xa9n\r\n"));

    const QString new_grammar = dir_->filePath(QStringLiteral("nieuw.grammatica"));
    fake_->answers = {new_grammar};
    Form1->Nieuw1Click();
    // Nieuw leaves the caret on an empty line of the template, so the rule gets a line to itself.
    // The editor held a Windows-1252 file a moment ago, and that may not cling to the new text.
    Form3->MemoGram->insertPlainText(QString::fromUtf8("Zin : [100] *één."));
    Form3->Button2Click();
    QVERIFY(ReadAll(new_grammar).contains("\r\nZin : [100] *\xc3\xa9\xc3\xa9n.\r\n"));
    Form3->Button7->click();
    Form3->Button5Click();
    Form3->Button6Click();
    QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("nieuw.resultaat"))), QByteArray("\xc3\xa9\xc3\xa9n\r\n"));
  }

  void faultyGrammar_data() {
    QTest::addColumn<QByteArray>("faultyLine");
    QTest::addColumn<int>("caretLine");
    // 60 + 30 is 90 and not 100: such an error belongs to a line, and the caret goes there, to
    // block 2. For the missing period the caret stays where the test puts it, on the empty block 4
    // at the end.
    QTest::newRow("sum of chances: caret moves") << QByteArray("a : [60] *x; [30] *z.") << 2;
    QTest::newRow("missing period: caret stays") << QByteArray("a : [100] *x") << 4;
  }
  void faultyGrammar() {
    QFETCH(QByteArray, faultyLine);
    QFETCH(int, caretLine);
    const QByteArray grammar = "ZINNEN\r\nZin : [100] a, b.\r\n" + faultyLine + "\r\nb : [100] *y.\r\n";
    const QString path = dir_->filePath(QStringLiteral("fout.grammatica"));
    WriteAll(path, grammar);
    Form1->GrammarFile = path;
    // The run reads the file and not the editor, so the two are made equal; otherwise a line
    // number from the run would point at another text.
    Form3->Button4Click();  // the editor holds the same lines
    Form3->MemoGram->moveCursor(QTextCursor::End);
    Form3->Edit1->setText(QStringLiteral("3"));
    // The window is hidden before the run, so that its being visible afterwards must come from the
    // run itself.
    QVERIFY(!Form3->isVisible());
    Form3->Button5Click();
    QCOMPARE(fake_->boxes.size(), 1u);
    QCOMPARE(int(fake_->boxes[0].icon), int(BoxIcon::Error));
    QCOMPARE(LineOfCaret(Form3->MemoGram), caretLine);
    QCOMPARE(Form3->MemoGram->textCursor().positionInBlock(), 0);
    QVERIFY(!Form3->MemoGram->textCursor().hasSelection());
    if (caretLine == 2) {
      // The run reports its line counted from 0, the same number as the block in the editor.
      QCOMPARE(Form1->CurrentLine, 2);
      QCOMPARE(Form3->focusWidget(), Form3->MemoGram);
    }
    // The window comes to the front, and no sentence is made.
    QVERIFY(Form3->isVisible());
    QCOMPARE(Lines(Form3->MemoZinnen), (QStringList{"", ""}));
  }

  void countField_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("after");
    // The text of an untouched field gets a friendly answer and a proposal, which is put in the
    // field. Anything else that is no integer is quoted in the message and stays, so the user can
    // correct it.
    QTest::newRow("initial text") << "Aantal?" << "Geef aantal zinnen op. Voorstel: 3 " << "3";
    QTest::newRow("no integer") << "drie" << "'drie' is not a valid integer value." << "drie";
  }
  void countField() {
    QFETCH(QString, count);
    QFETCH(QString, shown);
    QFETCH(QString, after);
    // A name has to be set, or the run would stop at the message that no grammar is open. The file
    // itself does not exist, and only the message on the count appears, so the count is looked at
    // before the file.
    Form1->GrammarFile = dir_->filePath(QStringLiteral("g.grammatica"));
    Form3->Edit1->setText(count);
    Form3->Button5Click();
    QCOMPARE(fake_->Texts(), QStringList{shown});
    QCOMPARE(Form3->Edit1->text(), after);
  }

  void bewaarZinnenWithoutGrammarFile() {
    const QString previous = QDir::currentPath();
    // Without a grammar the result's name is just "resultaat", a relative path. The current folder
    // is moved to the temporary one, so that the file does not end up where the test was started.
    QVERIFY(QDir::setCurrent(dir_->path()));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nzin een\n"));
    // Starts as true, so that the check below also fails when no box was shown and the hook did
    // not run.
    bool written_before_box = true;
    fake_->on_box = [&](const praatwiel::MessageBoxRequest&) {
      written_before_box = QFile::exists(dir_->filePath(QStringLiteral("resultaat")));
    };
    Form3->Button6Click();
    // Put back before the first check, because a failing one returns at once and the later tests
    // would go on in a folder that is deleted.
    QDir::setCurrent(previous);
    QCOMPARE(fake_->Texts(), QStringList{"De zinnen worden opgeslagen in [resultaat]."});
    QCOMPARE(fake_->boxes[0].caption, QStringLiteral("Information"));
    QVERIFY(!written_before_box);
    QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("resultaat"))), QByteArray("\r\nzin een\r\n"));
  }

  void bewaarZinnenFails() {
    Form1->GrammarFile = dir_->filePath(QStringLiteral("nergens/g.grammatica"));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nzin\n"));
    Form3->Button6Click();
    const QString result = dir_->filePath(QStringLiteral("nergens/g.resultaat"));
    // The box that announces the save comes before the writing, so a save that fails shows two:
    // the announcement and then the error.
    QCOMPARE(fake_->Texts(),
             (QStringList{QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(result),
                          QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(result)}));
    QCOMPARE(Form3->MemoZinnen->toPlainText(), QStringLiteral("\nzin\n"));
  }

  void grammarWithCharacterOutsideWindows1252() {
    const QString path = dir_->filePath(QStringLiteral("g.grammatica"));
    Form1->GrammarFile = path;
    // The arrow does not exist in Windows-1252, while é does. The file has to be UTF-8 throughout,
    // with three bytes for the arrow, and the run must read it back as such.
    Form3->MemoGram->setPlainText(QString::fromUtf8("ZINNEN\nZin : [100] *één→twee.\n"));
    Form3->Button2Click();
    QCOMPARE(ReadAll(path), QByteArray("ZINNEN\r\nZin : [100] *\xc3\xa9\xc3\xa9n\xe2\x86\x92twee.\r\n"));
    Form3->Edit1->setText(QStringLiteral("1"));
    Form3->Button5Click();
    QCOMPARE(Lines(Form3->MemoZinnen).at(1), QString::fromUtf8("één→twee"));
  }

  // Boxes come up over the window whose command raised them, also when the
  // desktop has activated no window at that moment.
  void boxesBelongOverTheCommandsWindow_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("boxes");
    QTest::newRow("Maak Zinnen, a symbol not rewritten") << 0 << 2;
    QTest::newRow("Openen, a name that does not exist") << 1 << 1;
    // The fault, then the dialog for another place, and the box for that.
    QTest::newRow("Bewaar Zinnen, a fault") << 2 << 3;
  }
  void boxesBelongOverTheCommandsWindow() {
    QFETCH(int, command);
    QFETCH(int, boxes);
    BringUpEditor();
    const QString grammar = dir_->filePath(QStringLiteral("g.grammatica"));
    WriteAll(grammar, "ZINNEN\r\nS : [100] a.\r\n");
    Form1->GrammarFile = command == 2 ? dir_->filePath(QStringLiteral("nergens/g.grammatica")) : grammar;
    Form3->Edit1->setText(QStringLiteral("1"));
    fake_->answers = {dir_->filePath(QStringLiteral("weg.grammatica"))};
    QApplication::setActiveWindow(nullptr);
    fake_->on_box = [](const praatwiel::MessageBoxRequest&) { QApplication::setActiveWindow(nullptr); };
    switch (command) {
      case 0: Form3->Button5->click(); break;
      case 1: Form1->Openen2->trigger(); break;
      case 2: Form3->Button6->click(); break;
    }
    QWidget* const window = command == 1 ? static_cast<QWidget*>(Form1) : Form3;
    QCOMPARE(int(fake_->boxes.size()), boxes);
    for (const praatwiel::MessageBoxRequest& box : fake_->boxes) QCOMPARE(box.owner, window);
    if (command != 0) QCOMPARE(fake_->dialogs.at(0).owner, window);
  }

  // --- Shortcuts and the program's end

  void shortcutsActFromEveryWindow() {
    BringUpEditor();
    QApplication::setActiveWindow(Form3);
    Form3->Edit1->setFocus();
    // Sent to the count field of the editor, while the two shortcuts belong to items of the main
    // window's menu: they have to work for the whole application.
    QTest::keyClick(Form3->Edit1, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(fake_->dialogs.size(), 1u);
    QCOMPARE(fake_->dialogs[0].kind, praatwiel::FileDialogKind::Save);
    QTest::keyClick(Form3->Edit1, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(fake_->dialogs.size(), 2u);
    QCOMPARE(fake_->dialogs[1].kind, praatwiel::FileDialogKind::Open);

    // Nothing while a modal window is up.
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    // show() and not exec(), since exec would wait here for someone to close the dialog. The
    // window is modal all the same, and the count of dialogs must stay at 2.
    modal.show();
    QApplication::setActiveWindow(&modal);
    QTest::keyClick(&modal, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(&modal, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(fake_->dialogs.size(), 2u);
  }

  void closingMainWindowEndsTheProgram() {
    BringUpEditor();
    // Put in as a whole, so it does not count as typed work and no question can hold up the
    // closing.
    Form3->MemoGram->setPlainText(QStringLiteral("niet opgeslagen"));
    Form5->show();
    // Runs as soon as exec() has started its event loop. If closing the main window did not end
    // that loop, exec() would not return, although two other windows are still open.
    QTimer::singleShot(0, Form1, &TForm1::Sluiten2Click);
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
    // Hiding keeps the text: it is still the single line break with which the editor was made.
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("\n"));
  }

 private:
  // The offscreen platform has no window manager to activate the window.
  static void BringUpEditor() {
    praatwiel::BringToFront(Form3);
    QApplication::setActiveWindow(Form3);
  }

  // Runs a command that replaces or ends the editor's text: true when it went
  // on past its question.
  bool RunCommand(int command) const {
    // Earlier steps of a test have opened dialogs already, so only an increase tells that this
    // command came to its own.
    const std::size_t dialogs_before = fake_->dialogs.size();
    switch (command) {
      // Sluiten has no result of its own, so whether the main window is gone shows what was
      // answered.
      case 0: Form1->Sluiten2Click(); return !Form1->isVisible();
      case 1: return Form1->close();
      case 2: Form1->Nieuw1Click(); break;
      case 3: Form1->Openen2Click(); break;
      // Laden opens no dialog. Its success shows in the text no longer counting as changed: after
      // Annuleren the typed work is still there, while a load makes the text that of the file.
      case 4: Form3->Button4Click(); return !Form3->GrammarChanged();
    }
    // Nieuw and Openen go on to their dialogs.
    return fake_->dialogs.size() > dialogs_before;
  }

  // The colour the editor gives a character of a line.  The colours take
  // effect once the event loop has run after the window was made.
  static QColor ColourAt(int line, int position) {
    QCoreApplication::processEvents();
    const QTextBlock block = Form3->MemoGram->document()->findBlockByNumber(line);
    // These are the formats that a highlighter lays over a line; they are not in the text's own
    // character formats, so the cursor could not be asked for the colour.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
      // A range runs from start up to, but not including, start plus length: one of 3 from
      // position 4 covers 4, 5 and 6. Ranges without a text colour are passed over.
      if (position >= range.start && position < range.start + range.length &&
          range.format.hasProperty(QTextFormat::ForegroundBrush)) {
        return range.format.foreground().color();
      }
    }
    // An invalid colour, which equals none of the valid ones, so an uncoloured character fails the
    // comparison.
    return {};
  }

  // Takes the number in the button's name, for the four buttons that save something. Any other
  // number does nothing, so a new row in a table needs its button here as well. click() follows
  // the way of a mouse click and has no effect on a disabled button.
  static void Click(int button) {
    switch (button) {
      case 1: Form3->Button1->click(); break;
      case 2: Form3->Button2->click(); break;
      case 3: Form3->Button3->click(); break;
      case 6: Form3->Button6->click(); break;
    }
  }

  // Gives a folder other rights for as long as it lives.
  class FolderRights {
   public:
    FolderRights(const QString& folder, mode_t mode) : path_(QFile::encodeName(folder)) {
      struct stat before {};
      ::stat(path_.constData(), &before);
      // Keeps the permission bits together with the sticky, setuid and setgid bits, and drops the
      // part of st_mode that says what kind of file it is, which chmod does not take.
      old_ = before.st_mode & 07777;
      ::chmod(path_.constData(), mode);
    }
    // Runs also when a check or a skip leaves the test early, so the temporary folder can be
    // cleared away afterwards.
    ~FolderRights() { ::chmod(path_.constData(), old_); }

   private:
    QByteArray path_;
    mode_t old_ = 0700;
  };

  struct Outcome {
    QStringList boxes;
    QString grammar_file;
    QString caption;
    bool folder_refused = false;
    QString failure;  // what went wrong in the child
    // The file dialogs shown: "FILTER_INDEX PROPOSED_NAME" each.
    QStringList dialogs;
  };

  Outcome Observe(const QString& folder) const {
    QFile probe(folder + QStringLiteral("/proef"));
    const bool refused = !probe.open(QIODevice::WriteOnly);
    if (!refused) probe.remove();
    QStringList dialogs;
    for (const ShownDialog& dialog : fake_->dialogs) {
      dialogs << QStringLiteral("%1 %2").arg(dialog.filter_index).arg(dialog.file_name);
    }
    return {fake_->Texts(), Form1->GrammarFile, Form3->Caption(), refused, {}, dialogs};
  }

  // Runs a command as a user whom `folder` refuses a new file.  Root is
  // refused nothing, so as root the command runs in a child process with the
  // rights of nobody, and what it showed comes back through a pipe; nullopt
  // when that child cannot drop its rights.
  template <class Command>
  std::optional<Outcome> AsUserWithoutRightsOn(const QString& folder, Command command) {
    if (::geteuid() != 0) {
      command();
      return Observe(folder);
    }
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_ends[0]);
      const gid_t nobody_group = 65534;
      const uid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody_group, nobody_group, nobody_group) != 0 ||
          ::setresuid(nobody, nobody, nobody) != 0) {
        ::_exit(3);
      }
      command();
      const Outcome seen = Observe(folder);
      QByteArray bytes;
      QDataStream out(&bytes, QIODevice::WriteOnly);
      out << seen.boxes << seen.grammar_file << seen.caption << seen.folder_refused << seen.dialogs;
      for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(pipe_ends[1], bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0) ::_exit(4);
        done += n;
      }
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    ::close(pipe_ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return Outcome{{}, {}, {}, false, QStringLiteral("no child process"), {}};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return Outcome{{}, {}, {}, false, QStringLiteral("the child process ended with status %1").arg(status), {}};
    }
    Outcome seen;
    QDataStream in(bytes);
    in >> seen.boxes >> seen.grammar_file >> seen.caption >> seen.folder_refused >> seen.dialogs;
    return seen;
  }

  // Members are destroyed in reverse order, so the generator, declared first, also outlives the
  // windows when cleanup has not reset them.
  std::unique_ptr<praatwiel::Generator> generator_;
  std::unique_ptr<FakeDialogs> fake_;
  std::unique_ptr<ProgramWindows> windows_;
  std::unique_ptr<QTemporaryDir> dir_;
};

// Makes the main function, with the application object that widgets need, and runs the slots of
// the class. The include after it brings in what moc made for a Q_OBJECT class that is defined in
// a source file and not in a header.
QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
