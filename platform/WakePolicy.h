// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <cstdint>

namespace condora {

// How a real timer meets its deadline. Qt's timers are only as exact as the
// millisecond, and a sleep may overrun: a plain timer sleeps to its deadline
// rounded up to the millisecond, so it never fires early; a high-precision
// one (a stimulus onset, to be exact to a fraction of a millisecond) wakes
// early and finishes the last stretch in a busy wait.

// How early a high-precision timer wakes before its deadline.
inline constexpr std::int64_t kPrecisionLeadMicros = 2000;

// The sleep, in whole milliseconds, to arm at `nowMicros` for a deadline.
int SleepBeforeMs(bool highPrecision, std::int64_t nowMicros, std::int64_t deadlineMicros);

// What a timer woken at `nowMicros` does for its deadline.
enum class WakeStep {
  kSleepAgain,  // woken too early: arm again for the rest
  kSpin,        // close enough: busy-wait to the deadline, then fire
  kFire,        // the deadline has come
};
WakeStep OnWake(bool highPrecision, std::int64_t nowMicros, std::int64_t deadlineMicros);

}  // namespace condora
