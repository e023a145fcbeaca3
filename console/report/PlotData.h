// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QPointF>

#include <vector>

#include "console/report/ReportData.h"

namespace condora::report {

// The points the plots draw, worked out from a run's figures.

struct ChronoscopePlot {
  std::vector<QPointF> lights;  // (step, reaction time in ms) of correct answers
  std::vector<QPointF> sounds;
  std::vector<QPointF> wrongKeys;  // (step, kOutOfTimeMs): no reaction time to draw
  std::vector<QPointF> misses;
  std::vector<QPointF> notReceived;  // (step, 0): steps whose figures never reached the console
  int stepCount = 0;
  double topMs = 0;  // the value axis' top, above every point
};

// Every value axis is cut in this many steps of a round size.
inline constexpr int kAxisSteps = 4;

// Where a wrong key or a miss is drawn: at the end of the response window.
inline constexpr double kOutOfTimeMs = 1000.0;

ChronoscopePlot MakeChronoscopePlot(const ChronoscopeRun& run);

struct VoiturePlot {
  // (second, off-road time in s) and (second, exits), one series per car.
  std::vector<QPointF> offRoadCar1, offRoadCar2;
  std::vector<QPointF> exitsCar1, exitsCar2;
  int lastSecond = 0;
  double topSeconds = 0;
  int topExits = 0;
};

// Each report gives the mean off-road time per exit and the exits; the
// off-road time itself is the mean times its divisor (the exits, or 1 before
// the first).
VoiturePlot MakeVoiturePlot(const VoitureRun& run);

}  // namespace condora::report
