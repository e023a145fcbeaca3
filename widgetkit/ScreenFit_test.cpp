// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "widgetkit/ScreenFit.h"

#include <gtest/gtest.h>

namespace condora {
namespace {

TEST(ScreenFitTest, AWindowIsMovedInByTheLeastAmount) {
  const QRect area(0, 0, 1093, 574);  // 1366 x 768 at 125 %, less a task bar
  struct Case {
    QRect outer;
    QPoint expected;
  } cases[] = {
      {{489, 261, 293, 463}, {489, 111}},  // the main menu, off the bottom
      {{100, 50, 293, 463}, {100, 50}},    // whole already: left where it is
      {{900, 0, 293, 463}, {800, 0}},      // off the right
      {{-40, -10, 293, 463}, {0, 0}},      // off the top left
      {{300, 200, 662, 638}, {300, 0}},    // taller than the area: its top inside
      {{0, 0, 1200, 700}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceWithin(c.outer, area), c.expected) << c.outer.x() << "," << c.outer.y();
  }
  // An area that does not start at the screen's corner (a task bar on top).
  EXPECT_EQ(PlaceWithin({10, 0, 293, 463}, QRect(0, 40, 1366, 728)), QPoint(10, 40));
}

TEST(ScreenFitTest, TheStationDrawsAtTheLargestScaleItsWindowsFit) {
  // Work areas: the screen less a task bar of 40 pixels at the system scale.
  struct Case {
    QSize workArea;
    double systemScale;
    double expected;
  } cases[] = {
      {{1366, 728}, 1.0, 1.0},    {{1366, 718}, 1.25, 1.0},   {{1366, 708}, 1.5, 1.0},
      {{1920, 1040}, 1.0, 1.0},   {{1920, 1030}, 1.25, 1.25}, {{1920, 1020}, 1.5, 1.5},
      {{1920, 1010}, 1.75, 1.5},  {{1920, 1000}, 2.0, 1.5},   {{3840, 2080}, 2.0, 2.0},
      {{2560, 1400}, 1.75, 1.75}, {{1024, 560}, 1.0, 1.0},    {{1280, 984}, 1.6, 1.5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(StationScale(c.workArea, c.systemScale), c.expected)
        << c.workArea.width() << "x" << c.workArea.height() << " at " << c.systemScale;
  }
}

}  // namespace
}  // namespace condora
