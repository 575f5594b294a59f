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

  // The engine of "Maak Zinnen": its table and lines live as long as the window.
  praatwiel::Engine& engine() { return engine_; }

  // Caret of MemoGram at the start of line Form1->CurrentLine, and the focus.
  void GotoGrammarLine();

  // This window in front and active, with the keyboard in MemoGram.
  void FocusGrammar();

  // Whether MemoGram holds changes that are not saved; a text the program
  // wrote itself (a template) holds nothing of the user's.
  bool GrammarChanged() const;
  void MarkGrammarUnchanged();
  // Whether MemoZinnen holds sentences or typing that were never saved.
  bool SentencesChanged() const;

  // Before MemoGram's text is replaced: asks, when it holds changes, whether
  // to save them.  True when the command may go on: nothing to lose, the
  // changes saved, or the user let them go.
  bool MaySetGrammarAside();
  // Before the program ends: the same for the grammar, then for the sentences.
  bool MayClose();

  // "Opslaan" and "Bewaar Zinnen": true once the file is written; a fault
  // is shown, and gives false.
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

  // "Opslaan Als", and "Opslaan" where it asks for a name.
  bool SaveGrammarAs();
  // Saves MemoGram under `path`, which becomes the grammar file.
  void SaveGrammarTo(const QString& path);

  praatwiel::Engine engine_;
  std::unique_ptr<Host> host_;
};

// The result file beside a grammar file: the path without its last
// "grammatica" (case-sensitive), followed by "resultaat".
QString ResultFileName(const QString& grammar_path);
