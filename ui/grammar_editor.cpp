#include "grammar_editor.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>

#include <algorithm>
#include <stdexcept>

#include <unistd.h>

#include "windows.h"
#include "find_bar.h"
#include "grammar_highlighter.h"
#include "grammar_fixes.h"
#include "grammar_navigator.h"
#include "parse_window.h"
#include "sample_window.h"
#include "statistics_window.h"
#include "grammar_memo.h"
#include "platform.h"
#include "praatwiel/text.h"
#include "main_window.h"
#include "recent_files.h"

namespace {

using praatwiel::kRed;
using praatwiel::kYellow;
using praatwiel::SetColour;

const QRect kMemoGramPlace(24, 40, 809, 305);
constexpr int kFindBarHeight = 34;

QFont SansSerif(bool bold) { return praatwiel::SansSerifFont(bold); }

QFont TimesNewRoman(int pixels) {
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(pixels);
  return font;
}

QLabel* AddPanel(QWidget* parent, const char* name, const QRect& place) {
  auto* panel = new QLabel(QString::fromLatin1(name), parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setGeometry(place);
  panel->setAlignment(Qt::AlignCenter);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setAutoFillBackground(true);
  SetColour(panel, QPalette::Window, kRed);
  panel->setFocusPolicy(Qt::NoFocus);
  return panel;
}

QPushButton* AddButton(QWidget* parent, const char* name, const QRect& place, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  button->setFont(SansSerif(true));
  // Enter clicks a button while it has the focus, and only then: outside a
  // dialog no button is ever the default one.
  button->setAutoDefault(true);
  return button;
}

template <class Editor = QPlainTextEdit>
QPlainTextEdit* AddEditor(QWidget* parent, const char* name, const QRect& place, int font_pixels) {
  auto* editor = new Editor(parent);
  editor->setObjectName(QString::fromLatin1(name));
  editor->setGeometry(place);
  editor->setFont(TimesNewRoman(font_pixels));
  SetColour(editor, QPalette::Base, kYellow);
  // Tab moves to the next control, as everywhere else in the window.
  editor->setTabChangesFocus(true);
  // One empty line: the text is a single line break.
  editor->setPlainText(QStringLiteral("\n"));
  editor->moveCursor(QTextCursor::Start);
  return editor;
}

const QString kGrammarQuestion =
    QStringLiteral("De grammatica is gewijzigd en nog niet opgeslagen.\n\rWil je de wijzigingen opslaan?");
const QString kSentencesQuestion =
    QStringLiteral("De zinnen in de lijst zijn nog niet bewaard.\n\rWil je ze bewaren?");

// The installed examples are read by everyone and written by no one: a name
// there, chosen in a dialog, is turned down before anything is written.
void RefuseExamples(const QString& path) {
  if (!Form1->IsInstalledExample(path)) return;
  throw std::runtime_error(
      "De voorbeelden worden niet overschreven. Kies een andere map voor je eigen bestand.");
}

// The save dialog for a file that cannot be where it would have been (beside
// an example, or in a folder that is not one's own), proposed in the
// documents folder under the name it would have had, with the filter of its
// kind.
enum class FileKind { Grammar, Sentences };

bool ChooseInDocuments(const QString& name, FileKind kind) {
  praatwiel::TFileDialog& dialog = Form1->SaveDialog1;
  dialog.FileName = TForm1::InDocuments(QFileInfo(name).fileName());
  dialog.FilterIndex = kind == FileKind::Sentences ? 1 : 0;
  const bool chosen = dialog.Execute();
  dialog.FilterIndex = 0;
  return chosen;
}

// Whether a file could be written at `path` by someone: the file itself, or
// a new one in its folder.  Where not, another place must be chosen.
bool MayWriteAt(const QString& path) {
  const QByteArray file = QFile::encodeName(path);
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  return ::access(file.constData(), W_OK) == 0 ||
         (::access(file.constData(), F_OK) != 0 && ::access(folder.constData(), W_OK) == 0);
}

// The run stays on the window's thread, so a large grammar holds the window
// for a while: the cursor says so, except over a box the run shows, which
// waits for the user.
class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

class OrdinaryCursor {
 public:
  OrdinaryCursor() : busy_(QGuiApplication::overrideCursor() != nullptr) {
    if (busy_) QGuiApplication::restoreOverrideCursor();
  }
  ~OrdinaryCursor() {
    if (busy_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  OrdinaryCursor(const OrdinaryCursor&) = delete;
  OrdinaryCursor& operator=(const OrdinaryCursor&) = delete;

 private:
  bool busy_;
};

QIcon CancelGlyph() {
  praatwiel::RegisterPictures();
  const QPixmap both(QStringLiteral(":/praatwiel/cancel.png"));
  QIcon icon;
  icon.addPixmap(both.copy(0, 0, 18, 18), QIcon::Normal);
  icon.addPixmap(both.copy(18, 0, 18, 18), QIcon::Disabled);
  return icon;
}

}  // namespace

// The window as the engine's run sees it.
class TForm3::Host final : public praatwiel::RunHost {
 public:
  explicit Host(TForm3& form) : form_(form) {}

  std::string CountText() override { return form_.Edit1->text().toLocal8Bit().toStdString(); }
  void SetCountText(const std::string& text) override { form_.Edit1->setText(QString::fromLocal8Bit(text)); }
  std::string GrammarFile() override { return praatwiel::PathBytes(Form1->GrammarFile); }
  void SetCurrentLine(std::int32_t line) override { Form1->CurrentLine = line; }

  void AppendSentence(const std::string& sentence) override {
    const praatwiel::TextEncoding encoding = GrammarEncoding();
    praatwiel::EditorAddLine(form_.MemoZinnen, praatwiel::DecodeBytes(sentence, encoding));
    // Sentences go back to disk with the list in their grammar's encoding; a
    // sentence of plain ASCII is the same in both and leaves the list as it is.
    if (std::any_of(sentence.begin(), sentence.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      praatwiel::SetEditorEncoding(form_.MemoZinnen, encoding);
    }
    form_.MemoZinnen->viewport()->repaint();
  }

  void ShowError(const std::string& text) override {
    const OrdinaryCursor ordinary;
    praatwiel::ShowErrorBox(Decode(text));
  }
  void ShowInformation(const std::string& text) override {
    const OrdinaryCursor ordinary;
    praatwiel::ShowInformationBox(Decode(text));
  }
  void GotoGrammarLine() override { form_.GotoGrammarLine(); }
  void ShowEditor() override { praatwiel::BringToFront(&form_); }

 private:
  // The run's messages quote the grammar's own symbols.
  praatwiel::TextEncoding GrammarEncoding() const {
    return form_.engine_.GrammarIsUtf8 ? praatwiel::TextEncoding::Utf8 : praatwiel::TextEncoding::Windows1252;
  }
  QString Decode(const std::string& text) const { return praatwiel::DecodeBytes(text, GrammarEncoding()); }

  TForm3& form_;
};

TForm3::TForm3(praatwiel::DrawSource& draws, QWidget* parent)
    : QWidget(parent), engine_(draws), host_(std::make_unique<Host>(*this)) {
  setObjectName(QStringLiteral("Form3"));
  SetCaption(QStringLiteral("Bewerk Grammatica"));
  setWindowIcon(ProgramIcon());
  SetColour(this, QPalette::Window, kYellow);
  setAutoFillBackground(true);
  setFont(SansSerif(false));

  // Created in stacking order: each later control lies above the earlier ones.
  Panel2 = AddPanel(this, "Panel2", QRect(8, 400, 841, 185));
  Panel1 = AddPanel(this, "Panel1", QRect(8, 8, 841, 385));
  Panel1->setLineWidth(2);

  MemoGram = AddEditor<praatwiel::GrammarMemo>(this, "MemoGram", kMemoGramPlace, 16);
  MemoGram->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoGram->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoGram->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  Button2 = AddButton(this, "Button2", QRect(184, 360, 65, 25), QStringLiteral("&Opslaan"));
  Button3 = AddButton(this, "Button3", QRect(345, 360, 65, 25), QStringLiteral("&Save/Exit"));
  BitBtn1 = AddButton(this, "BitBtn1", QRect(101, 360, 73, 25), QStringLiteral("&Cancel"));
  BitBtn1->setIcon(CancelGlyph());
  BitBtn1->setIconSize(QSize(18, 18));
  Button4 = AddButton(this, "Button4", QRect(24, 360, 65, 25), QStringLiteral("&Laden"));
  Button1 = AddButton(this, "Button1", QRect(261, 360, 73, 25), QStringLiteral("Opslaan &Als"));

  MemoZinnen = AddEditor(this, "MemoZinnen", QRect(24, 408, 809, 113), 13);
  MemoZinnen->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MemoZinnen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemoZinnen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  Button5 = AddButton(this, "Button5", QRect(24, 552, 89, 25), QStringLiteral("&Maak Zinnen"));
  Button6 = AddButton(this, "Button6", QRect(120, 552, 97, 25), QStringLiteral("&Bewaar Zinnen"));
  Button7 = AddButton(this, "Button7", QRect(224, 552, 97, 25), QStringLiteral("&Veeg schoon"));

  Edit1 = new QLineEdit(QStringLiteral("Aantal?"), this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(24, 528, 89, 21);
  Edit1->setFont(SansSerif(true));
  SetColour(Edit1, QPalette::Base, kYellow);
  SetColour(Edit1, QPalette::Text, kRed);

  Highlighter1 = new GrammarHighlighter(MemoGram);
  Navigator1 = new GrammarNavigator(MemoGram);
  Fixes1 = new GrammarFixes(static_cast<praatwiel::GrammarMemo*>(MemoGram));
  Voorbeeldzinnen = new TVoorbeeldzinnen(MemoGram, this);
  OntleedZin = new TOntleedZin(MemoGram, this);
  Statistiek = new TStatistiek(MemoGram, this);

  // At the foot of the grammar's own area, only while it is open: the file
  // buttons below stay in sight and within reach.
  FindBar1 = new FindBar(MemoGram, this);
  connect(FindBar1, &FindBar::OpenChanged, this, [this](bool open) {
    const QRect designed = kMemoGramPlace;
    const int bar = open ? kFindBarHeight : 0;
    MemoGram->setGeometry(designed.adjusted(0, 0, 0, -bar));
    FindBar1->setGeometry(designed.left(), designed.bottom() + 1 - bar, designed.width(), bar);
    MemoGram->ensureCursorVisible();
  });
  const struct {
    QKeySequence keys;
    void (FindBar::*command)();
  } find_keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_F), &FindBar::OpenFind},
      {QKeySequence(Qt::CTRL | Qt::Key_H), &FindBar::OpenReplace},
  };
  for (const auto& key : find_keys) {
    connect(new QShortcut(key.keys, this), &QShortcut::activated, FindBar1, key.command);
  }
  connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, FindBar1, [this] {
    if (!FindBar1->isVisible()) FindBar1->OpenFind();
    FindBar1->FindNext();
  });
  connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, FindBar1,
          [this] { FindBar1->FindPrevious(); });
  // The manual explains this window.
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, [] { Form1->Handleiding1Click(); });
  // The title shows the desktop's mark while the grammar has unsaved changes.
  connect(MemoGram->document(), &QTextDocument::modificationChanged, this, &QWidget::setWindowModified);
  // A grammar file dropped on the window opens.
  setAcceptDrops(true);

  QWidget* const tab_order[] = {MemoGram, Button4, BitBtn1, Button2, Button1, Button3,
                                MemoZinnen, Button5, Button6, Button7, Edit1};
  for (std::size_t i = 0; i + 1 < std::size(tab_order); ++i) setTabOrder(tab_order[i], tab_order[i + 1]);

  connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
  connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
  connect(Button5, &QPushButton::clicked, this, &TForm3::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TForm3::Button6Click);
  connect(Button7, &QPushButton::clicked, this, &TForm3::Button7Click);

  const QRect place = praatwiel::DesignedPlace(437, 26, 870, 627);
  move(place.topLeft());
  resize(praatwiel::ClientSizeFor(place.width(), place.height()));
}

