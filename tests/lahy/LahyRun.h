// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

#include "tests/lahy/LahyCanvas.h"

namespace condora {

class CandidateResults;

// The four steering keys, as the tracking tick finds them.
struct LahyKeys {
  bool left = false;   // L
  bool up = false;     // Q
  bool right = false;  // M
  bool down = false;   // S

  bool Any() const { return left || up || right || down; }
};

// What a completed run hands on: its deposit and its message to the
// examiner.
struct LahyScores {
  int errors = 0;
  double errorTime = 0;
  double meanErrorTime = 0;
  double totalTime = 0;

  // LahyTime := the total time truncated, LahyErrors := the error count.
  void Deposit(CandidateResults& results) const;
  // "lahy;%d;%.02f;%.02f;%.02f;"
  QByteArray Message() const;
};

// Which traffic light the tick asks for.
enum class LahyLight { kUnchanged, kGreen, kRed };

// What one tracking tick did, for the window to show.
struct LahyTick {
  bool keyDown = false;  // a steering key was down: the dot may have moved
  bool sampled = false;  // the run was on: the picture was sampled and traced
  PixelColour colour;    // the colour sampled
  LahyLight light = LahyLight::kUnchanged;
  bool newError = false;            // the dot has just left the path: sound the horn
  std::optional<LahyScores> ended;  // the run ended on this tick, with these scores
};

// The Lahy test's run: the dot steered over the contour picture, the trace,
// the error count and the times, and the end of a run at the end disc.
//
// Positions are the window's: the picture box's top-left corner is
// kPictureOrigin, the dot's corner is dotPosition(). Times count ticks: 0.1
// per tick with a key down while the run is on. They are kept as whole tick
// counts, so a time is exact however long the run: a running sum of 0.1 in
// floating point drifts below the whole numbers (30 ticks would make
// 2.9999993 and deposit 2).
class LahyRun {
 public:
  static constexpr QPoint kPictureOrigin{46, 48};
  static constexpr QSize kPictureSize{481, 301};  // the box; the bitmap is 478 wide
  static constexpr QSize kDotSize{5, 5};
  static constexpr QPoint kDotHome{300, 100};
  // Where the dot lies until the window is first shown.
  static constexpr QPoint kDotStart{226, 105};
  // The tracking tick: keys read, dot moved, picture sampled.
  static constexpr int kTickMs = 40;
  static constexpr int kDotStep = 3;
  static constexpr int kTicksPerTimeUnit = 10;  // 0.1 per tick
  // Where the dot's corner, relative to the picture, ends the run (bounds
  // included).
  static constexpr int kEndTop = 109;
  static constexpr int kEndBottom = 126;
  static constexpr int kEndLeft = 260;
  static constexpr int kEndRight = 278;

  explicit LahyRun(LahyCanvas& canvas);

  // The window is shown: no run, no error, the dot back home. The times and
  // the trace stay.
  void Show();
  // A run starts wherever the dot stands: the times start from 0 (the error
  // count only restarts when the window is shown) and the trace pen goes,
  // without drawing, to the dot's centre.
  void Start();
  // No run any more, and no error counted: what showing the window does,
  // the dot left where it stands.
  void Abandon();
  // One tracking tick with these keys down.
  LahyTick Tick(const LahyKeys& keys);

  bool running() const { return running_; }
  bool offPath() const { return offPath_; }
  int errorCount() const { return errorCount_; }
  double errorTime() const { return ToTime(errorTicks_); }
  double meanErrorTime() const { return meanErrorTime_; }
  double totalTime() const { return ToTime(totalTicks_); }
  QPoint dotPosition() const { return dot_; }
  // The dot's corner relative to the picture, as last recomputed.
  QPoint dotOffset() const { return dotOffset_; }
  // Whether the dot's corner now lies in the end zone.
  bool InEndZone() const;

 private:
  static double ToTime(int ticks) { return ticks / double(kTicksPerTimeUnit); }
  void MoveDot(const LahyKeys& keys);
  void Sample(LahyTick& tick);

  LahyCanvas& canvas_;
  bool running_ = false;
  bool offPath_ = false;
  int errorCount_ = 0;
  int errorTicks_ = 0;
  int totalTicks_ = 0;
  double meanErrorTime_ = 0;
  QPoint dot_ = kDotStart;
  QPoint dotOffset_ = dot_ - kPictureOrigin;
};

}  // namespace condora
