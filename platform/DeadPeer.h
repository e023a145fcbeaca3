// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QtGlobal>

namespace condora {

// A peer that vanishes without closing (cable pulled, machine off) leaves a
// TCP connection open for a quarter of an hour when data is waiting for its
// acknowledgement, and for ever when idle. These settings have the system
// probe an idle connection after kDeadPeerIdleSeconds, every
// kDeadPeerIntervalSeconds, and give up after kDeadPeerProbes unanswered
// probes, or once sent data has gone unacknowledged for kDeadPeerSeconds
// where the system offers that bound: either way the connection fails
// within about kDeadPeerSeconds.
inline constexpr int kDeadPeerIdleSeconds = 10;
inline constexpr int kDeadPeerIntervalSeconds = 5;
inline constexpr int kDeadPeerProbes = 4;
inline constexpr int kDeadPeerSeconds = 30;

// The same times as one value, so that a test can shorten them and see a
// vanished peer dropped in seconds.
struct DeadPeerTimes {
  int idleSeconds = kDeadPeerIdleSeconds;
  int intervalSeconds = kDeadPeerIntervalSeconds;
  int probes = kDeadPeerProbes;
  int boundSeconds = kDeadPeerSeconds;
};

// Applies them to a connected TCP socket's descriptor; false if the system
// refused the keep-alive itself.
bool DetectDeadPeer(qintptr descriptor, const DeadPeerTimes& times = {});

}  // namespace condora
