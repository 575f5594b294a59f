// The help window and the about box, driven headless.
#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "about_box.h"
#include "help_window.h"

namespace {

// The help text as the program's users on Windows got it: Western code page,
// every line followed by CR LF. Written out here on its own, not taken from
// the window's source, so that a slip in either shows up.
const char* const kExpectedLines[] = {
    "'Praatwiel' is een programma dat op basis van een probabilistische  contextvrije ",
    "herschrijfgrammatica strings genereert.",
    "",
    "Met andere woorden: er worden reeksen van tekens (letters of cijfers) achter elkaar gezet ",
    "op basis van een dobbelsteen.",
    "",
    "Hoe gebeurt dat? Wat moet je doen?",
    "",
    "1. Schrijf grammaticaregels met kansen.",
    "    Voorbeeld: de volgende regels maken optelsommen voor groep 4.",
    "    ",
    "    ZINNEN",
    "    Som : [100] cijfer, plus, cijfer, is.  ",
    "    cijfer: [11] *1; [11] *2; [11] *3; [11] *4; [11] *5; [11] *6; [11] *7; [11] *8; [12] *9.",
    "    plus: [100] *+.",
    "    is: [100] *=.",
    "",
    "Uitleg:",
    "",
    "Een som kun je opvatten als een zinnetje van woorden. Je wilt spaties tussen ",
    "de woorden hebben. Wil je zinnen maken, zet dan op de eerste regel: ZINNEN.",
    "",
    "Regel 2: een som bestaat uit een cijfer, een plusteken, weer een cijfer en ten slotte ",
    "een is-teken. De kans daarop is 100%.",
    "",
    "Regel 3: een cijfer bestaat uit \xE9\xE9n teken dat ligt tussen 0 en 10. Die tekens worden van ",
    "elkaar gescheiden door de puntkomma: die betekent \"of\".De kans op een van die tekens ",
    "bepalen we op 100/9 = 11. Het ene punt dat we overhouden, zetten we bij 9. De som van ",
    "alle kansen op een regel moet 100 zijn.",
    "",
    "Regel 4: een plusteken ziet er voor 100% zeker uit als een: +.",
    "Regel 5: Een is-teken ziet er voor 100% zeker uit als een: =.",
    "",
    "Je ziet dat de \"woorden\" van de zinnen allemaal door een sterretje worden ",
    "voorafgegaan. Dat is verplicht. Ook verplicht is dat iedere regel eindigt op een punt.",
    "",
    "2. Genereer zinnen    ",
    "",
    "Voer de grammatica in en sla hem op (of haal hem op uit het bestand: sommen.gra). Kies ",
    "bij Genereer_zinnen hoeveel zinnen je wilt laten maken en klik op Geef Zinnen.",
    "",
    "Veel Succes!",
};

QByteArray windowsText(const QPlainTextEdit& memo) {
  QString text = memo.toPlainText();
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  QStringEncoder encoder("windows-1252");
  QByteArray bytes = encoder.encode(text);
  if (encoder.hasError()) return QByteArrayLiteral("<not representable in windows-1252>");
  return bytes;
}

// What Form1's "Help" command does with the help window.
void showHelp(TForm5& help) {
  help.show();
  help.raise();
  help.activateWindow();
}

int countTopLevel(const char* className) {
  int count = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits(className)) ++count;
  return count;
}

}  // namespace

class HelpTest : public QObject {
  Q_OBJECT

 private slots:
  void helpTextIsByteForByteTheWindowsText();
  void helpTwiceIsOneWindowThatKeepsTypedText();
  void helpEditorKeepsItsPlaceWhenResized_data();
  void helpEditorKeepsItsPlaceWhenResized();
  void helpEditorWrapsAndScrollsVerticallyOnly();

  void aboutBoxPictureIsTheStoredBitmap();
  void aboutBoxLabelsFitTheirText();
  void aboutBoxIsModalAndCloses_data();
  void aboutBoxIsModalAndCloses();
  void aboutBoxOpensCentredThenWhereLeft();
};

void HelpTest::helpTextIsByteForByteTheWindowsText() {
  TForm5 help;
  QByteArray expected;
  for (const char* line : kExpectedLines) {
    expected += line;
    expected += "\r\n";
  }
  QCOMPARE(std::size(kExpectedLines), std::size_t{42});

  const QByteArray actual = windowsText(*help.Memo1);
  // Line by line first, so that a failure names the line.
  const QList<QByteArray> actualLines = actual.split('\n');
  const QList<QByteArray> expectedLines = expected.split('\n');
  for (qsizetype i = 0; i < qMin(actualLines.size(), expectedLines.size()); ++i)
    QVERIFY2(actualLines[i] == expectedLines[i], qPrintable(QStringLiteral("line %1").arg(i + 1)));
  QCOMPARE(actual, expected);
}

