// The program on a desktop: a grammar named on the command line, dropped on a
// window or chosen among the recent ones; the keyboard, Qt's own language,
// the editor's title and the manual.
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWindow>

#include <memory>

#include "file_bytes.h"
#include "windows_fixture.h"
#include "main_window.h"
#include "grammar_editor.h"
#include "help_window.h"
#include "manual_window.h"
#include "parse_window.h"
#include "platform.h"
#include "program_start.h"
#include "recent_files.h"
#include "sample_window.h"
#include "statistics_window.h"
#include "praatwiel/check.h"
#include "praatwiel/recognise.h"

using praatwiel::StartRequest;

namespace {

// The offscreen platform has no window manager to activate a window.
void Activate(QWidget* window) {
  praatwiel::BringToFront(window);
  QApplication::setActiveWindow(window);
  QCoreApplication::processEvents();
}

// What a file manager hands over when a file is dragged out of it: its
// address, and the same as text for programs that take only text.
std::unique_ptr<QMimeData> DraggedFile(const QString& path) {
  auto data = std::make_unique<QMimeData>();
  const QUrl url = QUrl::fromLocalFile(path);
  data->setUrls({url});
  data->setText(url.toString());
  return data;
}

// Drags `data` onto `target` and drops it there, as the desktop delivers a
// drag: to the window, which finds the widget under the pointer.  True when
// the window took the drop.
bool DragAndDrop(QWidget* target, const QMimeData* data) {
  QWindow* window = target->window()->windowHandle();
  if (window == nullptr) return false;
  const QPoint at = target->mapTo(target->window(), target->rect().center());
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), enter.dropAction(), data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  const bool taken = drop.isAccepted();
  // The file opens from the event loop, once the drop is answered.
  QCoreApplication::processEvents();
  return taken;
}

// The letter that Alt chooses an item by, or 0.
QChar Letter(const QString& caption) {
  const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
  return mnemonic.isEmpty() ? QChar() : QChar(mnemonic[0].key()).toLower();
}

}  // namespace

class DesktopTest : public WindowsFixture {
  Q_OBJECT

