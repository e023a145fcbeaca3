// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The coordination run's rules: the bend programmes tick by tick, the
// steering and the exit detection, the report and the deposited scores.

#include "tests/coordination/CoordinationRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace condora::coordination {
namespace {

constexpr int kCar1 = CoordinationRun::kCar1;
constexpr int kCar2 = CoordinationRun::kCar2;

// Runs ticks until the clock has reached `clock` (every tick that saw a
// smaller clock has run).
void RunToClock(CoordinationRun& run, double clock) {
  for (int guard = 0; double(run.clock()) < clock && guard < 10000; ++guard) {
    ASSERT_TRUE(run.RunTick());
  }
}

// Keys that bring each car to the middle of its road.
SteeringKeys TowardsRoadMiddle(const CoordinationRun& run) {
  const auto steer = [&run](int car, bool& left, bool& right) {
    const Lane& lane = run.lane(car);
    const int target = lane.roadLeft + kOnRoadTolerance / 2;
    left = lane.carLeft > target;
    right = lane.carLeft < target;
  };
  SteeringKeys keys;
  steer(kCar1, keys.left1, keys.right1);
  steer(kCar2, keys.left2, keys.right2);
  return keys;
}

// Drives both cars along their roads up to `clock`, as a candidate would.
void DriveToClock(CoordinationRun& run, double clock) {
  for (int guard = 0; double(run.clock()) < clock && guard < 10000; ++guard) {
    ASSERT_TRUE(run.RunTick());
    run.SteeringTick(TowardsRoadMiddle(run));
  }
}

// Moves one car by `steps` pixels (negative: left) with its own keys and
// returns the last check.
CarCheck Steer(CoordinationRun& run, int car, int steps) {
  std::array<CarCheck, 2> checks{};
  for (int i = 0; i < std::abs(steps); ++i) {
    SteeringKeys keys;
    (car == kCar1 ? (steps < 0 ? keys.left1 : keys.right1)
                  : (steps < 0 ? keys.left2 : keys.right2)) = true;
    checks = run.SteeringTick(keys);
  }
  return checks[std::size_t(car)];
}

// The car leaves its road to the right and comes back to the middle.
void ExitAndReturn(CoordinationRun& run, int car) {
  const Lane& lane = run.lane(car);
  Steer(run, car, lane.roadLeft + kOnRoadTolerance + 1 - lane.carLeft);
  ASSERT_TRUE(lane.offRoad);
  Steer(run, car, lane.roadLeft + kOnRoadTolerance / 2 - lane.carLeft);
  ASSERT_FALSE(lane.offRoad);
}

TEST(BendProgrammeTest, RoadsStandWhereTheirProgrammesLeadThem) {
  // Where each road stands once the clock reaches a window boundary. The
  // windows start at the run tick that first sees the boundary, 313, 625,
  // 938, 1250, ... ticks into the run (the clock is single precision).
  struct Case {
    double clock;
    int road1;
    int road2;
  };
  const Case cases[] = {
      {3.125, 210, 210},   // the opening hold
      {6.25, 60, 132},     // road 1 driven into its left margin; road 2 78 to the left
      {9.375, 60, 60},     // road 2 at its left margin too
      {12.5, 60, 60},      // both held
      {15.625, 216, 216},  // 156 to the right each
      {18.75, 216, 300},   // road 2 stopped by its right margin
      {20.0, 216, 300},    // both held
      {21.875, 216, 253},  // road 2 47 to the left
      {23.125, 91, 222},   // road 1 one pixel every tick for 125 ticks
      {26.25, 91, 144},    // road 2 156 to the left
      {29.375, 91, 144},   // both held
      {32.5, 60, 144},     // road 1 back at its left margin
      {37.5, 60, 60},      // road 2 at its left margin
      {41.875, 60, 60},    // both held
  };
  CoordinationRun run;
  for (const Case& c : cases) {
    RunToClock(run, c.clock);
    EXPECT_EQ(run.lane(kCar1).roadLeft, c.road1) << "at clock " << c.clock;
    EXPECT_EQ(run.lane(kCar2).roadLeft, c.road2) << "at clock " << c.clock;
  }
  // The last window runs to the end of the course: 162 shifts to the right.
  while (run.RunTick()) {
  }
  EXPECT_EQ(run.lane(kCar1).roadLeft, 222);
  EXPECT_EQ(run.lane(kCar2).roadLeft, 222);
}

TEST(BendProgrammeTest, ACourseIsFiveThousandTicks) {
  CoordinationRun run;
  int ticks = 1;
  while (run.RunTick()) {
    ++ticks;
  }
  // 5 001 steps of 0.01 reach 50.0 in single precision; the next tick ends.
  EXPECT_EQ(ticks, 5002);
  EXPECT_GE(double(run.clock()), 50.0);
  EXPECT_FALSE(run.RunTick()) << "the clock stays at the end of the course";
}

TEST(BendProgrammeTest, EachShiftWindowKeepsItsRhythm) {
  // Ticks between two shifts of a road in each shift window (its "every k-th
  // tick"), and the tick of the window on which the first shift falls.
  struct Case {
    int road;
    int from;  // programme units
    int rhythm;
  };
  const Case cases[] = {
      {kCar1, 5, 2}, {kCar1, 20, 2}, {kCar1, 35, 1}, {kCar1, 47, 5}, {kCar1, 67, 5},
      {kCar2, 5, 4}, {kCar2, 20, 2}, {kCar2, 32, 4}, {kCar2, 52, 4}, {kCar2, 67, 5},
  };
  // Run the whole course, noting for each road the ticks on which it moved
  // and the tick each window began on.
  std::map<int, std::vector<int>> shifts;          // road -> ticks
  std::map<std::pair<int, int>, int> windowStart;  // (road, from) -> first tick
  CoordinationRun run;
  bool goesOn = true;
  for (int tick = 1; goesOn; ++tick) {
    for (const Case& c : cases) {
      if (windowStart.count({c.road, c.from}) == 0 && double(run.clock()) >= c.from / kTimeScale) {
        windowStart[{c.road, c.from}] = tick;
      }
    }
    const int before1 = run.lane(kCar1).roadLeft;
    const int before2 = run.lane(kCar2).roadLeft;
    goesOn = run.RunTick();
    if (run.lane(kCar1).roadLeft != before1) shifts[kCar1].push_back(tick);
    if (run.lane(kCar2).roadLeft != before2) shifts[kCar2].push_back(tick);
  }
  for (const Case& c : cases) {
    const int start = windowStart.at({c.road, c.from});
    std::vector<int> inWindow;
    for (int tick : shifts[c.road]) {
      if (tick >= start && tick < start + 300) {
        inWindow.push_back(tick);
      }
    }
    ASSERT_GE(inWindow.size(), 2u) << "road " << c.road + 1 << " from " << c.from;
    EXPECT_EQ(inWindow.front() - start + 1, c.rhythm)
        << "road " << c.road + 1 << " from " << c.from;
    for (std::size_t i = 1; i < inWindow.size(); ++i) {
      EXPECT_EQ(inWindow[i] - inWindow[i - 1], c.rhythm)
          << "road " << c.road + 1 << " from " << c.from << " at tick " << inWindow[i];
    }
  }
}

TEST(BendProgrammeTest, ARoadHeldAtItsMarginStillRestartsItsCounter) {
  CoordinationRun run;
  // Road 1 reaches its left margin at 60 late in its first left window
  // (pace 5: shifts every 2nd tick); road 2 its right margin at 300 in its
  // first right window (pace 5 too).
  RunToClock(run, 6.15);
  ASSERT_EQ(run.lane(kCar1).roadLeft, 60);
  std::vector<int> counters;
  for (int i = 0; i < 6; ++i) {
    run.RunTick();
    counters.push_back(run.lane(kCar1).bendCounter);
    EXPECT_EQ(run.lane(kCar1).roadLeft, 60);
  }
  // 1 -> 2 -> due: held, back to 1 -> 2 ...
  EXPECT_TRUE(counters == std::vector<int>({2, 1, 2, 1, 2, 1}) ||
              counters == std::vector<int>({1, 2, 1, 2, 1, 2}));

  RunToClock(run, 18.5);
  ASSERT_EQ(run.lane(kCar2).roadLeft, 300);
  int highest = 0;
  for (int i = 0; i < 8; ++i) {
    run.RunTick();
    highest = std::max(highest, run.lane(kCar2).bendCounter);
    EXPECT_EQ(run.lane(kCar2).roadLeft, 300);
  }
  EXPECT_EQ(highest, 2);
}

TEST(SteeringTest, WithNoKeyDownNothingIsExamined) {
  CoordinationRun run;
  RunToClock(run, 8.0);  // road 1 at 60, road 2 far left: both cars far off
  ASSERT_GT(run.lane(kCar1).carLeft, run.lane(kCar1).roadLeft + kOnRoadTolerance);
  const std::array<CarCheck, 2> checks = run.SteeringTick({});
  EXPECT_EQ(checks[0].state, CarCheck::kNotExamined);
  EXPECT_EQ(checks[1].state, CarCheck::kNotExamined);
  for (int car : {kCar1, kCar2}) {
    EXPECT_FALSE(run.lane(car).offRoad);
    EXPECT_EQ(run.lane(car).exits, 0);
    EXPECT_EQ(run.lane(car).carLeft, kCarStartLeft);
  }
}

TEST(SteeringTest, AKeyOfEitherHandExaminesBothCars) {
  CoordinationRun run;
  RunToClock(run, 8.0);
  SteeringKeys keys;
  keys.left2 = true;  // O only
  const std::array<CarCheck, 2> checks = run.SteeringTick(keys);
  EXPECT_EQ(checks[0].state, CarCheck::kOffRoad);
  EXPECT_TRUE(checks[0].exited && checks[0].counted);
  EXPECT_EQ(checks[1].state, CarCheck::kOffRoad);
  EXPECT_EQ(run.lane(kCar1).carLeft, kCarStartLeft) << "car 1 does not move";
  EXPECT_EQ(run.lane(kCar2).carLeft, kCarStartLeft - 1);
  EXPECT_EQ(run.lane(kCar1).exits, 1);
  EXPECT_EQ(run.lane(kCar2).exits, 1);
}

TEST(SteeringTest, KeysMoveTheCarsOnePixelWithinTheirStops) {
  struct Case {
    int car;
    int startOffset;  // pixels from the starting place, reached beforehand
    SteeringKeys keys;
    int expected;
  };
  const SteeringKeys a{true, false, false, false};
  const SteeringKeys z{false, true, false, false};
  const SteeringKeys az{true, true, false, false};
  const SteeringKeys o{false, false, true, false};
  const SteeringKeys p{false, false, false, true};
  const SteeringKeys op{false, false, true, true};
  const Case cases[] = {
      {kCar1, 0, a, 229},   {kCar1, 0, z, 231},    {kCar1, 0, az, 230},
      {kCar1, -230, a, 0},  {kCar1, -230, az, 1},   // at the left stop only Z moves it
      {kCar1, 170, z, 400}, {kCar1, 170, az, 400},  // left to 399, right back to 400
      {kCar2, 0, o, 229},   {kCar2, 0, op, 230},   {kCar2, -230, o, 0},
      {kCar2, 170, p, 400}, {kCar2, 0, a, 230},  // car 1's keys leave car 2
  };
  for (const Case& c : cases) {
    CoordinationRun run;
    Steer(run, c.car, c.startOffset);
    run.SteeringTick(c.keys);
    EXPECT_EQ(run.lane(c.car).carLeft, c.expected)
        << "car " << c.car + 1 << " from " << kCarStartLeft + c.startOffset;
  }
}

TEST(SteeringTest, ACarIsOnItsRoadFromRoadLeftToFortyPixelsRight) {
  struct Case {
    int carLeft;
    CarCheck::State expected;
  };
  // Both roads stand at 210 before the programme moves them.
  const Case cases[] = {
      {209, CarCheck::kOffRoad}, {210, CarCheck::kOnRoad}, {250, CarCheck::kOnRoad},
      {251, CarCheck::kOffRoad}, {0, CarCheck::kOffRoad},  {400, CarCheck::kOffRoad},
  };
  for (const Case& c : cases) {
    CoordinationRun run;
    const CarCheck check = Steer(run, kCar2, c.carLeft - kCarStartLeft);
    EXPECT_EQ(check.state, c.expected) << "car at " << c.carLeft;
    EXPECT_EQ(run.lane(kCar2).offRoad, c.expected == CarCheck::kOffRoad);
  }
}

TEST(SteeringTest, ExitsCountFromClockFiveOnly) {
  CoordinationRun run;
  DriveToClock(run, 4.0);
  ASSERT_FALSE(run.lane(kCar1).offRoad);

  // An exit before clock 5.0 sounds but is not counted.
  const Lane& car1 = run.lane(kCar1);
  CarCheck check = Steer(run, kCar1, car1.roadLeft + kOnRoadTolerance + 1 - car1.carLeft);
  EXPECT_TRUE(check.exited);
  EXPECT_FALSE(check.counted);
  EXPECT_EQ(car1.exits, 0);
  // Staying off: no new exit at the next look.
  check = Steer(run, kCar1, 1);
  EXPECT_EQ(check.state, CarCheck::kOffRoad);
  EXPECT_FALSE(check.exited);

  // Still off when the clock passes 5.0: it counts only once it has come
  // back and left again.
  RunToClock(run, 5.5);
  check = Steer(run, kCar1, 1);
  EXPECT_EQ(check.state, CarCheck::kOffRoad);
  EXPECT_FALSE(check.exited);
  EXPECT_EQ(car1.exits, 0);
  Steer(run, kCar1, car1.roadLeft + kOnRoadTolerance / 2 - car1.carLeft);
  ASSERT_FALSE(car1.offRoad);
  check = Steer(run, kCar1, car1.roadLeft - 1 - car1.carLeft);
  EXPECT_TRUE(check.exited);
  EXPECT_TRUE(check.counted);
  EXPECT_EQ(car1.exits, 1);
}

TEST(ReportTest, ReportsMeanOffRoadTimesAndExitCounts) {
  CoordinationRun run;
  Report zero = run.TakeReport();
  EXPECT_EQ(zero.meanCar1, 0.0);
  EXPECT_EQ(zero.meanCar2, 0.0);
  EXPECT_EQ(zero.meanBoth, 0.0);
  EXPECT_EQ(zero.exitsBoth, 0);
  EXPECT_EQ(run.divisorBoth(), 1);
  EXPECT_EQ(run.DepositedExits(), 0);
  EXPECT_EQ(run.DepositedExitTime(), 0);

  DriveToClock(run, 5.0);  // the roads stand still from here on
  ExitAndReturn(run, kCar1);
  ExitAndReturn(run, kCar1);
  ExitAndReturn(run, kCar2);
  for (int i = 0; i < 5; ++i) run.AddOffRoadStep(kCar1);
  for (int i = 0; i < 3; ++i) run.AddOffRoadStep(kCar2);

  const Report report = run.TakeReport();
  EXPECT_DOUBLE_EQ(report.meanCar1, 625.0);  // 1250 / 2
  EXPECT_DOUBLE_EQ(report.meanCar2, 750.0);  // 750 / 1
  EXPECT_DOUBLE_EQ(report.meanBoth, 2000.0 / 3);
  EXPECT_EQ(report.exitsCar1, 2);
  EXPECT_EQ(report.exitsCar2, 1);
  EXPECT_EQ(report.exitsBoth, 3);
  EXPECT_EQ(run.DepositedExits(), 3);
  EXPECT_EQ(run.DepositedExitTime(), 666);

  // An exit after the last report counts among the exits, but the time per
  // exit still divides by that report's total.
  ExitAndReturn(run, kCar2);
  EXPECT_EQ(run.DepositedExits(), 4);
  EXPECT_EQ(run.DepositedExitTime(), 666);
  run.TakeReport();
  EXPECT_EQ(run.DepositedExitTime(), 500);
}

TEST(RunStateTest, ShowRecentresRoadOneOnlyAndStartRecentresBoth) {
  CoordinationRun run;
  DriveToClock(run, 8.0);
  ExitAndReturn(run, kCar1);
  run.AddOffRoadStep(kCar1);
  const int road2 = run.lane(kCar2).roadLeft;
  const int car1 = run.lane(kCar1).carLeft;
  ASSERT_NE(road2, kRoadCentreLeft);

  run.ResetOnShow();
  EXPECT_EQ(run.lane(kCar1).roadLeft, kRoadCentreLeft);
  EXPECT_EQ(run.lane(kCar2).roadLeft, road2);
  EXPECT_EQ(run.lane(kCar1).carLeft, car1) << "the cars stay where they are";
  EXPECT_EQ(run.lane(kCar1).exits, 0);
  EXPECT_EQ(run.lane(kCar1).offRoadTime, 0.0f);
  EXPECT_EQ(run.clock(), 0.0f);

  run.ResetForStart();
  EXPECT_EQ(run.lane(kCar2).roadLeft, kRoadCentreLeft);
  EXPECT_EQ(run.lane(kCar1).carLeft, car1);
}

}  // namespace
}  // namespace condora::coordination