TForm3::~TForm3() = default;

QString ResultFileName(const QString& grammar_path) {
  std::string r = praatwiel::ReverseText(praatwiel::PathBytes(grammar_path));
  r = praatwiel::Substitute(r, "acitammarg", "", 1);
  r = praatwiel::ReverseText(r);
  return QFile::decodeName(QByteArray::fromStdString(r)) + QStringLiteral("resultaat");
}

void TForm3::GotoGrammarLine() {
  praatwiel::EditorCaretToLine(MemoGram, Form1->CurrentLine);
  MemoGram->viewport()->repaint();
  MemoGram->setFocus();
}

void TForm3::keyPressEvent(QKeyEvent* event) {
  // Esc is the Cancel button's key, except in the two editors, which keep it.
  const QWidget* focus = focusWidget();
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && focus != MemoGram &&
      focus != MemoZinnen) {
    BitBtn1->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm3::FocusGrammar() {
  praatwiel::BringToFront(this);
  MemoGram->setFocus();
}

QString TForm3::Caption() const {
  QString caption = windowTitle();
  caption.chop(3);
  return caption.replace(QStringLiteral("[*][*]"), QStringLiteral("[*]"));
}

void TForm3::SetCaption(const QString& caption) {
  // "[*]" marks where the desktop's sign of unsaved changes goes; one that
  // the caption holds itself is doubled, so that it shows as it is.
  QString title = caption;
  setWindowTitle(title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")) + QStringLiteral("[*]"));
}

void TForm3::SetGrammarFile(const QString& path) {
  Form1->GrammarFile = path;
  SetCaption(path);
  MarkGrammarUnchanged();
}

void TForm3::OpenGrammarFile(const QString& path) {
  Form1->GrammarFile = path;
  SetCaption(path);
  praatwiel::EditorLoadFromFile(MemoGram, path);
  Form1->RecentFiles1->Add(path);
}

void TForm3::ForgetGrammarFile() { Form1->GrammarFile.clear(); }

void TForm3::StartNewText(NewText text) {
  praatwiel::EditorClear(MemoGram);
  MemoGram->setFocus();
  if (text == NewText::Template) {
    FillTemplate();
  } else {
    praatwiel::EditorSetText(MemoGram, QStringLiteral("ZINNEN"));
  }
  MarkGrammarUnchanged();
}

bool TForm3::GrammarChanged() const { return MemoGram->document()->isModified(); }

void TForm3::MarkGrammarUnchanged() { MemoGram->document()->setModified(false); }

bool TForm3::SentencesChanged() const { return MemoZinnen->document()->isModified(); }

namespace {

// Whether a command may go on after the question of `text`, `save` being the
// answer "Opslaan".
template <class Save>
bool MayGoOnAfterAsking(const QString& text, Save save) {
  switch (praatwiel::AskToSave(text)) {
    case praatwiel::SaveAnswer::Save: return save();
    case praatwiel::SaveAnswer::Discard: return true;
    case praatwiel::SaveAnswer::Cancel: break;
  }
  return false;
}

}  // namespace

bool TForm3::MaySetGrammarAside() {
  return !GrammarChanged() || MayGoOnAfterAsking(kGrammarQuestion, [this] { return SaveGrammar(); });
}

bool TForm3::MayClose() {
  return MaySetGrammarAside() &&
         (!SentencesChanged() || MayGoOnAfterAsking(kSentencesQuestion, [this] { return SaveSentences(); }));
}

void TForm3::WriteGrammar(const QString& path) {
  RefuseExamples(path);
  praatwiel::EditorSaveToFile(MemoGram, path);
  Form1->RecentFiles1->Add(path);
}

bool TForm3::SaveGrammarAs(Extension extension) {
  const QString& current = Form1->GrammarFile;
  if (Form1->IsInstalledExample(current) ? !ChooseInDocuments(current, FileKind::Grammar)
                                         : !Form1->SaveDialog1.Execute()) {
    return false;
  }
  const QString& chosen = Form1->SaveDialog1.FileName;
  const QString path = extension == Extension::OnChosenName ? AddGrammarExtension(chosen) : chosen;
  WriteGrammar(path);
  // The window names the new file only once it is written: a save that
  // fails leaves the window with the file it had.
  SetGrammarFile(path);
  return true;
}

bool TForm3::SaveGrammar(Extension extension) {
  return praatwiel::Succeeds([this, extension] {
    const QString file = Form1->GrammarFile;
    // An installed example is a template: its own file stays as it is.
    if (file.isEmpty() || Form1->IsInstalledExample(file)) return SaveGrammarAs(extension);
    // The file keeps the extension even when the write then fails; the
    // caption keeps the name as it was opened.
    if (extension == Extension::OnGrammarFile) Form1->GrammarFile = AddGrammarExtension(file);
    const QString path = Form1->GrammarFile;
    WriteGrammar(path);
    MarkGrammarUnchanged();
    praatwiel::ShowPlainBox(QStringLiteral("Opgeslagen in [") + path + QStringLiteral("]"));
    return true;
  });
}

bool TForm3::SaveGrammar() { return SaveGrammar(Extension::OnChosenName); }

bool TForm3::SaveSentences() {
  return praatwiel::Succeeds([this] {
    QString name = ResultFileName(Form1->GrammarFile);
    const auto choose_other_place = [&name] {
      if (!ChooseInDocuments(name, FileKind::Sentences)) return false;
      name = Form1->SaveDialog1.FileName;
      RefuseExamples(name);
      return true;
    };
    if (Form1->IsInstalledExample(Form1->GrammarFile) && !choose_other_place()) return false;
    for (;;) {
      // The message comes first, so it shows also when the writing then fails.
      praatwiel::ShowInformationBox(QStringLiteral("De zinnen worden opgeslagen in [") + name + QStringLiteral("]."));
      try {
        praatwiel::EditorSaveToFile(MemoZinnen, name);
        break;
      } catch (const praatwiel::PlatformFault& fault) {
        // Beside a grammar in a folder that is not one's own the sentences
        // cannot be: the fault, then the dialog for another place.
        if (MayWriteAt(name)) throw;
        praatwiel::ShowFault(fault.what());
        if (!choose_other_place()) return false;
      }
    }
    MemoZinnen->document()->setModified(false);
    return true;
  });
}

void TForm3::Button4Click() {
  praatwiel::RunGuarded(this, [this] {
    if (!MaySetGrammarAside()) return;
    if (QFileInfo(Form1->GrammarFile).isFile()) {
      praatwiel::EditorLoadFromFile(MemoGram, Form1->GrammarFile);
      Form1->RecentFiles1->Add(Form1->GrammarFile);
      return;
    }
    praatwiel::ShowErrorBox(QStringLiteral("File bestaat nog niet...\n\rVoer regels in..."));
    StartNewText(NewText::Template);
  });
}

void TForm3::BitBtn1Click() {
  praatwiel::RunGuarded(this, [this] {
    ForgetGrammarFile();
    close();
  });
}

void TForm3::Button2Click() {
  praatwiel::RunGuarded(this, [this] { SaveGrammar(); });
}

void TForm3::Button1Click() {
  praatwiel::RunGuarded(this, [this] { SaveGrammarAs(Extension::OnChosenName); });
}

void TForm3::Button3Click() {
  praatwiel::RunGuarded(this, [this] {
    // A cancelled dialog keeps the window and its text: nothing was saved,
    // so nothing may be thrown away.
    if (!SaveGrammar(Extension::OnGrammarFile)) return;
    praatwiel::EditorClear(MemoGram);
    MarkGrammarUnchanged();
    ForgetGrammarFile();
    close();
  });
}

void TForm3::Button5Click() {
  praatwiel::RunGuarded(this, [this] {
    // Gone again before a fault of the run is shown.
    const BusyCursor busy;
    engine_.MakeSentences(*host_);
  });
}

void TForm3::Button6Click() {
  praatwiel::RunGuarded(this, [this] { SaveSentences(); });
}

void TForm3::Button7Click() {
  praatwiel::RunGuarded(this, [this] {
    praatwiel::EditorClear(MemoZinnen);
    // An empty list has nothing left to lose.
    MemoZinnen->document()->setModified(false);
  });
}
