// Work on the editor's text that waits for the typing to rest, shared by the
// windows that follow the grammar as it stands (Voorbeeldzinnen, Ontleed
// zin, the worksheet).  A text put in whole (a file loaded) has no undo
// history and is worked on at once; typing waits until no change has come
// for the interval, so that a pause, not every key, starts the work.
#pragma once

#include <QTimer>

#include <functional>

class QObject;
class QPlainTextEdit;

class QuietTyping {
 public:
  // `now` does the window's work on the text as it stands, on `owner`'s
  // thread.
  QuietTyping(QObject* owner, std::function<void()> now);

  // The editor's text changed: the work now, or after the pause.
  void Changed(const QPlainTextEdit& editor);
  // The work starts now by other means: the pause no longer counts.
  void Stop() { timer_.stop(); }
  void SetInterval(int milliseconds) { timer_.setInterval(milliseconds); }

 private:
  std::function<void()> now_;
  QTimer timer_;
};
