// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/connection/ReconnectBackoff.h"

namespace condora::console {

int ReconnectBackoff::NextDelayMs() {
  int delay = kFirstDelayMs;
  for (int i = 0; i < failures_ && delay < kLongestDelayMs; ++i) {
    delay *= 2;
  }
  if (failures_ < 64) {
    ++failures_;
  }
  return delay < kLongestDelayMs ? delay : kLongestDelayMs;
}

}  // namespace condora::console
