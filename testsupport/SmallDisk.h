// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace condora::testsupport {

// A small filesystem of its own (tmpfs), mounted at `where` for a test and
// taken away with it: a disk that can really be filled. Mounting needs an
// administrator on Linux; mounted() says whether it could be.
class SmallDisk {
 public:
  SmallDisk(const QString& where, int kib) : where_(where) {
#ifdef Q_OS_LINUX
    QDir().mkpath(where);
    mounted_ =
        QProcess::execute(
            QStringLiteral("mount"),
            {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
             QStringLiteral("size=%1k,mode=0700").arg(kib), QStringLiteral("tmpfs"), where}) == 0;
#else
    Q_UNUSED(kib);
#endif
  }
  ~SmallDisk() {
    if (mounted_) {
      QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), where_});
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

  // Fills what is left with a file of its own, whose removal frees it.
  QString Fill() const {
    QString filler = where_ + QStringLiteral("/filler");
    QFile f(filler);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
      const QByteArray block(4096, 'x');
      while (f.write(block) == block.size() && f.flush()) {
      }
    }
    return filler;
  }

 private:
  QString where_;
  bool mounted_ = false;
};

}  // namespace condora::testsupport
