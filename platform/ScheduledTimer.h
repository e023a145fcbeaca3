// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <cstdint>
#include <exception>
#include <optional>

#include "platform/Timer.h"

namespace condora {

// The side of a platform that runs timers: its clock and the due time of the
// timer handler now running, from which timers started inside it count.
class TimerHost {
 public:
  virtual ~TimerHost() = default;
  virtual std::int64_t HostNowMicros() const = 0;
  // An exception escaped a timer handler: show it, the loop carries on.
  virtual void ReportException(std::exception_ptr error) = 0;

  std::optional<std::int64_t> firingDueMicros;
};

// The first deadline after `nowMicros` of the form base + k × interval,
// k >= 1: one interval after `base`, or, when that is already past, the next
// one on the same grid (never a burst of overdue ticks).
std::int64_t NextDeadline(std::int64_t baseMicros, int intervalMs, std::int64_t nowMicros);

// The timer semantics shared by the real and the simulated timers; the
// subclasses only arm and disarm one wake-up at an absolute time.
class ScheduledTimer : public Timer {
 public:
  explicit ScheduledTimer(TimerHost& host) : host_(host) {}

  void SetHandler(Handler handler) override { handler_ = std::move(handler); }
  void SetInterval(int ms) override;
  int Interval() const override { return interval_; }
  void Start() override;
  void Stop() override;
  bool IsActive() const override { return active_; }
  void SetHighPrecision(bool on) override { highPrecision_ = on; }

  bool highPrecision() const { return highPrecision_; }
  std::int64_t deadlineMicros() const { return deadline_; }
  // Whether a wake-up is pending (active with a positive interval).
  bool armed() const { return active_ && interval_ > 0; }

 protected:
  virtual void Arm(std::int64_t deadlineMicros) = 0;
  virtual void Disarm() = 0;
  // Runs the handler for the deadline that has been reached.
  void Fire();
  TimerHost& host() { return host_; }

 private:
  void Schedule();

  TimerHost& host_;
  Handler handler_;
  int interval_ = 1000;
  bool active_ = false;
  bool highPrecision_ = false;
  std::int64_t deadline_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace condora
