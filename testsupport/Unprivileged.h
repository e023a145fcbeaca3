#pragma once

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
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

 private:
  bool dropped_ = false;
};

}  // namespace condora::testsupport
