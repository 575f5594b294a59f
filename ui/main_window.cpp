#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QResource>

#include "windows.h"
#include "jpeg.h"
#include "about_box.h"
#include "grammar_editor.h"
#include "help_window.h"

namespace {

QLabel* AddPicture(QWidget* parent, const QRect& box, const QPixmap& picture) {
  auto* label = new QLabel(parent);
  label->setGeometry(box);
  // Natural size from the top-left corner, cut off at the box's edges.
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setScaledContents(false);
  label->setPixmap(picture);
  return label;
}

// The colour of the bottom-left pixel is not drawn.  Premultiplied is the
// form that pictures are drawn from, and for opaque pixels it is the same
// bytes, so no conversion follows.
QImage Transparent(QImage image) {
  QImage out = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return {};
  const QRgb key = reinterpret_cast<const QRgb*>(out.constScanLine(out.height() - 1))[0];
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      if (row[x] == key) row[x] = 0;
    }
  }
  return out;
}

// The bytes of a resource; an uncompressed one is read in place, uncopied.
QByteArray Resource(const QString& name) { return QResource(name).uncompressedData(); }

}  // namespace

QIcon ProgramIcon() {
  praatwiel::RegisterPictures();
  return QIcon(QPixmap::fromImage(praatwiel::DecodeBitmap(Resource(QStringLiteral(":/praatwiel/praatwiel.bmp")))));
}

Form1Pictures Form1Pictures::Load() {
  praatwiel::RegisterPictures();
  return {praatwiel::DecodeBitmap(Resource(QStringLiteral(":/praatwiel/image1.bmp"))),
          Transparent(praatwiel::DecodeBitmap(Resource(QStringLiteral(":/praatwiel/image2.bmp")))),
          praatwiel::DecodeJpeg(Resource(QStringLiteral(":/praatwiel/image3.jpg")))};
}

TForm1::TForm1(QWidget* parent, Form1Pictures pictures)
    : QMainWindow(parent),
      SaveDialog1(praatwiel::FileDialogKind::Save,
                  QStringLiteral("Grammatica Praatwiel|*.Grammatica|Resultaten Praatwiel|*.Resutaat")),
      OpenDialog1(praatwiel::FileDialogKind::Open, QStringLiteral("Grammatica Praatwiel|*.grammatica")) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Praatwiel"));
  setWindowIcon(ProgramIcon());

  praatwiel::SetColour(this, QPalette::Window, praatwiel::kYellow);
  setAutoFillBackground(true);
  setFont(praatwiel::SansSerifFont(false));

  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  // The menu bar keeps the system's colours, as on the desktop it was made for.
  MainMenu1->setAutoFillBackground(true);
  MainMenu1->setPalette(QApplication::palette(MainMenu1));

  Bestand2 = MainMenu1->addMenu(QStringLiteral("&Bestand"));
  Bestand2->setObjectName(QStringLiteral("Bestand2"));
  Nieuw1 = Bestand2->addAction(QStringLiteral("&Nieuw"));
  Nieuw1->setObjectName(QStringLiteral("Nieuw1"));
  Nieuw1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  Openen2 = Bestand2->addAction(QStringLiteral("&Openen"));
  Openen2->setObjectName(QStringLiteral("Openen2"));
  Openen2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // The shortcuts act from every window of the program; Qt leaves them
  // inactive while a modal window is up.
  Nieuw1->setShortcutContext(Qt::ApplicationShortcut);
  Openen2->setShortcutContext(Qt::ApplicationShortcut);
  Sluiten2 = Bestand2->addAction(QStringLiteral("&Sluiten"));
  Sluiten2->setObjectName(QStringLiteral("Sluiten2"));

  Op1 = MainMenu1->addAction(QStringLiteral("Open_Grammatica"));
  Op1->setObjectName(QStringLiteral("Op1"));

  Help1 = MainMenu1->addMenu(QStringLiteral("Help"));
  Help1->setObjectName(QStringLiteral("Help1"));
  // The drop-down menus are windows of their own, which take no font from
  // the window; they are set in the face of the menu bar.
  for (QMenu* menu : {Bestand2, Help1}) menu->setFont(MainMenu1->font());
  Help2 = Help1->addAction(QStringLiteral("Help"));
  Help2->setObjectName(QStringLiteral("Help2"));
  OverRijmpot1 = Help1->addAction(QStringLiteral("Over Praatwiel"));
  OverRijmpot1->setObjectName(QStringLiteral("OverRijmpot1"));

  connect(Nieuw1, &QAction::triggered, this, &TForm1::Nieuw1Click);
  connect(Openen2, &QAction::triggered, this, &TForm1::Openen2Click);
  connect(Sluiten2, &QAction::triggered, this, &TForm1::Sluiten2Click);
  connect(Op1, &QAction::triggered, this, &TForm1::Op1Click);
  connect(Help2, &QAction::triggered, this, &TForm1::Help2Click);
  connect(OverRijmpot1, &QAction::triggered, this, &TForm1::OverRijmpot1Click);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(client);
  // Created in stacking order: each later picture lies above the earlier ones.
  Image1 = AddPicture(client, QRect(8, 16, 137, 41), QPixmap::fromImage(std::move(pictures.image1)));
  Image1->setObjectName(QStringLiteral("Image1"));
  Image2 = AddPicture(client, QRect(8, 16, 361, 297), QPixmap::fromImage(std::move(pictures.image2)));
  Image2->setObjectName(QStringLiteral("Image2"));
  Image3 = AddPicture(client, QRect(280, 16, 89, 81), QPixmap::fromImage(std::move(pictures.image3)));
  Image3->setObjectName(QStringLiteral("Image3"));

  const QRect place = praatwiel::DesignedPlace(192, 114, 392, 379);
  move(place.topLeft());
  // The outer size is 392 x 379 at 96 DPI, where the frame also holds a menu
  // bar of 20 pixels; what is left goes to the pictures, below our own menu bar.
  const QSize inside = praatwiel::ClientSizeFor(place.width(), place.height());
  resize(inside.width(), inside.height() - 20 + MainMenu1->sizeHint().height());
}

