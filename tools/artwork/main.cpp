// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Draws every picture and sound the station ships into the source tree:
//   condora-artwork SOURCE_DIR
// The files are committed; building the station does not run this.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

#include "tools/artwork/Artwork.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: condora-artwork SOURCE_DIR\n");
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  int failures = 0;
  for (const condora::art::ArtFile& file : condora::art::AllArtwork()) {
    const QString path = root.filePath(file.path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    const QByteArray bytes = file.render();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
      std::fprintf(stderr, "condora-artwork: cannot write %s\n", qPrintable(path));
      ++failures;
      continue;
    }
    std::printf("%s (%lld bytes)\n", qPrintable(file.path), static_cast<long long>(bytes.size()));
  }
  return failures == 0 ? 0 : 1;
}
