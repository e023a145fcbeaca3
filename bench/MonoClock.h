// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <cstdint>

namespace bench {

// CLOCK_MONOTONIC in nanoseconds: the clock the station's steady clock and
// the X server's event time stamps run on.
std::int64_t NowNs();

// Sleeps until the CLOCK_MONOTONIC moment `deadlineNs`, finishing the last
// stretch in a short busy wait so the wake-up is exact to a few microseconds.
void SleepUntilNs(std::int64_t deadlineNs);

// Sleeps until that moment, without the busy wait: woken as the kernel wakes
// any sleeper.
void NapUntilNs(std::int64_t deadlineNs);

inline double NsToMs(std::int64_t ns) { return double(ns) / 1e6; }
inline std::int64_t MsToNs(double ms) { return std::int64_t(ms * 1e6); }

}  // namespace bench
