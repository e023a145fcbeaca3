// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/MonoClock.h"

#include <cerrno>
#include <ctime>

namespace bench {

namespace {

// The kernel wakes a sleeper some tens of microseconds late; the last part is
// spun so a key press leaves at its moment.
constexpr std::int64_t kSpinNs = 300'000;

timespec ToTimespec(std::int64_t ns) {
  timespec ts{};
  ts.tv_sec = time_t(ns / 1'000'000'000);
  ts.tv_nsec = long(ns % 1'000'000'000);
  return ts;
}

}  // namespace

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void NapUntilNs(std::int64_t deadlineNs) {
  if (deadlineNs > NowNs()) {
    const timespec ts = ToTimespec(deadlineNs);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
}

void SleepUntilNs(std::int64_t deadlineNs) {
  NapUntilNs(deadlineNs - kSpinNs);
  while (NowNs() < deadlineNs) {
  }
}

}  // namespace bench
