// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <cstdint>

namespace condora {

// The station's pseudo-random generator: a 32-bit linear congruential
// generator, s := s × 22695477 + 1, yielding bits 16 to 30 of the new state
// (0 to 32767). It starts at 1 with the program and is never reseeded, so the
// first run after start-up always shows the same places.
class StationRandom {
 public:
  static constexpr int kMax = 0x7FFF;

  int Next();
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace condora
