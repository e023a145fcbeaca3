// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/RuntimePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/RegularFile.h"

// The installed data folder, relative to the program's folder; set by the
// build from the install layout ("../share/condora", or "." on Windows).
#ifndef CONDORA_DATA_FROM_PROGRAM
#error "CONDORA_DATA_FROM_PROGRAM must be defined by the build"
#endif

namespace condora {

namespace {

// `relative` inside `base`, in the form a caller opens: relative to the
// working directory when `base` is empty, absolute otherwise.
QString Join(const QString& base, const QString& relative) {
  return base.isEmpty() ? relative : QDir(base).filePath(relative);
}

// Looks `relative` up in one folder; empty when nothing matches. Only a
// regular file counts as found: a FIFO would block whoever opens it, a
// device would never end.
QString ResolveIn(const QString& base, const QString& relative) {
  if (IsRegularFile(Join(base, relative))) {
    return Join(base, relative);
  }
  const QStringList parts = QDir::fromNativeSeparators(relative).split(u'/', Qt::SkipEmptyParts);
  QDir dir = base.isEmpty() ? QDir::current() : QDir(base);
  QString found;
  for (int i = 0; i < parts.size(); ++i) {
    const bool last = i == parts.size() - 1;
    QString match;
    const auto filter = last ? QDir::Files | QDir::Dirs : QDir::Dirs;
    for (const QString& entry : dir.entryList(filter | QDir::Hidden | QDir::NoDotAndDotDot)) {
      if (entry.compare(parts[i], Qt::CaseInsensitive) == 0) {
        match = entry;
        if (entry == parts[i]) {
          break;  // an exact component wins over a case variant
        }
      }
    }
    if (match.isEmpty()) {
      return QString();
    }
    found = found.isEmpty() ? match : found + u'/' + match;
    if (!last && !dir.cd(match)) {
      return QString();
    }
  }
  return !found.isEmpty() && IsRegularFile(Join(base, found)) ? Join(base, found) : QString();
}

}  // namespace

QString ResolveRuntimePath(const QString& relative, const QStringList& folders) {
  if (QDir::isAbsolutePath(relative)) {
    return relative;
  }
  for (const QString& folder : folders) {
    QString found = ResolveIn(folder, relative);
    if (!found.isEmpty()) {
      return found;
    }
  }
  return relative;
}

QString ResolveRuntimePath(const QString& relative) {
  QStringList folders{QString()};
  const QString installed = InstalledDataFolder();
  if (!installed.isEmpty()) {
    folders << installed;
  }
  return ResolveRuntimePath(relative, folders);
}

QString InstalledDataFolder() {
  if (QCoreApplication::instance() == nullptr) {
    return QString();
  }
  return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral(CONDORA_DATA_FROM_PROGRAM)));
}

}  // namespace condora
