// Praatwiel: makes random sentences from a grammar with chances.
#include <QApplication>

#include <future>

#include "windows.h"
#include "platform.h"
#include "main_window.h"
#include "about_box.h"
#include "grammar_editor.h"
#include "help_window.h"

int main(int argc, char** argv) {
  // The menu belongs in the window, as designed; asking the desktop for a
  // global menu bar first costs a round trip to the session bus at start-up.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  // While the application object connects to the display, another thread
  // reads the font configuration and decodes the main window's pictures:
  // each takes a while, and none needs the others.
  std::future<Form1Pictures> pictures = std::async(std::launch::async, [] {
    praatwiel::ReadFontConfiguration();
    return Form1Pictures::Load();
  });
  QApplication application(argc, argv);
  // Only the main window ends the program; the others merely hide.
  QApplication::setQuitOnLastWindowClosed(false);
  // Every window of the program carries its icon, boxes and dialogs too.
  QApplication::setWindowIcon(ProgramIcon());
  // Qt reads its font list from fontconfig once that has its configuration.
  pictures.wait();
  praatwiel::LoadProgramFonts();

  // The windows are made in this order and only the main window is shown.
  // It is shown as soon as it exists: the others stay hidden, and no event is
  // handled before all four are there.
  Form1 = new TForm1(nullptr, pictures.get());
  Form1->show();
  AboutBox = new TAboutBox;
  Form3 = new TForm3;
  Form5 = new TForm5;

  const int result = QApplication::exec();

  delete Form5;
  delete Form3;
  delete AboutBox;
  delete Form1;
  return result;
}
