// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace condora::testsupport {

// While it lives, file access is checked as the unprivileged user "nobody"
// when the tests run as root, who would otherwise pass every permission; so a
// test of a read-only folder means the same under root and under a user.
// Elsewhere it does nothing.
class Unprivileged {
 public:
  Unprivileged() {
#ifdef Q_OS_UNIX
    if (geteuid() == 0) {
      if (const passwd* nobody = getpwnam("nobody")) {
        dropped_ = setegid(nobody->pw_gid) == 0 && seteuid(nobody->pw_uid) == 0;
      }
    }
#endif
  }
  ~Unprivileged() {
#ifdef Q_OS_UNIX
    if (dropped_) {
      [[maybe_unused]] const int uid = seteuid(0);
      [[maybe_unused]] const int gid = setegid(0);
    }
#endif
  }
  // Whether file access is now checked as an unprivileged user's: always,
  // unless the tests run as root and "nobody" could not be taken on.
  bool AsUser() const {
#ifdef Q_OS_UNIX
    return dropped_ || geteuid() != 0;
#else
    return true;
#endif
  }
  // Gives `path` to "nobody" when the tests run as root, so that a file or
  // folder a test makes is the user's own, as it would be under a user.
  static void GiveToUser(const QString& path) {
#ifdef Q_OS_UNIX
    if (geteuid() == 0) {
      if (const passwd* nobody = getpwnam("nobody")) {
        [[maybe_unused]] const int given =
            chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid);
      }
    }
#else
    Q_UNUSED(path);
#endif
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

 private:
  bool dropped_ = false;
};

}  // namespace condora::testsupport
