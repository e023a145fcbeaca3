// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench {

// Plain busy loops at normal priority, one thread each: a machine whose
// processors are all kept busy by some other program, as a virus scan or an
// update would.
class BusyLoad {
 public:
  BusyLoad() = default;
  ~BusyLoad();
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

  void Start(int loops);
  void Stop();
  int loops() const { return int(threads_.size()); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The calling thread at real-time priority `priority` (SCHED_FIFO), or back
// at normal scheduling; false when the system refuses.
bool SetThisThreadRealtime(int priority);
void SetThisThreadNormal();

// How a thread (or a process's main thread) is scheduled now: "SCHED_FIFO 10",
// "SCHED_OTHER", ...
QString SchedulingOf(std::int64_t tid);

}  // namespace bench
