// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/PlotData.h"

#include <algorithm>
#include <cmath>

#include "tests/chronoscope/Programme.h"

namespace condora::report {

namespace {

// The top of a value axis with kAxisSteps steps of one of these sizes, the
// first that leaves room above `value`.
double RoundTop(double value, std::initializer_list<double> steps) {
  // The sizes must be listed in ascending order, since the first that fits wins: for 1050, 250
  // gives only 1000, so 300 is taken and the top is 1200.
  for (double step : steps) {
    if (step * kAxisSteps >= value) {
      return step * kAxisSteps;
    }
  }
  // Past the largest size each step is rounded up to a whole number: 2101 gives 4 steps of 526, a
  // top of 2104.
  return std::ceil(value / kAxisSteps) * kAxisSteps;
}

}  // namespace

ChronoscopePlot MakeChronoscopePlot(const ChronoscopeRun& run) {
  ChronoscopePlot plot;
  double top = 0;
  for (const ChronoscopeStep& s : run.steps) {
    plot.stepCount = std::max(plot.stepCount, s.step);
    const double x = s.step;
    // The first test that holds decides the one list a step goes to; a step that meets none is not
    // drawn but still counts in stepCount.
    if (s.notReceived) {
      plot.notReceived.emplace_back(x, 0);
    } else if (s.wrongKey) {
      plot.wrongKeys.emplace_back(x, kOutOfTimeMs);
    } else if (s.missed) {
      plot.misses.emplace_back(x, kOutOfTimeMs);
    } else if (s.reactionMs) {
      (s.stimulus == kSound ? plot.sounds : plot.lights).emplace_back(x, *s.reactionMs);
      top = std::max(top, *s.reactionMs);
    }
  }
  if (!plot.wrongKeys.empty() || !plot.misses.empty()) {
    top = std::max(top, kOutOfTimeMs);
  }
  // The 5 % keeps the highest marker off the top edge. A run without points still gets an axis, up
  // to 200.
  plot.topMs = RoundTop(top * 1.05, {50, 100, 150, 200, 250, 300, 400, 500});
  return plot;
}

VoiturePlot MakeVoiturePlot(const VoitureRun& run) {
  VoiturePlot plot;
  double topMs = 0;
  for (const VoitureSecond& s : run.seconds) {
    // A mean of 400 ms over 3 exits gives 1200 ms, plotted as 1.2 s.
    const double car1 = s.meanCar1 * std::max(s.exitsCar1, 1);
    const double car2 = s.meanCar2 * std::max(s.exitsCar2, 1);
    plot.offRoadCar1.emplace_back(s.second, car1 / 1000.0);
    plot.offRoadCar2.emplace_back(s.second, car2 / 1000.0);
    plot.exitsCar1.emplace_back(s.second, s.exitsCar1);
    plot.exitsCar2.emplace_back(s.second, s.exitsCar2);
    plot.lastSecond = std::max(plot.lastSecond, s.second);
    topMs = std::max({topMs, car1, car2});
    plot.topExits = std::max({plot.topExits, s.exitsCar1, s.exitsCar2});
  }
  plot.topSeconds = RoundTop(topMs * 1.05 / 1000.0, {0.25, 0.5, 1, 2, 3, 5, 10});
  plot.topExits = static_cast<int>(RoundTop(plot.topExits * 1.05, {1, 2, 3, 5, 10, 20, 50}));
  return plot;
}

}  // namespace condora::report
