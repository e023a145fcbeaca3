// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <cstdint>

namespace condora {

// The station's millisecond tick counter: 32 bits, monotonic, wraps after
// about 49.7 days. Compare readings with TickDiff, never with < directly.
using Ticks = std::uint32_t;

// Signed distance from `earlier` to `later`, correct across the wrap as long
// as the two readings are less than 24.8 days apart.
inline std::int32_t TickDiff(Ticks later, Ticks earlier) {
  return static_cast<std::int32_t>(later - earlier);
}

// Where the station reads the time. NowTicks() and NowMicros() share one time
// base: NowTicks() == Ticks(NowMicros() / 1000).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Ticks NowTicks() const = 0;
  virtual std::int64_t NowMicros() const = 0;
};

}  // namespace condora
