// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/coordination/CoordinationRun.h"

namespace condora::coordination {

namespace {

int DivisorOf(int exits) { return exits == 0 ? 1 : exits; }

}  // namespace

const BendWindow& WindowAt(const BendProgramme& programme, float clock) {
  // The windows follow one another without gaps from 0, so the one in force
  // is the last that has begun.
  const BendWindow* current = &programme.front();
  for (const BendWindow& window : programme) {
    if (double(clock) >= window.from / kTimeScale) {
      current = &window;
    }
  }
  return *current;
}

void CoordinationRun::ResetOnShow() {
  for (Lane& lane : lanes_) {
    lane.offRoadTime = 0;
    lane.exits = 0;
    lane.offRoad = false;
  }
  lanes_[kCar1].roadLeft = kRoadCentreLeft;
  clock_ = 0;
}

void CoordinationRun::ResetForStart() {
  RecentreRoads();
  for (Lane& lane : lanes_) {
    lane.offRoadTime = 0;
    lane.exits = 0;
    lane.offRoad = false;
  }
  clock_ = 0;
}

void CoordinationRun::RecentreRoads() {
  for (Lane& lane : lanes_) {
    lane.roadLeft = kRoadCentreLeft;
  }
}

bool CoordinationRun::RunTick() {
  // Both roads' permissions come from the positions before either moves.
  const auto mayGoLeft = [](const Lane& lane) { return lane.roadLeft > kRoadMargin; };
  const auto mayGoRight = [](const Lane& lane) {
    return lane.roadLeft + kRoadWidth < kLaneWidth - kRoadMargin;
  };
  Lane& road1 = lanes_[kCar1];
  Lane& road2 = lanes_[kCar2];
  const bool left1 = mayGoLeft(road1);
  const bool right1 = mayGoRight(road1);
  const bool left2 = mayGoLeft(road2);
  const bool right2 = mayGoRight(road2);
  BendRoad(road1, kRoad1Programme, clock_, left1, right1);
  BendRoad(road2, kRoad2Programme, clock_, left2, right2);

  if (double(clock_) < kRunLength / kTimeScale) {
    clock_ += kClockStep;
    return true;
  }
  return false;
}

void CoordinationRun::BendRoad(Lane& lane, const BendProgramme& programme, float clock,
                               bool mayGoLeft, bool mayGoRight) {
  const BendWindow& window = WindowAt(programme, clock);
  if (window.action == Bend::kHold) {
    lane.bendCounter = 1;
    return;
  }
  if (window.pace / kPaceScale > lane.bendCounter) {
    ++lane.bendCounter;
    return;
  }
  // The shift is due: the counter starts over even when a margin holds the
  // road where it is.
  if (window.action == Bend::kLeft && mayGoLeft) {
    --lane.roadLeft;
  } else if (window.action == Bend::kRight && mayGoRight) {
    ++lane.roadLeft;
  }
  lane.bendCounter = 1;
}

std::array<CarCheck, 2> CoordinationRun::SteeringTick(const SteeringKeys& keys) {
  // With no key down nothing is looked at: a car keeps its state even while
  // its road bends away under it.
  if (!keys.any()) {
    return {};
  }
  Lane& car1 = lanes_[kCar1];
  Lane& car2 = lanes_[kCar2];
  if (keys.left1 && car1.carLeft != 0) {
    --car1.carLeft;
  }
  if (keys.right1 && car1.carLeft != kCarRightStop) {
    ++car1.carLeft;
  }
  if (keys.left2 && car2.carLeft != 0) {
    --car2.carLeft;
  }
  if (keys.right2 && car2.carLeft != kCarRightStop) {
    ++car2.carLeft;
  }
  return {Examine(car1), Examine(car2)};
}

CarCheck CoordinationRun::Examine(Lane& lane) const {
  CarCheck check;
  const bool off = lane.carLeft < lane.roadLeft || lane.carLeft > lane.roadLeft + kOnRoadTolerance;
  if (!off) {
    check.state = CarCheck::kOnRoad;
    lane.offRoad = false;
    return check;
  }
  check.state = CarCheck::kOffRoad;
  if (!lane.offRoad) {
    lane.offRoad = true;
    check.exited = true;
    if (double(clock_) >= kCountingThreshold) {
      ++lane.exits;
      check.counted = true;
    }
  }
  return check;
}

void CoordinationRun::AddOffRoadStep(int car) {
  lanes_[std::size_t(car)].offRoadTime += float(kOffRoadStepMs);
}

Report CoordinationRun::TakeReport() {
  const Lane& car1 = lanes_[kCar1];
  const Lane& car2 = lanes_[kCar2];
  divisorCar1_ = DivisorOf(car1.exits);
  divisorCar2_ = DivisorOf(car2.exits);
  divisorBoth_ = DivisorOf(car1.exits + car2.exits);
  Report report;
  report.meanCar1 = double(car1.offRoadTime) / divisorCar1_;
  report.meanCar2 = double(car2.offRoadTime) / divisorCar2_;
  report.meanBoth = (double(car1.offRoadTime) + double(car2.offRoadTime)) / divisorBoth_;
  report.exitsCar1 = car1.exits;
  report.exitsCar2 = car2.exits;
  report.exitsBoth = car1.exits + car2.exits;
  return report;
}

int CoordinationRun::DepositedExits() const { return lanes_[kCar1].exits + lanes_[kCar2].exits; }

int CoordinationRun::DepositedExitTime() const {
  const double total = double(lanes_[kCar1].offRoadTime) + double(lanes_[kCar2].offRoadTime);
  // A report tick always comes before the end of a run; should none have,
  // the divisor still falls back to 1.
  return int(total) / DivisorOf(divisorBoth_);
}

}  // namespace condora::coordination