QString AddGrammarExtension(const QString& path) {
  if (path.contains(QStringLiteral(".grammatica"), Qt::CaseSensitive)) return path;
  return path + QStringLiteral(".grammatica");
}

void FillTemplate() {
  static const char* const kLines[] = {
      "ZINNEN",
      "",
      "// Beginsymbool, bijvoorbeeld: START : [kans] X, Y, Z. ",
      "",
      "// Hulpsymbolen, bijvoorbeeld: X : [kans] A, B; [kans] C. ",
      "",
      "// Eindsymbolen, bijvoorbeeld: A : [kans] *x; [kans]*y; [kans] *z. ",
  };
  QPlainTextEdit* editor = Form3->MemoGram;
  for (const char* line : kLines) praatwiel::EditorAddLine(editor, QString::fromLatin1(line));
  // The empty line below the start-rule example, where the start rule goes.
  praatwiel::EditorCaretToLine(editor, 3);
}

void TForm1::Nieuw1Click() {
  praatwiel::RunGuarded(this, [this] {
    if (!SaveDialog1.Execute()) return;
    GrammarFile = AddGrammarExtension(SaveDialog1.FileName);
    praatwiel::BringToFront(Form3);
    Form3->setWindowTitle(GrammarFile);
    praatwiel::EditorClear(Form3->MemoGram);
    Form3->MemoGram->setFocus();
    FillTemplate();
  });
}

QString ExamplesFolder(const QString& program_folder) {
  const QString installed =
      QDir::cleanPath(program_folder + QStringLiteral("/../share/praatwiel/examples"));
  return QFileInfo(installed).isDir() ? installed : program_folder;
}

void TForm1::Openen2Click() {
  praatwiel::RunGuarded(this, [this] {
    OpenDialog1.InitialDir = ExamplesFolder(QCoreApplication::applicationDirPath());
    if (!OpenDialog1.Execute()) return;
    GrammarFile = OpenDialog1.FileName;
    praatwiel::BringToFront(Form3);
    Form3->setWindowTitle(GrammarFile);
    if (QFileInfo(GrammarFile).isFile()) {
      praatwiel::EditorLoadFromFile(Form3->MemoGram, GrammarFile);
      Form3->MemoGram->setFocus();
      return;
    }
    praatwiel::ShowErrorBox(QStringLiteral("File bestaat nog niet...\n\rVoer regels in..."));
    praatwiel::EditorClear(Form3->MemoGram);
    Form3->MemoGram->setFocus();
    praatwiel::EditorSetText(Form3->MemoGram, QStringLiteral("ZINNEN"));
  });
}

void TForm1::Sluiten2Click() { close(); }

void TForm1::Op1Click() {
  praatwiel::RunGuarded(this, [this] {
    if (GrammarFile.isEmpty() && OpenDialog1.Execute()) {
      GrammarFile = AddGrammarExtension(OpenDialog1.FileName);
      praatwiel::BringToFront(Form3);
      Form3->setWindowTitle(GrammarFile);
      // The load replaces the text only once the file is read, so a file that
      // cannot be opened leaves the earlier text in the editor.
      praatwiel::EditorLoadFromFile(Form3->MemoGram, GrammarFile);
    }
    praatwiel::BringToFront(Form3);
  });
}

void TForm1::Help2Click() {
  praatwiel::RunGuarded(this, [] { praatwiel::BringToFront(Form5); });
}

void TForm1::OverRijmpot1Click() {
  praatwiel::RunGuarded(this, [] { AboutBox->exec(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The main window's end is the program's end, whatever else is open.
  event->accept();
  QCoreApplication::quit();
}
