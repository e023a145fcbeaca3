// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/lahy/LahyRun.h"

#include "link/Messages.h"
#include "results/CandidateResults.h"

namespace condora {

namespace {

// The point of the dot that is sampled and that the trace follows: half the
// dot's size less 2 from its corner, which is the corner itself for the 5 × 5
// dot.
constexpr int kSampleOffset = LahyRun::kDotSize.height() / 2 - 2;

}  // namespace

void LahyScores::Deposit(CandidateResults& results) const {
  // The time is a whole number of ticks divided exactly, so truncating it
  // gives the whole time units.
  results.DepositLahy(static_cast<int>(totalTime), errors);
}

QByteArray LahyScores::Message() const {
  return LahyMessage(errors, errorTime, meanErrorTime, totalTime);
}

LahyRun::LahyRun(LahyCanvas& canvas) : canvas_(canvas) {}

void LahyRun::Show() {
  running_ = false;
  offPath_ = false;
  errorCount_ = 0;
  dot_ = kDotHome;
}

void LahyRun::Abandon() {
  running_ = false;
  offPath_ = false;
  errorCount_ = 0;
}

void LahyRun::Start() {
  running_ = true;
  errorTicks_ = 0;
  totalTicks_ = 0;
  meanErrorTime_ = 0;
  dotOffset_ = dot_ - kPictureOrigin;
  const int half = kDotSize.height() / 2;
  canvas_.MoveTo(dotOffset_ + QPoint(half, half));
}

bool LahyRun::InEndZone() const {
  const QPoint corner = dot_ - kPictureOrigin;
  return corner.y() >= kEndTop && corner.y() <= kEndBottom && corner.x() >= kEndLeft &&
         corner.x() <= kEndRight;
}

LahyTick LahyRun::Tick(const LahyKeys& keys) {
  LahyTick tick;
  if (keys.Any()) {
    tick.keyDown = true;
    MoveDot(keys);
    if (running_) {
      Sample(tick);
    }
  }
  if (running_ && InEndZone()) {
    // The mean error time goes out as the previous tick left it: this tick
    // only recomputes it below.
    tick.ended = LahyScores{errorCount_, errorTime(), meanErrorTime_, totalTime()};
    running_ = false;
    offPath_ = false;
  }
  if (errorCount_ >= 1) {
    meanErrorTime_ = errorTime() / errorCount_;
  }
  return tick;
}

void LahyRun::MoveDot(const LahyKeys& keys) {
  // Each bound is tested before the step, so the dot can pass an edge of the
  // picture by up to 2 pixels.
  const QPoint origin = kPictureOrigin;
  if (keys.left && dot_.x() > origin.x()) {
    dot_.rx() -= kDotStep;
  }
  if (keys.up && dot_.y() > origin.y()) {
    dot_.ry() -= kDotStep;
  }
  if (keys.right && dot_.x() + kDotSize.width() < origin.x() + kPictureSize.width()) {
    dot_.rx() += kDotStep;
  }
  if (keys.down && dot_.y() + kDotSize.height() < origin.y() + kPictureSize.height()) {
    dot_.ry() += kDotStep;
  }
  dotOffset_ = dot_ - origin;
}

void LahyRun::Sample(LahyTick& tick) {
  tick.sampled = true;
  ++totalTicks_;
  const QPoint point = dotOffset_ + QPoint(kSampleOffset, kSampleOffset);
  tick.colour = canvas_.PixelAt(point);
  canvas_.LineTo(point);
  if (IsPureBlack(tick.colour)) {
    tick.light = LahyLight::kGreen;
    offPath_ = false;
    return;
  }
  // The dot on its own red trace is neither on nor off the path.
  if (IsPureRed(canvas_.PixelAt(point))) {
    return;
  }
  tick.light = LahyLight::kRed;
  ++errorTicks_;
  if (!offPath_) {
    offPath_ = true;
    ++errorCount_;
    tick.newError = true;
  }
}

}  // namespace condora
