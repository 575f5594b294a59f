// What the windows need from the desktop: message boxes and file dialogs
// behind one replaceable interface, the display of faults, the editors' file
// rules and the text encodings of files.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "praatwiel/check.h"
#include "praatwiel/fault.h"

class QFileDialog;
class QInputDialog;
class QMessageBox;
class QPlainTextEdit;
class QPrinter;
class QWidget;

namespace praatwiel {

// ---------------------------------------------------------------------------
// Message boxes and file dialogs

enum class BoxIcon { None, Error, Information };

struct MessageBoxRequest {
  BoxIcon icon = BoxIcon::None;
  QString caption;
  // As the program words it: a two-line message breaks with LF CR.
  QString text;
  // The window the box comes up over, and whose icon it carries.
  QWidget* owner = nullptr;
};

// A question before work that is not saved would be lost.
struct SaveQuestion {
  QString caption;
  QString text;
  QWidget* owner = nullptr;
};

enum class SaveAnswer { Save, Discard, Cancel };

// A question for a line of text, as "Ontleed zin" asks for its sentence.
struct TextQuestion {
  QString caption;
  QString label;
  QWidget* owner = nullptr;
};

enum class FileDialogKind { Open, Save };

// A file dialog object that lives with its window: it keeps the path last
// chosen in it and offers it again the next time.
class TFileDialog {
 public:
  TFileDialog(FileDialogKind kind, QString filter) : Kind(kind), Filter(std::move(filter)) {}

  // Shows the dialog; true with FileName set to the full path chosen or typed,
  // false when the user cancels (FileName then stays as it was).
  bool Execute();

  FileDialogKind Kind;
  // Description and mask pairs, all separated by "|".
  QString Filter;
  // The pair selected as the dialog opens, counted from 0.
  int FilterIndex = 0;
  QString FileName;
  QString InitialDir;
};

// Every modal box and file dialog of the program passes through here, so
// that tests can answer them without a window ever blocking.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Returns when the user has closed the box.
  virtual void ShowMessageBox(const MessageBoxRequest& request) = 0;
  // "Opslaan", "Niet opslaan" or "Annuleren" (also Esc and the close box).
  virtual SaveAnswer AskToSave(const SaveQuestion& question) = 0;
  // The full path chosen or typed, or nothing when the user cancels.
  virtual std::optional<QString> ExecuteFileDialog(const TFileDialog& dialog) = 0;
  // Lets the user choose a printer and its settings for `printer`; false when
  // the user cancels.
  virtual bool ExecutePrintDialog(QPrinter& printer) = 0;
  // The text typed, or nothing when the user cancels.
  virtual std::optional<QString> AskForText(const TextQuestion& question) = 0;
};

// The real boxes and dialogs of the desktop.
class QtDialogs final : public Dialogs {
 public:
  void ShowMessageBox(const MessageBoxRequest& request) override;
  SaveAnswer AskToSave(const SaveQuestion& question) override;
  std::optional<QString> ExecuteFileDialog(const TFileDialog& dialog) override;
  bool ExecutePrintDialog(QPrinter& printer) override;
  std::optional<QString> AskForText(const TextQuestion& question) override;
};

Dialogs& CurrentDialogs();
// Replaces the dialogs for the whole program; nullptr brings the real ones
// back.  The caller keeps ownership.
void SetDialogs(Dialogs* dialogs);

// The real box and dialog, set up but not shown, so that their settings can be
// checked without blocking.  The caller owns them.  The box comes up over
// the request's owner and carries its icon.
QMessageBox* CreateMessageBox(const MessageBoxRequest& request);
QMessageBox* CreateSaveQuestionBox(const SaveQuestion& question);
QFileDialog* CreateFileDialog(const TFileDialog& dialog, QWidget* parent = nullptr);
QInputDialog* CreateTextQuestionDialog(const TextQuestion& question);

// Qt name filters for a "description|mask|description|mask" filter, each mask
// matching names without regard to case.
QStringList NameFilters(const QString& filter);

