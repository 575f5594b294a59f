// The platform layer: boxes, dialogs, fault display, encodings, the editors'
// file rules and the picture decoders.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QFileSystemModel>
#include <QAbstractProxyModel>
#include <QListView>
#include <QDialogButtonBox>
#include <QTextDocument>
#include <QTimer>

#include <cstdint>

#include "fake_dialogs.h"
#include "file_bytes.h"
#include "jpeg.h"
#include "platform.h"

using praatwiel::BoxIcon;
using praatwiel::TextEncoding;

// Exercises the praatwiel functions for boxes, dialogs, text files and pictures, by comparing
// their results with literal values and, for bitmaps, with Qt's own reader. Qt Test runs the
// private slots, and a slot ending in _data supplies the rows that the slot of the same name
// fetches by column name. The class has no fields, so a test builds its own editors, dialogs and
// temporary folders as locals. Tests of what is reported put a FakeDialogs in scope and read the
// boxes it recorded. Tests of the real modal dialogs queue a timer first, which answers the dialog
// from inside its own event loop.
class PlatformTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the first test, so the pictures are registered by the time jpeg
  // and bitmap open theirs under :/praatwiel/.
  void initTestCase() { praatwiel::RegisterPictures(); }

  // The title is the file name up to its first dot, so the dot in the folder "/a.b" does not count
  // and "praat.wiel.exe" gives "praat". The letters after the first become small, while the first
  // is kept as it is: "PRAATWIEL" gives "Praatwiel", but "p" stays "p".
  void applicationTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/Praatwiel" << "Praatwiel";
    QTest::newRow("capitals") << "/opt/PRAATWIEL.EXE" << "Praatwiel";
    QTest::newRow("first dot") << "/a.b/praat.wiel.exe" << "praat";
    QTest::newRow("one letter") << "/x/p" << "p";
  }
  void applicationTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(praatwiel::TitleFromProgramPath(path), title);
  }

  void threeKindsOfBox_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("caption");
    QTest::newRow("error") << 0 << int(BoxIcon::Error) << "Error";
    QTest::newRow("information") << 1 << int(BoxIcon::Information) << "Information";
    QTest::newRow("plain") << 2 << int(BoxIcon::None) << praatwiel::ApplicationTitle();
  }
  void threeKindsOfBox() {
    QFETCH(int, kind);
    QFETCH(int, icon);
    QFETCH(QString, caption);
    // The fake has to exist before a box is asked for: the box then lands in fake.boxes, where a
    // real modal box would wait for somebody to press OK.
    FakeDialogs fake;
    const QString text = QStringLiteral("Regel een\n\rRegel twee");
    if (kind == 0) praatwiel::ShowErrorBox(text);
    if (kind == 1) praatwiel::ShowInformationBox(text);
    if (kind == 2) praatwiel::ShowPlainBox(text);
    QCOMPARE(fake.boxes.size(), 1u);
    QCOMPARE(int(fake.boxes[0].icon), icon);
    QCOMPARE(fake.boxes[0].caption, caption);
    // The text arrives here with its LF CR still in it. Folding the pair into one break is left to
    // CreateMessageBox, which realBoxSettings checks.
    QCOMPARE(fake.boxes[0].text, text);
  }

  void realBoxSettings_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("qtIcon");
    QTest::newRow("error") << int(BoxIcon::Error) << int(QMessageBox::Critical);
    QTest::newRow("information") << int(BoxIcon::Information) << int(QMessageBox::Information);
    QTest::newRow("plain") << int(BoxIcon::None) << int(QMessageBox::NoIcon);
  }
  void realBoxSettings() {
    QFETCH(int, icon);
    QFETCH(int, qtIcon);
    // The box comes back as a raw pointer that the caller owns, hence the unique_ptr. It is only
    // inspected and not shown, so no event loop is needed.
    std::unique_ptr<QMessageBox> box(praatwiel::CreateMessageBox(
        {BoxIcon(icon), QStringLiteral("Titel"), QStringLiteral("File bestaat nog niet...\n\rVoer regels in...")}));
    QCOMPARE(int(box->icon()), qtIcon);
    QCOMPARE(box->windowTitle(), QStringLiteral("Titel"));
    // The LF CR pair is one line break on screen.
    QCOMPARE(box->text(), QStringLiteral("File bestaat nog niet...\nVoer regels in..."));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->buttons().front()->text(), QStringLiteral("OK"));
    // With one button, Esc, Enter and the close box must all come down to OK. A message box
    // without an escape button would ignore Esc.
    QCOMPARE(box->escapeButton(), box->buttons().front());
    QCOMPARE(box->defaultButton(), box->buttons().front());
  }

  // The question before work is lost: three answers, Esc and the close box
  // keeping the work, and each answer read back from the real box.
  void realSaveQuestion_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("answer");
    // The press column is compared with the whole caption, so it has to include the ampersand that
    // marks the shortcut letter.
    QTest::newRow("Opslaan") << "&Opslaan" << int(praatwiel::SaveAnswer::Save);
    QTest::newRow("Niet opslaan") << "&Niet opslaan" << int(praatwiel::SaveAnswer::Discard);
    QTest::newRow("Annuleren") << "&Annuleren" << int(praatwiel::SaveAnswer::Cancel);
    // An empty press stands for the Esc key, which must give the same answer as Annuleren.
    QTest::newRow("Esc") << "" << int(praatwiel::SaveAnswer::Cancel);
  }
  void realSaveQuestion() {
    QFETCH(QString, press);
    QFETCH(int, answer);
    const praatwiel::SaveQuestion question{QStringLiteral("Titel"), QStringLiteral("Gewijzigd.\n\rOpslaan?"), nullptr};
    // This first box is only looked at. The answer itself is tested further down on a second box,
    // which AskToSave makes from the same question.
    std::unique_ptr<QMessageBox> box(praatwiel::CreateSaveQuestionBox(question));
    QStringList captions;
    for (const QAbstractButton* button : box->buttons()) captions << button->text();
    // Sorted so that the comparison does not depend on the order in which the message box lists
    // its buttons.
    captions.sort();
    QCOMPARE(captions, (QStringList{"&Annuleren", "&Niet opslaan", "&Opslaan"}));
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("&Opslaan"));
    QCOMPARE(box->escapeButton()->text(), QStringLiteral("&Annuleren"));
    QCOMPARE(box->text(), QStringLiteral("Gewijzigd.\nOpslaan?"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Titel"));

    // Queued before AskToSave is called, because that call does not return until the box is
    // answered. The timer fires in the box's own event loop, when the box is the active modal
    // widget.
    QTimer::singleShot(0, [press] {
      auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (shown == nullptr) return;
      if (press.isEmpty()) {
        QTest::keyClick(shown, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* button : shown->buttons()) {
        if (button->text() == press) button->click();
      }
    });
    praatwiel::QtDialogs real;
    // Blocks until the timer above has pressed a button or Esc, then gives the answer as the
    // program would receive it.
    QCOMPARE(int(real.AskToSave(question)), answer);
  }

  // The question for a text: over its window, in Dutch, the text typed as
  // the answer to OK and Enter, nothing to Annuleren and Esc.
  void realTextQuestion_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<std::optional<QString>>("answer");
    // An empty press means Enter in this table, whereas it means Esc in realSaveQuestion. Here Esc
    // has a name of its own.
    QTest::newRow("Enter") << "" << std::optional<QString>(QStringLiteral("De kat slaapt."));
    QTest::newRow("OK") << "OK" << std::optional<QString>(QStringLiteral("De kat slaapt."));
    // A cancelled question answers with no value at all, which stays distinct from an empty text
    // confirmed with OK.
    QTest::newRow("Annuleren") << "Annuleren" << std::optional<QString>();
    QTest::newRow("Esc") << "Esc" << std::optional<QString>();
  }
  void realTextQuestion() {
    QFETCH(QString, press);
    QFETCH(std::optional<QString>, answer);
    QWidget owner;
    owner.setGeometry(60, 80, 400, 300);
    owner.show();
    const praatwiel::TextQuestion question{QStringLiteral("Ontleed zin"), QStringLiteral("Welke zin?"), &owner};
    // The dialog is both a child of owner and held by the unique_ptr. It is declared after owner
    // and so destroyed first, which takes it off the owner's list of children. In the reverse
    // order it would be deleted twice.
    std::unique_ptr<QInputDialog> box(praatwiel::CreateTextQuestionDialog(question));
    QCOMPARE(box->parentWidget(), &owner);
    QCOMPARE(box->windowTitle(), QStringLiteral("Ontleed zin"));
    QCOMPARE(box->labelText(), QStringLiteral("Welke zin?"));
    QCOMPARE(box->okButtonText(), QStringLiteral("OK"));
    QCOMPARE(box->cancelButtonText(), QStringLiteral("Annuleren"));

    // As in realSaveQuestion, the answer is queued first and given from within the dialog's event
    // loop. The dialog is looked up as the active modal widget because AskForText makes its own
    // and does not hand it out.
    QTimer::singleShot(0, [press] {
      auto* shown = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (shown == nullptr) return;
      auto* field = shown->findChild<QLineEdit*>();
      if (field == nullptr) return;
      // The sentence is typed in every row, before the choice of key or button, so the rows for
      // Annuleren and Esc show that text already typed is dropped.
      QTest::keyClicks(field, QStringLiteral("De kat slaapt."));
      if (press.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Return);
      } else if (press == QStringLiteral("Esc")) {
        QTest::keyClick(field, Qt::Key_Escape);
      } else {
        for (QPushButton* button : shown->findChildren<QPushButton*>()) {
          if (button->text() == press) button->click();
        }
      }
    });
    praatwiel::QtDialogs real;
    QCOMPARE(real.AskForText(question), answer);
  }

  // A box comes up over its window with the window's icon, not in the middle
  // of the screen with none.
  void realBoxOverItsOwner() {
    QWidget owner;
    QPixmap picture(24, 24);
    picture.fill(Qt::red);
    // The icon is set before the box is made, since the box is expected to have it as soon as it
    // is created.
    owner.setWindowIcon(QIcon(picture));
    owner.setGeometry(60, 80, 400, 300);
    owner.show();
    std::unique_ptr<QMessageBox> box(
        praatwiel::CreateMessageBox({BoxIcon::Error, QStringLiteral("Error"), QStringLiteral("Fout"), &owner}));
    QCOMPARE(box->parentWidget(), &owner);
    // Two icons have the same cache key when they share the same data, so this finds the owner's
    // own icon and not just some icon.
    QCOMPARE(box->windowIcon().cacheKey(), owner.windowIcon().cacheKey());
    box->show();
    // The centres are compared with their frames included, and may differ by 4 pixels in all,
    // across plus down, which leaves room for rounding and window borders. An offset of (2, -2)
    // adds up to 4 and passes; (3, 2) adds up to 5 and fails.
    const QPoint offset = box->frameGeometry().center() - owner.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
  }

  void faultDisplay_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // What is added depends on how the message ends: after a letter comes a full stop, after ")"
    // or an existing full stop nothing.
    QTest::newRow("period added") << "'x' is not a valid integer value" << "'x' is not a valid integer value.";
    QTest::newRow("no period after )") << "List index out of bounds (0)" << "List index out of bounds (0)";
    QTest::newRow("period kept") << "Al klaar." << "Al klaar.";
  }
  void faultDisplay() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    FakeDialogs fake;
    // RunGuarded must catch the fault and turn it into a box. A fault that got past it would leave
    // the test function as an exception.
    praatwiel::RunGuarded([&] { throw praatwiel::PlatformFault(message.toStdString()); });
    QCOMPARE(fake.boxes.size(), 1u);
    QCOMPARE(int(fake.boxes[0].icon), int(BoxIcon::Error));
    // A fault is shown under the application's title, unlike ShowErrorBox, whose caption is
    // "Error".
    QCOMPARE(fake.boxes[0].caption, praatwiel::ApplicationTitle());
    QCOMPARE(fake.boxes[0].text, shown);
  }

  void realFileDialogs_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("open") << false;
  }
  void realFileDialogs() {
    QFETCH(bool, save);
    QTemporaryDir dir;
    // The filter text alternates descriptions and masks, separated by bars, so these four parts
    // make two name filters.
    praatwiel::TFileDialog dialog(save ? praatwiel::FileDialogKind::Save : praatwiel::FileDialogKind::Open,
                                  QStringLiteral("Grammatica Praatwiel|*.Grammatica|Resultaten Praatwiel|*.Resutaat"));
    dialog.InitialDir = dir.path();
    std::unique_ptr<QFileDialog> box(praatwiel::CreateFileDialog(dialog));
    QCOMPARE(box->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(box->fileMode(), QFileDialog::AnyFile);  // a name that does not exist is accepted
    // With this option Qt does not ask before an existing file is chosen for saving, so a caller
    // that wants the question has to put it itself.
    QVERIFY(box->testOption(QFileDialog::DontConfirmOverwrite));
    // Without a default suffix the dialog returns a name as it was typed, with no extension added.
    QVERIFY(box->defaultSuffix().isEmpty());
    QCOMPARE(box->nameFilters().size(), 2);
    QVERIFY(box->nameFilters().front().startsWith(QStringLiteral("Grammatica Praatwiel (")));
    QCOMPARE(box->selectedNameFilter(), QStringLiteral("Grammatica Praatwiel"));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make two spellings of one folder differ.
    QCOMPARE(QDir(box->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());

    // A remembered name is offered again, in its own folder.
    QTemporaryDir other;
    // InitialDir still points to the first folder, so this also shows that the folder in FileName
    // goes before it. The file named here is not created.
    dialog.FileName = other.filePath(QStringLiteral("dieren.grammatica"));
    box.reset(praatwiel::CreateFileDialog(dialog));
    QCOMPARE(QDir(box->directory()).canonicalPath(), QDir(other.path()).canonicalPath());
  }

  // The dialogs open large enough that every column of the list (name,
  // size, type, date) is read whole.
  void fileDialogColumnsAreReadable() {
    QTemporaryDir dir;
    WriteAll(dir.filePath(QStringLiteral("sommen.grammatica")), "ZINNEN\r\n");
    // A long name and a size of 5000 bytes make the name and size columns need more room than the
    // short file beside it would.
    WriteAll(dir.filePath(QStringLiteral("dieren en andere beesten.grammatica")), QByteArray(5000, 'a'));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("klas")));
    praatwiel::TFileDialog dialog(praatwiel::FileDialogKind::Open, QStringLiteral("Grammatica Praatwiel|*.grammatica"));
    dialog.InitialDir = dir.path();
    std::unique_ptr<QFileDialog> box(praatwiel::CreateFileDialog(dialog));
    box->show();
    // The view is found by the object name Qt gives it in its own file dialog, so this works only
    // while the dialog is built from Qt's widgets and is not the desktop's native one.
    auto* list = box->findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(list != nullptr);
    QVERIFY(list->isVisible());
    // The file system model reads a folder in the background, so the count is polled until the two
    // files and the folder are there.
    QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 3);
    const QHeaderView* header = list->header();
    QCOMPARE(header->count(), 4);
    // The columns follow once the folder is read.
    QTRY_VERIFY2(header->length() <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(header->length()).arg(list->viewport()->width())));
    const QFontMetrics metrics(list->font());
    for (int column = 0; column < 4; ++column) {
      // The first check covers the column's heading, the loop below it the cells. Both need room,
      // and either may be the wider one.
      QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column), qPrintable(QString::number(column)));
      for (int row = 0; row < 3; ++row) {
        const QModelIndex cell = list->model()->index(row, column, list->rootIndex());
        int needed = metrics.horizontalAdvance(cell.data().toString());
        // The name column also draws an icon before the text, so its cells need the icon's width
        // and some spacing on top of the text.
        if (column == 0) needed += list->iconSize().width() + 8;
        QVERIFY2(header->sectionSize(column) >= needed, qPrintable(cell.data().toString()));
      }
    }
  }

  // A full path typed into the open dialog is what "Open" opens, also where
  // the dialog's list still holds a folder selected on the way (as Qt's own
  // completion leaves the dialog's folder when its name is one letter).
  void typedPathIsTheAnswer_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("a file there") << "x.grammatica";
    // This file is not created, so the row checks that a path to something that does not exist yet
    // is accepted too.
    QTest::newRow("a new file") << "nieuw.grammatica";
  }
  void typedPathIsTheAnswer() {
    QFETCH(QString, file);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("abc")));
    const QString folder = dir.filePath(QStringLiteral("a"));
    WriteAll(folder + QStringLiteral("/x.grammatica"), "ZINNEN\r\n");
    praatwiel::TFileDialog dialog(praatwiel::FileDialogKind::Open, QStringLiteral("Grammatica Praatwiel|*.grammatica"));
    dialog.InitialDir = folder;
    std::unique_ptr<QFileDialog> box(praatwiel::CreateFileDialog(dialog));
    box->show();
    auto* rows = box->findChild<QListView*>(QStringLiteral("listView"));
    auto* name_field = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = box->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(rows && name_field && buttons);
    // Waits until the folder has been read and shows its one file, so that a late update of the
    // list cannot disturb the selection made below.
    QTRY_COMPARE(rows->model()->rowCount(rows->rootIndex()), 1);
    // What the completion leaves after "<folder>/a": the dialog's own folder
    // selected, out of sight.
    auto* files = box->findChild<QFileSystemModel*>();
    // The list may show the file system model directly or through a proxy. A selection takes
    // indexes of the view's own model, so the folder's index is mapped whenever there is a proxy.
    auto* shown = qobject_cast<QAbstractProxyModel*>(rows->model());
    const QModelIndex own = files->index(folder);
    rows->selectionModel()->select(shown ? shown->mapFromSource(own) : own,
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The completion list has the focus while the path is typed.
    buttons->button(QDialogButtonBox::Cancel)->setFocus();
    QVERIFY(!name_field->hasFocus());
    name_field->setText(folder + QLatin1Char('/') + file);
    // The path has to count as a valid answer by itself, although the selected item is a folder.
    QVERIFY(buttons->button(QDialogButtonBox::Open)->isEnabled());
    QCOMPARE(box->selectedFiles().value(0), folder + QLatin1Char('/') + file);
  }

  void masksIgnoreCase() {
    QTemporaryDir dir;
    // Three spellings of the extension have to be found. The other two files must stay out, one
    // with a different extension and one where .grammatica is not at the end.
    for (const char* name : {"a.grammatica", "b.GRAMMATICA", "c.Grammatica", "d.resultaat", "e.grammatica.txt"}) {
      WriteAll(dir.filePath(QString::fromLatin1(name)), "x");
    }
    const QStringList filters = praatwiel::NameFilters(QStringLiteral("Grammatica Praatwiel|*.Grammatica"));
    QCOMPARE(filters.size(), 1);
    // Takes the masks out of a filter of the form "description (mask mask)": the part after the
    // bracket, less the closing one. They are then split at the spaces for QDir.
    const QString masks = filters.front().section(QLatin1Char('('), 1).chopped(1);
    const QStringList listed = QDir(dir.path()).entryList(masks.split(QLatin1Char(' ')), QDir::Files, QDir::Name);
    QCOMPARE(listed, (QStringList{"a.grammatica", "b.GRAMMATICA", "c.Grammatica"}));
  }

  void decodeFileText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");
    // Bytes that are not valid UTF-8 are read as Windows-1252. Here 0xE9 would open a sequence of
    // three bytes, but the next 0xE9 cannot continue one, so both are read as é.
    QTest::newRow("windows-1252") << QByteArray("\xe9\xe9n") << QString::fromUtf8("één") << false;
    QTest::newRow("utf-8") << QByteArray("\xc3\xa9\xc3\xa9n") << QString::fromUtf8("één") << true;
    // Plain ASCII reads the same in both encodings and is reported as not UTF-8.
    QTest::newRow("ascii") << QByteArray("een") << QStringLiteral("een") << false;
    QTest::newRow("euro sign") << QByteArray("\x80 5") << QString::fromUtf8("€ 5") << false;
    // 0xC3 needs a following byte from 0x80 to 0xBF, and "(" is 0x28, so the text falls back to
    // Windows-1252 and nothing is lost.
    QTest::newRow("broken utf-8") << QByteArray("\xc3(") << QString::fromUtf8("Ã(") << false;
    // The length is given because the array would otherwise end at the NUL itself. The 0xE9 after
    // it must not reach the text.
    QTest::newRow("nul ends the text") << QByteArray("ab\0\xe9", 4) << QStringLiteral("ab") << false;
  }
  void decodeFileText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    const praatwiel::DecodedText decoded = praatwiel::DecodeFileText(bytes.toStdString());
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.encoding == TextEncoding::Utf8, utf8);
  }

  void encodeFileText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readAsUtf8");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("read as windows-1252") << QString::fromUtf8("één €") << false << QByteArray("\xe9\xe9n \x80");
    QTest::newRow("read as utf-8") << QString::fromUtf8("één") << true << QByteArray("\xc3\xa9\xc3\xa9n");
    // One character without a Windows-1252 byte turns the whole text into UTF-8, so the é after
    // the arrow becomes C3 A9 and not E9. The literal is split because "b" would otherwise be read
    // as another digit of the escape before it.
    QTest::newRow("outside windows-1252") << QString::fromUtf8("a→b é") << false
                                          << QByteArray("a\xe2\x86\x92" "b \xc3\xa9");
    // Windows-1252 assigns no character to 0x81. It is kept as the code point of the same number,
    // so that such a byte survives loading and saving and does not make the file UTF-8.
    QTest::newRow("undefined byte kept") << QString(QChar(0x81)) << false << QByteArray("\x81");
  }
  void encodeFileText() {
    QFETCH(QString, text);
    QFETCH(bool, readAsUtf8);
    QFETCH(QByteArray, bytes);
    QCOMPARE(praatwiel::EncodeFileText(text, readAsUtf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252), bytes);
  }

  // What a file becomes in the editor, and what a save then writes back.
  void loadAndSave_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << "a\nb\n" << QByteArray("a\r\nb\r\n");
    QTest::newRow("no final break") << QByteArray("a\r\nb") << "a\nb" << QByteArray("a\r\nb");
    QTest::newRow("lone lf") << QByteArray("a\nb\n") << "a\nb\n" << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone cr") << QByteArray("a\rb") << "a\nb" << QByteArray("a\r\nb");
    // In a file LF CR counts as an LF and then a lone CR, giving an empty line between a and b.
    // This differs from the text of a box, where the pair is one break.
    QTest::newRow("lf cr is two breaks") << QByteArray("a\n\rb") << "a\n\nb" << QByteArray("a\r\n\r\nb");
    // What follows the NUL is gone from the text, so a save writes only what came before it.
    QTest::newRow("nul ends") << QByteArray("a\r\nb\0c\r\n", 8) << "a\nb" << QByteArray("a\r\nb");
    QTest::newRow("windows-1252 kept") << QByteArray("\xe9\xe9n\xa0!") << QString::fromUtf8("één\u00a0!")
                                       << QByteArray("\xe9\xe9n\xa0!");
    QTest::newRow("utf-8 kept") << QByteArray("\xc3\xa9\xc3\xa9n\n") << QString::fromUtf8("één\n")
                                << QByteArray("\xc3\xa9\xc3\xa9n\r\n");
    QTest::newRow("empty") << QByteArray() << "" << QByteArray();
  }
  void loadAndSave() {
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.grammatica"));
    WriteAll(path, file);
    QPlainTextEdit editor;
    // Old text is put in first, to show that loading replaces it and does not add to it.
    editor.setPlainText(QStringLiteral("oud"));
    FakeDialogs fake;
    praatwiel::EditorLoadFromFile(&editor, path);
    // Only a file cut short at a NUL is named in a box.
    QCOMPARE(fake.boxes.size(), file.contains('\0') ? 1u : 0u);
    // The raw text, since the plain text turns no-break spaces into spaces.
    QCOMPARE(editor.document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), text);
    const QString out = dir.filePath(QStringLiteral("out.grammatica"));
    // The same editor is saved as was loaded, because the encoding found at loading goes with the
    // editor and decides how its text is written. The path plays no part: this is a different
    // file.
    praatwiel::EditorSaveToFile(&editor, out);
    QCOMPARE(ReadAll(out), saved);
  }

  // The file starts as Windows-1252, and the arrow typed at the end has no byte there. The save
  // therefore writes everything as UTF-8, including the two é's that were single bytes before.
  void editedTextOutsideWindows1252IsSavedAsUtf8() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g"));
    WriteAll(path, "\xe9\xe9n");
    QPlainTextEdit editor;
    praatwiel::EditorLoadFromFile(&editor, path);
    editor.moveCursor(QTextCursor::End);
    editor.insertPlainText(QString::fromUtf8(" ↔"));
    praatwiel::EditorSaveToFile(&editor, path);
    QCOMPARE(ReadAll(path), QByteArray("\xc3\xa9\xc3\xa9n \xe2\x86\x94"));
  }

  // A line break typed with Shift+Enter is a break in the file, and is no
  // character that would make a Windows-1252 file UTF-8.
  void shiftEnterIsALineBreak() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g"));
    WriteAll(path, "\xe9\xe9n");
    QPlainTextEdit editor;
    praatwiel::EditorLoadFromFile(&editor, path);
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&editor, QStringLiteral("twee"));
    // Makes sure that the key really put in a line separator and not a new paragraph, as otherwise
    // the comparison below would not test that case.
    QVERIFY(editor.document()->toRawText().contains(QChar::LineSeparator));
    praatwiel::EditorSaveToFile(&editor, path);
    QCOMPARE(ReadAll(path), QByteArray("\xe9\xe9n\r\ntwee"));
  }

  // Text written new is UTF-8, in an editor as it starts and after it is
  // cleared, whatever its text was read as before.
  void newTextIsUtf8_data() {
    QTest::addColumn<QByteArray>("before");
    // A null array marks the row in which nothing is loaded. It is told apart with isNull, since
    // an empty array could also stand for an empty file.
    QTest::newRow("never loaded") << QByteArray();
    QTest::newRow("after windows-1252") << QByteArray("\xe9\xe9n");
    QTest::newRow("after utf-8") << QByteArray("\xc3\xa9\xc3\xa9n");
  }
  void newTextIsUtf8() {
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g"));
    QPlainTextEdit editor;
    if (!before.isNull()) {
      WriteAll(path, before);
      praatwiel::EditorLoadFromFile(&editor, path);
      praatwiel::EditorSaveToFile(&editor, path);
      // The unchanged bytes show that the editor took over the file's encoding, so that there is
      // something for EditorClear to undo.
      QCOMPARE(ReadAll(path), before);
      // Clearing must forget the encoding as well as the text. If Windows-1252 were remembered,
      // the text below would be saved as E9 E9 6E.
      praatwiel::EditorClear(&editor);
    }
    editor.insertPlainText(QString::fromUtf8("één"));
    praatwiel::EditorSaveToFile(&editor, path);
    QCOMPARE(ReadAll(path), QByteArray("\xc3\xa9\xc3\xa9n"));
  }

  void fitOnScreen_data() {
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("place");
    const QRect wide(0, 0, 1280, 1024);
    QTest::newRow("fits: kept exactly") << QRect(192, 114, 870, 500) << wide << QRect(192, 114, 870, 500);
    // 410 + 870 is 1280 and 397 + 627 is 1024, so the window touches both edges and must not be
    // moved.
    QTest::newRow("fits to the last pixel") << QRect(410, 397, 870, 627) << wide << QRect(410, 397, 870, 627);
    // 437 + 870 is 1307, which is 27 past the edge at 1280, so the left side goes from 437 to 410.
    // The size is kept.
    QTest::newRow("past the right edge: moved left")
        << QRect(437, 26, 870, 627) << wide << QRect(410, 26, 870, 627);
    // The height of 627 does not fit in 600, so it is cut to 600 and the top goes to 0. The width
    // fits, as 1307 is less than 1920, so the left side stays at 437.
    QTest::newRow("past the bottom: moved up")
        << QRect(437, 26, 870, 627) << QRect(0, 0, 1920, 600) << QRect(437, 0, 870, 600);
    QTest::newRow("larger than the area: made smaller")
        << QRect(437, 26, 870, 627) << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600);
    // The available area starts at 32, so the top moves down from 26 to 32, while the right edge
    // at 1280 moves the left side to 410 as before.
    QTest::newRow("under a panel at the top")
        << QRect(437, 26, 870, 627) << QRect(0, 32, 1280, 992) << QRect(410, 32, 870, 627);
    QTest::newRow("off the left edge") << QRect(-40, 10, 300, 200) << wide << QRect(0, 10, 300, 200);
    // The area need not start at 0: the left side moves up to 1280, and the top at 26 is already
    // inside and stays.
    QTest::newRow("a second screen to the right")
        << QRect(437, 26, 870, 627) << QRect(1280, 0, 1920, 1080) << QRect(1280, 26, 870, 627);
  }
  void fitOnScreen() {
    QFETCH(QRect, designed);
    QFETCH(QRect, available);
    QFETCH(QRect, place);
    QCOMPARE(praatwiel::FitOnScreen(designed, available), place);
  }

  void addLine_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QByteArray>("saved");
    // A text that is empty or ends with a break gets the new line with a break after it. A text
    // without a final break gets the break before the new line, and still has none at its end.
    QTest::newRow("empty") << "" << QByteArray("x\r\n");
    QTest::newRow("one empty line") << "\n" << QByteArray("\r\nx\r\n");
    QTest::newRow("ends with break") << "a\n" << QByteArray("a\r\nx\r\n");
    QTest::newRow("ends without break") << "a" << QByteArray("a\r\nx");
  }
  void addLine() {
    QFETCH(QString, before);
    QFETCH(QByteArray, saved);
    QPlainTextEdit editor;
    editor.setPlainText(before);
    praatwiel::EditorAddLine(&editor, QStringLiteral("x"));
    // Gives the bytes a save would write without needing a file, which shows the line breaks as CR
    // LF.
    QCOMPARE(praatwiel::EditorFileBytes(&editor), saved);
  }

  void loadFailureKeepsText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing") << "geen.grammatica" << "No such file or directory";
    // The test makes a folder of this name, so the path exists but cannot be read as a file.
    QTest::newRow("folder") << "map" << "Is a directory";
  }
  void loadFailureKeepsText() {
    QFETCH(QString, name);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("map")));
    const QString path = dir.filePath(name);
    QPlainTextEdit editor;
    editor.setPlainText(QStringLiteral("oud"));
    try {
      // Must throw before it touches the editor, since the old text is compared after the catch.
      praatwiel::EditorLoadFromFile(&editor, path);
      QFAIL("the load did not fail");
    } catch (const praatwiel::PlatformFault& fault) {
      QCOMPARE(QString::fromStdString(fault.what()),
               QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::cleanPath(path), cause));
    }
    QCOMPARE(editor.toPlainText(), QStringLiteral("oud"));
  }

  void saveFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cause");
    // Saving does not create the folders on the way to a file.
    QTest::newRow("folder that does not exist") << "nergens/g.grammatica" << "No such file or directory";
    QTest::newRow("a folder as file name") << "map" << "Is a directory";
  }
  void saveFailures() {
    QFETCH(QString, name);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("map")));
    const QString path = dir.filePath(name);
    QPlainTextEdit editor;
    editor.setPlainText(QStringLiteral("tekst"));
    try {
      praatwiel::EditorSaveToFile(&editor, path);
      QFAIL("the save did not fail");
    } catch (const praatwiel::PlatformFault& fault) {
      QCOMPARE(QString::fromStdString(fault.what()),
               QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::cleanPath(path), cause));
    }
  }

  void saveReplacesWholeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g"));
    // The old content is longer than the new, so writing over it without cutting the file short
    // would leave its tail behind "kort".
    WriteAll(path, "een veel langere oude inhoud\r\n");
    QPlainTextEdit editor;
    editor.setPlainText(QStringLiteral("kort"));
    praatwiel::EditorSaveToFile(&editor, path);
    QCOMPARE(ReadAll(path), QByteArray("kort"));
    // Nothing is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"g"});
  }

  void caretToLine() {
    QPlainTextEdit editor;
    editor.setPlainText(QStringLiteral("nul\neen\ntwee\n"));
    praatwiel::EditorCaretToLine(&editor, 2);
    QCOMPARE(editor.textCursor().position(), 8);
    QVERIFY(!editor.textCursor().hasSelection());
    // A line past the end leaves the caret alone.
    praatwiel::EditorCaretToLine(&editor, 9);
    QCOMPARE(editor.textCursor().position(), 8);
  }

  void jpeg() {
    QFile file(QStringLiteral(":/praatwiel/image3.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const QImage image = praatwiel::DecodeJpeg(data);
    QCOMPARE(image.size(), QSize(106, 125));
    // Two pixels of different colour rule out an image of the right size that was left blank or
    // filled evenly.
    QVERIFY(image.pixelColor(53, 120) != image.pixelColor(44, 40));
    // Data that is no JPEG gives a null image, which callers have to check for; it does not raise
    // a fault.
    QVERIFY(praatwiel::DecodeJpeg(QByteArray("geen jpeg")).isNull());
  }

  // The program's own bitmaps come out as Qt's image reader reads them.
  void bitmap() {
    for (const char* name : {"image1.bmp", "image2.bmp", "praatwiel.bmp", "programicon.bmp"}) {
      QFile file(QStringLiteral(":/praatwiel/") + QLatin1String(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray data = file.readAll();
      const QImage ours = praatwiel::DecodeBitmap(data);
      // Images of different formats compare as unequal even if they look the same, so Qt's result
      // is converted to the format DecodeBitmap gives.
      const QImage qt = QImage::fromData(data, "BMP").convertToFormat(QImage::Format_RGB32);
      QVERIFY2(!ours.isNull(), name);
      QCOMPARE(ours.format(), QImage::Format_RGB32);
      QCOMPARE(ours, qt);
    }
  }

  void bitmapOrientationAndPadding() {
    // 3 x 2 pixels of 24 bits: rows padded to 12 bytes, stored bottom-up;
    // with a negative height the same bytes are read top-down.
    auto bitmap = [](std::int32_t height) {
      // The headers take 54 bytes: 14 for the file header and 40 for the information header.
      // Fields not set below stay zero, among them the compression, where zero means none.
      QByteArray data(54, '\0');
      // Writes a number with its lowest byte first, as bitmap files store them: 54 in 4 bytes
      // becomes 36 00 00 00.
      auto put = [&data](int at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) data[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
      };
      data[0] = 'B';
      data[1] = 'M';
      put(10, 54, 4);
      put(14, 40, 4);
      put(18, 3, 4);
      // The cast keeps the bits of a negative height: -2 becomes FFFFFFFE, which a reader taking
      // the field as signed sees as -2 again.
      put(22, static_cast<std::uint32_t>(height), 4);
      put(26, 1, 2);
      put(28, 24, 2);
      // Three pixels of 3 bytes make 9, filled up to 12 because a row's length is a multiple of 4.
      // Every byte differs from the others in the pixels, so a mixed-up row, column or colour
      // shows.
      const char rows[] = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\0\0\0"
                          "\x11\x12\x13\x14\x15\x16\x17\x18\x19\0\0\0";
      // The length is given because the rows contain zeros, and it leaves out the terminator the
      // compiler adds to the literal.
      data.append(rows, 24);
      return data;
    };
    const QImage up = praatwiel::DecodeBitmap(bitmap(2));
    QCOMPARE(up.size(), QSize(3, 2));
    QCOMPARE(up.pixel(0, 0), qRgb(0x13, 0x12, 0x11));  // the last row stored is the top one
    // A pixel is stored as blue, green, red, so the bytes 07 08 09 at the end of the first stored
    // row come out as red 09, green 08 and blue 07.
    QCOMPARE(up.pixel(2, 1), qRgb(0x09, 0x08, 0x07));
    const QImage down = praatwiel::DecodeBitmap(bitmap(-2));
    QCOMPARE(down.pixel(0, 0), qRgb(0x03, 0x02, 0x01));
    QCOMPARE(down.pixel(2, 1), qRgb(0x19, 0x18, 0x17));

    // Anything else is refused rather than misread.
    QByteArray truncated = bitmap(2);
    // One byte short of the 78 that the headers and two rows need, even though the missing byte is
    // only padding.
    truncated.chop(1);
    QByteArray eight_bits = bitmap(2);
    eight_bits[28] = 8;
    QByteArray compressed = bitmap(2);
    compressed[30] = 1;
    // The last two fail on the header alone: "BM" has the right signature but nothing after it,
    // and the row of x's is long enough but has the wrong signature.
    for (const QByteArray& bad : {truncated, eight_bits, compressed, QByteArray("BM"), QByteArray(60, 'x')}) {
      QVERIFY(praatwiel::DecodeBitmap(bad).isNull());
    }
  }
};

// Supplies a main that makes the QApplication the widgets need and then runs the slots. The moc
// output is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(PlatformTest)
#include "platform_test.moc"
