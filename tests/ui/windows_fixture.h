// What the window tests share: the program's windows made anew for every
// test with scripted dialogs and a fixed seed, and the helpers that more
// than one of them uses.
#pragma once

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCursor>

#include <cstdint>
#include <memory>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_dialogs.h"
#include "platform.h"
#include "praatwiel/random.h"
#include "program_windows.h"
#include "windows.h"

inline const QString kNotYet = QStringLiteral("File bestaat nog niet...\n\rVoer regels in...");

inline const QStringList kTemplate = {
    "ZINNEN",
    "",
    "// Beginsymbool, bijvoorbeeld: START : [kans] X, Y, Z. ",
    "",
    "// Hulpsymbolen, bijvoorbeeld: X : [kans] A, B; [kans] C. ",
    "",
    "// Eindsymbolen, bijvoorbeeld: A : [kans] *x; [kans]*y; [kans] *z. ",
    "",
};

inline QStringList Lines(const QPlainTextEdit* editor) { return editor->toPlainText().split(QLatin1Char('\n')); }

inline int LineOfCaret(const QPlainTextEdit* editor) { return editor->textCursor().blockNumber(); }

inline constexpr std::uint64_t kSeed = 20240611;

// Every window test class derives from this one.  Qt Test runs these slots
// for the derived class as its own: each test begins with the windows as
// the program starts them, and ends with them gone.  A test class that needs
// more before each test has an init() of its own that calls this one first.
class WindowsFixture : public QObject {
  Q_OBJECT

 protected slots:
  // As the main block does: only the main window ends the program.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() {
    generator_ = std::make_unique<praatwiel::Generator>(kSeed);
    fake_ = std::make_unique<FakeDialogs>();
    dir_ = std::make_unique<QTemporaryDir>();
    windows_ = std::make_unique<ProgramWindows>(*generator_);
    Form1->show();
  }

  void cleanup() {
    windows_.reset();
    fake_.reset();
    dir_.reset();
  }

 protected:
  // The offscreen platform has no window manager to activate the window.
  static void BringUpEditor() {
    praatwiel::BringToFront(Form3);
    QApplication::setActiveWindow(Form3);
  }

  static void Click(int button) {
    switch (button) {
      case 1: Form3->Button1->click(); break;
      case 2: Form3->Button2->click(); break;
      case 3: Form3->Button3->click(); break;
      case 6: Form3->Button6->click(); break;
    }
  }

  // Gives a folder other rights for as long as it lives.
  class FolderRights {
   public:
    FolderRights(const QString& folder, mode_t mode) : path_(QFile::encodeName(folder)) {
      struct stat before {};
      ::stat(path_.constData(), &before);
      old_ = before.st_mode & 07777;
      ::chmod(path_.constData(), mode);
    }
    ~FolderRights() { ::chmod(path_.constData(), old_); }

   private:
    QByteArray path_;
    mode_t old_ = 0700;
  };

  struct Outcome {
    QStringList boxes;
    QString grammar_file;
    QString caption;
    bool folder_refused = false;
    QString failure;  // what went wrong in the child
    // The file dialogs shown: "FILTER_INDEX PROPOSED_NAME" each.
    QStringList dialogs;
  };

  Outcome Observe(const QString& folder) const {
    QFile probe(folder + QStringLiteral("/proef"));
    const bool refused = !probe.open(QIODevice::WriteOnly);
    if (!refused) probe.remove();
    QStringList dialogs;
    for (const ShownDialog& dialog : fake_->dialogs) {
      dialogs << QStringLiteral("%1 %2").arg(dialog.filter_index).arg(dialog.file_name);
    }
    return {fake_->Texts(), Form1->GrammarFile, Form3->Caption(), refused, {}, dialogs};
  }

  // Runs a command as a user whom `folder` refuses a new file.  Root is
  // refused nothing, so as root the command runs in a child process with the
  // rights of nobody, and what it showed comes back through a pipe; nullopt
  // when that child cannot drop its rights.
  template <class Command>
  std::optional<Outcome> AsUserWithoutRightsOn(const QString& folder, Command command) {
    if (::geteuid() != 0) {
      command();
      return Observe(folder);
    }
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_ends[0]);
      const gid_t nobody_group = 65534;
      const uid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody_group, nobody_group, nobody_group) != 0 ||
          ::setresuid(nobody, nobody, nobody) != 0) {
        ::_exit(3);
      }
      command();
      const Outcome seen = Observe(folder);
      QByteArray bytes;
      QDataStream out(&bytes, QIODevice::WriteOnly);
      out << seen.boxes << seen.grammar_file << seen.caption << seen.folder_refused << seen.dialogs;
      for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(pipe_ends[1], bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0) ::_exit(4);
        done += n;
      }
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    ::close(pipe_ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return Outcome{{}, {}, {}, false, QStringLiteral("no child process"), {}};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return Outcome{{}, {}, {}, false, QStringLiteral("the child process ended with status %1").arg(status), {}};
    }
    Outcome seen;
    QDataStream in(bytes);
    in >> seen.boxes >> seen.grammar_file >> seen.caption >> seen.folder_refused >> seen.dialogs;
    return seen;
  }

  std::unique_ptr<praatwiel::Generator> generator_;
  std::unique_ptr<FakeDialogs> fake_;
  std::unique_ptr<ProgramWindows> windows_;
  std::unique_ptr<QTemporaryDir> dir_;
};
