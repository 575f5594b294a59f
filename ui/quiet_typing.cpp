/*
 * Runs the work at once when the document has nothing to undo, and otherwise restarts a
 * single-shot timer, so a burst of changes leads to one run.
 */
#include "quiet_typing.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <utility>

QuietTyping::QuietTyping(QObject* owner, std::function<void()> now) : now_(std::move(now)) {
  timer_.setSingleShot(true);
  timer_.setInterval(300);
  QObject::connect(&timer_, &QTimer::timeout, owner, [this] { now_(); });
}

void QuietTyping::Changed(const QPlainTextEdit& editor) {
  if (!editor.document()->isUndoAvailable()) {
    timer_.stop();
    now_();
  } else {
    timer_.start();
  }
}
