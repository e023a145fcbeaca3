// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <optional>

#include "console/settings/ConsoleOptions.h"

namespace condora::report {

// The console's commands that write files and end without opening a window:
// --export-csv DIR [--from DATE --to DATE] and --report SESSION FILE.pdf.
// Nothing when `options` asks for neither; otherwise the exit status (0 once
// written, 1 with one line on standard error when not). Needs no display, and
// makes its own application object: none may exist yet.
std::optional<int> RunReportCommand(const console::ConsoleOptions& options);

}  // namespace condora::report
