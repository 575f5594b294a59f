// Bestand > Nieuw and Openen, Open_Grammatica: the names their dialogs take,
// the question before typed work is lost, the installed examples kept as
// templates; driven through the windows with scripted dialogs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "file_bytes.h"
#include "windows_fixture.h"

using praatwiel::BoxIcon;

// Runs the main window's file commands without a user: a test queues replies in fake_->answers and
// fake_->save_answers, calls the handler a menu item or button would call, and then compares what
// the fake recorded with the forms and the bytes on disk. Replies must be queued before the
// command, one per dialog or question, and an empty dialog queue acts as a cancel. The records in
// fake_ only grow during a test, so expected counts and indexes include the dialogs of the set-up
// steps. Slots ending in _data supply the rows that the slot of the same name runs through.
class FileCommandsTest : public WindowsFixture {
  Q_OBJECT

 private slots:
  void dialogSettings() {
    // The filter string holds pairs of description and mask, split by "|", so these four parts
    // make the two filters counted below.
    QCOMPARE(Form1->SaveDialog1.Filter,
             QStringLiteral("Grammatica Praatwiel|*.Grammatica|Resultaten Praatwiel|*.resultaat"));
    // Each filter of the save dialog lists the files it names.
    const QStringList filters = praatwiel::NameFilters(Form1->SaveDialog1.Filter);
    // A failed QCOMPARE returns from the test, so the loop below cannot index past the two entries
    // of listed.
    QCOMPARE(filters.size(), 2);
    // Entries stand in the order of the filters, since the loop pairs them by index.
    const struct {
      const char* description;
      const char* file;
    } listed[] = {{"Grammatica Praatwiel", "sommen.grammatica"}, {"Resultaten Praatwiel", "sommen.resultaat"}};
    for (qsizetype i = 0; i < filters.size(); ++i) {
      const QString& filter = filters[i];
      QVERIFY(filter.startsWith(QString::fromLatin1(listed[i].description) + QStringLiteral(" (")));
      // Takes what stands between the brackets: the text after the first "(" less its last
      // character. The whole of it is then used as one wildcard, so a filter must carry a single
      // mask.
      const QString mask = filter.mid(filter.indexOf(QLatin1Char('(')) + 1).chopped(1);
      // The match is anchored and minds case. A plain "*.Grammatica" would not match
      // "sommen.grammatica", so this passes only if NameFilters yields a mask that takes the
      // lower-case name as well.
      QVERIFY2(QRegularExpression::fromWildcard(mask, Qt::CaseSensitive).match(QString::fromLatin1(listed[i].file)).hasMatch(),
               qPrintable(filter));
    }
    QCOMPARE(Form1->OpenDialog1.Filter, QStringLiteral("Grammatica Praatwiel|*.grammatica"));
    QVERIFY(Form1->OpenDialog1.InitialDir.isEmpty());
    // Openen sets the program's own folder, and the dialog remembers its name.
    const QString first = dir_->filePath(QStringLiteral("a"));
    // The first dialog gets a name, the second is cancelled. The second one still has to open with
    // the first name filled in, which shows that the name is kept between calls.
    fake_->answers = {first, std::nullopt};
    Form1->Openen2Click();
    Form1->Openen2Click();
    QCOMPARE(fake_->dialogs.size(), 2u);
    QCOMPARE(fake_->dialogs[0].initial_dir, QCoreApplication::applicationDirPath());
    QCOMPARE(fake_->dialogs[1].file_name, first);
  }

