// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "console/connection/StationConnection.h"
#include "console/derivation/Derivation.h"
#include "link/Commands.h"

namespace condora::console {

// A button of the session view: its caption, what it does, and the word it
// sends.
struct CommandButton {
  QString caption;
  QString tip;
  Command command;
  // A run that scores or a trial: its first message is awaited.
  bool startsRun;
};

// Every command word of the station, each on one button of its test, in the
// order an examiner uses them: show the window, the checks and the example,
// the trial, the scored run, close.
const std::vector<CommandButton>& ButtonsOf(TestId test);

// The test whose scored run the command starts (not the coordination
// trial), or nothing.
std::optional<TestId> ScoredTestStartedBy(Command command);

}  // namespace condora::console
