#include "platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSaveFile>
#include <QScreen>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "praatwiel/lines.h"
#include "praatwiel/text.h"

// Outside the namespace: the resource's own initialiser is a global function.
static void InitPictureResources() { Q_INIT_RESOURCE(praatwiel); }

namespace praatwiel {

// ---------------------------------------------------------------------------
// Message boxes and file dialogs

namespace {

Dialogs* g_dialogs = nullptr;
QWidget* g_command_window = nullptr;

// Where a command's box or dialog belongs; outside any command, the active
// window, if there is one.
QWidget* OwnerWindow() {
  QWidget* window = g_command_window ? g_command_window : QApplication::activeWindow();
  return window ? window->window() : nullptr;
}

QtDialogs& RealDialogs() {
  static QtDialogs dialogs;
  return dialogs;
}

// The program's messages break lines with LF CR; shown, that pair is one break.
QString DisplayText(QString text) { return text.replace(QStringLiteral("\n\r"), QStringLiteral("\n")); }

}  // namespace

Dialogs& CurrentDialogs() { return g_dialogs ? *g_dialogs : RealDialogs(); }

void SetDialogs(Dialogs* dialogs) { g_dialogs = dialogs; }

QWidget* CommandWindow() { return g_command_window; }

CommandWindowScope::CommandWindowScope(QWidget* window) : previous_(g_command_window) { g_command_window = window; }

CommandWindowScope::~CommandWindowScope() { g_command_window = previous_; }

bool TFileDialog::Execute() {
  const std::optional<QString> chosen = CurrentDialogs().ExecuteFileDialog(*this);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

QMessageBox* CreateMessageBox(const MessageBoxRequest& request) {
  // Over its owner, whose icon it carries as well.
  auto* box = new QMessageBox(request.owner);
  switch (request.icon) {
    case BoxIcon::None: box->setIcon(QMessageBox::NoIcon); break;
    case BoxIcon::Error: box->setIcon(QMessageBox::Critical); break;
    case BoxIcon::Information: box->setIcon(QMessageBox::Information); break;
  }
  box->setWindowTitle(request.caption);
  box->setTextFormat(Qt::PlainText);
  box->setText(DisplayText(request.text));
  // With a single button Enter, Esc and the close box all answer it.
  QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box->setDefaultButton(ok);
  box->setEscapeButton(ok);
  return box;
}

QMessageBox* CreateSaveQuestionBox(const SaveQuestion& question) {
  auto* box = new QMessageBox(question.owner);
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(question.caption);
  box->setTextFormat(Qt::PlainText);
  box->setText(DisplayText(question.text));
  QPushButton* save = box->addButton(QStringLiteral("&Opslaan"), QMessageBox::AcceptRole);
  box->addButton(QStringLiteral("&Niet opslaan"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box->addButton(QStringLiteral("&Annuleren"), QMessageBox::RejectRole);
  box->setDefaultButton(save);
  // Esc and the close box keep the work and the program as they are.
  box->setEscapeButton(cancel);
  return box;
}

namespace {

// Masks match names without regard to case, as on the system the program was
// designed for: "*.Grammatica" also lists "x.grammatica".
QString CaseFreeMask(const QString& mask) {
  QString out;
  for (const QChar c : mask) {
    if (c.isLetter() && c.toLower() != c.toUpper()) {
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    filters << parts[i] + QStringLiteral(" (") + CaseFreeMask(parts[i + 1]) + QLatin1Char(')');
  }
  return filters;
}

QFileDialog* CreateFileDialog(const TFileDialog& dialog, QWidget* parent) {
  auto* box = new QFileDialog(parent);
  // Qt's own dialog everywhere, so that the options below hold on every desktop.
  box->setOption(QFileDialog::DontUseNativeDialog, true);
  box->setOption(QFileDialog::HideNameFilterDetails, true);
  box->setOption(QFileDialog::DontConfirmOverwrite, true);
  box->setAcceptMode(dialog.Kind == FileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // A name that does not exist is a valid answer to both dialogs.
  box->setFileMode(QFileDialog::AnyFile);
  box->setDefaultSuffix(QString());

  const QStringList filters = NameFilters(dialog.Filter);
  box->setNameFilters(filters);
  if (!filters.isEmpty()) box->selectNameFilter(filters.value(dialog.FilterIndex, filters.front()));

  // The name last chosen wins over the initial folder; the folder is used
  // when there is no name yet.
  if (!dialog.FileName.isEmpty()) {
    const QFileInfo remembered(dialog.FileName);
    box->setDirectory(remembered.absolutePath());
    box->selectFile(remembered.fileName());
  } else if (!dialog.InitialDir.isEmpty()) {
    box->setDirectory(dialog.InitialDir);
  }

  // While a path is typed, Qt's dialog selects in its list each folder that
  // the text names on the way, also when a folder is read later, and takes
  // the selection back only while the name field has the focus, which the
  // completion list holds while it is up (as after the folder "a" where
  // "abc" lies beside it).  A folder left selected is taken for the answer:
  // where it is the dialog's own folder, "Open" stays grey, or opens the
  // folder.  A typed path means what it says.
  auto* name_field = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* rows = box->findChild<QListView*>(QStringLiteral("listView"));
  if (name_field != nullptr && rows != nullptr && rows->selectionModel() != nullptr) {
    const auto drop_stale = [box, rows, name_field](const QString& typed) {
      if (!typed.contains(QLatin1Char('/'))) return;
      const QString path = QDir::cleanPath(QDir(box->directory()).absoluteFilePath(typed));
      bool stale = false;
      const QModelIndexList selected = rows->selectionModel()->selectedRows();
      for (const QModelIndex& row : selected) {
        if (QDir::cleanPath(row.data(QFileSystemModel::FilePathRole).toString()) != path) {
          rows->selectionModel()->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
          stale = true;
        }
      }
      // The dialog judged "Open" with the stale folder, and may have put the
      // names still selected in the field: the typed path again has it judge
      // once more.
      if (stale && name_field->text() != typed) name_field->setText(typed);
    };
    // The text as typed: the dialog may have put the selected names in the
    // field on the way.
    QObject::connect(name_field, &QLineEdit::textChanged, box, drop_stale);
    QObject::connect(rows->selectionModel(), &QItemSelectionModel::selectionChanged, box,
                     [name_field, drop_stale] { drop_stale(name_field->text()); });
  }

  // Qt's own size leaves the list's columns (name, size, type, date) too
  // narrow to read: the dialog opens larger, and once a folder is read the
  // columns after the name take the width of what they show.
  const QFontMetrics metrics(box->font());
  box->resize(box->sizeHint().expandedTo(QSize(110 * metrics.averageCharWidth(), 30 * metrics.lineSpacing())));
  auto* list = box->findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* files = box->findChild<QFileSystemModel*>();
  if (list != nullptr && files != nullptr) {
    QObject::connect(files, &QFileSystemModel::directoryLoaded, list, [box, list, first = true]() mutable {
      for (int column = 1; column < list->header()->count(); ++column) list->resizeColumnToContents(column);
      // The first folder that lists anything makes the dialog as wide as its
      // columns need, as far as the screen allows; later the user decides.
      if (!first || list->model()->rowCount(list->rootIndex()) == 0) return;
      first = false;
      if (const int missing = list->header()->length() - list->viewport()->width(); missing > 0) {
        const QScreen* screen = box->screen();
        const int room = screen != nullptr ? screen->availableGeometry().width() - box->frameGeometry().width() : missing;
        box->resize(box->width() + std::min(missing, std::max(room, 0)), box->height());
      }
    });
  }
  return box;
}

void QtDialogs::ShowMessageBox(const MessageBoxRequest& request) {
  std::unique_ptr<QMessageBox> box(CreateMessageBox(request));
  box->exec();
}

SaveAnswer QtDialogs::AskToSave(const SaveQuestion& question) {
  std::unique_ptr<QMessageBox> box(CreateSaveQuestionBox(question));
  box->exec();
  switch (box->buttonRole(box->clickedButton())) {
    case QMessageBox::AcceptRole: return SaveAnswer::Save;
    case QMessageBox::DestructiveRole: return SaveAnswer::Discard;
    default: return SaveAnswer::Cancel;
  }
}

bool QtDialogs::ExecutePrintDialog(QPrinter& printer) {
  QPrintDialog dialog(&printer, OwnerWindow());
  return dialog.exec() == QDialog::Accepted;
}

QInputDialog* CreateTextQuestionDialog(const TextQuestion& question) {
  auto* box = new QInputDialog(question.owner);
  box->setInputMode(QInputDialog::TextInput);
  box->setWindowTitle(question.caption);
  box->setLabelText(question.label);
  box->setOkButtonText(QStringLiteral("OK"));
  box->setCancelButtonText(QStringLiteral("Annuleren"));
  // Room for a sentence as the runs write them.
  const QFontMetrics metrics(box->font());
  box->resize(box->sizeHint().expandedTo(QSize(60 * metrics.averageCharWidth(), 0)));
  return box;
}

std::optional<QString> QtDialogs::AskForText(const TextQuestion& question) {
  std::unique_ptr<QInputDialog> box(CreateTextQuestionDialog(question));
  if (box->exec() != QDialog::Accepted) return std::nullopt;
  return box->textValue();
}

std::optional<QString> QtDialogs::ExecuteFileDialog(const TFileDialog& dialog) {
  std::unique_ptr<QFileDialog> box(CreateFileDialog(dialog, OwnerWindow()));
  if (box->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = box->selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

QString TitleFromProgramPath(const QString& program_path) {
  QString name = QFileInfo(program_path).fileName();
  name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString ApplicationTitle() { return TitleFromProgramPath(QCoreApplication::applicationFilePath()); }

void ShowErrorBox(const QString& text) {
  CurrentDialogs().ShowMessageBox({BoxIcon::Error, QStringLiteral("Error"), text, OwnerWindow()});
}

void ShowInformationBox(const QString& text) {
  CurrentDialogs().ShowMessageBox({BoxIcon::Information, QStringLiteral("Information"), text, OwnerWindow()});
}

void ShowPlainBox(const QString& text) {
  CurrentDialogs().ShowMessageBox({BoxIcon::None, ApplicationTitle(), text, OwnerWindow()});
}

SaveAnswer AskToSave(const QString& text) {
  return CurrentDialogs().AskToSave({ApplicationTitle(), text, OwnerWindow()});
}

std::optional<QString> AskForText(const QString& caption, const QString& label) {
  return CurrentDialogs().AskForText({caption, label, OwnerWindow()});
}

void ShowFault(const std::string& message) {
  // Fault texts carry paths, which are in the system's encoding.
  CurrentDialogs().ShowMessageBox(
      {BoxIcon::Error, ApplicationTitle(), QString::fromLocal8Bit(FaultDisplayText(message)), OwnerWindow()});
}

// ---------------------------------------------------------------------------
// Text in files

namespace {

constexpr const char* kWindows1252 = "windows-1252";

}  // namespace

QString DecodeBytes(std::string_view bytes, TextEncoding encoding) {
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (encoding == TextEncoding::Utf8) return QString::fromUtf8(view);
  QStringDecoder decoder(kWindows1252);
  return decoder.decode(view);
}

DecodedText DecodeFileText(std::string_view bytes) {
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  const TextEncoding encoding = IsUtf8WithNonAscii(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
  return {DecodeBytes(bytes, encoding), encoding};
}

TextEncoding GrammarEncoding(std::string_view file_bytes) {
  return IsUtf8WithNonAscii(file_bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

QString CheckWords(std::string_view text, std::string_view file_bytes) {
  const bool ascii = std::none_of(file_bytes.begin(), file_bytes.end(), [](char c) { return (c & 0x80) != 0; });
  return DecodeBytes(text, ascii ? TextEncoding::Utf8 : GrammarEncoding(file_bytes));
}

QString FindingOnItsLine(const Finding& finding, std::string_view file_bytes) {
  return QStringLiteral("Regel %1: ").arg(finding.line) + CheckWords(finding.text, file_bytes);
}

bool FitsWindows1252(const QString& text) {
  QStringEncoder encoder(kWindows1252);
  const QByteArray ignored = encoder.encode(text);
  return !encoder.hasError();
}

QByteArray EncodeFileText(const QString& text, TextEncoding encoding) {
  if (encoding == TextEncoding::Windows1252 && FitsWindows1252(text)) {
    QStringEncoder encoder(kWindows1252);
    return encoder.encode(text);
  }
  return text.toUtf8();
}

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// ---------------------------------------------------------------------------
// The editors' text

namespace {

constexpr const char* kEncodingProperty = "praatwielEncoding";

QTextCursor EndCursor(QPlainTextEdit* editor) {
  QTextCursor cursor = editor->textCursor();
  cursor.movePosition(QTextCursor::End);
  return cursor;
}

}  // namespace

TextEncoding EditorEncoding(const QPlainTextEdit* editor) {
  // Text written new is UTF-8, what every tool of the system expects; only
  // text read as Windows-1252 goes back that way.
  const QVariant read_as = editor->property(kEncodingProperty);
  return read_as.isValid() && read_as.toInt() == static_cast<int>(TextEncoding::Windows1252)
             ? TextEncoding::Windows1252
             : TextEncoding::Utf8;
}

void SetEditorEncoding(QPlainTextEdit* editor, TextEncoding encoding) {
  editor->setProperty(kEncodingProperty, static_cast<int>(encoding));
}

void EditorClear(QPlainTextEdit* editor) {
  editor->clear();
  editor->setProperty(kEncodingProperty, QVariant());
}

void EditorSetText(QPlainTextEdit* editor, const QString& text) { editor->setPlainText(text); }

void EditorAddLine(QPlainTextEdit* editor, const QString& line) {
  QTextCursor cursor = EndCursor(editor);
  // An empty last block means the text is empty or ends with a break.
  if (editor->document()->lastBlock().text().isEmpty()) {
    cursor.insertText(line + QLatin1Char('\n'));
  } else {
    cursor.insertText(QLatin1Char('\n') + line);
  }
  editor->setTextCursor(cursor);
}

void EditorLoadFromFile(QPlainTextEdit* editor, const QString& path) {
  // The editor's text ends at a NUL; a save would drop the rest unasked.
  bool cut_at_nul = false;
  const std::string bytes = ReadFileBytes(PathBytes(path), &cut_at_nul);
  DecodedText decoded = DecodeFileText(bytes);
  decoded.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  decoded.text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  editor->setPlainText(decoded.text);
  // The text is the file's: nothing in it waits to be saved.
  editor->document()->setModified(false);
  SetEditorEncoding(editor, decoded.encoding);
  if (cut_at_nul) {
    ShowInformationBox(
        QStringLiteral("Het bestand bevat een NUL-teken. Alleen de tekst ervoor is geladen; opslaan vervangt het "
                       "hele bestand."));
  }
}

QByteArray EditorFileBytes(const QPlainTextEdit* editor) {
  // The raw text keeps every character (the plain text would turn no-break
  // spaces into spaces); blocks are separated by paragraph separators, and a
  // line break typed with Shift+Enter is a break in the file too.
  QString text = editor->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return EncodeFileText(text, EditorEncoding(editor));
}

namespace {

// What a save that stopped short left on disk, said after the fault's own
// words.
enum class LeftOnDisk { Unchanged, Nothing, Part };

[[noreturn]] void WriteStoppedShort(LeftOnDisk left) {
  switch (left) {
    case LeftOnDisk::Unchanged: throw PlatformFault("Stream write error. Het bestand op schijf is niet veranderd.");
    case LeftOnDisk::Nothing: throw PlatformFault("Stream write error. Er is geen bestand gemaakt.");
    case LeftOnDisk::Part: break;
  }
  throw PlatformFault("Stream write error. Het bestand op schijf is maar voor een deel geschreven: sla het opnieuw op.");
}

// A save writes only into a plain file: a device or a FIFO would take the
// bytes somewhere else, and a new file in its place would do away with it.
[[noreturn]] void NotAPlainFile(const std::string& name) {
  throw CannotCreateFile(name, "Dit is geen gewoon bestand, maar een apparaat, FIFO of socket; er is niets in geschreven.");
}

// Writes over the file itself, which must exist.  The file keeps its inode
// and so its links, owner, group, mode and attributes.  Room for every new
// byte is reserved before the first old one is written over, so that a full
// disk or a quota leaves the old text whole; only then is it written, and
// shortened last.
void WriteInPlace(const std::string& name, const QByteArray& bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw CannotCreateFile(name, errno);
  const auto closed = qScopeGuard([fd] { ::close(fd); });
  struct stat before{};
  if (::fstat(fd, &before) != 0) throw CannotCreateFile(name, errno);
  if (!S_ISREG(before.st_mode)) NotAPlainFile(name);
  const off_t length = bytes.size();
  if (length > 0) {
    const int refused = ::posix_fallocate(fd, 0, length);
    if (refused != 0) {
      // A reservation that failed half way may have made the file longer.
      if (::ftruncate(fd, before.st_size) != 0) WriteStoppedShort(LeftOnDisk::Part);
      WriteStoppedShort(LeftOnDisk::Unchanged);
    }
  }
  for (off_t done = 0; done < length;) {
    const ssize_t n = ::pwrite(fd, bytes.constData() + done, static_cast<size_t>(length - done), done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) WriteStoppedShort(LeftOnDisk::Part);
    done += n;
  }
  if (before.st_size > length && ::ftruncate(fd, length) != 0) WriteStoppedShort(LeftOnDisk::Part);
  // A network file system may tell of a failed write only here.
  if (::fsync(fd) != 0) WriteStoppedShort(LeftOnDisk::Part);
}

// Whether a new file that takes the old one's place keeps what the old one
// has: no other link to the old text, the same owner and the same group (a
// new file gets the saver's, or the folder's where that is set to hand its
// group down).  The mode is copied by QSaveFile.
bool ReplacingKeepsTheFile(const QString& path, const struct stat& file) {
  if (file.st_nlink != 1 || file.st_uid != ::geteuid()) return false;
  struct stat folder{};
  if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) != 0) return false;
  const gid_t new_group = (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : ::getegid();
  return file.st_gid == new_group;
}

}  // namespace

void WriteFileSafely(const QString& path, const QByteArray& bytes) {
  const std::string name = PathBytes(path);
  if (QFileInfo(path).isDir()) throw CannotCreateFile(name, EISDIR);
  // The file a link points to is the one saved, as QSaveFile does.
  const QString target = QFileInfo(path).exists() ? QFileInfo(path).canonicalFilePath() : path;
  struct stat existing{};
  const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) NotAPlainFile(name);
  if (exists && !ReplacingKeepsTheFile(target, existing)) return WriteInPlace(name, bytes);

  QSaveFile file(path);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) {
    // The safe save needs a folder it may write in; where the folder refuses
    // but the file itself is writable, the file is written in place, as
    // editors do (a pupil's file in a class folder).
    if (exists && ::access(QFile::encodeName(target).constData(), W_OK) == 0) return WriteInPlace(name, bytes);
    throw CannotCreateFile(name, errno ? errno : EACCES);
  }
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.cancelWriting();
    WriteStoppedShort(exists ? LeftOnDisk::Unchanged : LeftOnDisk::Nothing);
  }
  if (file.commit()) return;
  if (file.error() != QFileDevice::RenameError || !exists) {
    WriteStoppedShort(exists ? LeftOnDisk::Unchanged : LeftOnDisk::Nothing);
  }
  // The new text was written beside the file, but may not take its place:
  // in a shared folder with the sticky bit (/tmp, a class share) only a
  // file's owner may replace it, even where everyone may write it.  The
  // copy beside it is gone again, and the file is written where it is.
  WriteInPlace(name, bytes);
}

void EditorSaveToFile(const QPlainTextEdit* editor, const QString& path) {
  WriteFileSafely(path, EditorFileBytes(editor));
}

void EditorCaretToLine(QPlainTextEdit* editor, int line) {
  const QTextBlock block = editor->document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  QTextCursor cursor = editor->textCursor();
  cursor.setPosition(block.position());
  editor->setTextCursor(cursor);
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette colours = widget->palette();
  colours.setColor(role, colour);
  widget->setPalette(colours);
}

QSize ClientSizeFor(int outer_width, int outer_height) { return {outer_width - 2 * 8, outer_height - 31 - 8}; }

QRect FitOnScreen(const QRect& designed, const QRect& available) {
  QRect place(designed.topLeft(), designed.size().boundedTo(available.size()));
  if (place.right() > available.right()) place.moveRight(available.right());
  if (place.bottom() > available.bottom()) place.moveBottom(available.bottom());
  if (place.left() < available.left()) place.moveLeft(available.left());
  if (place.top() < available.top()) place.moveTop(available.top());
  return place;
}

QRect DesignedPlace(int left, int top, int outer_width, int outer_height) {
  const QRect designed(left, top, outer_width, outer_height);
  const QScreen* screen = QGuiApplication::screenAt(designed.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? FitOnScreen(designed, screen->availableGeometry()) : designed;
}

void RegisterPictures() {
  static const bool registered = [] {
    InitPictureResources();
    return true;
  }();
  (void)registered;
}

void BringToFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

std::optional<QRect> PlaceClearOf(QSize frame, QSize smallest, const QRect& beside, const QRect& keep_clear,
                                  const QRect& screen) {
  smallest = smallest.boundedTo(frame);
  for (const QRect& avoid : {beside, keep_clear}) {
    // The free strips of the screen on each side, and where along the strip
    // the window starts: level with the top or the left of what it avoids.
    const struct {
      QRect strip;
      QPoint start;
    } sides[] = {
        {QRect(QPoint(avoid.right() + 1, screen.top()), screen.bottomRight()), {avoid.right() + 1, avoid.top()}},
        {QRect(screen.topLeft(), QPoint(avoid.left() - 1, screen.bottom())), {avoid.left() - frame.width(), avoid.top()}},
        {QRect(QPoint(screen.left(), avoid.bottom() + 1), screen.bottomRight()), {avoid.left(), avoid.bottom() + 1}},
        {QRect(screen.topLeft(), QPoint(screen.right(), avoid.top() - 1)), {avoid.left(), avoid.top() - frame.height()}},
    };
    for (const auto& side : sides) {
      if (side.strip.width() < smallest.width() || side.strip.height() < smallest.height()) continue;
      return FitOnScreen(QRect(side.start, frame.boundedTo(side.strip.size())), side.strip);
    }
  }
  return std::nullopt;
}

void PlaceClearOf(QWidget* window, const QWidget* beside, const QWidget* keep_clear) {
  const QRect frame = beside->frameGeometry();
  // Before it is first shown the window has no frame yet: it will get one
  // like the other's.
  const QSize border = frame.size() - beside->size();
  const QScreen* screen = beside->screen();
  const QRect desk = screen != nullptr ? screen->availableGeometry() : frame;
  const QRect keep(keep_clear->mapToGlobal(QPoint(0, 0)), keep_clear->size());
  const QSize size = window->size() + border;
  std::optional<QRect> place;
  // Smaller than a few lines of its text a window is of no use where it is.
  const QSize usable = (window->minimumSizeHint() + border).expandedTo(QSize(320, 240));
  for (const QSize smallest : {size, size * 3 / 5, usable}) {
    if (!place) place = PlaceClearOf(size, smallest, frame, keep, desk);
  }
  if (!place) place = FitOnScreen(QRect(QPoint(frame.right() + 1, frame.top()), size), desk);
  window->move(place->topLeft());
  window->resize(place->size() - border);
}

void ReadFontConfiguration() {
  // fontconfig is in the process as a library of Qt's, so it is looked up
  // rather than linked: the program needs no build dependency of its own on
  // it.  It may be initialised from any thread.
  using Init = int (*)();
  if (const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"))) init();
}

void LoadProgramFonts() {
  const QStringList known = QFontDatabase::families();
  struct Face {
    const char* family;
    const char* file;
  };
  for (const Face face : {Face{"MS Sans Serif", "ms_sans_serif.ttf"}}) {
    if (known.contains(QString::fromLatin1(face.family))) continue;
    const QString path = QStringLiteral("/usr/share/wine/fonts/") + QString::fromLatin1(face.file);
    if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
  }
}

QFont SansSerifFont(bool bold) {
  const QString family = QStringLiteral("MS Sans Serif");
  // Where that face is a bitmap, two things it cannot do are left to
  // Liberation Sans, cut to Arial's measures: bold (Qt cannot embolden a
  // bitmap face, so it would come out regular) and a screen scaled above 96
  // dots per inch (the strikes do not grow, and the letters stand apart).
  const bool scalable = QFontDatabase::isSmoothlyScalable(family);
  const bool needs_outline =
      !scalable && (bold || qApp == nullptr || static_cast<QGuiApplication*>(qApp)->devicePixelRatio() > 1.0);
  QFont font(needs_outline && QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))
                 ? QStringLiteral("Liberation Sans")
                 : family);
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

}  // namespace praatwiel
