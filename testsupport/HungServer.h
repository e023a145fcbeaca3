// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

// A PostgreSQL server that hangs while its system still acknowledges every
// packet: the processes serving one test database's connections are stopped
// (SIGSTOP), and go on (SIGCONT) when the object goes. Linux only.

#include <QString>
#include <QtGlobal>

namespace condora::testsupport {

// The PostgreSQL server the tests that hang one use: a server of its own
// when CONDORA_TEST_POSTGRES_HUNG names one (scripts/test.sh starts it, so
// that while a test holds its processes no other test's CREATE or DROP
// DATABASE waits on them), the shared test server otherwise.
inline bool HasHungServerOfItsOwn() {
  return qEnvironmentVariableIsSet("CONDORA_TEST_POSTGRES_HUNG");
}
inline QString HungServerUrl() {
  return qEnvironmentVariable(HasHungServerOfItsOwn() ? "CONDORA_TEST_POSTGRES_HUNG"
                                                      : "CONDORA_TEST_POSTGRES");
}

}  // namespace condora::testsupport

#ifdef Q_OS_LINUX
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

#include <signal.h>
#include <sys/types.h>
#include <vector>

namespace condora::testsupport {

// The parent of process `pid`, from /proc; 0 when it cannot be read.
inline pid_t ParentOf(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  // "pid (name) state ppid ...": the name may hold blanks, not ')'.
  const QByteArray line = stat.readAll();
  const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
  return after.size() > 1 ? pid_t(after[1].toLongLong()) : 0;
}

// The main process of HungServerUrl()'s server, from
// CONDORA_TEST_POSTGRES_HUNG_PID or CONDORA_TEST_POSTGRES_PID; 0 when it is
// not set.
inline pid_t HungServerPid() {
  bool number = false;
  const pid_t pid =
      pid_t(qEnvironmentVariable(HasHungServerOfItsOwn() ? "CONDORA_TEST_POSTGRES_HUNG_PID"
                                                         : "CONDORA_TEST_POSTGRES_PID")
                .toInt(&number));
  return number && pid > 0 ? pid : 0;
}

// Only processes started by the test server's main process are signalled;
// the server itself, and every other test's connections, go on.
class HungServer {
 public:
  HungServer(pid_t server, const std::vector<pid_t>& backends) {
    for (const pid_t p : backends) {
      if (ParentOf(p) == server && ::kill(p, SIGSTOP) == 0) {
        pids_.push_back(p);
      }
    }
  }
  ~HungServer() { Resume(); }
  HungServer(const HungServer&) = delete;
  HungServer& operator=(const HungServer&) = delete;
  bool stopped() const { return !pids_.empty(); }
  void Resume() {
    for (const pid_t p : pids_) ::kill(p, SIGCONT);
    pids_.clear();
  }

 private:
  std::vector<pid_t> pids_;
};

}  // namespace condora::testsupport
#endif
