// The grammar editor's file buttons (Laden, Cancel, Opslaan, Opslaan Als,
// Save/Exit) and its keys: what they load and write, also where a folder, a
// full disk or the kind of file stands in the way; with scripted dialogs.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

#include <optional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "file_bytes.h"
#include "windows_fixture.h"

using praatwiel::BoxIcon;

// Drives the grammar editor's commands through the real windows and compares what they leave
// behind: files on disk, the name in Form1->GrammarFile, the editor's text and caption, and the
// boxes shown. A test sets the file name and the text, puts the answers for the dialogs in fake_,
// and then runs the command by its handler, a click or a key. The answers must be there first,
// because the fake replies at once and cancels a dialog it has no answer for. Tests about rights
// and owners run the click as another user and read the result from an Outcome.
class FileButtonsTest : public WindowsFixture {
  Q_OBJECT

 private slots:
  // --- The file buttons

  void laden_data() {
    QTest::addColumn<QString>("grammarFile");
    QTest::addColumn<bool>("loads");
    QTest::newRow("file exists") << "g.grammatica" << true;
    QTest::newRow("missing") << "weg.grammatica" << false;
    // A folder of this name exists, so a check for existence alone would let it through; it still
    // has no text to load.
    QTest::newRow("a folder") << "map" << false;
    QTest::newRow("empty") << "" << false;
  }
  void laden() {
    QFETCH(QString, grammarFile);
    QFETCH(bool, loads);
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("map")));
    WriteAll(dir_->filePath(QStringLiteral("g.grammatica")), "ZINNEN\nlf\rcr\r\n");
    // An empty name must stay empty: joined to the test's folder it would become a path, and the
    // row would no longer stand for a window without a file.
    Form1->GrammarFile = grammarFile.isEmpty() ? QString() : dir_->filePath(grammarFile);
    const QString before = Form1->GrammarFile;
    Form3->MemoGram->setPlainText(QStringLiteral("oud"));
    Form3->Button4Click();
    if (loads) {
      QVERIFY(fake_->boxes.empty());
      // LF, CR and CRLF each end a line. The file holds three line ends, so it gives three lines
      // and an empty fourth after the last CRLF.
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
    // The length is given because a QByteArray made from a plain literal stops at the first NUL.
    // Here 8 bytes for "ZINNEN" with its CRLF and 13 for the rule make 21, then the NUL, "rest"
    // and CRLF bring it to 28.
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
    // The fake calls this from within ShowMessageBox, so the two strings hold the editor's state
    // at the moment the box appears. Looking after the command could not tell whether the text or
    // the box came first.
    fake_->on_box = [&](const praatwiel::MessageBoxRequest&) {
      text_when_shown = Form3->MemoGram->toPlainText();
      caption_when_shown = Form3->Caption();
    };
    fake_->answers = {path};
    // Laden takes its path from the window; the other two commands start without a file and get
    // the same path from the scripted dialog.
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

  // Cancel hides the editor and forgets the file, but the text stays in the hidden window. What
  // follows shows both halves: the text returns with the window, while a run finds no grammar.
  void cancelButton() {
    Form1->GrammarFile = QStringLiteral("/x/g.grammatica");
    BringUpEditor();
    // Qt shows "[*]" in a title as the mark for modified work, or as nothing. The caption compared
    // below has to come out without it.
    Form3->setWindowTitle(QStringLiteral("/x/g.grammatica[*]"));
    Form3->MemoGram->setPlainText(QStringLiteral("tekst"));
    Form3->BitBtn1->click();
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form1->GrammarFile.isEmpty());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("tekst"));
    QCOMPARE(Form3->Caption(), QStringLiteral("/x/g.grammatica"));
    // Open_Grammatica cancelled brings the old text back; a run has no grammar.
    Form1->Op1Click();
    // No answer was scripted, so the file dialog was cancelled; the editor comes up all the same.
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("tekst"));
    // A valid count is filled in, so that the box below is about the missing grammar and not about
    // the number.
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
    // Real key clicks, because setPlainText resets the document's modified state and the program
    // would then have no typed work to ask about.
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
    // Annuleren at the question must stop the closing: close() returns false, and the question was
    // put once.
    fake_->save_answers = {praatwiel::SaveAnswer::Cancel};
    QVERIFY(!Form1->close());
    QCOMPARE(fake_->questions.size(), 1u);
  }

  void escapeKey_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("cancels");
    // The split is by the control with the focus: Esc in the count field or on a button works as
    // Cancel, while in either of the two text fields it leaves the window and the file name alone.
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
    auto* widget = Form3->findChild<QWidget*>(control);
    QVERIFY(widget);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Escape);
    QCOMPARE(Form3->isVisible(), !cancels);
    QCOMPARE(Form1->GrammarFile.isEmpty(), cancels);
    // With a modifier, Esc is not the Cancel button's.
    if (!cancels) return;
    // The first Esc hid the window and emptied the file name, so both are set up again before the
    // second key. Without that, the check for a visible window would fail for the wrong reason.
    BringUpEditor();
    Form1->GrammarFile = QStringLiteral("/x/g.grammatica");
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Escape, Qt::ShiftModifier);
    QVERIFY(Form3->isVisible());
  }

  // Enter in the count field must not set off a button elsewhere in the window: no box appears and
  // the sentence list keeps "zin". The same key on Button7 itself does click it, and empties the
  // list.
  void enterClicksOnlyTheFocusedButton() {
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
    // The extension is compared with its case: ".Grammatica" does not count as ".grammatica", so a
    // second one is added after it.
    QTest::newRow("empty, case differs") << "" << "dieren.Grammatica" << "dieren.Grammatica.grammatica" << false;
  }
  // Opslaan writes to the name that is set, exactly as it stands, and confirms with a box. Without
  // a name it asks for one, adds the extension, and shows the new path in the caption in place of
  // a box. Save/Exit treats the extension the other way round, as saveExit shows.
  void opslaan() {
    QFETCH(QString, grammarFile);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, plainBox);
    Form1->GrammarFile = grammarFile.isEmpty() ? QString() : dir_->filePath(grammarFile);
    // Scripted only where a dialog is due. If Opslaan asked although a name is set, the fake would
    // cancel and the file compared below would be missing.
    if (!typed.isEmpty()) fake_->answers = {dir_->filePath(typed)};
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nS : [100] *a.\n"));
    Form3->Button2Click();
    const QString path = dir_->filePath(written);
    // The editor's lines end in LF and the file's in CRLF, also after the last line.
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
  // Opslaan Als asks for a name even when one is set. The new name replaces the old in the window,
  // and nothing is written under the old one.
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
    QTest::newRow("Opslaan") << 2;
    QTest::newRow("Opslaan Als") << 1;
    QTest::newRow("Save/Exit") << 3;
  }
  void saveCommandsCancelled() {
    QFETCH(int, button);
    BringUpEditor();
    Form3->MemoGram->setPlainText(QStringLiteral("niet weggooien"));
    // Opslaan and Save/Exit open a dialog only when no name is set, so they start without one.
    // Opslaan Als asks in any case, and starts with a name to show that cancelling keeps it.
    Form1->GrammarFile = button == 1 ? dir_->filePath(QStringLiteral("g.grammatica")) : QString();
    const QString before = Form1->GrammarFile;
    Click(button);
    QCOMPARE(fake_->dialogs.size(), 1u);
    QVERIFY(fake_->boxes.empty());
    QCOMPARE(Form1->GrammarFile, before);
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("niet weggooien"));
    // The folder was empty at the start, so a single file here would mean that something was
    // written before the dialog was answered.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList());
  }

  void saveExit_data() {
    QTest::addColumn<QString>("grammarFile");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("plainBox");
    // The reverse of Opslaan: a name that is set gets the extension, "dieren" becoming
    // "dieren.grammatica", while a name from the dialog is used as typed.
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
    // One file and no more: the text must not also land under the name without the extension.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).size(), 1);
    if (plainBox) {
      QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Opgeslagen in [%1]").arg(path)});
      QCOMPARE(Form3->Caption(), QStringLiteral("Bewerk Grammatica"));
    } else {
      QVERIFY(fake_->boxes.empty());
      QCOMPARE(Form3->Caption(), path);
    }
    // After a save that succeeded the editor is emptied, lets its file go and hides. saveFailures
    // and saveCommandsCancelled check that none of this happens when nothing was saved.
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
    // The last column is the path that the message names, after any extension was added. "nergens"
    // is never made, so creating a file in it fails; "map" is a folder, so it cannot be opened as
    // a file.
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
    // setPlainText leaves the caret at the start, where the typed "t" would make "tteks". The
    // letter is typed so that the work counts as changed, which GrammarChanged must still report
    // after the failed save.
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
    // In the Save/Exit row "nergens/g" was set and becomes "nergens/g.grammatica". In the row
    // "Opslaan Als, set" the dialog gave "nergens/g", but the window keeps "oud.grammatica".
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
    // The "%1" stands for the test's folder and is filled in by the test itself. Putting this path
    // into a message's own "%1" leaves one open again: "Opgeslagen in
    // [%1/klas/sommen.grammatica]".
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
    // Writing to /dev/full fails for want of space. The expected message is about the kind of file
    // instead, so the refusal has to come before anything is written.
    QTest::newRow("a device") << 2 << QStringLiteral("/dev/full")
                              << QStringList{QStringLiteral("Cannot create file \"/dev/full\". Dit is geen gewoon bestand, "
                                                            "maar een apparaat, FIFO of socket; er is niets in geschreven.")}
                              << false;
  }
  // Prepares two files with old text in a folder that takes no new ones, runs one save as a user
  // whom that folder refuses, and compares the boxes and then the bytes on disk. Since no file can
  // be made beside the old one, new text in it can only have been written in place.
  void saveWhereTheFolderRefuses() {
    QFETCH(int, button);
    QFETCH(QString, file);
    QFETCH(QStringList, boxes);
    QFETCH(bool, written);
    // The device's texts hold no "%1", and calling arg on them would make Qt warn about a missing
    // argument.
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
      // Only the row "file read-only too" gets 0444. The device row is not written either, but its
      // file lies outside the test's folder, so the two files here stay writable.
      const bool read_only = !written && file.startsWith(dir_->path());
      QCOMPARE(::chmod(QFile::encodeName(path).constData(), read_only ? 0444 : 0666), 0);
    }
    // After the files are made, since a folder with mode 0555 refuses an ordinary user new
    // entries.
    FolderRights refusing(klas, 0555);
    // The other user needs the right to pass through the folder above as well. Without it the path
    // itself would be out of reach, and the save would fail before the rights on "klas" or on the
    // file mattered.
    FolderRights open_above(dir_->path(), 0755);

    BringUpEditor();
    // Bewaar Zinnen derives its file from the grammar's: sommen.grammatica gives sommen.resultaat
    // beside it.
    Form1->GrammarFile = file.endsWith(QStringLiteral("resultaat")) ? klas + QStringLiteral("/sommen.grammatica") : file;
    // Opslaan Als gets its path from the dialog, so the window starts without one and the checks
    // at the end can see that it took the name.
    if (button == 1) {
      Form1->GrammarFile.clear();
      fake_->answers = {file};
    }
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nS : [100] *a.\n"));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nEen zin.\n"));
    // The click may run in a child process, whose changes to the windows and to fake_ stay there.
    // From here on the boxes, the name and the caption are read from the Outcome.
    const std::optional<Outcome> outcome = AsUserWithoutRightsOn(klas, [button] { Click(button); });
    if (!outcome) QSKIP("no user could be had whom the folder refuses: as root, a child as nobody needs setuid");
    const Outcome& seen = *outcome;
    QVERIFY2(seen.failure.isEmpty(), qPrintable(seen.failure));
    // Checks the set-up and not the save: in a folder that accepts new files, the row would pass
    // without showing that writing in place works.
    QVERIFY2(seen.folder_refused, "the folder did not refuse a new file");
    QCOMPARE(seen.boxes, boxes);
    // The device row ends here; reading /dev/full yields zero bytes without end.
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
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("boxes");
    const QString grammar = QStringLiteral("%1/gedeeld/sommen.grammatica");
    const QString result = QStringLiteral("%1/gedeeld/sommen.resultaat");
    // The modes are octal: 0666 lets the other user write the file, 0644 lets that user only read
    // it.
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
    // With the sticky bit anyone may make a file in the folder, but only the owner of a file, the
    // folder's owner or root may rename over it or remove it. A save that writes a new file first
    // would therefore succeed at that and fail at the last step.
    FolderRights sticky(shared, 01777);
    FolderRights open_above(dir_->path(), 0755);

    BringUpEditor();
    Form1->GrammarFile = shared + QStringLiteral("/sommen.grammatica");
    Form3->MemoGram->setPlainText(QStringLiteral("ZINNEN\nS : [100] *a.\n"));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nEen zin.\n"));
    const std::optional<Outcome> outcome = AsUserWithoutRightsOn(shared, [button] { Click(button); });
    if (!outcome) QSKIP("no other user could be had: a child as nobody needs setuid");
    QVERIFY2(outcome->failure.isEmpty(), qPrintable(outcome->failure));
    QCOMPARE(outcome->boxes, boxes);
    const bool written = mode == 0666;
    // Each command touches its own file: Opslaan the grammar, Bewaar Zinnen the result. The other
    // one must still hold "oud", and with mode 0644 both must.
    QCOMPARE(ReadAll(shared + QStringLiteral("/sommen.grammatica")),
             written && button == 2 ? QByteArray("ZINNEN\r\nS : [100] *a.\r\n") : QByteArray("oud\r\n"));
    QCOMPARE(ReadAll(shared + QStringLiteral("/sommen.resultaat")),
             written && button == 6 ? QByteArray("\r\nEen zin.\r\n") : QByteArray("oud\r\n"));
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
    // On pages of 4096 bytes the old text of 3'027 bytes takes one page, and a text of the same
    // length fits in it. A text of 20'000 bytes needs five, and the full disk has none to give.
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
    // Set up right after the mount, because a QVERIFY or QCOMPARE that fails returns from the
    // function at once, and the disk must be unmounted on that way out too.
    const auto unmounted = qScopeGuard([&disk] { ::umount(QFile::encodeName(disk).constData()); });
    const QString klas = disk + QStringLiteral("/klas");
    QVERIFY(QDir(disk).mkdir(QStringLiteral("klas")));
    const QString grammar = klas + QStringLiteral("/sommen.grammatica");
    // The 13 are the bytes around the filling: 8 for the first line, 3 for "// " and 2 for the
    // last CRLF. The file must be on the disk before the filler takes the rest.
    const QByteArray old = "ZINNEN\r\n// " + QByteArray(3'027 - 13, 'o') + "\r\n";
    QCOMPARE(old.size(), 3'027);
    WriteAll(grammar, old);
    QCOMPARE(::chmod(QFile::encodeName(grammar).constData(), 0666), 0);
    {
      // Unbuffered, so that write itself reports the lack of room and the loop ends at the first
      // block that does not fit whole. The block closes the file again, as an open file would keep
      // the disk from being unmounted. It lies outside "klas", whose contents are listed at the
      // end.
      QFile filler(disk + QStringLiteral("/vol"));
      QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
      const QByteArray block(4096, 'x');
      while (filler.write(block) == block.size()) {}
    }
    // Built like the old text but with another letter, so that a mixture of old and new bytes
    // would show in the comparison. The editor gets it with LF ends, and the save must turn them
    // back into CRLF.
    const QByteArray typed = "ZINNEN\r\n// " + QByteArray(newLength - 13, 'n') + "\r\n";
    QString text = QString::fromLatin1(typed);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    BringUpEditor();
    Form1->GrammarFile = grammar;
    Form3->MemoGram->setPlainText(text);
    QStringList expected{saved ? QStringLiteral("Opgeslagen in [%1]").arg(grammar)
                               : QStringLiteral("Stream write error. Het bestand op schijf is niet veranderd.")};
    if (classFolder) {
      // In this block the save has to work in place, as the folder takes no new file. The other
      // branch clicks as the present user in a folder that does, where the new text has to find
      // room beside the old.
      FolderRights refusing(klas, 0555);
      FolderRights open_above(dir_->path(), 0755);
      const std::optional<Outcome> outcome = AsUserWithoutRightsOn(klas, [] { Click(2); });
      // No skip here: the mount above succeeded, so the process has the rights it takes to run the
      // click as another user.
      QVERIFY(outcome);
      QVERIFY2(outcome->failure.isEmpty(), qPrintable(outcome->failure));
      QVERIFY(outcome->folder_refused);
      QCOMPARE(outcome->boxes, expected);
    } else {
      Click(2);
      QCOMPARE(fake_->Texts(), expected);
    }
    QCOMPARE(ReadAll(grammar), saved ? typed : old);
    // Hidden files are listed too, so that a half-written copy under a name with a dot would be
    // found.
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
  // Makes the file of the given kind, notes its lstat, saves over it with Opslaan and compares
  // with a second lstat. The rows leave early where a later check has no meaning for their kind.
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
    // 0640 is not what a new file commonly gets, so a replacement made without copying the mode
    // would be noticed.
    if (kind == QStringLiteral("group") || kind == QStringLiteral("mode")) QCOMPARE(::chmod(name.constData(), 0640), 0);
    // lstat and not stat, which would follow a symbolic link and describe its target. Only this
    // way can the test see a link that was replaced by a regular file.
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
      // No reading back: opening a FIFO to read would wait for a writer that does not come.
      return;
    }
    QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Opgeslagen in [%1]").arg(path)});
    const QByteArray saved = "ZINNEN\r\nS : [100] *nieuw.\r\n";
    QCOMPARE(ReadAll(path), saved);
    // The other name must show the new text as well. For the hard link that means the shared file
    // was written, for the symbolic link that the save went to its target.
    if (kind == QStringLiteral("hard link") || kind == QStringLiteral("symbolic link")) QCOMPARE(ReadAll(other), saved);
    // What lstat gave for this row describes the link itself, and its type was compared above.
    if (kind == QStringLiteral("symbolic link")) return;
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(after.st_nlink, before.st_nlink);
    // The same inode means that the file was written in place. One's own file, with no other link,
    // may be replaced by a new one, so there the inode may differ.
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
    fake_->answers = {dir_->filePath(QStringLiteral("weg"))};
    const auto activate = [](QWidget* window) {
      window->activateWindow();
      QCoreApplication::processEvents();
    };
    // The main window starts as the active one, so that the editor being active at the end is the
    // work of the command.
    activate(Form1);
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form1));
    // The lambda is copied in, since on_box stays in the fake after this function has returned.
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
        // The focus is put in another field first; otherwise the check at the end could pass
        // although Laden moved nothing.
        Form3->Edit1->setFocus();
        Form3->Button4->click();
        break;
      case 3:
      case 4:
        // Typing in the grammar, then Ctrl+O or Ctrl+N.
        praatwiel::BringToFront(Form3);
        QCoreApplication::processEvents();
        Form3->MemoGram->setFocus();
        // Keys go to the window and not to a widget, so that Qt hands them to whichever control
        // has the focus, as it does with a user's typing. A key clicked on MemoGram itself would
        // arrive there wherever the focus was.
        QTest::keyClick(Form3->windowHandle(), Qt::Key_A);
        fake_->save_answers = {praatwiel::SaveAnswer::Cancel};
        QTest::keyClick(Form3->windowHandle(), command == 3 ? Qt::Key_O : Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(fake_->questions.size(), 1u);
        // Annuleren must stop Openen before its file dialog; the name scripted above stays unused.
        QVERIFY(fake_->dialogs.empty());
        break;
    }
    // The last two commands end at the question and show no box; the first three show one each.
    QCOMPARE(fake_->boxes.size(), command >= 3 ? 0u : 1u);
    // A window may become active some time after it was asked to, so this waits for it. The focus
    // is compared afterwards, once the right window is active.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form3));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form3->MemoGram));
    for (const char key : {'x', 'y', 'z'}) QTest::keyClick(Form3->windowHandle(), key);
    QVERIFY2(Form3->MemoGram->toPlainText().contains(QStringLiteral("xyz")), qPrintable(Form3->MemoGram->toPlainText()));
  }

  // Alt+B, O, Esc in the dialog: the menu bar had the focus, and kept it,
  // so "b" and then "s" ran Sluiten.  After a command letters only type.
  void lettersDoNotWorkTheMenuAfterACommand() {
    QApplication::setActiveWindow(Form1);
    // The keys go to the window or to the open menu, as from a keyboard, because the fault to be
    // caught lies in who receives them.
    QWindow* const window = Form1->windowHandle();
    QTest::keyClick(window, Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY(Form1->Bestand2->isVisible());
    QTest::keyClick(Form1->Bestand2, Qt::Key_O);
    // The fake has no answer, so the dialog is cancelled, which stands for the Esc.
    QCOMPARE(fake_->dialogs.size(), 1u);
    QVERIFY(!Form1->Bestand2->isVisible());
    QVERIFY(Form1->focusWidget() != Form1->MainMenu1);
    QTest::keyClick(window, Qt::Key_B);
    // A menu that opens late would escape a check made at once, and for something that must not
    // happen there is no event to wait for.
    QTest::qWait(50);
    QVERIFY(!Form1->Bestand2->isVisible());
    QVERIFY(Form1->isVisible());
    // Alt still opens the menu.
    QTest::keyClick(window, Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY(Form1->Bestand2->isVisible());
    // An open menu takes the keys and clicks that follow, so it is closed before the next test.
    Form1->Bestand2->hide();
  }
};

QTEST_MAIN(FileButtonsTest)
#include "file_buttons_test.moc"
