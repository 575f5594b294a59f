#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QResource>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBlock>

#include "windows.h"
#include "jpeg.h"
#include "about_box.h"
#include "file_drops.h"
#include "grammar_editor.h"
#include "help_window.h"
#include "manual_window.h"
#include "printing.h"
#include "recent_files.h"
#include "parse_window.h"
#include "sample_window.h"
#include "statistics_window.h"
#include "worksheet_window.h"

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

void DressHelperWindow(QWidget* window, const QString& name, const QString& title) {
  window->setObjectName(name);
  window->setWindowTitle(title);
  window->setWindowIcon(ProgramIcon());
  praatwiel::SetColour(window, QPalette::Window, praatwiel::kYellow);
  window->setAutoFillBackground(true);
  window->setFont(praatwiel::SansSerifFont(false));
  CloseOnEscape(window);
  window->setAcceptDrops(true);
}

void CloseOnEscape(QWidget* window) {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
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
                  QStringLiteral("Grammatica Praatwiel|*.Grammatica|Resultaten Praatwiel|*.resultaat")),
      OpenDialog1(praatwiel::FileDialogKind::Open, QStringLiteral("Grammatica Praatwiel|*.grammatica")),
      PdfDialog1(praatwiel::FileDialogKind::Save, QStringLiteral("PDF-bestand|*.pdf")),
      InstalledExamples(InstalledExamplesFolder(QCoreApplication::applicationDirPath())) {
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
  Afdrukken1 = Bestand2->addAction(QStringLiteral("&Afdrukken…"));
  Afdrukken1->setObjectName(QStringLiteral("Afdrukken1"));
  Afdrukken1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  Exporteren1 = Bestand2->addAction(QStringLiteral("&Exporteren als PDF…"));
  Exporteren1->setObjectName(QStringLiteral("Exporteren1"));
  Werkblad1 = Bestand2->addAction(QStringLiteral("&Werkblad…"));
  Werkblad1->setObjectName(QStringLiteral("Werkblad1"));
  // The shortcuts act from every window of the program; Qt leaves them
  // inactive while a modal window is up.
  Nieuw1->setShortcutContext(Qt::ApplicationShortcut);
  Openen2->setShortcutContext(Qt::ApplicationShortcut);
  Afdrukken1->setShortcutContext(Qt::ApplicationShortcut);
  Sluiten2 = Bestand2->addAction(QStringLiteral("&Sluiten"));
  Sluiten2->setObjectName(QStringLiteral("Sluiten2"));
  Bestand2->addSeparator();
  RecenteBestanden1 = Bestand2->addMenu(QStringLiteral("&Recente bestanden"));
  RecenteBestanden1->setObjectName(QStringLiteral("RecenteBestanden1"));
  RecentFiles1 = new praatwiel::RecentFiles(this);

  Op1 = MainMenu1->addAction(QStringLiteral("&Open_Grammatica"));
  Op1->setObjectName(QStringLiteral("Op1"));

  Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
  Help1->setObjectName(QStringLiteral("Help1"));
  Grammatica1 = MainMenu1->addMenu(QStringLiteral("&Grammatica"));
  Grammatica1->setObjectName(QStringLiteral("Grammatica1"));
  // The drop-down menus are windows of their own, which take no font from
  // the window; they are set in the face of the menu bar.
  for (QMenu* menu : {Bestand2, RecenteBestanden1, Help1, Grammatica1}) menu->setFont(MainMenu1->font());
  Help2 = Help1->addAction(QStringLiteral("&Help"));
  Help2->setObjectName(QStringLiteral("Help2"));
  Help2->setShortcut(QKeySequence(Qt::Key_F1));
  OverRijmpot1 = Help1->addAction(QStringLiteral("&Over Praatwiel"));
  OverRijmpot1->setObjectName(QStringLiteral("OverRijmpot1"));
  Handleiding1 = Help1->addAction(QStringLiteral("Hand&leiding"));
  Handleiding1->setObjectName(QStringLiteral("Handleiding1"));
  Voorbeeldzinnen1 = Grammatica1->addAction(QStringLiteral("&Voorbeeldzinnen"));
  Voorbeeldzinnen1->setObjectName(QStringLiteral("Voorbeeldzinnen1"));
  OntleedZin1 = Grammatica1->addAction(QStringLiteral("&Ontleed zin"));
  OntleedZin1->setObjectName(QStringLiteral("OntleedZin1"));
  Statistiek1 = Grammatica1->addAction(QStringLiteral("&Statistiek"));
  Statistiek1->setObjectName(QStringLiteral("Statistiek1"));
  // They work on the text in the editor, so they act from there too, as
  // from every window of the program.
  const struct {
    QAction* action;
    Qt::Key key;
  } grammar_keys[] = {{Voorbeeldzinnen1, Qt::Key_V}, {OntleedZin1, Qt::Key_O}, {Statistiek1, Qt::Key_S}};
  for (const auto& item : grammar_keys) {
    item.action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | item.key));
    item.action->setShortcutContext(Qt::ApplicationShortcut);
  }

  AddCommand(Nieuw1, &TForm1::Nieuw1Click);
  AddCommand(Openen2, &TForm1::Openen2Click);
  AddCommand(Afdrukken1, &TForm1::Afdrukken1Click);
  AddCommand(Exporteren1, &TForm1::Exporteren1Click);
  AddCommand(Werkblad1, &TForm1::Werkblad1Click);
  AddCommand(Sluiten2, &TForm1::Sluiten2Click);
  AddCommand(Op1, &TForm1::Op1Click);
  AddCommand(Help2, &TForm1::Help2Click);
  AddCommand(OverRijmpot1, &TForm1::OverRijmpot1Click);
  AddCommand(Handleiding1, &TForm1::Handleiding1Click);
  AddCommand(Voorbeeldzinnen1, &TForm1::Voorbeeldzinnen1Click);
  AddCommand(OntleedZin1, &TForm1::OntleedZin1Click);
  AddCommand(Statistiek1, &TForm1::Statistiek1Click);

  // Filled when the menu opens, so that what another copy of the program
  // opened since shows too.
  FillRecentFiles();
  connect(RecentFiles1, &praatwiel::RecentFiles::Changed, this, &TForm1::FillRecentFiles);
  connect(Bestand2, &QMenu::aboutToShow, this, &TForm1::FillRecentFiles);

  // A grammar file dropped on any window of the program opens.
  setAcceptDrops(true);
  qApp->installEventFilter(new FileDrops([this](const QString& path, QWidget* window) { OpenFile(path, window); }, this));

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

