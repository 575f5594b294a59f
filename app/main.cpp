// Praatwiel: makes random sentences from a grammar with chances.
#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <future>
#include <memory>

#include "windows.h"
#include "platform.h"
#include "main_window.h"
#include "about_box.h"
#include "grammar_editor.h"
#include "help_window.h"
#include "program_start.h"
#include "recent_files.h"

namespace {

void Print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// The usage or the version, asked for or owed after a wrong command line.
int Answer(const praatwiel::StartRequest& request) {
  switch (request.kind) {
    case praatwiel::StartRequest::Kind::Help: Print(stdout, praatwiel::Usage()); return 0;
    case praatwiel::StartRequest::Kind::Version: Print(stdout, praatwiel::VersionText()); return 0;
    case praatwiel::StartRequest::Kind::Wrong:
      Print(stderr, request.message + praatwiel::Usage());
      return 2;
    case praatwiel::StartRequest::Kind::Run: break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Usage and version need no display: answered before Qt looks for one.
  if (const auto early = praatwiel::ReadEarlyArguments(argc, argv); early != praatwiel::StartRequest::Kind::Run) {
    return Answer({early, {}, {}});
  }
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
  const praatwiel::StartRequest request = praatwiel::ReadArguments(QApplication::arguments());
  if (request.kind != praatwiel::StartRequest::Kind::Run) return Answer(request);
  // Qt's own texts (the file and print dialogs, the editors' menus) in the
  // user's language; the program's own are Dutch whatever it is.
  const std::unique_ptr<QTranslator> qt_texts = praatwiel::LoadQtTranslation(QLocale::system());
  if (qt_texts) QApplication::installTranslator(qt_texts.get());
  // The recent grammars are kept from one start to the next, in
  // ~/.config/praatwiel/Praatwiel.conf.
  QSettings settings(QStringLiteral("praatwiel"), QStringLiteral("Praatwiel"));
  praatwiel::SetSettings(&settings);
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
  // A file named on the command line opens as Openen opens it, once the
  // event loop runs, so that a box about it comes up over a window that is
  // there.
  if (!request.file.isEmpty()) {
    QTimer::singleShot(0, Form1, [file = request.file] { Form1->OpenFile(file, Form1); });
  }

  const int result = QApplication::exec();

  delete Form5;
  delete Form3;
  delete AboutBox;
  delete Form1;
  praatwiel::SetSettings(nullptr);
  return result;
}
