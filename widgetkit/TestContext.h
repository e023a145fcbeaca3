// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <functional>

namespace condora {

class CandidateResults;
class MessageSink;
class Platform;

// What every test window is given when the station creates it.
struct TestContext {
  Platform& platform;
  // The examiner link's send operation.
  MessageSink& link;
  // Where a completed run deposits its scores.
  CandidateResults& results;
  // Enables the main menu's "RESULTATS" button; called with every deposit.
  std::function<void()> enableResults;
};

}  // namespace condora
