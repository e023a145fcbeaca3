// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

namespace condora::testsupport {

// A test that must take the network away under a live connection (loopback
// down, as a pulled cable would) runs its body in a network namespace of its
// own, where only its own loopback goes down:
//
//   TEST(FooDeadPeerTest, Bar) {
//     if (testsupport::InNetworkNamespace("CONDORA_FOO_NAMESPACE")) {
//       Body();  // brings loopback up, connects, brings it down
//       return;
//     }
//     testsupport::RunInNetworkNamespace("CONDORA_FOO_NAMESPACE", "FooDeadPeerTest.*", 60000);
//   }
//
// The test program starts itself again under `unshare -n` with `marker` set
// in its environment and `filter` as its GoogleTest filter.

// Whether this process is the copy started inside the namespace.
bool InNetworkNamespace(const char* marker);

// Runs the tests `filter` picks in a copy of this program inside a network
// namespace, within `limitMs`, and fails the calling test when they fail.
// Skips it where no namespace can be made: off Linux, without unshare or ip,
// or without an administrator's right.
void RunInNetworkNamespace(const char* marker, const QString& filter, int limitMs);

// Brings the namespace's loopback interface up or down; whether `ip` did.
bool SetLoopback(bool up);

// Gives the namespace's loopback interface one more address, such as
// "10.20.30.40/32": a host address that is not a loopback address, for
// traffic that must look as if it came from another machine of the network.
bool AddLoopbackAddress(const QString& address);

}  // namespace condora::testsupport