TForm1::~TForm1() = default;

void TForm1::FillRecentFiles() {
  RecenteBestanden1->clear();
  const QStringList files = RecentFiles1->Files();
  const QFontMetrics metrics(RecenteBestanden1->font());
  for (qsizetype i = 0; i < files.size(); ++i) {
    // A long path keeps its start and its file name.
    QString shown = metrics.elidedText(QDir::toNativeSeparators(files[i]), Qt::ElideMiddle,
                                       60 * metrics.averageCharWidth());
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* item = RecenteBestanden1->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
    item->setData(files[i]);
    item->setToolTip(files[i]);
    const QString path = files[i];
    // From the event loop: opening the file refills this menu, which would
    // delete the item while it is still being triggered.
    connect(item, &QAction::triggered, this, [this, path] {
      if (focusWidget() == MainMenu1) MainMenu1->clearFocus();
      QMetaObject::invokeMethod(this, [this, path] { OpenFile(path, this); }, Qt::QueuedConnection);
    });
  }
  RecenteBestanden1->menuAction()->setEnabled(!files.isEmpty());
}

void TForm1::AddCommand(QAction* action, void (TForm1::*command)()) {
  connect(action, &QAction::triggered, this, [this, command] {
    // A menu opened from the keyboard (Alt+B) gives the menu bar the focus,
    // and this window has no other control to give it back to: kept there,
    // plain letters would go on working the menu (b, s: Sluiten) after the
    // command.  Without a focus here, the keyboard goes to whatever the
    // command brings up, and letters without Alt only ever type.
    if (focusWidget() == MainMenu1) MainMenu1->clearFocus();
    (this->*command)();
  });
}