void HelpTest::helpTwiceIsOneWindowThatKeepsTypedText() {
  TForm5 help;
  QPointer<TForm5> alive(&help);
  const QString original = help.Memo1->toPlainText();

  showHelp(help);
  QVERIFY(help.isVisible());
  help.Memo1->moveCursor(QTextCursor::Start);
  QTest::keyClicks(help.Memo1, QStringLiteral("Mijn aantekening"));
  QTest::keyClick(help.Memo1, Qt::Key_Return);

  // Closing only hides: the window and what was typed must survive it.
  QVERIFY(help.close());
  QVERIFY(alive);
  QVERIFY(!help.isVisible());

  showHelp(help);
  showHelp(help);
  QVERIFY(help.isVisible());
  QCOMPARE(countTopLevel("TForm5"), 1);
  QCOMPARE(help.Memo1->toPlainText(), QStringLiteral("Mijn aantekening\n") + original);

  // A new window, as at the next start of the program, has the text again.
  TForm5 fresh;
  QCOMPARE(fresh.Memo1->toPlainText(), original);
}

void HelpTest::helpEditorKeepsItsPlaceWhenResized_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("smaller than the editor") << QSize(300, 200);
  QTest::newRow("wider and taller") << QSize(1400, 900);
  QTest::newRow("narrow and tall") << QSize(120, 1000);
}

void HelpTest::helpEditorKeepsItsPlaceWhenResized() {
  QFETCH(QSize, size);
  TForm5 help;
  help.show();
  help.resize(size);
  QCoreApplication::processEvents();
  QCOMPARE(help.size(), size);
  QCOMPARE(help.Memo1->geometry(), QRect(40, 24, 769, 417));
}

void HelpTest::helpEditorWrapsAndScrollsVerticallyOnly() {
  TForm5 help;
  help.show();
  QCoreApplication::processEvents();

  QTextCursor cursor(help.Memo1->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("woord ").repeated(200));
  QCoreApplication::processEvents();

  const QTextBlock last = help.Memo1->document()->lastBlock();
  QVERIFY(last.layout() != nullptr);
  QVERIFY2(last.layout()->lineCount() > 1, "a line wider than the editor must wrap");
  QVERIFY(!help.Memo1->horizontalScrollBar()->isVisible());
  QVERIFY(help.Memo1->verticalScrollBar()->isVisible());
  QVERIFY(help.Memo1->verticalScrollBar()->maximum() > 0);
}

