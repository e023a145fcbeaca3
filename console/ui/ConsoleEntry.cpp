// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The examiner console's entry.

#include "console/render/ReportCommands.h"
#include "console/ui/ConsoleProgram.h"
#include "platform/ProgramConsole.h"

int main(int argc, char** argv) {
  condora::AttachToParentConsole();
  return condora::console::RunConsole(argc, argv, {}, condora::report::RunReportCommand);
}
