// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/Load.h"

#include <sched.h>

namespace bench {

// Keeps processors busy with threads that do nothing but count, and sets or reads the scheduling
// of threads. Loops share one stop flag, cleared before they launch; stopping raises it and joins
// them, so none outlives the object.
BusyLoad::~BusyLoad() { Stop(); }

void BusyLoad::Start(int loops) {
  // A second Start replaces the running loops rather than adding to them.
  Stop();
  stop_ = false;
  for (int i = 0; i < loops; ++i) {
    threads_.emplace_back([this] {
      SetThisThreadNormal();  // whatever the thread that started it runs at
      volatile std::uint64_t spins = 0;
      while (!stop_.load(std::memory_order_relaxed)) {
        spins = spins + 1;
      }
    });
  }
}

void BusyLoad::Stop() {
  stop_ = true;
  for (std::thread& t : threads_) {
    t.join();
  }
  threads_.clear();
}

bool SetThisThreadRealtime(int priority) {
  // The reset flag keeps threads created by this one from inheriting its real-time priority.
  const sched_param param{priority};
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

void SetThisThreadNormal() {
  const sched_param param{};
  sched_setscheduler(0, SCHED_OTHER, &param);
}

QString SchedulingOf(std::int64_t tid) {
  // The kernel may report the reset flag within the policy. A failed call gives -1, which ends as
  // "unknown".
  const int policy = sched_getscheduler(pid_t(tid)) & ~SCHED_RESET_ON_FORK;
  sched_param param{};
  sched_getparam(pid_t(tid), &param);
  switch (policy) {
    case SCHED_FIFO:
      return QStringLiteral("SCHED_FIFO %1").arg(param.sched_priority);
    case SCHED_RR:
      return QStringLiteral("SCHED_RR %1").arg(param.sched_priority);
    case SCHED_OTHER:
      return QStringLiteral("SCHED_OTHER");
    case SCHED_IDLE:
      return QStringLiteral("SCHED_IDLE");
    case SCHED_BATCH:
      return QStringLiteral("SCHED_BATCH");
    default:
      return QStringLiteral("unknown");
  }
}

}  // namespace bench
