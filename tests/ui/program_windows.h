// The program's four windows, made in the program's order and put in its
// window variables, and gone again with this object, so that every test
// starts from windows as the program starts them.
#pragma once

#include "about_box.h"
#include "grammar_editor.h"
#include "help_window.h"
#include "main_window.h"
#include "praatwiel/random.h"
#include "windows.h"

class ProgramWindows {
 public:
  explicit ProgramWindows(praatwiel::DrawSource& draws = praatwiel::ProcessGenerator()) {
    Form1 = new TForm1;
    AboutBox = new TAboutBox;
    Form3 = new TForm3(draws);
    Form5 = new TForm5;
  }
  ~ProgramWindows() {
    delete Form5;
    delete Form3;
    delete AboutBox;
    delete Form1;
    Form1 = nullptr;
    AboutBox = nullptr;
    Form3 = nullptr;
    Form5 = nullptr;
  }
  ProgramWindows(const ProgramWindows&) = delete;
  ProgramWindows& operator=(const ProgramWindows&) = delete;
};
