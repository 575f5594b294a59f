// What the program does with its command line and its language as it starts.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

class QTranslator;

namespace praatwiel {

struct StartRequest {
  enum class Kind {
    Run,      // the windows, with `file` opened when it is not empty
    Help,     // the usage on standard output
    Version,  // name and version on standard output
    Wrong,    // `message` and the usage on standard error
  };
  Kind kind = Kind::Run;
  QString file;
  QString message;
};

// The arguments after Qt has taken its own (-platform, -display and the
// like), the program's name first.  A file comes back as an absolute path;
// a file: address as the file it names.  "--" ends the options.
StartRequest ReadArguments(const QStringList& arguments);

// Whether the raw command line asks for the usage or the version, which need
// no display: looked at before Qt opens one.
StartRequest::Kind ReadEarlyArguments(int argc, char** argv);

QString Usage();
QString VersionText();

// Qt's own translation (its dialogs, the editors' context menus) for the
// language of `locale`, or nullptr where Qt has none.  The program's own
// texts set every caption themselves and do not change with it.
std::unique_ptr<QTranslator> LoadQtTranslation(const QLocale& locale);

}  // namespace praatwiel
