// The grammar editor window: the grammar with its file buttons above, the
// count field, the sentence list and its buttons below.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

#include "praatwiel/engine.h"
#include "praatwiel/random.h"

class FindBar;
class GrammarFixes;
class GrammarHighlighter;
class GrammarNavigator;
class TOntleedZin;
class TStatistiek;
class TVoorbeeldzinnen;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  // The runs draw from `draws`; the program passes the process generator.
  explicit TForm3(praatwiel::DrawSource& draws = praatwiel::ProcessGenerator(), QWidget* parent = nullptr);
  ~TForm3() override;

  QLabel* Panel2 = nullptr;
  QLabel* Panel1 = nullptr;
  QPlainTextEdit* MemoGram = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button1 = nullptr;
  QPlainTextEdit* MemoZinnen = nullptr;
  QPushButton* Button5 = nullptr;
  QPushButton* Button6 = nullptr;
  QPushButton* Button7 = nullptr;
  QLineEdit* Edit1 = nullptr;
  // Ctrl+F and Ctrl+H: find and replace in MemoGram.
  FindBar* FindBar1 = nullptr;
  // MemoGram's colours.
  GrammarHighlighter* Highlighter1 = nullptr;
  // F12, Ctrl+click, Alt+Left and Ctrl+Space in MemoGram.
  GrammarNavigator* Navigator1 = nullptr;
  // The quick fixes in MemoGram's context menu.
  GrammarFixes* Fixes1 = nullptr;
  // Five sentences of the text in MemoGram, in a window of their own.
  TVoorbeeldzinnen* Voorbeeldzinnen = nullptr;
  // How the grammar in MemoGram makes one sentence, in a window of its own.
  TOntleedZin* OntleedZin = nullptr;
  // The grammar in MemoGram counted, in a window of its own.
  TStatistiek* Statistiek = nullptr;

  // The engine of "Maak Zinnen": its table and lines live as long as the window.
  praatwiel::Engine& engine() { return engine_; }

  // Caret of MemoGram at the start of line Form1->CurrentLine, and the focus.
  void GotoGrammarLine();

  // This window in front and active, with the keyboard in MemoGram.
  void FocusGrammar();

  // The window's caption as the commands set it.  The title itself carries
  // the desktop's place for the mark of unsaved changes as well.
  QString Caption() const;

  // The grammar's file (Form1->GrammarFile, empty while there is none), the
  // caption that names it and whether MemoGram holds unsaved changes change
  // only through these and the saves below, so that every command that
  // starts, opens, saves or lets go of a grammar leaves them alike.

  // MemoGram's text is `path`'s, with nothing in it left to save: just
  // written there, or a new grammar the program starts under that name.
  void SetGrammarFile(const QString& path);
  // `path` becomes the grammar's file and its text is read into MemoGram.
  // The caption names it before the text is read, so a box about the file
  // shows with its name; a file that cannot be read leaves the text as it
  // was, with its changes still to be asked for.
  void OpenGrammarFile(const QString& path);
  // Cancel and Save/Exit let the file go.  The caption goes on naming the
  // text the window had, and changes in that text are still asked for.
  void ForgetGrammarFile();

  // MemoGram starts over with a text of the program's: the template of a new
  // grammar, or the first line alone.  It holds nothing of the user's.
  enum class NewText { Template, FirstLine };
  void StartNewText(NewText text);

  // Whether MemoGram holds changes that are not saved.
  bool GrammarChanged() const;
  // Whether MemoZinnen holds sentences or typing that were never saved.
  bool SentencesChanged() const;

  // Before MemoGram's text is replaced: asks, when it holds changes, whether
  // to save them.  True when the command may go on: nothing to lose, the
  // changes saved, or the user let them go.
  bool MaySetGrammarAside();
  // Before the program ends: the same for the grammar, then for the sentences.
  bool MayClose();

  // "Opslaan", also the answer to the question about unsaved work: the
  // grammar's file, or "Opslaan Als" where there is none or it is an
  // installed example.  "Bewaar Zinnen": the result file beside the grammar.
  // True once the file is written; a fault is shown, and gives false.
  bool SaveGrammar();
  bool SaveSentences();

 public slots:
  void Button4Click();   // "Laden"
  void BitBtn1Click();   // "Cancel", also Esc
  void Button2Click();   // "Opslaan"
  void Button1Click();   // "Opslaan Als"
  void Button3Click();   // "Save/Exit"
  void Button5Click();   // "Maak Zinnen"
  void Button6Click();   // "Bewaar Zinnen"
  void Button7Click();   // "Veeg schoon"

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Host;

  // Which name a save gives the grammar's extension: "Opslaan" and "Opslaan
  // Als" the name chosen in the dialog, "Save/Exit" the grammar's file.
  enum class Extension { OnChosenName, OnGrammarFile };
  // The one save of the grammar, for every command that saves it.
  bool SaveGrammar(Extension extension);
  // "Opslaan Als", and a save that must ask for a name; throws its fault.
  bool SaveGrammarAs(Extension extension);
  // Writes MemoGram to `path`; a path among the installed examples is
  // turned down first.
  void WriteGrammar(const QString& path);
  void MarkGrammarUnchanged();
  void SetCaption(const QString& caption);

  praatwiel::Engine engine_;
  std::unique_ptr<Host> host_;
};

// The result file beside a grammar file: the path without its last
// "grammatica" (case-sensitive), followed by "resultaat".
QString ResultFileName(const QString& grammar_path);
