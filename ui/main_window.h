// The main window: pictures, the main menu and the file commands that start,
// open and bring up a grammar.
#pragma once

#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QString>

#include <cstdint>

#include "platform.h"

class QAction;
class QLabel;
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

  QMenuBar* MainMenu1 = nullptr;
  QMenu* Bestand2 = nullptr;
  QAction* Nieuw1 = nullptr;
  QAction* Openen2 = nullptr;
  QAction* Sluiten2 = nullptr;
  QAction* Op1 = nullptr;
  QMenu* Help1 = nullptr;
  QAction* Help2 = nullptr;
  QAction* OverRijmpot1 = nullptr;

  QLabel* Image1 = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* Image3 = nullptr;

  praatwiel::TFileDialog SaveDialog1;
  praatwiel::TFileDialog OpenDialog1;

  // Full path of the current grammar file; empty when none is chosen.
  QString GrammarFile;
  // The grammar line the parser is working on (0-based), for the caret.
  std::int32_t CurrentLine = 0;

 public slots:
  void Nieuw1Click();
  void Openen2Click();
  void Sluiten2Click();
  void Op1Click();
  void Help2Click();
  void OverRijmpot1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// The path with ".grammatica" added unless it holds that text anywhere
// (case-sensitive).
QString AddGrammarExtension(const QString& path);

// The folder where Openen starts, given the folder of the program itself: the
// installed example grammars, ../share/praatwiel/examples seen from the
// program, when that folder is there; otherwise the program's own folder,
// beside which a build tree keeps them.
QString ExamplesFolder(const QString& program_folder);

// Appends the new-grammar template to MemoGram of Form3 and puts the caret on
// the empty line below the start-rule example.
void FillTemplate();

// The program's 24 x 24 icon, which every window of the program carries.
QIcon ProgramIcon();
