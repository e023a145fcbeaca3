// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <array>
#include <cstddef>

namespace condora::coordination {

// The pace of the run and steering ticks. The test clock counts run ticks
// (0.01 "second" each), and the car moves one pixel per steering tick. The
// norms of the results window (exit counts, off-road milliseconds per exit)
// were set on a platform whose window timers never fired faster than every
// 10 ms, whatever they asked for: there a run lasted about 50 s and a car
// moved about 100 pixels a second. Ticking at 10 ms keeps that pace on any
// platform, which a 1-ms timer would make ten times faster.
constexpr int kTickIntervalMs = 10;

constexpr int kOffRoadStepMs = 250;      // added per tick of an off-road timer
constexpr int kReportIntervalMs = 1000;  // the progress report to the examiner
constexpr int kTrialLengthMs = 30000;    // a trial run ("testvoiture")

// The bend programme is written in programme units: a boundary b applies at
// clock b / kTimeScale. A shift of pace p is due once the bend counter has
// reached p / kPaceScale.
constexpr double kTimeScale = 1.6;
constexpr double kPaceScale = 2.56;
constexpr double kRunLength = 80;           // programme units: clock 50.0
constexpr double kCountingThreshold = 5.0;  // clock from which exits count
constexpr float kClockStep = 0.01f;         // per run tick

// The lanes, in pixels within a lane's box.
constexpr int kLaneWidth = 420;
constexpr int kRoadWidth = 60;
constexpr int kCarWidth = 20;
constexpr int kRoadMargin = 60;       // a road never goes closer to a box side
constexpr int kOnRoadTolerance = 40;  // car left within road left .. + 40
constexpr int kCarStartLeft = 230;
constexpr int kRoadCentreLeft = kLaneWidth / 2;
constexpr int kCarRightStop = kLaneWidth - kCarWidth;

enum class Bend { kHold, kLeft, kRight };

// One window of a road's programme: from its start (programme units) until
// the next window starts, the last one until the end of the run.
struct BendWindow {
  int from;
  Bend action;
  int pace;  // shift windows only
};

using BendProgramme = std::array<BendWindow, 10>;

// Every shift window follows a hold window, so it starts with the counter at
// 1 and shifts the road every k-th tick, k the smallest whole number that is
// at least pace / 2.56 (and at least 1).
inline constexpr BendProgramme kRoad1Programme{{
    {0, Bend::kHold, 0},
    {5, Bend::kLeft, 5},  // every 2nd tick
    {10, Bend::kHold, 0},
    {20, Bend::kRight, 3},  // every 2nd tick
    {25, Bend::kHold, 0},
    {35, Bend::kLeft, 2},  // every tick
    {37, Bend::kHold, 0},
    {47, Bend::kLeft, 12},  // every 5th tick
    {60, Bend::kHold, 0},
    {67, Bend::kRight, 12},  // every 5th tick
}};

inline constexpr BendProgramme kRoad2Programme{{
    {0, Bend::kHold, 0},
    {5, Bend::kLeft, 10},  // every 4th tick
    {15, Bend::kHold, 0},
    {20, Bend::kRight, 5},  // every 2nd tick
    {30, Bend::kHold, 0},
    {32, Bend::kLeft, 10},  // every 4th tick
    {42, Bend::kHold, 0},
    {52, Bend::kLeft, 8},  // every 4th tick
    {60, Bend::kHold, 0},
    {67, Bend::kRight, 12},  // every 5th tick
}};

// The window of `programme` in force at `clock`.
const BendWindow& WindowAt(const BendProgramme& programme, float clock);

// One lane: its road, its car and the car's record.
struct Lane {
  int roadLeft = kRoadCentreLeft;
  int carLeft = kCarStartLeft;
  int bendCounter = 0;
  bool offRoad = false;  // as found by the last steering tick that looked
  int exits = 0;
  float offRoadTime = 0;  // milliseconds
};

// The keys of both hands at one steering tick.
struct SteeringKeys {
  bool left1 = false;   // A
  bool right1 = false;  // Z
  bool left2 = false;   // O
  bool right2 = false;  // P
  bool any() const { return left1 || right1 || left2 || right2; }
};

// What one steering tick found for one car.
struct CarCheck {
  enum State { kNotExamined, kOnRoad, kOffRoad };
  State state = kNotExamined;
  bool exited = false;   // it has just left its road: the horn sounds
  bool counted = false;  // ... and the exit counts: its off-road timer starts
};

// The figures of one progress report.
struct Report {
  double meanCar1 = 0;
  double meanCar2 = 0;
  double meanBoth = 0;
  int exitsCar1 = 0;
  int exitsCar2 = 0;
  int exitsBoth = 0;
};

// The run of the coordination test: the test clock, both lanes, the report
// divisors and the sound flag. It lives as long as the station and is only
// reset where a run or a show of the window says so; the window owns the
// timers and calls one operation per tick.
class CoordinationRun {
 public:
  static constexpr int kCar1 = 0;
  static constexpr int kCar2 = 1;

  const Lane& lane(int car) const { return lanes_[std::size_t(car)]; }
  float clock() const { return clock_; }
  bool soundOn() const { return soundOn_; }
  int divisorBoth() const { return divisorBoth_; }

  // The window becomes visible: clears the records and the clock and puts
  // road 1 back in the middle; road 2 stays where it is.
  void ResetOnShow();
  // A run starts: both roads in the middle, records and clock cleared. The
  // bend counters are left to the programme's opening hold.
  void ResetForStart();
  // Both roads back in the middle (end of a trial run).
  void RecentreRoads();

  // The run tick: bends both roads by their programmes at the current clock,
  // then advances the clock. Returns false, without advancing, once the
  // clock has reached the end of the course.
  bool RunTick();

  // The steering tick: moves the cars by the keys and, when a key is down,
  // examines both cars against their roads.
  std::array<CarCheck, 2> SteeringTick(const SteeringKeys& keys);

  // One tick of a car's off-road timer.
  void AddOffRoadStep(int car);

  // The report tick: recomputes the divisors and gives the figures to send.
  Report TakeReport();

  // The scores of a completed run: all exits, and the off-road time per exit
  // as the last report tick's divisor gives it.
  int DepositedExits() const;
  int DepositedExitTime() const;

  void ToggleSound() { soundOn_ = !soundOn_; }

 private:
  static void BendRoad(Lane& lane, const BendProgramme& programme, float clock, bool mayGoLeft,
                       bool mayGoRight);
  CarCheck Examine(Lane& lane) const;

  std::array<Lane, 2> lanes_{};
  float clock_ = 0;
  int divisorCar1_ = 0;
  int divisorCar2_ = 0;
  int divisorBoth_ = 0;
  bool soundOn_ = true;
};

}  // namespace condora::coordination