// The program file's name without its folder and without everything from its
// first ".", its first letter kept and every later letter in lower case.
QString TitleFromProgramPath(const QString& program_path);
QString ApplicationTitle();

void ShowErrorBox(const QString& text);
void ShowInformationBox(const QString& text);
void ShowPlainBox(const QString& text);
// Asks over the command's window, with the application's title as caption.
SaveAnswer AskToSave(const QString& text);
// Asks over the command's window for a line of text.
std::optional<QString> AskForText(const QString& caption, const QString& label);

// The program's one display of faults: error icon, the application's title as
// caption, and the final "." rule.
void ShowFault(const std::string& message);

// Runs one command.  A fault ends the command where it arises and is shown;
// the program goes on.  Nothing may escape into the event loop.
template <class Handler>
void RunGuarded(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& fault) {
    ShowFault(fault.what());
  }
}

// Runs one step whose outcome a command needs: its result, or false after a
// fault, which is shown.
template <class Handler>
bool Succeeds(Handler&& handler) {
  try {
    return std::forward<Handler>(handler)();
  } catch (const std::exception& fault) {
    ShowFault(fault.what());
    return false;
  }
}

// The window whose command is running.  Its boxes and dialogs come up over
// it: the active window is no guide, since a desktop may have activated none
// at that moment (just after another box has closed, say).
QWidget* CommandWindow();

class CommandWindowScope {
 public:
  explicit CommandWindowScope(QWidget* window);
  ~CommandWindowScope();
  CommandWindowScope(const CommandWindowScope&) = delete;
  CommandWindowScope& operator=(const CommandWindowScope&) = delete;

 private:
  QWidget* previous_;
};

// Runs one command of `window`, as above.
template <class Handler>
void RunGuarded(QWidget* window, Handler&& handler) {
  const CommandWindowScope scope(window);
  RunGuarded(std::forward<Handler>(handler));
}

// ---------------------------------------------------------------------------
// Text in files

enum class TextEncoding { Windows1252, Utf8 };

struct DecodedText {
  QString text;
  TextEncoding encoding = TextEncoding::Windows1252;
};

// Bytes up to the first NUL, read as UTF-8 when they are valid UTF-8 holding a
// non-ASCII character, and as Windows-1252 otherwise.
DecodedText DecodeFileText(std::string_view bytes);
QString DecodeBytes(std::string_view bytes, TextEncoding encoding);

// The encoding a run reads a grammar file in; the check's words about a
// grammar are in it too, except that for a file all in ASCII they are UTF-8.
TextEncoding GrammarEncoding(std::string_view file_bytes);
QString CheckWords(std::string_view text, std::string_view file_bytes);
// A finding as a window shows it on its own: "Regel 3: " and its words.
QString FindingOnItsLine(const Finding& finding, std::string_view file_bytes);

// Text in the given encoding, or in UTF-8 when Windows-1252 cannot hold one of
// its characters, so that nothing is lost.
QByteArray EncodeFileText(const QString& text, TextEncoding encoding);
bool FitsWindows1252(const QString& text);

// A path as the bytes that the system and the engine use.
std::string PathBytes(const QString& path);

// ---------------------------------------------------------------------------
// The editors' text.  An editor's lines are separated by CR LF in its files;
// in the widget they are blocks.  Each editor remembers the encoding its text
// was read in, so that a save writes it back the same way; text written new
// (an editor as it starts, or after it was cleared) is UTF-8.

TextEncoding EditorEncoding(const QPlainTextEdit* editor);
void SetEditorEncoding(QPlainTextEdit* editor, TextEncoding encoding);