bool TForm1::IsInstalledExample(const QString& path) const {
  if (InstalledExamples.isEmpty() || path.isEmpty()) return false;
  const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
  return !folder.isEmpty() && folder == QFileInfo(InstalledExamples).canonicalFilePath();
}

QString TForm1::InDocuments(const QString& file_name) {
  // A desktop without a documents folder has the home folder.
  const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  return (documents.exists() ? documents : QDir::home()).filePath(file_name);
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
  // The question about unsaved work comes up over this window; answered
  // "Annuleren", the user goes on typing in the grammar.
  const bool asks = Form3->GrammarChanged();
  praatwiel::RunGuarded(this, [this] {
    if (!Form3->MaySetGrammarAside()) return;
    if (!SaveDialog1.Execute()) return;
    praatwiel::BringToFront(Form3);
    Form3->SetGrammarFile(AddGrammarExtension(SaveDialog1.FileName));
    Form3->StartNewText(TForm3::NewText::Template);
  });
  if (asks && Form3->isVisible()) Form3->FocusGrammar();
}

QString InstalledExamplesFolder(const QString& program_folder) {
  const QString installed =
      QDir::cleanPath(program_folder + QStringLiteral("/../share/praatwiel/examples"));
  return QFileInfo(installed).isDir() ? installed : QString();
}

QString ExamplesFolder(const QString& program_folder) {
  const QString installed = InstalledExamplesFolder(program_folder);
  return installed.isEmpty() ? program_folder : installed;
}

void TForm1::Openen2Click() {
  OpenGrammar(this, [this]() -> std::optional<QString> {
    OpenDialog1.InitialDir = ExamplesFolder(QCoreApplication::applicationDirPath());
    if (!OpenDialog1.Execute()) return std::nullopt;
    return OpenDialog1.FileName;
  });
}

void TForm1::OpenFile(const QString& path, QWidget* window) {
  // A window that went away while the drop waited leaves the boxes to this one.
  OpenGrammar(window != nullptr ? window : this, [path]() -> std::optional<QString> { return path; });
}

void TForm1::OpenGrammar(QWidget* window, const std::function<std::optional<QString>()>& choose) {
  const bool asks = Form3->GrammarChanged();
  bool editor_shown = false;
  praatwiel::RunGuarded(window, [&choose, &editor_shown] {
    if (!Form3->MaySetGrammarAside()) return;
    const std::optional<QString> chosen = choose();
    if (!chosen) return;
    const QString path = *chosen;
    praatwiel::BringToFront(Form3);
    editor_shown = true;
    if (QFileInfo(path).isFile()) {
      Form3->OpenGrammarFile(path);
      Form3->MemoGram->setFocus();
      return;
    }
    // The window names the new file behind the box already.
    Form3->SetGrammarFile(path);
    praatwiel::ShowErrorBox(QStringLiteral("File bestaat nog niet...\n\rVoer regels in..."));
    Form3->StartNewText(TForm3::NewText::FirstLine);
  });
  // A box of this command came up over this window, which the desktop
  // activates again when the box closes; what the user types next belongs
  // in the grammar.
  if (editor_shown || (asks && Form3->isVisible())) Form3->FocusGrammar();
}

void TForm1::Sluiten2Click() { close(); }

void TForm1::Op1Click() {
  bool completed = false;
  praatwiel::RunGuarded(this, [this, &completed] {
    if (GrammarFile.isEmpty() && OpenDialog1.Execute()) {
      praatwiel::BringToFront(Form3);
      // A file that cannot be opened leaves the earlier text in the editor.
      Form3->OpenGrammarFile(AddGrammarExtension(OpenDialog1.FileName));
    }
    praatwiel::BringToFront(Form3);
    completed = true;
  });
  // After the box of a file that could not be read, the editor is up, and
  // what the user types next belongs there.
  if (!completed && Form3->isVisible()) Form3->FocusGrammar();
}

