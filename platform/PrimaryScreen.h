// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QSize>

#include <optional>

namespace condora {

// The primary screen as the system describes it before any window exists:
// its work area (the screen less the task bar) in device pixels and the
// scale its display settings ask for (1.25 for 125 %).
struct PrimaryScreenMeasure {
  QSize workAreaPixels;
  double systemScale = 1.0;
};

// Read from the system on Windows, where the programs are aware of each
// screen's scale; elsewhere the window system's own scale is left as it is
// and nothing is measured.
std::optional<PrimaryScreenMeasure> MeasurePrimaryScreen();

}  // namespace condora
