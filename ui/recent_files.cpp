/*
 * Keeps the list in files_ and, when g_settings is set, in that store too, which Add() rereads
 * through Files() before changing it, so that entries written by another copy are kept.
 */
#include "recent_files.h"

#include <QFileInfo>
#include <QSettings>

namespace praatwiel {

namespace {

QSettings* g_settings = nullptr;

const QString kKey = QStringLiteral("RecenteBestanden");

}  // namespace

void SetSettings(QSettings* settings) { g_settings = settings; }

RecentFiles::RecentFiles(QObject* parent) : QObject(parent) { Files(); }

QStringList RecentFiles::Files() {
  if (g_settings != nullptr) {
    g_settings->sync();
    files_ = g_settings->value(kKey).toStringList();
    files_.removeAll(QString());
    if (files_.size() > kMax) files_.resize(kMax);
  }
  return files_;
}

void RecentFiles::Add(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  QStringList files = Files();
  // Already in front: nothing is written and Changed() is not emitted.
  if (!files.isEmpty() && files.front() == full) return;
  // Taken out first, so that a, b, c with b added becomes b, a, c.
  files.removeAll(full);
  files.prepend(full);
  if (files.size() > kMax) files.resize(kMax);
  files_ = files;
  if (g_settings != nullptr) {
    g_settings->setValue(kKey, files_);
    g_settings->sync();
  }
  emit Changed();
}

}  // namespace praatwiel
