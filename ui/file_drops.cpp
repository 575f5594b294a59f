/*
 * Offers a dragged local file to the callback given at construction. One test answers enter, move
 * and drop alike, so a drag that was accepted on entering can also be dropped. The constructor
 * only stores the callback: its owner must install the object as an event filter.
 */
#include "file_drops.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>

FileDrops::FileDrops(Open open, QObject* parent) : QObject(parent), open_(std::move(open)) {}

QString FileDrops::DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    // Web addresses and folders are skipped, not refused: of a link, a folder and two files, the
    // first file is returned.
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isDir()) return path;
  }
  return {};
}

bool FileDrops::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || QApplication::activeModalWidget() != nullptr) return false;
  // Enter, move and drop all carry what is dragged.
  auto* drag = static_cast<QDropEvent*>(event);
  const QString path = DroppedFile(drag->mimeData());
  if (path.isEmpty()) return false;
  // The file is read, never moved: the program it came from keeps it.
  if (drag->possibleActions() & Qt::CopyAction) drag->setDropAction(Qt::CopyAction);
  drag->accept();
  if (type == QEvent::Drop) {
    // The window may be gone before the queued call runs; the callback then gets null.
    const QPointer<QWidget> window(widget->window());
    QMetaObject::invokeMethod(this, [this, path, window] { open_(path, window); }, Qt::QueuedConnection);
  }
  return true;
}
