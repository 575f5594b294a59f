// Praatwiel: makes random sentences from a grammar with chances.
#include <QApplication>

#include "forms.h"
#include "platform.h"
#include "unit1.h"
#include "unit2.h"
#include "unit3.h"
#include "unit5.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Only the main window ends the program; the others merely hide.
  QApplication::setQuitOnLastWindowClosed(false);
  praatwiel::LoadProgramFonts();

  Form1 = new TForm1;
  AboutBox = new TAboutBox;
  Form3 = new TForm3;
  Form5 = new TForm5;

  Form1->show();
  const int result = QApplication::exec();

  delete Form5;
  delete Form3;
  delete AboutBox;
  delete Form1;
  return result;
}
