// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

namespace condora::console {

// How long the console waits before connecting again to a station it lost
// or could not reach: 1 s after the first failure, doubling at each further
// one, never more than 30 s; back to 1 s once a connection holds.
class ReconnectBackoff {
 public:
  static constexpr int kFirstDelayMs = 1000;
  static constexpr int kLongestDelayMs = 30000;

  // The wait before the next attempt, after one more failure.
  int NextDelayMs();
  // A connection was made: the next failure waits kFirstDelayMs again.
  void Reset() { failures_ = 0; }
  // Failures since the last connection.
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

}  // namespace condora::console
