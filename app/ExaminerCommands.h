// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include "link/Commands.h"

namespace condora {

class Station;

// Runs one examiner command on the station's windows.
void RunExaminerCommand(Station& station, Command command);

}  // namespace condora
