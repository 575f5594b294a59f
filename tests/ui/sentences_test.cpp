// The sentences: Maak Zinnen, the count field, Bewaar Zinnen and the list
// printed or written as PDF; with scripted dialogs.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <optional>

#include "file_bytes.h"
#include "praatwiel/engine.h"
#include "windows_fixture.h"

using praatwiel::BoxIcon;

namespace {

// Records what a run hands to its host, to compare the window with.
class RecordingHost final : public praatwiel::RunHost {
 public:
  // The engine asks for the path through GrammarFile(), so the file given here is the one that
  // GenerateFromFile() reads.
  explicit RecordingHost(std::string file) : file_(std::move(file)) {}
  std::string CountText() override { return {}; }
  void SetCountText(const std::string&) override {}
  std::string GrammarFile() override { return file_; }
  void SetCurrentLine(std::int32_t) override {}
  void AppendSentence(const std::string& sentence) override { sentences.push_back(sentence); }
  void ShowError(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  void GotoGrammarLine() override {}
  void ShowEditor() override {}
  std::vector<std::string> sentences;

 private:
  std::string file_;
};

}  // namespace

// Each slot starts from the windows that WindowsFixture::init() makes, and scripts the user
// through fake_: answers holds the names to be chosen in the file dialogs, while boxes, dialogs
// and print_dialogs record what was shown. Files live in dir_, which cleanup() removes. Qt Test
// runs a slot once for each row of the slot with the same name and _data, with init() and
// cleanup() around each row, so rows share no state.
class SentencesTest : public WindowsFixture {
  Q_OBJECT

 private slots:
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
    // A missing tool fails the test instead of skipping it, so that the printed output cannot go
    // unchecked unnoticed.
    if (pdftotext.isEmpty()) QFAIL("pdftotext is missing: scripts/install-deps.sh installs poppler-utils");
    const QStringList sentences = {QStringLiteral("Een plus een is twee."), QString::fromUtf8("één café, getypt"),
                                   QStringLiteral("Drie min een is twee.")};
    Form1->GrammarFile = dir_->filePath(QStringLiteral("sommen.grammatica"));
    // The list begins and ends with a line break, so its first and last lines are empty. The
    // numbering must still give 1 to the first sentence.
    Form3->MemoZinnen->setPlainText(QLatin1Char('\n') + sentences.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    const QString pdf = dir_->filePath(QStringLiteral("zinnen.pdf"));
    if (command == 0) {
      // The answer has no suffix, but the file read back below is zinnen.pdf, so this row also
      // checks that the suffix is added. The name proposed comes from the grammar:
      // sommen.grammatica gives sommen.pdf.
      fake_->answers = {dir_->filePath(QStringLiteral("zinnen"))};
      Form1->Exporteren1->trigger();
      QCOMPARE(fake_->dialogs.size(), 1u);
      QCOMPARE(fake_->dialogs[0].file_name, dir_->filePath(QStringLiteral("sommen.pdf")));
    } else {
      // The printed output goes to the same file that the export would write, so that both rows
      // share the checks below.
      fake_->print_to = pdf;
      Form1->Afdrukken1->trigger();
      QCOMPARE(fake_->print_dialogs, 1);
    }
    QVERIFY(fake_->boxes.empty());

    QProcess reader;
    // The option -layout keeps the text arranged as on the page, and the name "-" sends it to
    // standard output, where it is read below.
    reader.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    const QString header = QStringLiteral("sommen.grammatica \u2014 ") +
                           QLocale(QLocale::Dutch).toString(QDate::currentDate(), QLocale::LongFormat);
    // The position moves forward from the header through the sentences. Each search starts at the
    // previous match and must end beyond it, which proves the order as well as the presence.
    qsizetype at = text.indexOf(header);
    QVERIFY2(at >= 0, qPrintable(text));
    for (qsizetype i = 0; i < sentences.size(); ++i) {
      // For the first sentence the pattern is "1\.\s+" and then the sentence, escaped so that its
      // period matches only a period. Any width of space after the number will do.
      const QRegularExpression numbered(QStringLiteral("%1\\.\\s+%2").arg(i + 1).arg(QRegularExpression::escape(sentences[i])));
      const qsizetype next = text.indexOf(numbered, at);
      QVERIFY2(next > at, qPrintable(sentences[i] + QStringLiteral(" in:\n") + text));
      at = next;
    }
    // Three sentences were given, so a fourth number would mean that an empty line was counted.
    QVERIFY2(!text.contains(QStringLiteral("4.")), qPrintable(text));
  }

