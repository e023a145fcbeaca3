// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <vector>

#include "console/derivation/Validity.h"
#include "console/report/ReportData.h"

namespace condora::report {

// How far the console's own view of a chronoscope run strays from the
// programme. The station sends "chrononext" right after presenting each
// stimulus (and once at an examiner start), so the time between two arrivals
// is the station's onset interval as the console saw it: 3000 ms plus the
// coming step's delay. A busy or failing station presents late, and its
// reaction times are then doubtful.

// Beyond this difference, either way, an interval makes the run doubtful.
inline constexpr double kOnsetToleranceMs = console::kOnsetLimitMs;

struct OnsetInterval {
  int toStep = 0;  // the stimulus that ends the interval
  // From the examiner start to stimulus 1. Shown, never counted: the station
  // hands the start's message over before it repaints its window and arms
  // its sequencer, so the console sees this wait longer or shorter by the
  // time that repaint takes, however sound the station.
  bool fromStart = false;
  int skipped = 0;  // progress messages missing between the two
  double expectedMs = 0;
  double observedMs = 0;
  double offsetMs() const { return observedMs - expectedMs; }
  bool counted() const { return !fromStart; }
  bool off() const;  // counted, and beyond the tolerance
};

struct TimingNote {
  std::vector<OnsetInterval> intervals;
  int offCount = 0;
  int countedCount = 0;                // intervals between two stimuli
  const OnsetInterval* worst() const;  // the largest counted offset, or null
  bool warn() const { return offCount > 0; }
  // One or two French sentences for the report and the session view.
  QString Text() const;
};

// The intervals of the last run in `arrivals`, checked against the built-in
// programme.
TimingNote CheckOnsets(const std::vector<ProgressArrival>& arrivals);

// The same against a programme given as each step's delay (step 1 first).
TimingNote CheckOnsets(const std::vector<ProgressArrival>& arrivals,
                       const std::vector<int>& delaysMs);

}  // namespace condora::report
