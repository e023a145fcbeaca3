// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "desktop/ProgramIcon.h"

#include <QDir>
#include <QFileInfo>

namespace condora {

// Walks the size folders under the resource path and adds the PNG named after the id wherever one
// exists; an id with no picture gives a null icon.
QIcon ProgramIcon(const QString& id) {
  QIcon icon;
  const QDir sizes(QStringLiteral(":/icons/hicolor"));
  for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString file =
        sizes.filePath(size + QStringLiteral("/apps/") + id + QStringLiteral(".png"));
    if (QFileInfo::exists(file)) {
      icon.addFile(file);
    }
  }
  return icon;
}

}  // namespace condora
