/*
 * Turns the command line into a StartRequest in two passes that share IsHelp. ReadEarlyArguments
 * scans the raw argv and yields only Help, Version or Run; ReadArguments goes over a list of
 * arguments, where an unknown option or a second file also gives Wrong. Both begin at index 1,
 * past the program's name, and take no options after "--". LoadQtTranslation stands apart from
 * both.
 */
#include "program_start.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QUrl>

#include <cstring>

namespace praatwiel {

namespace {

bool IsHelp(const QString& argument) { return argument == QStringLiteral("-h") || argument == QStringLiteral("--help"); }

}  // namespace

QString Usage() {
  return QStringLiteral(
      "Gebruik: Praatwiel [BESTAND]\n"
      "         Praatwiel -h | --help\n"
      "         Praatwiel --version\n"
      "Maakt willekeurige zinnen uit een grammatica met kansen. Met BESTAND opent\n"
      "Praatwiel dat grammaticabestand in de editor, zoals Bestand > Openen doet;\n"
      "zonder BESTAND begint het met alleen het hoofdvenster.\n"
      "  -h, --help   toont deze uitleg\n"
      "  --version    toont naam en versie\n"
      "  --           wat volgt is een bestandsnaam, ook als die met - begint\n"
      "Qt's eigen opties, zoals -platform en -display, werken ook.\n");
}

QString VersionText() { return QStringLiteral("Praatwiel " PRAATWIEL_VERSION "\n"); }

// The first match wins, so "a.txt --version --help" gives Version. Unknown options pass silently
// here, since Qt's own are still among them.
StartRequest::Kind ReadEarlyArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (IsHelp(argument)) return StartRequest::Kind::Help;
    if (argument == QStringLiteral("--version")) return StartRequest::Kind::Version;
  }
  return StartRequest::Kind::Run;
}

StartRequest ReadArguments(const QStringList& arguments) {
  StartRequest request;
  QStringList files;
  // Turns false at the first "--"; a second "--" is then taken as a file name.
  bool options = true;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (options && argument == QStringLiteral("--")) {
      options = false;
    } else if (options && IsHelp(argument)) {
      return {StartRequest::Kind::Help, {}, {}};
    } else if (options && argument == QStringLiteral("--version")) {
      return {StartRequest::Kind::Version, {}, {}};
    } else if (options && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
      // A lone "-" does not get here, being one character long: it counts as a file name.
      return {StartRequest::Kind::Wrong, {}, QStringLiteral("Praatwiel: onbekende optie %1\n").arg(argument)};
    } else {
      files << argument;
    }
  }
  if (files.size() > 1) {
    return {StartRequest::Kind::Wrong, {}, QStringLiteral("Praatwiel: opent één bestand tegelijk\n")};
  }
  if (files.isEmpty()) return request;
  QString file = files.front();
  // A desktop may hand over an address instead of a path.
  if (file.startsWith(QStringLiteral("file:"))) file = QUrl(file).toLocalFile();
  // A file: address without a path has become empty by now and leaves request.file empty, as no
  // argument does. Otherwise, started in /home/a, "../b.txt" becomes /home/b.txt.
  if (!file.isEmpty()) request.file = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
  return request;
}

std::unique_ptr<QTranslator> LoadQtTranslation(const QLocale& locale) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;
  }
  return translator;
}

}  // namespace praatwiel
