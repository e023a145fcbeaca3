// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/TimingPriority.h"

namespace condora {

TimingPriority::TimingPriority(std::unique_ptr<PrioritySystem> system, Report report)
    : system_(std::move(system)), report_(std::move(report)) {}

TimingPriority::~TimingPriority() { EndRun(); }

void TimingPriority::SetEnabled(bool on) {
  if (!on) {
    EndRun();
  }
  enabled_ = on;
}

void TimingPriority::BeginRun() {
  if (!enabled_ || held_) {
    return;
  }
  const PrioritySystem::Grant grant = system_->Raise();
  held_ = true;  // even a partial grant is given back at the end
  if (!grant.complete && !reported_) {
    reported_ = true;
    if (report_) {
      report_("condora: timing priority not fully granted; timed runs use " + grant.mode);
    }
  }
}

void TimingPriority::EndRun() {
  if (!held_) {
    return;
  }
  held_ = false;
  system_->Lower();
}

}  // namespace condora
