// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

// Scripted key sequences for the Lahy tests: straight legs on the dot's
// 3-pixel grid through waypoints of the picture, worked out from the
// geometry alone (the script never looks at the picture).

#include <QPoint>
#include <QPointF>

#include <vector>

#include "tests/lahy/LahyRun.h"

namespace condora::lahy_script {

// One tick of a script: the keys held and where they bring the dot's corner,
// relative to the picture.
struct Step {
  LahyKeys keys;
  QPoint corner;
};

// Keys that take the dot's corner from `from` through each waypoint in turn,
// one straight leg per waypoint, never more than 1.5 pixels off the leg.
std::vector<Step> SteerThrough(QPoint from, const std::vector<QPointF>& waypoints);

// The dot's corner at home (the window just shown), relative to the picture.
QPoint HomeCorner();
// A point on the start disc.
QPointF StartDisc();
// The path's centre line from the start disc to the end disc, as the design
// of the contour lays it out.
std::vector<QPointF> AlongThePath();

// The index of the first step whose corner is in the end zone, or -1.
int FirstStepInEndZone(const std::vector<Step>& steps);

// Keys by their letters, e.g. "QM".
LahyKeys Keys(const char* letters);

}  // namespace condora::lahy_script
