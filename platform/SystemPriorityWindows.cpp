// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Timing priority on Windows: the system timer ticks every millisecond
// instead of every 15.6, so that sleeps and window timers end close to their
// deadline, and the calling thread runs before programs of normal priority.
// Needs only the Windows API (winmm for the timer period).

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>
#include <string>

#include "platform/TimingPriority.h"

namespace condora {

namespace {

constexpr UINT kTimerPeriodMs = 1;

class WindowsPriority : public PrioritySystem {
 public:
  Grant Raise() override {
    Grant grant;
    std::string timer = "1 ms timer period";
    periodSet_ = timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR;
    if (!periodSet_) {
      timer = "the system's timer period (1 ms refused)";
    }
    std::string thread = "raised thread priority";
    previous_ = GetThreadPriority(GetCurrentThread());
    raised_ = previous_ != THREAD_PRIORITY_ERROR_RETURN &&
              SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST) != 0;
    if (!raised_) {
      thread =
          "normal thread priority (raise refused: error " + std::to_string(GetLastError()) + ")";
    }
    grant.complete = periodSet_ && raised_;
    grant.mode = timer + ", " + thread;
    return grant;
  }

  // Called on the thread that called Raise.
  void Lower() override {
    if (raised_) {
      raised_ = false;
      SetThreadPriority(GetCurrentThread(), previous_);
    }
    if (periodSet_) {
      periodSet_ = false;
      timeEndPeriod(kTimerPeriodMs);
    }
  }

 private:
  bool periodSet_ = false;
  bool raised_ = false;
  int previous_ = THREAD_PRIORITY_NORMAL;
};

}  // namespace

std::unique_ptr<PrioritySystem> CreateSystemPriority() {
  return std::make_unique<WindowsPriority>();
}

}  // namespace condora
