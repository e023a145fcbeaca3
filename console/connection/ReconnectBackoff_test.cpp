// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/connection/ReconnectBackoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace condora::console {
namespace {

// Checks the whole delay sequence, where the sixth doubling result, 32000, is cut to 30000, then
// the return to the first delay.
TEST(ReconnectBackoff, DoublesFromOneSecondToThirtyAndStartsAgainOnceConnected) {
  ReconnectBackoff backoff;
  std::vector<int> delays;
  for (int i = 0; i < 8; ++i) delays.push_back(backoff.NextDelayMs());
  EXPECT_EQ(delays, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  // Unbounded doubling would overflow an int long before this many failures.
  for (int i = 0; i < 1000; ++i) backoff.NextDelayMs();
  EXPECT_EQ(backoff.NextDelayMs(), 30000);
  backoff.Reset();
  EXPECT_EQ(backoff.failures(), 0);
  EXPECT_EQ(backoff.NextDelayMs(), 1000);
}

}  // namespace
}  // namespace condora::console