  void printingCancelledOrFailing() {
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nZin.\n"));
    // Nothing is scripted for either dialog, so both come back cancelled. They are still counted,
    // and the absence of boxes shows that cancelling is not reported as a fault.
    Form1->Afdrukken1Click();
    Form1->Exporteren1Click();
    QCOMPARE(fake_->print_dialogs, 1);
    QCOMPARE(fake_->dialogs.size(), 1u);
    // Without a grammar file the PDF is proposed where the examples' files go.
    QCOMPARE(fake_->dialogs[0].file_name, TForm1::InDocuments(QStringLiteral("zinnen.pdf")));
    QVERIFY(fake_->boxes.empty());
    // The folder "nergens" does not exist, so the file cannot be created. This is the first box of
    // the test, hence the list of one text below.
    fake_->answers = {dir_->filePath(QStringLiteral("nergens/zinnen.pdf"))};
    Form1->Exporteren1Click();
    QCOMPARE(fake_->Texts(), QStringList{QStringLiteral("Cannot create file \"%1\". No such file or directory.")
                                            .arg(dir_->filePath(QStringLiteral("nergens/zinnen.pdf")))});
    // The listing takes in folders too: neither a partial PDF nor a newly made "nergens" may be
    // left behind.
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
    // Both dialogs are given a usable answer, so if one did come up, leeg.pdf would be written.
    // Without these answers a wrongly shown dialog would only look cancelled, and the check on the
    // file would prove nothing.
    fake_->print_to = dir_->filePath(QStringLiteral("leeg.pdf"));
    fake_->answers = {dir_->filePath(QStringLiteral("leeg.pdf"))};
    Form1->Afdrukken1Click();
    Form1->Exporteren1Click();
    const QString empty = QStringLiteral("De lijst met zinnen is leeg. Maak eerst zinnen met \"Maak Zinnen\".");
    // The parentheses around the list are needed because QCOMPARE is a macro and would take the
    // comma within the braces as a separator of its own arguments.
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
    // Mode 0555 lets everyone read and enter the folder but not create files in it. Both guards
    // are locals, so the old rights are back before cleanup() has to remove the folders.
    FolderRights refusing(klas, 0555);
    // QTemporaryDir makes its folder for the owner alone. The child that runs as nobody must be
    // able to pass through it to reach "klas", and to create mijn.resultaat in it.
    FolderRights open_above(dir_->path(), 0777);
    BringUpEditor();
    Form1->GrammarFile = klas + QStringLiteral("/sommen.grammatica");
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nEen zin.\n"));
    // When the test runs as root, the click happens in a forked child, and the fake_ of this
    // process never sees its boxes. The checks therefore read the outcome that was sent back; only
    // the files on disk are common to both processes.
    const std::optional<Outcome> outcome = AsUserWithoutRightsOn(klas, [] { Click(6); });
    if (!outcome) QSKIP("no user could be had whom the folder refuses: as root, a child as nobody needs setuid");
    QVERIFY2(outcome->failure.isEmpty(), qPrintable(outcome->failure));
    QVERIFY(outcome->folder_refused);
    const QString result = klas + QStringLiteral("/sommen.resultaat");
    // The order matters: the place is announced before the attempt, then comes the fault, and the
    // second place is announced only when one was chosen.
    QStringList expected{QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(result),
                         QStringLiteral("Cannot create file \"%1\". Permission denied.").arg(result)};
    if (chosen) expected << QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(elsewhere);
    QCOMPARE(outcome->boxes, expected);
    // The leading 1 is the dialog's filter index, which Observe() puts before the proposed name.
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

    // A second generator with the window's seed makes the same choices, so the engine run directly
    // must give the same sentences. This holds only as long as the window draws nothing from its
    // own generator before the button is clicked; an extra draw would shift all that follows.
    praatwiel::Generator same(kSeed);
    praatwiel::Engine engine(same);
    RecordingHost host(path.toStdString());
    QCOMPARE(engine.GenerateFromFile(host, 5), praatwiel::RunOutcome::Completed);
    // Five sentences make seven entries. The first is the empty line the list starts with, and the
    // last comes from splitting the text after its final line break.
    QStringList expected{""};
    for (const std::string& sentence : host.sentences) expected << QString::fromStdString(sentence);
    expected << "";
    QCOMPARE(Lines(Form3->MemoZinnen), expected);
    QCOMPARE(fake_->Texts(), QStringList{"Grammatica bestaat uit 5 regels."});
    QCOMPARE(int(fake_->boxes[0].icon), int(BoxIcon::Information));

    // The result file starts with the list's first empty line ...
    Form3->Button6Click();
    const QString result = dir_->filePath(QStringLiteral("zinnen.resultaat"));
    // Dropping the first entry and putting a line break in its place gives the leading empty line.
    // The empty last entry makes the join end in a line break as well.
    QCOMPARE(ReadAll(result), ("\r\n" + expected.mid(1).join(QStringLiteral("\r\n"))).toLatin1());
    QCOMPARE(fake_->Texts().back(), QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(result));

    // ... and after "Veeg schoon" and a new run it does not.
    Form3->Button7->click();
    // The cleared text is wholly empty, unlike the single line break the list starts with. That is
    // why the second result file below has no empty first line.
    QCOMPARE(Form3->MemoZinnen->toPlainText(), QString());
    Form3->Edit1->setText(QStringLiteral("1"));
    Form3->Button5->click();
    Form3->Button6Click();
    const QByteArray second = ReadAll(result);
    QVERIFY(second.endsWith("\r\n"));
    QVERIFY(!second.startsWith("\r\n"));
    // One line break, at the end, means exactly one sentence: the earlier five are gone from the
    // list and the file was overwritten, not extended.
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
      const QCursor* cursor = QGuiApplication::overrideCursor();
      return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    };
    fake_->on_box = [&](const praatwiel::MessageBoxRequest&) { busy_at_box << busy(); };
    // The signal is delivered directly, within the change itself, so the cursor is sampled while
    // the run is still going on.
    const QMetaObject::Connection appended =
        connect(Form3->MemoZinnen, &QPlainTextEdit::textChanged, [&] { busy_at_sentence << busy(); });
    Form3->Button5->click();
    // The lambda refers to locals of this function, while the memo lives on until cleanup(). A
    // later change of its text must not reach it.
    disconnect(appended);
    // Without at least one box the comparison of busy_at_box would hold for an empty list and
    // prove nothing.
    QVERIFY(!fake_->boxes.empty());
    QCOMPARE(busy_at_box, QList<bool>(busy_at_box.size(), false));
    QCOMPARE(busy_at_sentence, QList<bool>(busy_at_sentence.size(), true));
    // Only the good grammar makes sentences. Three changes for three sentences show that each is
    // added by a change of its own, during the run.
    if (count == QStringLiteral("3") && grammar.contains("[100]")) QCOMPARE(busy_at_sentence.size(), 3);
    QVERIFY(!busy());
    // This is stricter than busy(), which is also false when an override cursor of another shape
    // was left behind.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  void sentencesKeepTheGrammarsEncoding_data() {
    QTest::addColumn<QByteArray>("word");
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
    const QByteArray windows1252 = "ZINNEN\r\nZin : [100] *\xe9\xe9n*kat.\r\n";
    WriteAll(old_grammar, windows1252);
    fake_->answers = {old_grammar};
    Form1->Openen2Click();
    Form3->Edit1->setText(QStringLiteral("1"));
    Form3->Button5Click();
    Form3->Button6Click();
    QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("oud.resultaat"))), QByteArray("\r\n\xe9\xe9n kat\r\n"));
    // The grammar is saved unchanged from the editor and must give the very bytes it was read
    // from, with é still a single byte.
    Form3->Button2Click();
    QCOMPARE(ReadAll(old_grammar), windows1252);

    Form3->Button7->click();
    // The grammar opened is still the windows-1252 one, yet the cleared list counts as new text,
    // so é is now saved as two bytes, c3 a9.
    Form3->MemoZinnen->insertPlainText(QString::fromUtf8("één\n"));
    Form3->Button6Click();
    QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("oud.resultaat"))), QByteArray("\xc3\xa9\xc3\xa9n\r\n"));

    const QString new_grammar = dir_->filePath(QStringLiteral("nieuw.grammatica"));
    fake_->answers = {new_grammar};
    Form1->Nieuw1Click();
    // The text goes in at the caret that Nieuw1Click left, between the lines already there. The
    // check after saving expects a line break on both sides, so it must land on a line of its own.
    Form3->MemoGram->insertPlainText(QString::fromUtf8("Zin : [100] *één."));
    Form3->Button2Click();
    QVERIFY(ReadAll(new_grammar).contains("\r\nZin : [100] *\xc3\xa9\xc3\xa9n.\r\n"));
    // The list still holds the text typed above; clearing it leaves only the new sentence for the
    // result file. The count field still says 1 from the first run.
    Form3->Button7->click();
    Form3->Button5Click();
    Form3->Button6Click();
    QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("nieuw.resultaat"))), QByteArray("\xc3\xa9\xc3\xa9n\r\n"));
  }

  void faultyGrammar_data() {
    QTest::addColumn<QByteArray>("faultyLine");
    QTest::addColumn<int>("caretLine");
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
    Form3->Button4Click();  // the editor holds the same lines
    Form3->MemoGram->moveCursor(QTextCursor::End);
    Form3->Edit1->setText(QStringLiteral("3"));
    // The window must be hidden beforehand, or the check that the fault brings it up would hold
    // without any effect of the run.
    QVERIFY(!Form3->isVisible());
    Form3->Button5Click();
    QCOMPARE(fake_->boxes.size(), 1u);
    QCOMPARE(int(fake_->boxes[0].icon), int(BoxIcon::Error));
    QCOMPARE(LineOfCaret(Form3->MemoGram), caretLine);
    QCOMPARE(Form3->MemoGram->textCursor().positionInBlock(), 0);
    QVERIFY(!Form3->MemoGram->textCursor().hasSelection());
    if (caretLine == 2) {
      QCOMPARE(Form1->CurrentLine, 2);
      QCOMPARE(Form3->focusWidget(), Form3->MemoGram);
    }
    // The window comes to the front, and no sentence is made.
    QVERIFY(Form3->isVisible());
    // Two empty lines are the text "\n" that the list starts with, so the run left it untouched.
    QCOMPARE(Lines(Form3->MemoZinnen), (QStringList{"", ""}));
  }

  void countField_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("after");
    QTest::newRow("initial text") << "Aantal?" << "Geef aantal zinnen op. Voorstel: 3 " << "3";
    QTest::newRow("no integer") << "drie" << "'drie' is not a valid integer value." << "drie";
  }
  void countField() {
    QFETCH(QString, count);
    QFETCH(QString, shown);
    QFETCH(QString, after);
    // No such file is written. The single box about the count therefore also shows that the count
    // is judged before the missing grammar can raise a fault.
    Form1->GrammarFile = dir_->filePath(QStringLiteral("g.grammatica"));
    Form3->Edit1->setText(count);
    Form3->Button5Click();
    QCOMPARE(fake_->Texts(), QStringList{shown});
    QCOMPARE(Form3->Edit1->text(), after);
  }

  void bewaarZinnenWithoutGrammarFile() {
    const QString previous = QDir::currentPath();
    // Without a grammar the result's name is just "resultaat", which is relative to the current
    // folder. The test moves into its own folder to catch the file there.
    QVERIFY(QDir::setCurrent(dir_->path()));
    Form3->MemoZinnen->setPlainText(QStringLiteral("\nzin een\n"));
    // It starts as true so that the test fails if no box comes up at all.
    bool written_before_box = true;
    fake_->on_box = [&](const praatwiel::MessageBoxRequest&) {
      written_before_box = QFile::exists(dir_->filePath(QStringLiteral("resultaat")));
    };
    Form3->Button6Click();
    // The old folder is restored before the checks, because a failing QCOMPARE leaves the function
    // at once and later tests would then start in a folder that is gone.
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
    QCOMPARE(fake_->Texts(),
             (QStringList{QStringLiteral("De zinnen worden opgeslagen in [%1].").arg(result),
                          QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(result)}));
    QCOMPARE(Form3->MemoZinnen->toPlainText(), QStringLiteral("\nzin\n"));
  }

  void grammarWithCharacterOutsideWindows1252() {
    const QString path = dir_->filePath(QStringLiteral("g.grammatica"));
    Form1->GrammarFile = path;
    Form3->MemoGram->setPlainText(QString::fromUtf8("ZINNEN\nZin : [100] *één→twee.\n"));
    Form3->Button2Click();
    // The arrow has no place in windows-1252. It is saved as the three UTF-8 bytes e2 86 92, and
    // the run below must read them back as one character.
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
    // No rule defines the symbol a, which gives the first row its symbol that is not rewritten.
    WriteAll(grammar, "ZINNEN\r\nS : [100] a.\r\n");
    Form1->GrammarFile = command == 2 ? dir_->filePath(QStringLiteral("nergens/g.grammatica")) : grammar;
    Form3->Edit1->setText(QStringLiteral("1"));
    // One answer serves two rows: for Openen it is a file that does not exist, for Bewaar Zinnen
    // it is the other place to save, whose announcement is the third box.
    fake_->answers = {dir_->filePath(QStringLiteral("weg.grammatica"))};
    QApplication::setActiveWindow(nullptr);
    // The active window is cleared again at every box, so that a second or third box cannot find
    // its owner through a window activated in between.
    fake_->on_box = [](const praatwiel::MessageBoxRequest&) { QApplication::setActiveWindow(nullptr); };
    switch (command) {
      case 0: Form3->Button5->click(); break;
      case 1: Form1->Openen2->trigger(); break;
      case 2: Form3->Button6->click(); break;
    }
    // The cast gives both branches one type, since Form1 and Form3 point to different classes.
    QWidget* const window = command == 1 ? static_cast<QWidget*>(Form1) : Form3;
    QCOMPARE(int(fake_->boxes.size()), boxes);
    for (const praatwiel::MessageBoxRequest& box : fake_->boxes) QCOMPARE(box.owner, window);
    if (command != 0) QCOMPARE(fake_->dialogs.at(0).owner, window);
  }
};

// The macro supplies main() with a QApplication. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SentencesTest)
#include "sentences_test.moc"
