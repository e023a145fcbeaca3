// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/chronoscope/StationRandom.h"

namespace condora {

int StationRandom::Next() {
  state_ = state_ * 22695477u + 1u;  // unsigned: wraps modulo 2^32
  return int((state_ >> 16) & 0x7FFFu);
}

}  // namespace condora
