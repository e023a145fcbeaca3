// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/lahy/LahyScript.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace condora::lahy_script {

namespace {

// Turns waypoints on the contour picture into one set of held keys per tick, for tests to feed to
// a run. AlongThePath supplies the centre line, SteerThrough converts it to steps, and
// FirstStepInEndZone tells where a run along them ends. All positions are relative to the picture,
// with y growing downwards.
constexpr double kPi = 3.14159265358979323846;

QPointF LoopPoint(double degrees) {
  const double a = degrees * kPi / 180.0;
  return QPointF(365 + 90 * std::cos(a), 146 + 75 * std::sin(a));
}

}  // namespace

std::vector<Step> SteerThrough(QPoint from, const std::vector<QPointF>& waypoints) {
  std::vector<Step> steps;
  QPoint corner = from;
  for (const QPointF& target : waypoints) {
    // Each leg starts from the corner actually reached, not from the waypoint aimed at, so
    // rounding does not add up from leg to leg.
    const QPointF start = corner;
    const QPointF leg = target - start;
    const int ticks =
        int(std::lround(std::max(std::abs(leg.x()), std::abs(leg.y())) / LahyRun::kDotStep));
    for (int i = 1; i <= ticks; ++i) {
      const QPointF ideal = start + leg * (double(i) / ticks);
      LahyKeys keys;
      // A leg from (0, 0) to (9, 3) takes 3 ticks: right to (3, 0), right and down to (6, 3),
      // right to (9, 3).
      keys.right = ideal.x() - corner.x() >= 1.5;
      keys.left = ideal.x() - corner.x() <= -1.5;
      keys.down = ideal.y() - corner.y() >= 1.5;
      keys.up = ideal.y() - corner.y() <= -1.5;
      if (!keys.Any()) {
        continue;
      }
      corner += QPoint(LahyRun::kDotStep * (int(keys.right) - int(keys.left)),
                       LahyRun::kDotStep * (int(keys.down) - int(keys.up)));
      steps.push_back({keys, corner});
    }
  }
  return steps;
}

QPoint HomeCorner() { return LahyRun::kDotHome - LahyRun::kPictureOrigin; }

QPointF StartDisc() { return QPointF(181, 63); }

std::vector<QPointF> AlongThePath() {
  std::vector<QPointF> points = {{181, 125}, {95, 125}, {181, 222}, {277, 178}};
  // From the ellipse's left side by its bottom, right and top: 160 degrees is about (280, 172), 0
  // is (455, 146), -160 about (280, 120).
  for (int degrees = 160; degrees >= -160; degrees -= 10) {
    points.push_back(LoopPoint(degrees));
  }
  points.push_back({269, 117});  // the end disc
  return points;
}

int FirstStepInEndZone(const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const QPoint c = steps[i].corner;
    if (c.x() >= LahyRun::kEndLeft && c.x() <= LahyRun::kEndRight && c.y() >= LahyRun::kEndTop &&
        c.y() <= LahyRun::kEndBottom) {
      return int(i);
    }
  }
  return -1;
}

LahyKeys Keys(const char* letters) {
  LahyKeys keys;
  keys.up = std::strchr(letters, 'Q') != nullptr;
  keys.down = std::strchr(letters, 'S') != nullptr;
  keys.left = std::strchr(letters, 'L') != nullptr;
  keys.right = std::strchr(letters, 'M') != nullptr;
  return keys;
}

}  // namespace condora::lahy_script