  // The rows pin one rule: ".grammatica" is appended unless the path already holds it, in lower
  // case, at whatever position. So "oud.grammatica.txt" and a folder "/oud.grammatica/" both stop
  // the addition, while "dieren.Grammatica" gets a second extension.
  void addGrammarExtension_data() {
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
    // What is put under the prefix: a trailing slash makes a folder, no slash makes a plain file,
    // and an empty string makes nothing.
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
    // ExamplesFolder is given the program's folder and has to find "share" next to it, so "bin"
    // must be a direct child of the prefix.
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    if (made.endsWith(QLatin1Char('/'))) {
      QVERIFY(QDir().mkpath(prefix.filePath(made)));
    } else if (!made.isEmpty()) {
      // Only the parent folders are made here, "share/praatwiel" for the one row that gets here,
      // so that the last part of the path can be a file.
      QVERIFY(QDir().mkpath(QFileInfo(prefix.filePath(made)).path()));
      // Opening for writing creates the empty file, and the destructor closes it at the end of
      // this block, before ExamplesFolder looks. A file called "examples" must not pass for the
      // folder.
      QFile file(prefix.filePath(made));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString expected =
        installed ? prefix.filePath(QStringLiteral("share/praatwiel/examples")) : bin;
    // Compared as text, so the result must be the tidy path itself; an equivalent such as
    // "bin/../share/praatwiel/examples" would fail.
    QCOMPARE(ExamplesFolder(bin), expected);
  }

  // Expected rule: the last lower-case "grammatica" goes and "resultaat" comes at the end, with no
  // dot of its own. "/grammatica/dieren.grammatica" keeps its folder and becomes
  // "/grammatica/dieren.resultaat", while "/Taal/dieren" has nothing to lose and becomes
  // "/Taal/dierenresultaat".
  void resultFileName_data() {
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

  // --- Bestand > Nieuw

  void nieuw_data() {
    // The names follow the same rule as AddGrammarExtension; these rows check that Nieuw applies
    // it to what the dialog returns.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("grammarFile");
    QTest::newRow("extension added") << "dieren" << "dieren.grammatica";
    QTest::newRow("case differs") << "dieren.Grammatica" << "dieren.Grammatica.grammatica";
    QTest::newRow("left alone") << "dieren.grammatica.txt" << "dieren.grammatica.txt";
  }
  void nieuw() {
    QFETCH(QString, typed);
    QFETCH(QString, grammarFile);
    // Text left from earlier work, to show that the template replaces it rather than being added
    // to it.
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
    // Nieuw only settles the name; nothing reaches the disk until a save.
    QVERIFY(!QFile::exists(expected));
    QVERIFY(fake_->boxes.empty());
  }

  // No reply is queued, so the dialog opens once and counts as cancelled. File name, text and the
  // hidden editor must then be as before.
  void nieuwCancelled() {
    Form1->GrammarFile = QStringLiteral("/oud");
    Form3->MemoGram->setPlainText(QStringLiteral("oude tekst"));
    Form1->Nieuw1Click();
    QCOMPARE(fake_->dialogs.size(), 1u);
    QCOMPARE(Form1->GrammarFile, QStringLiteral("/oud"));
    QVERIFY(!Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("oude tekst"));
  }

  // --- Bestand > Openen

  void openenExisting() {
    // The extension is not the usual one: Openen takes the name of an existing file as it stands.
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
    // A decoy for the "missing" row: Openen must not complete "dieren" to "dieren.grammatica".
    // Loading this file would leave a line end after "ZINNEN", and the check on the text below
    // would tell the difference.
    WriteAll(dir_->filePath(QStringLiteral("dieren.grammatica")), "ZINNEN\n");
    Form3->MemoGram->setPlainText(QStringLiteral("oude tekst"));
    const QString path = dir_->filePath(name);
    fake_->answers = {path};
    QString caption_when_shown;
    // Reads the caption at the moment the box appears, as a check after the command could not show
    // which came first.
    fake_->on_box = [&](const praatwiel::MessageBoxRequest&) { caption_when_shown = Form3->Caption(); };
    Form1->Openen2Click();
    // The callback refers to a local variable, so it is removed before that goes out of scope. No
    // check stands between setting and clearing it, because a failing one would return and leave
    // it behind.
    fake_->on_box = nullptr;
    QCOMPARE(fake_->boxes.size(), 1u);
    QCOMPARE(fake_->boxes[0].text, kNotYet);
    // The window already names the file behind the box.
    QCOMPARE(caption_when_shown, path);
    QCOMPARE(fake_->boxes[0].caption, QStringLiteral("Error"));
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN"));
    // The name is taken over although nothing could be loaded, in the folder row too.
    QCOMPARE(Form1->GrammarFile, path);
    QCOMPARE(Form3->Caption(), path);
    // A later "Opslaan" creates it under exactly that name.
    if (name == QStringLiteral("dieren")) {
      // Only the "missing" row gets here, as a file cannot be written over the folder "map". The
      // save adds neither an extension to the name nor a line end to the text.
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
    // Having a name is enough: the editor is shown without a dialog, and the text staying
    // "bewerkt" shows that nothing is loaded over it.
    Form1->GrammarFile = QStringLiteral("/ergens/dieren.grammatica");
    Form3->MemoGram->setPlainText(QStringLiteral("bewerkt"));
    Form1->Op1Click();
    QVERIFY(fake_->dialogs.empty());
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("bewerkt"));
  }

  // Unlike a cancelled Openen, this still brings up the editor, with its general caption and with
  // GrammarFile left empty.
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
    // The file has a CRLF and no line end after its last line; the editor must show a single "\n"
    // and add nothing. The dialog's reply lacks the extension, which this command does add, unlike
    // Openen.
    WriteAll(dir_->filePath(QStringLiteral("dieren.grammatica")), "ZINNEN\r\nregel");
    fake_->answers = {dir_->filePath(QStringLiteral("dieren"))};
    Form1->Op1Click();
    QCOMPARE(Form1->GrammarFile, dir_->filePath(QStringLiteral("dieren.grammatica")));
    QCOMPARE(Form3->Caption(), Form1->GrammarFile);
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("ZINNEN\nregel"));
  }