void TForm1::Afdrukken1Click() {
  praatwiel::RunGuarded(this, [this] {
    if (NoSentencesToPrint(Form3->MemoZinnen)) return praatwiel::ShowInformationBox(QString::fromUtf8(kNoSentencesToPrint));
    QPrinter printer(QPrinter::HighResolution);
    if (!praatwiel::CurrentDialogs().ExecutePrintDialog(printer)) return;
    PrintSentences(printer, Form3->MemoZinnen, GrammarFile, QDate::currentDate());
  });
}

void TForm1::Exporteren1Click() {
  praatwiel::RunGuarded(this, [this] {
    if (NoSentencesToPrint(Form3->MemoZinnen)) return praatwiel::ShowInformationBox(QString::fromUtf8(kNoSentencesToPrint));
    // Named after the grammar.
    const std::optional<QString> path = AskForPdf(
        (GrammarFile.isEmpty() ? QStringLiteral("zinnen") : QFileInfo(GrammarFile).completeBaseName()) +
        QStringLiteral(".pdf"));
    if (!path) return;
    ExportSentencesPdf(*path, Form3->MemoZinnen, GrammarFile, QDate::currentDate());
  });
}

std::optional<QString> TForm1::AskForPdf(const QString& name) {
  PdfDialog1.FileName = GrammarFile.isEmpty() || IsInstalledExample(GrammarFile)
                            ? InDocuments(name)
                            : QFileInfo(GrammarFile).dir().filePath(name);
  if (!PdfDialog1.Execute()) return std::nullopt;
  QString path = PdfDialog1.FileName;
  if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
  return path;
}

void TForm1::Werkblad1Click() {
  praatwiel::RunGuarded(this, [this] {
    if (!werkblad_) werkblad_ = std::make_unique<TWerkblad>(Form3->MemoGram, Form3->MemoZinnen->font());
    if (!werkblad_->isVisible()) praatwiel::PlaceClearOf(werkblad_.get(), Form3, Form3->MemoGram);
    werkblad_->Open(GrammarFile);
  });
}

void TForm1::Help2Click() {
  praatwiel::RunGuarded(this, [] { praatwiel::BringToFront(Form5); });
}

void TForm1::OverRijmpot1Click() {
  praatwiel::RunGuarded(this, [] { AboutBox->exec(); });
}

void TForm1::Handleiding1Click() {
  praatwiel::RunGuarded(this, [this] {
    if (!handleiding_) handleiding_ = std::make_unique<THandleiding>();
    praatwiel::BringToFront(handleiding_.get());
  });
}

void TForm1::Voorbeeldzinnen1Click() {
  praatwiel::RunGuarded(this, [] {
    TVoorbeeldzinnen* const samples = Form3->Voorbeeldzinnen;
    if (!samples->isVisible()) praatwiel::PlaceClearOf(samples, Form3, Form3->MemoGram);
    praatwiel::BringToFront(samples);
  });
}

void TForm1::OntleedZin1Click() {
  praatwiel::RunGuarded(this, [] {
    // The line of the sentence list that holds the caret: a sentence made
    // there, or one the user typed.
    QString text = Form3->MemoZinnen->textCursor().block().text();
    if (text.trimmed().isEmpty()) {
      const std::optional<QString> typed =
          praatwiel::AskForText(QStringLiteral("Ontleed zin"), QStringLiteral("Welke zin moet ontleed worden?"));
      if (!typed) return;
      text = *typed;
    }
    TOntleedZin* const window = Form3->OntleedZin;
    if (!window->isVisible()) praatwiel::PlaceClearOf(window, Form3, Form3->MemoGram);
    window->Explain(text);
    praatwiel::BringToFront(window);
  });
}

void TForm1::Statistiek1Click() {
  praatwiel::RunGuarded(this, [] {
    TStatistiek* const window = Form3->Statistiek;
    if (!window->isVisible()) praatwiel::PlaceClearOf(window, Form3, Form3->MemoGram);
    window->ComputeNow();
    praatwiel::BringToFront(window);
  });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The main window's end is the program's end, whatever else is open; work
  // that is not saved is asked for first.
  bool may_close = false;
  praatwiel::RunGuarded(this, [&may_close] { may_close = Form3->MayClose(); });
  if (!may_close) {
    event->ignore();
    return;
  }
  event->accept();
  QCoreApplication::quit();
}