// Leaves the editor without any text; its next text counts as new.
void EditorClear(QPlainTextEdit* editor);
// Replaces the whole text; "\n" breaks lines.
void EditorSetText(QPlainTextEdit* editor, const QString& text);
// Appends a line and a break when the text is empty or ends with a break,
// otherwise a break and then the line.  The caret follows the new text.
void EditorAddLine(QPlainTextEdit* editor, const QString& line);
// Replaces the text with the file's text, every CR LF, lone CR and lone LF a
// line break, up to the first NUL; a file with a NUL is then named in an
// information box.  Throws "Cannot open file ..." and then leaves the text as
// it was.
void EditorLoadFromFile(QPlainTextEdit* editor, const QString& path);
// The bytes a save writes: CR LF between lines, and after the last line only
// when the text ends with a break.
QByteArray EditorFileBytes(const QPlainTextEdit* editor);
// Writes the bytes beside the file first and replaces the file only when all
// of them are written, so that a failed save leaves the old file as it was.
// Where a new file in its place would lose what the file has (another link
// to it, its owner, its group), or the folder allows no file beside it or no
// other file to take its place (a shared folder with the sticky bit, the file
// another user's), writes the file in place, after reserving room for all of
// the new bytes.  Writes nothing into what is not a plain file (a device, a
// FIFO).  Throws "Cannot create file ..." with the cause, or "Stream write
// error" followed by what is left on disk when a write stops short.
void WriteFileSafely(const QString& path, const QByteArray& bytes);
// Saves the editor's file bytes as above.
void EditorSaveToFile(const QPlainTextEdit* editor, const QString& path);
// Puts the caret at the start of line `line` (0-based) with nothing selected;
// a line past the end leaves the caret where it is.
void EditorCaretToLine(QPlainTextEdit* editor, int line);

// Shows a window that is not modal and brings it to the front; a window that
// is already visible only comes to the front.
void BringToFront(QWidget* window);
// Where a window that works beside another goes, all as outer frames in
// screen coordinates: on a side of `beside` where the screen has room for
// it, or else on a side of `keep_clear` (the part of `beside` one types in),
// trying the right, the left, below and above in that order; a window too
// large for a side is made smaller for it, but not below `smallest`.
// Nothing where no side has room.
std::optional<QRect> PlaceClearOf(QSize frame, QSize smallest, const QRect& beside, const QRect& keep_clear,
                                  const QRect& screen);
// Moves `window`, and makes it smaller where it must, to such a place beside
// `beside`'s window and clear of the widget `keep_clear`: at its own size if
// that finds a place, else no smaller than three fifths of it, else no
// smaller than its layout allows and 320 x 240; where none is found, on the
// right of `beside` as far as the screen allows.
void PlaceClearOf(QWidget* window, const QWidget* beside, const QWidget* keep_clear);

// ---------------------------------------------------------------------------
// The look shared by the windows

inline const QColor kYellow{255, 255, 0};
inline const QColor kRed{255, 0, 0};

// Gives one colour role of a widget's palette a colour of its own.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// The windows are designed by their outer size; Qt sizes the client area, so
// a typical frame comes off: 8 pixels at the sides and bottom, 31 at the top
// with the caption.
QSize ClientSizeFor(int outer_width, int outer_height);

// A designed place (outer frame) moved so that all of it lies in `available`,
// and made smaller only where it is larger than that; a place that fits is
// kept exactly.
QRect FitOnScreen(const QRect& designed, const QRect& available);
// The designed place of a window, fitted to the available area (without
// panels and docks) of the screen it lies on.
QRect DesignedPlace(int left, int top, int outer_width, int outer_height);

// The pictures are compiled into the windows' static library, where the
// linker would drop their self-registration; whatever shows one calls this
// first.
void RegisterPictures();

// Has fontconfig read the system's font configuration now.  Qt has that done
// only when the first window needs a font, and it takes a while: called on
// another thread as the program starts, the reading overlaps with other work.
// Where Qt does not use fontconfig, nothing is done.
void ReadFontConfiguration();

// Makes the Windows fonts the windows are designed with known to Qt when the
// system has them but fontconfig does not list them.
void LoadProgramFonts();

// "MS Sans Serif", 11 pixels high.  Where that family has no bold face (the
// bitmap font of Wine has none), bold text is set in Liberation Sans Bold.
QFont SansSerifFont(bool bold);

}  // namespace praatwiel
