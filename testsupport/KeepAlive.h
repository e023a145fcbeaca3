// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QtGlobal>

#include <optional>

namespace condora::testsupport {

// The keep-alive options a connected socket holds, read back from the
// system, for tests that check a dead peer would be found out.
struct KeepAlive {
  int enabled = 0;          // SO_KEEPALIVE
  int idleSeconds = 0;      // TCP_KEEPIDLE
  int intervalSeconds = 0;  // TCP_KEEPINTVL
  int probes = 0;           // TCP_KEEPCNT
  int userTimeoutMs = 0;    // TCP_USER_TIMEOUT
};

// The options of the socket `descriptor`; nothing off Linux, or where one
// cannot be read.
std::optional<KeepAlive> ReadKeepAlive(qintptr descriptor);

}  // namespace condora::testsupport
