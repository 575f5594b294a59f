// The main window: pictures, the main menu and the file commands that start,
// open and bring up a grammar.
#pragma once

#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform.h"

class QAction;
class QLabel;
class THandleiding;
class TWerkblad;
namespace praatwiel {
class RecentFiles;
}
class QMenu;
class QMenuBar;

// The main window's pictures, decoded.  Made apart from the window, so that
// the program can decode them on another thread while it starts, even before
// the application object exists.
struct Form1Pictures {
  QImage image1, image2, image3;
  static Form1Pictures Load();
};

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr, Form1Pictures pictures = Form1Pictures::Load());
  ~TForm1() override;

  QMenuBar* MainMenu1 = nullptr;
  QMenu* Bestand2 = nullptr;
  QAction* Nieuw1 = nullptr;
  QAction* Openen2 = nullptr;
  QAction* Afdrukken1 = nullptr;
  QAction* Exporteren1 = nullptr;
  QAction* Werkblad1 = nullptr;
  QAction* Sluiten2 = nullptr;
  // The grammars opened or saved last, kept from one start to the next.
  QMenu* RecenteBestanden1 = nullptr;
  praatwiel::RecentFiles* RecentFiles1 = nullptr;
  QAction* Op1 = nullptr;
  QMenu* Help1 = nullptr;
  QAction* Help2 = nullptr;
  QAction* OverRijmpot1 = nullptr;
  QAction* Handleiding1 = nullptr;
  QMenu* Grammatica1 = nullptr;
  QAction* Voorbeeldzinnen1 = nullptr;
  QAction* OntleedZin1 = nullptr;
  QAction* Statistiek1 = nullptr;

  QLabel* Image1 = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* Image3 = nullptr;

  praatwiel::TFileDialog SaveDialog1;
  praatwiel::TFileDialog OpenDialog1;
  praatwiel::TFileDialog PdfDialog1;

  // The installed example grammars, which the program only reads; empty
  // where there are none (in a build tree).
  QString InstalledExamples;
  // True for a file in the installed examples' folder: it serves as a
  // template, and its saves go elsewhere.
  bool IsInstalledExample(const QString& path) const;
  // Where the save dialog proposes `file_name` for a file that may not be
  // written where it would go: the user's documents folder, or the home
  // folder where there is none.
  static QString InDocuments(const QString& file_name);

  // Full path of the current grammar file; empty when none is chosen.  Set
  // by Form3 together with its caption (TForm3::SetGrammarFile and its kin).
  QString GrammarFile;
  // The grammar line the parser is working on (0-based), for the caret.
  std::int32_t CurrentLine = 0;

  // The manual, made when it is first asked for.
  THandleiding* Handleiding() const { return handleiding_.get(); }
  // The worksheet dialog, made when it is first asked for.
  TWerkblad* Werkblad() const { return werkblad_.get(); }

  // Asks where a PDF file named `name` goes: proposed beside the grammar,
  // or in the documents folder for an example or where there is no grammar
  // file; ".pdf" is added to a name without it.  Nothing when the user
  // cancels.
  std::optional<QString> AskForPdf(const QString& name);

  // Opens `path` as Openen opens the file chosen in its dialog, asking
  // first about unsaved work; its boxes come up over `window`.  For a file
  // named on the command line, dropped on a window or chosen among the
  // recent ones.
  void OpenFile(const QString& path, QWidget* window);

 public slots:
  void Nieuw1Click();
  void Openen2Click();
  void Afdrukken1Click();
  void Exporteren1Click();
  void Werkblad1Click();
  void Sluiten2Click();
  void Op1Click();
  void Help2Click();
  void OverRijmpot1Click();
  void Handleiding1Click();
  void Voorbeeldzinnen1Click();
  void OntleedZin1Click();
  void Statistiek1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Connects a menu item to its command.
  void AddCommand(QAction* action, void (TForm1::*command)());
  // Openen after the dialog, or after whatever else names the file: nothing
  // when `choose` gives nothing.
  void OpenGrammar(QWidget* window, const std::function<std::optional<QString>()>& choose);
  // The recent files' items, as the list stands.
  void FillRecentFiles();

  std::unique_ptr<THandleiding> handleiding_;
  std::unique_ptr<TWerkblad> werkblad_;
};

// The path with ".grammatica" added unless it holds that text anywhere
// (case-sensitive).
QString AddGrammarExtension(const QString& path);

// The folder where Openen starts, given the folder of the program itself: the
// installed example grammars, ../share/praatwiel/examples seen from the
// program, when that folder is there; otherwise the program's own folder,
// beside which a build tree keeps them.
QString ExamplesFolder(const QString& program_folder);
// The installed examples' folder when it is there, otherwise empty.
QString InstalledExamplesFolder(const QString& program_folder);

// Appends the new-grammar template to MemoGram of Form3 and puts the caret on
// the empty line below the start-rule example.
void FillTemplate();

// The program's 24 x 24 icon, which every window of the program carries.
QIcon ProgramIcon();

// A window of the grammar editor's helpers (Voorbeeldzinnen, Ontleed zin,
// Statistiek, the manual) in the program's look: its object name and title,
// the icon, the yellow ground and the sans-serif font.  Like every window of
// the program it closes on Esc and opens a grammar file dropped on it.
void DressHelperWindow(QWidget* window, const QString& name, const QString& title);

// Esc closes the window, from whatever control in it has the focus.
void CloseOnEscape(QWidget* window);
