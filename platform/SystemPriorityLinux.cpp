// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Timing priority on Linux: real-time scheduling for the calling thread, set
// directly where the process may, else granted by rtkit over the system bus,
// and the process's memory locked against paging.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/TimingPriority.h"

namespace condora {

namespace {

// Modest: above every normal program, below the kernel's interrupt threads.
constexpr int kRealtimePriority = 10;

// rtkit gives real-time scheduling only to a thread that cannot run longer
// than its limit (200 ms by default) without blocking. Past the soft limit
// the kernel sends SIGXCPU, and the thread goes back to normal scheduling
// rather than the station ending; the hard limit is never reached then.
constexpr rlim_t kRealtimeSoftLimitMicros = 100'000;
constexpr rlim_t kRealtimeHardLimitMicros = 200'000;

constexpr int kCapIpcLock = 14;
constexpr int kRtkitTimeoutMs = 1000;

std::atomic<pid_t> g_budgetedThread{0};

void OnRealtimeBudgetSpent(int) {
  const pid_t thread = g_budgetedThread.load();
  if (thread > 0) {
    const sched_param normal{};
    sched_setscheduler(thread, SCHED_OTHER, &normal);
  }
}

std::string ErrorText(int error) { return std::strerror(error); }

bool HasCapability(int capability) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) == 0) {
      const unsigned long long bits = std::stoull(line.substr(7), nullptr, 16);
      return (bits >> capability) & 1U;
    }
  }
  return false;
}

QDBusMessage RtkitCall(const QString& method, const QList<QVariant>& arguments,
                       bool property = false) {
  const QString service = QStringLiteral("org.freedesktop.RealtimeKit1");
  const QString path = QStringLiteral("/org/freedesktop/RealtimeKit1");
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, path, property ? QStringLiteral("org.freedesktop.DBus.Properties") : service,
      method);
  call.setArguments(arguments);
  return QDBusConnection::systemBus().call(call, QDBus::Block, kRtkitTimeoutMs);
}

// Asks rtkit to make `thread` real-time; "" on success, else why not.
std::string AskRtkit(pid_t thread, int* priority) {
  if (!QDBusConnection::systemBus().isConnected()) {
    return "no system bus";
  }
  const QDBusMessage most = RtkitCall(
      QStringLiteral("Get"),
      {QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("MaxRealtimePriority")},
      true);
  if (most.type() == QDBusMessage::ReplyMessage && !most.arguments().isEmpty()) {
    const int allowed = most.arguments().first().value<QDBusVariant>().variant().toInt();
    if (allowed > 0 && allowed < *priority) {
      *priority = allowed;
    }
  }
  // The limit rtkit insists on, and the way back from it.
  const rlimit budget{kRealtimeSoftLimitMicros, kRealtimeHardLimitMicros};
  if (setrlimit(RLIMIT_RTTIME, &budget) != 0) {
    return "CPU time limit: " + ErrorText(errno);
  }
  g_budgetedThread = thread;
  std::signal(SIGXCPU, OnRealtimeBudgetSpent);
  const QDBusMessage reply =
      RtkitCall(QStringLiteral("MakeThreadRealtime"),
                {QVariant::fromValue(quint64(thread)), QVariant::fromValue(quint32(*priority))});
  if (reply.type() != QDBusMessage::ReplyMessage) {
    g_budgetedThread = 0;
    return reply.errorMessage().toStdString();
  }
  return {};
}

class LinuxPriority : public PrioritySystem {
 public:
  Grant Raise() override {
    Grant grant;
    const pid_t thread = gettid();
    previousPolicy_ = sched_getscheduler(thread);
    sched_getparam(thread, &previousParam_);

    int priority = kRealtimePriority;
    const sched_param realtime{priority};
    std::string scheduling;
    // Threads the run's thread starts meanwhile do not inherit the policy.
    if (sched_setscheduler(thread, SCHED_FIFO | SCHED_RESET_ON_FORK, &realtime) == 0) {
      realtime_ = true;
    } else {
      const std::string direct = ErrorText(errno);
      const std::string rtkit = AskRtkit(thread, &priority);
      realtime_ = rtkit.empty();
      if (!realtime_) {
        scheduling = "normal scheduling (real-time refused: " + direct + "; rtkit: " + rtkit + ")";
      }
    }
    if (realtime_) {
      scheduling = "real-time scheduling (SCHED_FIFO " + std::to_string(priority) + ")";
    }

    // Pages are locked as they are touched, not all at once: locking every
    // mapping whole made the start of a run wait tens of milliseconds and
    // left the station 150 MiB larger for good. Locking future mappings too
    // is safe only without a ceiling: under one, a later allocation past it
    // would fail.
    rlimit ceiling{};
    getrlimit(RLIMIT_MEMLOCK, &ceiling);
    const bool unbounded = ceiling.rlim_cur == RLIM_INFINITY || HasCapability(kCapIpcLock);
    std::string memory = "memory locked";
    locked_ = mlockall(MCL_CURRENT | MCL_ONFAULT | (unbounded ? MCL_FUTURE : 0)) == 0;
    if (!locked_) {
      memory = "memory not locked (" + ErrorText(errno) + ")";
    }
    grant.complete = realtime_ && locked_;
    grant.mode = scheduling + ", " + memory;
    return grant;
  }

  void Lower() override {
    if (realtime_) {
      realtime_ = false;
      g_budgetedThread = 0;
      sched_setscheduler(gettid(), previousPolicy_ < 0 ? SCHED_OTHER : previousPolicy_,
                         &previousParam_);
    }
    if (locked_) {
      locked_ = false;
      munlockall();
    }
  }

 private:
  bool realtime_ = false;
  bool locked_ = false;
  int previousPolicy_ = SCHED_OTHER;
  sched_param previousParam_{};
};

}  // namespace

std::unique_ptr<PrioritySystem> CreateSystemPriority() { return std::make_unique<LinuxPriority>(); }

}  // namespace condora
