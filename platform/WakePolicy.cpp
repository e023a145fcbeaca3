// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/WakePolicy.h"

#include <algorithm>

namespace condora {

namespace {

// Linux lets a sleep overrun by up to 0.1 % of its length (timer slack: 3 ms
// on a 3-second wait), far more than the lead. A high-precision timer
// therefore wakes early by twice that much as well, then sleeps the short
// rest again, whose overrun is only tens of microseconds.
std::int64_t PrecisionLead(std::int64_t remainingMicros) {
  return kPrecisionLeadMicros + std::max<std::int64_t>(0, remainingMicros / 500);
}

}  // namespace

int SleepBeforeMs(bool highPrecision, std::int64_t nowMicros, std::int64_t deadlineMicros) {
  const std::int64_t lead = highPrecision ? PrecisionLead(deadlineMicros - nowMicros) : 0;
  const std::int64_t remaining = deadlineMicros - lead - nowMicros;
  // Rounded up, so a plain timer never fires before its deadline.
  return remaining <= 0 ? 0 : int((remaining + 999) / 1000);
}

WakeStep OnWake(bool highPrecision, std::int64_t nowMicros, std::int64_t deadlineMicros) {
  const std::int64_t early = deadlineMicros - nowMicros;
  if (early <= 0) {
    return WakeStep::kFire;
  }
  // A plain timer woken early by more than the timer's grain, or the early
  // wake of a long high-precision wait: sleep the rest.
  if (early > (highPrecision ? 2 * kPrecisionLeadMicros : 1000)) {
    return WakeStep::kSleepAgain;
  }
  return WakeStep::kSpin;
}

}  // namespace condora