 private slots:
  // --- The command line

  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    const QString here = QDir::currentPath();
    const auto run = int(StartRequest::Kind::Run);
    const auto wrong = int(StartRequest::Kind::Wrong);
    QTest::newRow("nothing") << QStringList{} << run << QString();
    QTest::newRow("a relative file") << QStringList{"dieren.grammatica"} << run << here + "/dieren.grammatica";
    QTest::newRow("a file in a folder above") << QStringList{"../x/../dieren"} << run
                                              << QDir::cleanPath(here + "/../dieren");
    QTest::newRow("an absolute file") << QStringList{"/tmp/a b.grammatica"} << run << "/tmp/a b.grammatica";
    QTest::newRow("a file: address") << QStringList{"file:///tmp/a%20b.grammatica"} << run << "/tmp/a b.grammatica";
    QTest::newRow("a file after --") << QStringList{"--", "-x.grammatica"} << run << here + "/-x.grammatica";
    QTest::newRow("-h") << QStringList{"-h"} << int(StartRequest::Kind::Help) << QString();
    QTest::newRow("--help after a file") << QStringList{"a", "--help"} << int(StartRequest::Kind::Help) << QString();
    QTest::newRow("--version") << QStringList{"--version"} << int(StartRequest::Kind::Version) << QString();
    QTest::newRow("an unknown option") << QStringList{"--bogus"} << wrong << QString();
    QTest::newRow("two files") << QStringList{"a", "b"} << wrong << QString();
  }
  void commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QString, file);
    const StartRequest request = praatwiel::ReadArguments(QStringList{"Praatwiel"} + arguments);
    QCOMPARE(int(request.kind), kind);
    QCOMPARE(request.file, file);
    QCOMPARE(request.message.isEmpty(), kind != int(StartRequest::Kind::Wrong));
  }

  // The program answers --help and --version without a display, and says
  // in its usage that it takes a file.
  void helpOfTheProgram() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PRAATWIEL_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    const QString usage = QString::fromLocal8Bit(program.readAllStandardOutput());
    QVERIFY2(usage.startsWith(QStringLiteral("Gebruik: Praatwiel [BESTAND]\n")), qPrintable(usage));
    QCOMPARE(usage, praatwiel::Usage());

    program.start(QStringLiteral(PRAATWIEL_PROGRAM), {QStringLiteral("--version")});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), QStringLiteral("Praatwiel " PRAATWIEL_VERSION "\n"));

    // Wrong usage is said on standard error, with the usage after it.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PRAATWIEL_PROGRAM), {QStringLiteral("--bogus")});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(program.readAllStandardOutput().isEmpty());
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(error.contains(QStringLiteral("Praatwiel: onbekende optie --bogus\n") + praatwiel::Usage()), qPrintable(error));
  }

  // A file named from outside opens as Openen opens the file chosen in its
  // dialog: a file that is there is read, a name that is not starts the
  // first line alone under that name, and unsaved work is asked for first.
  void openFileAsOpenenDoes() {
    const QString path = dir_->filePath(QStringLiteral("dieren.grammatica"));
    WriteAll(path, "ZINNEN\r\nZin : [100] *hallo.\r\n");
    Form1->OpenFile(path, Form1);
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form1->GrammarFile, path);
    QCOMPARE(Form3->Caption(), path);
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nZin : [100] *hallo.\n"));
    QVERIFY(fake_->boxes.empty());
    QVERIFY(fake_->dialogs.empty());

    // Typed work: "Annuleren" keeps all of it.
    Form3->MemoGram->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("// meer"));
    const QString missing = dir_->filePath(QStringLiteral("nieuw.grammatica"));
    fake_->save_answers = {praatwiel::SaveAnswer::Cancel};
    Form1->OpenFile(missing, Form3);
    QCOMPARE(fake_->questions.size(), 1u);
    QCOMPARE(fake_->questions[0].owner, static_cast<QWidget*>(Form3));
    QCOMPARE(Form1->GrammarFile, path);
    QVERIFY(Form3->MemoGram->toPlainText().endsWith(QStringLiteral("// meer")));

    // "Niet opslaan": the name that is not there starts anew.
    fake_->save_answers = {praatwiel::SaveAnswer::Discard};
    Form1->OpenFile(missing, Form3);
    QCOMPARE(fake_->Texts(), QStringList{kNotYet});
    QCOMPARE(fake_->boxes[0].owner, static_cast<QWidget*>(Form3));
    QCOMPARE(Form1->GrammarFile, missing);
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN"));
    QVERIFY(!QFileInfo::exists(missing));
  }

  // --- Drops

  // Whatever window or control a grammar file is dropped on, it opens; in
  // the editors no address of it lands in the text.
  void dropsOpenTheFile_data() {
    QTest::addColumn<QString>("target");
    for (const char* target : {"main window", "grammar", "sentence list", "count field", "help text",
                               "Voorbeeldzinnen", "Statistiek", "Ontleed zin", "Handleiding"}) {
      QTest::newRow(target) << QString::fromLatin1(target);
    }
  }
  void dropsOpenTheFile() {
    QFETCH(QString, target);
    QWidget* widget = nullptr;
    if (target == "main window") widget = Form1->centralWidget();
    if (target == "grammar") widget = Form3->MemoGram->viewport();
    if (target == "sentence list") widget = Form3->MemoZinnen->viewport();
    if (target == "count field") widget = Form3->Edit1;
    if (target == "help text") widget = Form5->Memo1->viewport();
    if (target == "Voorbeeldzinnen") widget = Form3->Voorbeeldzinnen;
    if (target == "Statistiek") widget = Form3->Statistiek;
    if (target == "Ontleed zin") widget = Form3->OntleedZin;
    if (target == "Handleiding") {
      Form1->Handleiding1Click();
      widget = Form1->Handleiding()->Text->viewport();
    }
    QVERIFY(widget);
    Activate(widget->window());
    const QString help_text = Form5->Memo1->toPlainText();

    const QString path = dir_->filePath(QStringLiteral("gesleept.grammatica"));
    WriteAll(path, "ZINNEN\r\nZin : [100] *gesleept.\r\n");
    const std::unique_ptr<QMimeData> data = DraggedFile(path);
    QVERIFY(DragAndDrop(widget, data.get()));

    QCOMPARE(Form1->GrammarFile, path);
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nZin : [100] *gesleept.\n"));
    QVERIFY(Form3->isVisible());
    QVERIFY(!Form3->MemoZinnen->toPlainText().contains(QStringLiteral("file:")));
    QCOMPARE(Form3->Edit1->text(), QStringLiteral("Aantal?"));
    QCOMPARE(Form5->Memo1->toPlainText(), help_text);
    QVERIFY(fake_->boxes.empty());
  }

  // A drop asks about unsaved work first, over the window it fell on; what
  // is not a file (text, a web address, a folder) is no grammar, and the
  // editor takes dragged text as before.
  void dropsAskAndTakeOnlyFiles() {
    const QString first = dir_->filePath(QStringLiteral("eerste.grammatica"));
    WriteAll(first, "ZINNEN\r\n");
    Form1->OpenFile(first, Form1);
    Activate(Form3);
    Form3->MemoGram->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("S : [100] *a."));

    const QString second = dir_->filePath(QStringLiteral("tweede.grammatica"));
    WriteAll(second, "ZINNEN\r\nT : [100] *b.\r\n");
    const std::unique_ptr<QMimeData> file = DraggedFile(second);
    fake_->save_answers = {praatwiel::SaveAnswer::Cancel};
    QVERIFY(DragAndDrop(Form3->MemoGram->viewport(), file.get()));
    QCOMPARE(fake_->questions.size(), 1u);
    QCOMPARE(fake_->questions[0].owner, static_cast<QWidget*>(Form3));
    QCOMPARE(Form1->GrammarFile, first);
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nS : [100] *a."));

    fake_->save_answers = {praatwiel::SaveAnswer::Save};
    QVERIFY(DragAndDrop(Form3->MemoGram->viewport(), file.get()));
    QCOMPARE(ReadAll(first), QByteArray("ZINNEN\r\nS : [100] *a."));
    QCOMPARE(Form1->GrammarFile, second);
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nT : [100] *b.\n"));

    // Not a file: the main window refuses it, the editor types it in.
    QMimeData text;
    text.setText(QStringLiteral("*woord"));
    QVERIFY(!DragAndDrop(Form1->centralWidget(), &text));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/g.grammatica"))});
    QVERIFY(!DragAndDrop(Form1->centralWidget(), &web));
    const std::unique_ptr<QMimeData> folder = DraggedFile(dir_->path());
    QVERIFY(!DragAndDrop(Form1->centralWidget(), folder.get()));
    Activate(Form3);
    QVERIFY(DragAndDrop(Form3->MemoGram->viewport(), &text));
    QVERIFY(Form3->MemoGram->toPlainText().contains(QStringLiteral("*woord")));
    QCOMPARE(Form1->GrammarFile, second);
  }

  // --- Recent files

  // The last eight grammars opened or saved, newest first and each once;
  // an item opens its file as Openen does.
  void recentFiles() {
    QMenu* recent = Form1->RecenteBestanden1;
    QVERIFY(!recent->menuAction()->isEnabled());
    QStringList paths;
    for (int i = 0; i < 10; ++i) {
      paths << dir_->filePath(QStringLiteral("g%1.grammatica").arg(i));
      WriteAll(paths.back(), QByteArray("ZINNEN\r\nZin : [100] *z") + QByteArray::number(i) + ".\r\n");
    }
    Form1->OpenFile(paths[0], Form1);
    fake_->answers = {paths[1]};
    Form1->Openen2Click();
    for (int i = 2; i < 9; ++i) Form1->OpenFile(paths[i], Form1);
    // Saved under a new name, it comes first; opened again, it moves up.
    fake_->answers = {dir_->filePath(QStringLiteral("bewaard"))};
    Form3->Button1Click();
    const QString saved = dir_->filePath(QStringLiteral("bewaard.grammatica"));
    Form1->OpenFile(paths[5], Form1);

    const QStringList expected{paths[5], saved, paths[8], paths[7], paths[6], paths[4], paths[3], paths[2]};
    QCOMPARE(Form1->RecentFiles1->Files(), expected);
    QVERIFY(recent->menuAction()->isEnabled());
    const QList<QAction*> items = recent->actions();
    QCOMPARE(items.size(), expected.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
      QCOMPARE(items[i]->data().toString(), expected[i]);
      QVERIFY2(items[i]->text().startsWith(QStringLiteral("&%1 ").arg(i + 1)), qPrintable(items[i]->text()));
    }
    // A name that was only given (Nieuw, a file not there) is no recent file.
    fake_->answers = {dir_->filePath(QStringLiteral("nooit"))};
    Form1->Nieuw1Click();
    Form1->OpenFile(dir_->filePath(QStringLiteral("weg.grammatica")), Form1);
    QCOMPARE(Form1->RecentFiles1->Files(), expected);

    // An item asks about unsaved work, then opens its file.
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("x"));
    fake_->save_answers = {praatwiel::SaveAnswer::Discard};
    items[3]->trigger();
    QTRY_COMPARE(fake_->questions.size(), 1u);
    QCOMPARE(Form1->GrammarFile, paths[7]);
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nZin : [100] *z7.\n"));
  }

  // The list outlives the program: the next start shows it again.  A path
  // with an ampersand shows it, rather than underlining a letter.
  void recentFilesAreKept() {
    const QString store = dir_->filePath(QStringLiteral("instellingen.conf"));
    QSettings settings(store, QSettings::IniFormat);
    praatwiel::SetSettings(&settings);
    const auto forget = qScopeGuard([] { praatwiel::SetSettings(nullptr); });
    windows_.reset();
    windows_ = std::make_unique<ProgramWindows>();
    const QString path = dir_->filePath(QStringLiteral("wij & zij.grammatica"));
    WriteAll(path, "ZINNEN\r\n");
    Form1->OpenFile(path, Form1);

    windows_.reset();
    windows_.reset();
    windows_ = std::make_unique<ProgramWindows>();
    QCOMPARE(Form1->RecentFiles1->Files(), QStringList{path});
    const QList<QAction*> items = Form1->RecenteBestanden1->actions();
    QCOMPARE(items.size(), 1);
    QVERIFY2(items[0]->text().endsWith(QStringLiteral("wij && zij.grammatica")), qPrintable(items[0]->text()));
    QSettings written(store, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("RecenteBestanden")).toStringList(), QStringList{path});
  }

  // --- The title

  // The desktop's mark of unsaved changes, and otherwise the caption as the
  // commands set it.
  void titleShowsUnsavedChanges() {
    const QString path = dir_->filePath(QStringLiteral("titel [*] .grammatica"));
    WriteAll(path, "ZINNEN\r\n");
    Form1->OpenFile(path, Form1);
    QWindow* window = Form3->windowHandle();
    QVERIFY(window);
    QCOMPARE(Form3->Caption(), path);
    QVERIFY(!Form3->isWindowModified());
    QCOMPARE(window->title(), path);

    Form3->MemoGram->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("S"));
    QVERIFY(Form3->isWindowModified());
    QCOMPARE(window->title(), path + QLatin1Char('*'));
    QCOMPARE(Form3->Caption(), path);

    // Undone to the text as saved, it is unchanged again; saved, too.
    Form3->MemoGram->undo();
    QVERIFY(!Form3->isWindowModified());
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("T"));
    Form3->Button2Click();
    QVERIFY(!Form3->isWindowModified());
    QCOMPARE(window->title(), path);

    // The designed caption, and a new grammar, the same way.
    windows_.reset();
    windows_ = std::make_unique<ProgramWindows>();
    Activate(Form3);
    QCOMPARE(Form3->windowHandle()->title(), QStringLiteral("Bewerk Grammatica"));
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("x"));
    QCOMPARE(Form3->windowHandle()->title(), QStringLiteral("Bewerk Grammatica*"));
    fake_->answers = {dir_->filePath(QStringLiteral("nieuw"))};
    fake_->save_answers = {praatwiel::SaveAnswer::Discard};
    Form1->Nieuw1Click();
    QCOMPARE(Form3->windowHandle()->title(), dir_->filePath(QStringLiteral("nieuw.grammatica")));
  }

  // --- The keyboard

  // Every item of a menu and every button of the editor has its letter, and
  // no two of one window share one (the menu bar's and each menu's items
  // count apart, as Alt reaches them apart; the find bar's buttons count
  // while it is open).
  void lettersAreOwnedOnce() {
    const auto check = [](const QString& where, const QStringList& captions, bool each_has_one) {
      QSet<QChar> letters;
      for (const QString& caption : captions) {
        const QChar letter = Letter(caption);
        QVERIFY2(!each_has_one || !letter.isNull(), qPrintable(where + ": " + caption));
        if (letter.isNull()) continue;
        QVERIFY2(!letters.contains(letter), qPrintable(where + ": " + caption));
        letters.insert(letter);
      }
    };
    const auto menu_captions = [](const QList<QAction*>& actions) {
      QStringList captions;
      for (const QAction* action : actions) {
        if (!action->isSeparator()) captions << action->text();
      }
      return captions;
    };
    check(QStringLiteral("menu bar"), menu_captions(Form1->MainMenu1->actions()), true);
    for (const QMenu* menu : {Form1->Bestand2, Form1->Help1, Form1->Grammatica1}) {
      check(menu->title(), menu_captions(menu->actions()), true);
    }
    const auto editor_captions = [] {
      QStringList captions;
      for (const QPushButton* button : Form3->findChildren<QPushButton*>()) {
        if (button->window() == Form3 && button->isVisibleTo(Form3)) captions << button->text();
      }
      return captions;
    };
    QCOMPARE(editor_captions().size(), 8);
    check(QStringLiteral("editor"), editor_captions(), true);
    Activate(Form3);
    QTest::keyClick(Form3->windowHandle(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(editor_captions().size() > 8);
    check(QStringLiteral("editor with the replace bar"), editor_captions(), false);
    std::unique_ptr<QMessageBox> question(praatwiel::CreateSaveQuestionBox({QStringLiteral("Praatwiel"), {}, nullptr}));
    QStringList answers;
    for (const QAbstractButton* button : question->buttons()) answers << button->text();
    check(QStringLiteral("question"), answers, true);
  }

  // The letters work: Alt with a letter clicks the editor's button, opens
  // the menu, runs Open_Grammatica.
  void lettersWork() {
    Activate(Form3);
    Form3->Edit1->setFocus();
    // A button's letter shows the button pressed for a moment, then clicks.
    QTest::keyClick(Form3->windowHandle(), Qt::Key_L, Qt::AltModifier);  // Laden, without a file
    QTRY_COMPARE(fake_->Texts(), QStringList{kNotYet});
    QTest::keyClick(Form3->windowHandle(), Qt::Key_V, Qt::AltModifier);  // Veeg schoon
    QTRY_VERIFY(Form3->MemoZinnen->toPlainText().isEmpty());

    Activate(Form1);
    QTest::keyClick(Form1->windowHandle(), Qt::Key_O, Qt::AltModifier);
    QCOMPARE(fake_->dialogs.size(), 1u);
    QCOMPARE(fake_->dialogs[0].kind, praatwiel::FileDialogKind::Open);
    Activate(Form1);
    QTest::keyClick(Form1->windowHandle(), Qt::Key_H, Qt::AltModifier);
    QTRY_VERIFY(Form1->Help1->isVisible());
    QTest::keyClick(Form1->Help1, Qt::Key_L);
    QVERIFY(Form1->Handleiding() != nullptr && Form1->Handleiding()->isVisible());
  }

  // The question's letters answer the real box.
  void questionLetters_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    QTest::newRow("Alt+O") << int(Qt::Key_O) << int(praatwiel::SaveAnswer::Save);
    QTest::newRow("Alt+N") << int(Qt::Key_N) << int(praatwiel::SaveAnswer::Discard);
    QTest::newRow("Alt+A") << int(Qt::Key_A) << int(praatwiel::SaveAnswer::Cancel);
  }
  void questionLetters() {
    QFETCH(int, key);
    QFETCH(int, answer);
    praatwiel::SetDialogs(nullptr);
    const auto back = qScopeGuard([this] { praatwiel::SetDialogs(fake_.get()); });
    // Presses the letter; a box that is still up a while after it gets
    // another answer than the one expected, so that the test never waits on
    // it.  (A letter shows its button pressed for a moment before it clicks.)
    const bool cancels = answer == int(praatwiel::SaveAnswer::Cancel);
    QTimer::singleShot(0, [key, cancels] {
      auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (shown == nullptr) return;
      QApplication::setActiveWindow(shown);
      QTest::keyClick(shown, Qt::Key(key), Qt::AltModifier);
      QTimer::singleShot(3000, [cancels] {
        auto* still = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (still == nullptr) return;
        for (QAbstractButton* button : still->buttons()) {
          if (cancels && still->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
        }
        if (still->isVisible()) still->reject();
      });
    });
    praatwiel::QtDialogs real;
    QWidget owner;
    QCOMPARE(int(real.AskToSave({QStringLiteral("Praatwiel"), QStringLiteral("Opslaan?"), &owner})), answer);
  }

  // F1: the help in the main window, the manual in the editor.
  void f1() {
    Activate(Form1);
    QTest::keyClick(Form1->windowHandle(), Qt::Key_F1);
    QVERIFY(Form5->isVisible());
    QVERIFY(Form1->Handleiding() == nullptr);

    Activate(Form3);
    Form3->MemoGram->setFocus();
    QTest::keyClick(Form3->windowHandle(), Qt::Key_F1);
    QVERIFY(Form1->Handleiding() != nullptr);
    QVERIFY(Form1->Handleiding()->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("\n"));
  }

  // The Grammatica commands from the editor, typing in the grammar, without
  // a key landing in the text.
  void grammarCommandsFromTheEditor() {
    Activate(Form3);
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nZin : [100] *hallo.\n"));
    Form3->MemoGram->setFocus();
    QTest::keyClick(Form3->windowHandle(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(Form3->Voorbeeldzinnen->isVisible());
    Activate(Form3);
    QTest::keyClick(Form3->windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(Form3->Statistiek->isVisible());
    Activate(Form3);
    fake_->text_answers = {QStringLiteral("Hallo.")};
    QTest::keyClick(Form3->windowHandle(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(fake_->text_questions.size(), 1u);
    QVERIFY(Form3->OntleedZin->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nZin : [100] *hallo.\n"));
  }

  // Esc closes the windows beside the editor and the help, from any control
  // in them; the help keeps its text.
  void escapeCloses_data() {
    QTest::addColumn<QString>("window");
    for (const char* window : {"Uitleg Praatwiel", "Voorbeeldzinnen", "Statistiek", "Ontleed zin", "Handleiding"}) {
      QTest::newRow(window) << QString::fromLatin1(window);
    }
  }
  void escapeCloses() {
    QFETCH(QString, window);
    QWidget* shown = nullptr;
    if (window == "Uitleg Praatwiel") shown = Form5;
    if (window == "Voorbeeldzinnen") shown = Form3->Voorbeeldzinnen;
    if (window == "Statistiek") shown = Form3->Statistiek;
    if (window == "Ontleed zin") shown = Form3->OntleedZin;
    if (window == "Handleiding") {
      Form1->Handleiding1Click();
      shown = Form1->Handleiding();
    }
    QVERIFY(shown);
    Activate(shown);
    QWidget* focus = shown->focusWidget();
    if (shown == Form5) {
      Form5->Memo1->setFocus();
      focus = Form5->Memo1;
    }
    const QString help_text = Form5->Memo1->toPlainText();
    QTest::keyClick(focus != nullptr ? focus : shown, Qt::Key_Escape);
    QVERIFY(!shown->isVisible());
    QCOMPARE(Form5->Memo1->toPlainText(), help_text);
  }

  // --- Qt's language

  // Qt's own texts speak the user's language; what the program's windows
  // set themselves keeps its words.
  void qtTextsInTheUsersLanguage() {
    QVERIFY2(QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_nl.qm")),
             "qt6-translations-l10n is not installed");
    std::unique_ptr<QTranslator> dutch = praatwiel::LoadQtTranslation(QLocale(QLocale::Dutch, QLocale::Netherlands));
    QVERIFY(dutch);
    QVERIFY(praatwiel::LoadQtTranslation(QLocale(QLocale::Dutch, QLocale::Belgium)));
    QVERIFY(!praatwiel::LoadQtTranslation(QLocale(QLocale::Zulu)));
    QCoreApplication::installTranslator(dutch.get());
    const auto remove = qScopeGuard([&dutch] { QCoreApplication::removeTranslator(dutch.get()); });
    // Made again, so that every text is made under the translation.
    windows_.reset();
    windows_ = std::make_unique<ProgramWindows>();

    std::unique_ptr<QFileDialog> dialog(praatwiel::CreateFileDialog(Form1->OpenDialog1));
    const QDialogButtonBox* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuleren"));
    std::unique_ptr<QMenu> context(Form3->MemoGram->createStandardContextMenu());
    QStringList items;
    for (const QAction* action : context->actions()) items << action->text();
    QVERIFY2(!items.filter(QStringLiteral("Alles selecteren")).isEmpty(), qPrintable(items.join(QLatin1Char('|'))));

    QCOMPARE(Form3->BitBtn1->text(), QStringLiteral("&Cancel"));
    std::unique_ptr<QMessageBox> box(
        praatwiel::CreateMessageBox({praatwiel::BoxIcon::Error, QStringLiteral("Error"), kNotYet, nullptr}));
    QCOMPARE(box->windowTitle(), QStringLiteral("Error"));
    QCOMPARE(box->buttons().front()->text(), QStringLiteral("OK"));
    praatwiel::ShowInformationBox(QStringLiteral("x"));
    praatwiel::ShowErrorBox(QStringLiteral("x"));
    QCOMPARE(fake_->boxes[0].caption, QStringLiteral("Information"));
    QCOMPARE(fake_->boxes[1].caption, QStringLiteral("Error"));
    fake_->answers = {dir_->filePath(QStringLiteral("nergens/x"))};
    Form1->Op1Click();
    QVERIFY2(fake_->Texts().back().startsWith(QStringLiteral("Cannot open file \"")), qPrintable(fake_->Texts().back()));
  }

  // --- The manual

  // What the manual shows as grammars is what the program reads: each
  // example is without a fout, and the sentences it names are made.
  void manualExamplesHold() {
    Form1->Handleiding1Click();
    THandleiding* manual = Form1->Handleiding();
    QVERIFY(manual);
    QCOMPARE(manual->windowTitle(), QStringLiteral("Handleiding"));
    const QString html = THandleiding::Html();
    QCOMPARE(manual->Text->toPlainText(), [&html] {
      QTextDocument document;
      document.setHtml(html);
      return document.toPlainText();
    }());

    struct Example {
      const char* starts;
      QStringList made;
    };
    const Example examples[] = {
        {"drie letters", {"Act", "Gcg"}},
        {"ZINNEN\nZin :", {"De kat blaft."}},
    };
    QStringList blocks;
    const QRegularExpression pre(QStringLiteral("<pre>(.*?)</pre>"), QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& match : pre.globalMatch(html)) {
      QTextDocument block;
      block.setHtml(QStringLiteral("<pre>") + match.captured(1) + QStringLiteral("</pre>"));
      blocks << block.toPlainText();
    }
    for (const Example& example : examples) {
      const QStringList found = blocks.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(QString::fromLatin1(example.starts))));
      QCOMPARE(found.size(), 1);
      const std::string grammar = found.front().toStdString() + "\n";
      const praatwiel::CheckResult check = praatwiel::CheckGrammar(grammar);
      for (const praatwiel::Finding& finding : check.findings) QVERIFY2(false, finding.text.c_str());
      const praatwiel::Recogniser recogniser(grammar);
      for (const QString& sentence : example.made) {
        QVERIFY2(recogniser.Recognise(sentence.toStdString()).made, qPrintable(sentence));
        QVERIFY2(html.contains(sentence), qPrintable(sentence));
      }
    }
    const QString text = manual->Text->toPlainText();
    // Both ways of writing two words are one text, made as two words.
    const praatwiel::Recogniser both("ZINNEN\nZin : [50] *de*kat; [50] *een, *hond.\n");
    QVERIFY(both.Recognise("De kat").made);
    QVERIFY(both.Recognise("Een hond").made);
    QVERIFY(!both.Recognise("Eenhond").made);
    QVERIFY(text.contains(QStringLiteral("*de*kat")));
    QVERIFY(text.contains(QStringLiteral("*een, *hond")));
  }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
