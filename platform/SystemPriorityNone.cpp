// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Systems without a timing-priority mode of their own: runs keep the normal
// scheduling, and the station says so once.

#include "platform/TimingPriority.h"

namespace condora {

namespace {

class NoPriority : public PrioritySystem {
 public:
  Grant Raise() override {
    return {false, "normal scheduling (no timing priority on this system)"};
  }
  void Lower() override {}
};

}  // namespace

std::unique_ptr<PrioritySystem> CreateSystemPriority() { return std::make_unique<NoPriority>(); }

}  // namespace condora
