// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/ScheduledTimer.h"

namespace condora {

std::int64_t NextDeadline(std::int64_t baseMicros, int intervalMs, std::int64_t nowMicros) {
  const std::int64_t step = std::int64_t{intervalMs} * 1000;
  std::int64_t deadline = baseMicros + step;
  if (deadline <= nowMicros) {
    deadline += ((nowMicros - deadline) / step + 1) * step;
  }
  return deadline;
}

void ScheduledTimer::SetInterval(int ms) {
  if (ms == interval_) {
    return;
  }
  interval_ = ms;
  if (active_) {
    ++generation_;
    Disarm();
    Schedule();
  }
}

void ScheduledTimer::Start() {
  if (active_) {
    return;
  }
  active_ = true;
  ++generation_;
  Schedule();
}

void ScheduledTimer::Stop() {
  if (!active_) {
    return;
  }
  active_ = false;
  ++generation_;
  Disarm();
}

void ScheduledTimer::Schedule() {
  if (interval_ <= 0) {
    return;  // a zero interval never fires, as a window timer
  }
  const std::int64_t now = host_.HostNowMicros();
  const std::int64_t base = host_.firingDueMicros.value_or(now);
  deadline_ = NextDeadline(base, interval_, now);
  Arm(deadline_);
}

void ScheduledTimer::Fire() {
  if (!armed()) {
    return;
  }
  const std::uint64_t generation = generation_;
  const std::int64_t due = deadline_;
  const std::optional<std::int64_t> outer = host_.firingDueMicros;
  host_.firingDueMicros = due;
  try {
    if (handler_) {
      handler_();
    }
  } catch (...) {
    host_.ReportException(std::current_exception());
  }
  host_.firingDueMicros = outer;
  // A repeating timer that its handler neither stopped nor restarted goes on
  // from the deadline it was due at.
  if (active_ && generation_ == generation && interval_ > 0) {
    deadline_ = NextDeadline(due, interval_, host_.HostNowMicros());
    Arm(deadline_);
  }
}

}  // namespace condora
