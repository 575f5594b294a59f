// A file dropped on any window of the program opens as a grammar.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

// Watches the whole application, so that it sees a drop before the widget
// under it does: an editor would otherwise take a file as its address, typed
// into the text.  Drags of anything but a local file pass on as before, and
// so does everything while a modal box or dialog is up.  A window takes drops
// only when it says so (QWidget::setAcceptDrops on the window).
class FileDrops : public QObject {
 public:
  // Called from the event loop after the drop, with the window it fell on:
  // the program may ask a question then, which the drop itself must not wait
  // for (the program the file came from waits until the drop is answered).
  using Open = std::function<void(const QString& path, QWidget* window)>;

  explicit FileDrops(Open open, QObject* parent = nullptr);

  // The first local file (not a folder) among the dragged addresses; empty
  // when there is none.
  static QString DroppedFile(const QMimeData* data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Open open_;
};
