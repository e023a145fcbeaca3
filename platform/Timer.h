// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <functional>

namespace condora {

// A window timer as the station's windows use it: an interval in
// milliseconds, started and stopped by its owner, firing its handler
// repeatedly on the UI thread until stopped. Ticks never overlap.
//
// - Start() on a running timer changes nothing: it keeps its running interval
//   and its next deadline.
// - SetInterval() on a running timer restarts its countdown only when the
//   value changes.
// - A timer started from inside a timer handler counts its interval from the
//   moment that handler was due, not from when it ran, so chains of
//   stop/re-arm ticks do not accumulate the handlers' latency. A deadline
//   already in the past moves on by whole intervals: a late tick is followed
//   by the next one on time, never by a burst of catch-up ticks.
class Timer {
 public:
  using Handler = std::function<void()>;

  virtual ~Timer() = default;
  virtual void SetHandler(Handler handler) = 0;
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;

  // Asks the timer to fire as close to its deadline as the machine allows
  // (sub-millisecond on a real clock), at the cost of a short busy wait.
  // For the few timers whose moment is a measurement (stimulus onsets).
  virtual void SetHighPrecision(bool on) = 0;

  void SetEnabled(bool on) {
    if (on) {
      Start();
    } else {
      Stop();
    }
  }
};

}  // namespace condora