void HelpTest::aboutBoxPictureIsTheStoredBitmap() {
  TAboutBox box;  // registers the pictures
  const QImage stored(QStringLiteral(":/praatwiel/programicon.bmp"));
  QVERIFY2(!stored.isNull(), "the picture is missing from the resources");
  QCOMPARE(stored.size(), QSize(135, 40));
  QCOMPARE(stored.depth(), 32);  // 24-bit pixels, no alpha: read as RGB32
  QVERIFY(!stored.hasAlphaChannel());

  // Shown stretched over the whole box: every corner of the box shows the
  // corner of the picture, and the frame stays a sharp yellow line.
  QCOMPARE(box.ProgramIcon->size(), QSize(153, 57));
  const QPixmap shown = box.ProgramIcon->pixmap();
  QCOMPARE(shown.deviceIndependentSize().toSize(), QSize(153, 57));
  const QImage image = shown.toImage();
  const int right = image.width() - 1;
  const int bottom = image.height() - 1;
  for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
    QCOMPARE(image.pixelColor(corner), stored.pixelColor(corner.x() * 135 / image.width(),
                                                          corner.y() * 40 / image.height()));
  // Stretching pixel by pixel brings no colour that the picture lacks;
  // smoothing would blend the frame into the red.
  QSet<QRgb> palette;
  for (int y = 0; y < stored.height(); ++y)
    for (int x = 0; x < stored.width(); ++x) palette.insert(stored.pixel(x, y));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      QVERIFY2(palette.contains(image.pixel(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

void HelpTest::aboutBoxLabelsFitTheirText() {
  TAboutBox box;
  for (QLabel* label : {box.ProductName, box.Version, box.Copyright}) {
    const QFontMetrics metrics(label->font());
    QVERIFY2(label->width() >= metrics.horizontalAdvance(label->text()),
             qPrintable(label->text()));
    // One line high: the text's height, give or take the font's leading.
    QVERIFY2(label->height() >= metrics.height() && label->height() <= metrics.lineSpacing() + 1,
             qPrintable(QStringLiteral("%1: %2").arg(label->text()).arg(label->height())));
  }
  QCOMPARE(box.ProductName->pos(), QPoint(192, 16));
  QCOMPARE(box.Version->pos(), QPoint(192, 40));
  QCOMPARE(box.Copyright->pos(), QPoint(8, 80));

  // The comment wraps within its design width and its yellow covers exactly
  // the wrapped text: drawn at its own width it must need its own height.
  QLabel* comments = box.Comments;
  QCOMPARE(comments->pos(), QPoint(2, 112));
  QVERIFY(comments->width() <= 277);
  const QFontMetrics metrics(comments->font());
  const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
  const QRect atDesign = metrics.boundingRect(QRect(0, 0, 277, 1000), flags, comments->text());
  const QRect atOwn = metrics.boundingRect(QRect(0, 0, comments->width(), 1000), flags, comments->text());
  QCOMPARE(comments->height(), atDesign.height());
  QCOMPARE(atOwn.height(), comments->height());
  QVERIFY2(comments->height() > metrics.lineSpacing(), "the comment should wrap onto more lines");
  QVERIFY(comments->geometry().bottom() < box.Panel1->height());
}

void HelpTest::aboutBoxIsModalAndCloses_data() {
  QTest::addColumn<int>("key");  // 0: no key, close by `how`
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("result");
  QTest::newRow("Return presses OK") << int(Qt::Key_Return) << QString() << int(QDialog::Accepted);
  QTest::newRow("keypad Enter presses OK") << int(Qt::Key_Enter) << QString() << int(QDialog::Accepted);
  QTest::newRow("OK button") << 0 << QStringLiteral("click") << int(QDialog::Accepted);
  QTest::newRow("close button") << 0 << QStringLiteral("close") << int(QDialog::Rejected);
}

void HelpTest::aboutBoxIsModalAndCloses() {
  QFETCH(int, key);
  QFETCH(QString, how);
  QFETCH(int, result);

  QWidget mainWindow;
  mainWindow.show();
  TAboutBox box(&mainWindow);

  bool wasModal = false;
  bool blocksOthers = false;
  bool stayedAfterEsc = false;
  QTimer::singleShot(0, &box, [&] {
    wasModal = QApplication::activeModalWidget() == &box && box.isModal();
    blocksOthers = QGuiApplication::modalWindow() == box.windowHandle() &&
                   box.windowModality() == Qt::ApplicationModal;
    QWidget* target = box.focusWidget() != nullptr ? box.focusWidget() : &box;
    // Esc must do nothing, wherever it lands.
    QTest::keyClick(target, Qt::Key_Escape);
    QTest::keyClick(&box, Qt::Key_Escape);
    QCoreApplication::processEvents();
    stayedAfterEsc = box.isVisible();

    if (key != 0)
      QTest::keyClick(target, Qt::Key(key));
    else if (how == QLatin1String("click"))
      QTest::mouseClick(box.OKButton, Qt::LeftButton);
    else
      box.close();
    // Never leave the test hanging on a box that failed to close.
    if (box.isVisible()) box.done(-1);
  });
  const int returned = box.exec();

  QVERIFY(wasModal);
  QVERIFY(blocksOthers);
  QVERIFY(stayedAfterEsc);
  QCOMPARE(returned, result);
  QVERIFY(!box.isVisible());
}

void HelpTest::aboutBoxOpensCentredThenWhereLeft() {
  // The parent sits in a corner, so centring over it differs from centring
  // on the screen.
  QWidget mainWindow;
  mainWindow.setGeometry(0, 0, 200, 150);
  mainWindow.show();
  TAboutBox box(&mainWindow);
  const QRect screen = box.screen()->geometry();

  QPoint firstCentre;
  QPoint afterUserMove;
  QTimer::singleShot(0, &box, [&] {
    firstCentre = box.frameGeometry().center();
    // The window manager moves the window, as a user dragging it would.
    box.windowHandle()->setFramePosition(QPoint(37, 41));
    QCoreApplication::processEvents();
    afterUserMove = box.frameGeometry().topLeft();
    box.OKButton->click();
  });
  box.exec();
  QVERIFY(qAbs(firstCentre.x() - screen.center().x()) <= 1);
  QVERIFY(qAbs(firstCentre.y() - screen.center().y()) <= 1);
  QCOMPARE(afterUserMove, QPoint(37, 41));

  mainWindow.move(300, 200);
  QPoint secondPlace;
  QTimer::singleShot(0, &box, [&] {
    secondPlace = box.frameGeometry().topLeft();
    box.OKButton->click();
  });
  box.exec();
  QCOMPARE(secondPlace, QPoint(37, 41));
}

QTEST_MAIN(HelpTest)
#include "help_test.moc"