  // Differs from Openen on a missing file: the box is an error with the system-style text, and the
  // editor keeps its old text instead of getting a fresh start. The name and caption change in
  // both cases.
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

  // Closing the editor only hides it. Since GrammarFile survives, the next Open_Grammatica shows
  // the same text again without a dialog.
  void closeBoxKeepsGrammarFile() {
    Form1->GrammarFile = QStringLiteral("/x/dieren.grammatica");
    BringUpEditor();
    Form3->MemoGram->setPlainText(QStringLiteral("tekst"));
    Form3->close();
    QVERIFY(!Form3->isVisible());
    QCOMPARE(Form1->GrammarFile, QStringLiteral("/x/dieren.grammatica"));
    Form1->Op1Click();
    QVERIFY(fake_->dialogs.empty());
    QVERIFY(Form3->isVisible());
    QCOMPARE(Form3->MemoGram->toPlainText(), QStringLiteral("tekst"));
  }

  // --- Work that is not saved

  // Each command that would lose typed work asks first.  "Annuleren" keeps
  // everything as it is; "Niet opslaan" goes on; "Opslaan" saves under the
  // grammar's file and goes on.
  void typedWorkIsAskedFor_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("answer");
    // Both lists are tied to numbers elsewhere: the commands to the cases of RunCommand, the
    // answers to the values of SaveAnswer, to which the test casts them. "Openen, Annuleren" is
    // command 3 with answer 2, one of 15 rows. Reordering either side alone would test the wrong
    // pair.
    const char* const commands[] = {"Sluiten", "close box", "Nieuw", "Openen", "Laden"};
    const char* const answers[] = {"Opslaan", "Niet opslaan", "Annuleren"};
    for (int c = 0; c < 5; ++c) {
      for (int a = 0; a < 3; ++a) QTest::addRow("%s, %s", commands[c], answers[a]) << c << a;
    }
  }
  void typedWorkIsAskedFor() {
    QFETCH(int, command);
    QFETCH(int, answer);
    const auto reply = static_cast<praatwiel::SaveAnswer>(answer);
    const QString path = dir_->filePath(QStringLiteral("g.grammatica"));
    WriteAll(path, "ZINNEN\r\n");
    // This one reply is used up by the load. If Nieuw or Openen goes on later, its dialog finds
    // the queue empty and is cancelled, so no second file comes into play.
    fake_->answers = {path};
    Form1->Openen2Click();
    QVERIFY(fake_->questions.empty());
    // The typed line must land after the line end of "ZINNEN", on the empty last line; the bytes
    // expected below depend on it.
    Form3->MemoGram->moveCursor(QTextCursor::End);
    QTest::keyClicks(Form3->MemoGram, QStringLiteral("S : [100] *a."));
    fake_->save_answers = {reply};
    const bool went_on = RunCommand(command);

    QCOMPARE(fake_->questions.size(), 1u);
    QCOMPARE(fake_->questions[0].caption, praatwiel::ApplicationTitle());
    QCOMPARE(fake_->questions[0].text,
             QStringLiteral("De grammatica is gewijzigd en nog niet opgeslagen.\n\rWil je de wijzigingen opslaan?"));
    // Laden is a button of the editor window, so its question belongs to Form3; the other four
    // commands belong to Form1. The cast gives both branches a common pointer type.
    QCOMPARE(fake_->questions[0].owner, command == 4 ? static_cast<QWidget*>(Form3) : Form1);
    QCOMPARE(went_on, reply != praatwiel::SaveAnswer::Cancel);
    // Only "Opslaan" touches the file. Line ends go out as CRLF, and none is added after the typed
    // last line.
    QCOMPARE(ReadAll(path), reply == praatwiel::SaveAnswer::Save ? QByteArray("ZINNEN\r\nS : [100] *a.")
                                                                 : QByteArray("ZINNEN\r\n"));
    if (reply == praatwiel::SaveAnswer::Save) {
      // The whole list is compared, so the save's own message must be the only box, whichever
      // command follows it.
      QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Opgeslagen in [%1]").arg(path)});
    }
    // Checked only after a cancel, since a command that goes on may replace the text: Laden, for
    // one, reads the file again.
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
    // Becomes "nieuw.grammatica", which is never written, so the Laden that follows finds no file.
    fake_->answers = {dir_->filePath(QStringLiteral("nieuw"))};
    Form1->Nieuw1Click();
    Form3->Button4Click();  // "Laden" of a file that is not there: the template
    QVERIFY(Form1->close());
    QVERIFY(fake_->questions.empty());
    // close() only hides the window here, so it can be shown again and closed once more in the
    // same test.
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
    // One reply for each of three attempts to close: a cancelled dialog, a name in a folder that
    // does not exist, and a good name. The first two must keep the program open.
    fake_->answers = {std::nullopt, dir_->filePath(QStringLiteral("nergens/g")), dir_->filePath(QStringLiteral("h"))};
    QVERIFY(!Form1->close());
    QVERIFY(!Form1->close());
    QCOMPARE(fake_->Texts().back(),
             QStringLiteral("Cannot create file \"%1\". No such file or directory.")
                 .arg(dir_->filePath(QStringLiteral("nergens/g.grammatica"))));
    QVERIFY(Form1->isVisible());
    // The dialog is asked for again and takes the third reply, so the name that failed,
    // "nergens/g.grammatica", was not kept as the grammar's file.
    QVERIFY(Form1->close());
    // Counts from the start of the test: the earlier closes asked nothing, so these three attempts
    // account for the total.
    QCOMPARE(fake_->questions.size(), 3u);
    QVERIFY(ReadAll(dir_->filePath(QStringLiteral("h.grammatica"))).contains("meer"));
    QCOMPARE(Form1->GrammarFile, dir_->filePath(QStringLiteral("h.grammatica")));
    QCOMPARE(Form3->Caption(), dir_->filePath(QStringLiteral("h.grammatica")));
  }

  // Sentences that were never saved are asked for when the program closes,
  // and only then; "Opslaan" is "Bewaar Zinnen".
  void unsavedSentencesAreAskedForAtTheEnd() {
    const QString path = dir_->filePath(QStringLiteral("z.grammatica"));
    WriteAll(path, "ZINNEN\r\nZin : [100] *hallo.\r\n");
    // The name is set directly, without loading the file into the editor, so no grammar text is at
    // stake and only the sentences can raise a question.
    Form1->GrammarFile = path;
    Form3->Edit1->setText(QStringLiteral("2"));
    Form3->Button5Click();
    fake_->answers = {dir_->filePath(QStringLiteral("ander"))};
    Form1->Nieuw1Click();
    QVERIFY(fake_->questions.empty());
    // Nieuw has just made "ander.grammatica" the current file. The name is put back because the
    // sentences' file is derived from it: "z.grammatica" gives "z.resultaat".
    Form1->GrammarFile = path;

    // The first close is cancelled and must leave the list intact, so that the second close can
    // still save it.
    fake_->save_answers = {praatwiel::SaveAnswer::Cancel, praatwiel::SaveAnswer::Save};
    QVERIFY(!Form1->close());
    QCOMPARE(fake_->questions.size(), 1u);
    QCOMPARE(fake_->questions[0].text, QStringLiteral("De zinnen in de lijst zijn nog niet bewaard.\n\rWil je ze bewaren?"));
    QVERIFY(Form1->close());
    const QString list = Form3->MemoZinnen->toPlainText();
    QCOMPARE(list.count(QLatin1Char('\n')), 3);
    // No dialog reply is left, so the name must come from GrammarFile. The list is read from the
    // hidden editor, and its "\n" line ends are turned into the CRLF the file should have.
    QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("z.resultaat"))), list.toUtf8().replace("\n", "\r\n"));

    // Saved, or swept away: nothing to ask.
    Form1->show();
    // Makes a new list in each round, as otherwise the list saved above would already give nothing
    // to ask about. Button6 then saves it and Button7 clears it.
    Form3->Button5Click();
    Form3->Button6Click();
    QVERIFY(Form1->close());
    Form1->show();
    Form3->Button5Click();
    Form3->Button7Click();
    QVERIFY(Form1->close());
    // Still the two questions from the cancelled and the saved close; neither later close added
    // one.
    QCOMPARE(fake_->questions.size(), 2u);
  }

  // --- The installed examples

  // An installed example is a template: its saves go through the save
  // dialog, which proposes its name in the documents folder, and nothing is
  // ever written into the examples' folder.
  void examplesAreTemplates_data() {
    // The button is the number handed to Click. An empty "proposed" stands for a home without a
    // documents folder, and an empty "written" for a choice that must be refused. "chosen" and
    // "written" are relative to the test's folder.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("Opslaan") << 2 << "sommen.grammatica" << "mijn/sommen" << "mijn/sommen.grammatica";
    QTest::newRow("Opslaan Als") << 1 << "sommen.grammatica" << "mijn/sommen" << "mijn/sommen.grammatica";
    // Save/Exit writes exactly the chosen name, without adding the extension that the two rows
    // above expect.
    QTest::newRow("Save/Exit") << 3 << "sommen.grammatica" << "mijn/sommen" << "mijn/sommen";
    QTest::newRow("Bewaar Zinnen") << 6 << "sommen.resultaat" << "mijn/uit.resultaat" << "mijn/uit.resultaat";
    // With the extension added, this choice is the example file itself; the Save/Exit row below
    // names a new file in that folder, which is refused as well.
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
    // A failing check returns early, so the old HOME is put back by a guard rather than by a last
    // statement; otherwise later tests would run with this home.
    const auto restore_home = qScopeGuard([&old_home] { qputenv("HOME", old_home); });
    qputenv("HOME", QFile::encodeName(home));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The location is reported even where the folder was not made, so this also holds for the row
    // without documents. There the proposal must fall back to the home folder itself.
    QCOMPARE(documents, home + QStringLiteral("/Documents"));
    const QString expected_proposal =
        proposed.isEmpty() ? home + QStringLiteral("/sommen.grammatica") : documents + QLatin1Char('/') + proposed;
    const QString examples = dir_->filePath(QStringLiteral("voorbeelden"));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("voorbeelden")));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("mijn")));
    const QString example = examples + QStringLiteral("/sommen.grammatica");
    WriteAll(example, "ZINNEN\r\nSom : [100] *een.\r\n");
    // Makes the test's own folder count as the examples' folder, so a save that slips through
    // would show up there.
    Form1->InstalledExamples = examples;
    fake_->answers = {example};
    Form1->Openen2Click();
    QCOMPARE(Form1->GrammarFile, example);
    Form3->MemoGram->moveCursor(QTextCursor::End);
    // Makes the editor differ from the file, so an unwanted save over the example would change its
    // bytes.
    Form3->MemoGram->insertPlainText(QStringLiteral("// mijn regel"));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nEen.\n"));
    fake_->answers = {dir_->filePath(chosen)};
    Click(button);

    QCOMPARE(fake_->dialogs.size(), 2u);
    QCOMPARE(fake_->dialogs[1].kind, praatwiel::FileDialogKind::Save);
    // Index 0 is the dialog of Openen, index 1 that of the save.
    QCOMPARE(fake_->dialogs[1].file_name, expected_proposal);
    // Sentences are offered the filter of result files.
    QCOMPARE(fake_->dialogs[1].filter_index, button == 6 ? 1 : 0);
    // Together with the bytes compared next, this covers both ways of writing there: a new file
    // beside the example and a changed example.
    QCOMPARE(QDir(examples).entryList(QDir::Files), QStringList{"sommen.grammatica"});
    QCOMPARE(ReadAll(example), QByteArray("ZINNEN\r\nSom : [100] *een.\r\n"));
    if (written.isEmpty()) {
      QCOMPARE(fake_->Texts().back(),
               QStringLiteral("De voorbeelden worden niet overschreven. Kies een andere map voor je eigen bestand."));
      // A refused save leaves the example as the current file and keeps the editor open, also for
      // Save/Exit, which would otherwise close it.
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
    // Saving sentences does not rename the grammar, so its caption stays on the example; the three
    // grammar saves show the new name.
    QCOMPARE(Form3->Caption(), button == 6 ? example : dir_->filePath(written));
  }

 private:
  // Runs a command that replaces or ends the editor's text: true when it went
  // on past its question.
  bool RunCommand(int command) const {
    // Loading the grammar has already recorded a dialog, so going on shows as growth of the list,
    // not as a list that is not empty.
    const std::size_t dialogs_before = fake_->dialogs.size();
    switch (command) {
      // Sluiten2Click gives no result, so the window being gone tells that the command went on;
      // close() in the next case reports it directly.
      case 0: Form1->Sluiten2Click(); return !Form1->isVisible();
      case 1: return Form1->close();
      case 2: Form1->Nieuw1Click(); break;
      case 3: Form1->Openen2Click(); break;
      // Laden opens no dialog. After "Opslaan" or "Niet opslaan" the editor matches the file
      // again, while after a cancel the typed line still counts as a change.
      case 4: Form3->Button4Click(); return !Form3->GrammarChanged();
    }
    // Nieuw and Openen go on to their dialogs.
    return fake_->dialogs.size() > dialogs_before;
  }
};

// Supplies main() with the application object the windows need and runs the private slots as
// tests. The moc output is included after the class because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
