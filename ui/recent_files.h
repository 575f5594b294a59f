// The grammars opened or saved last, newest first.  The list is the
// program's one setting that outlives it: the program gives it a store as it
// starts; without one (in tests) it lives only as long as the windows.
#pragma once

#include <QObject>
#include <QStringList>

class QSettings;

namespace praatwiel {

// The store the program keeps its settings in; nullptr keeps nothing.  The
// caller keeps ownership.
void SetSettings(QSettings* settings);

class RecentFiles : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMax = 8;

  explicit RecentFiles(QObject* parent = nullptr);

  // Newest first, as absolute paths; read again from the store, so that a
  // second copy of the program that opened something since is seen too.
  QStringList Files();
  // `path` first, once; the oldest beyond kMax drops out.
  void Add(const QString& path);

 signals:
  void Changed();

 private:
  QStringList files_;
};

}  // namespace praatwiel
