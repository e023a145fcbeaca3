// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Timing priority as the runs ask for it: once per run, given back once.

#include "platform/TimingPriority.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include "platform/SimulatedPlatform.h"

namespace condora {
namespace {

TEST(TimingPriorityTest, RaisedOnceAndGivenBackOnce) {
  SimulatedPlatform platform;
  TimingPriority& mode = platform.timingPriority();
  mode.BeginRun();
  mode.BeginRun();  // a run started again while one is on
  EXPECT_TRUE(platform.priority.raised);
  EXPECT_EQ(platform.priority.raises, 1);
  mode.EndRun();
  mode.EndRun();  // the run's end, then its window's close
  EXPECT_FALSE(platform.priority.raised);
  EXPECT_EQ(platform.priority.lowers, 1);
  mode.BeginRun();  // the next run asks again
  EXPECT_EQ(platform.priority.raises, 2);
  EXPECT_TRUE(platform.priorityReports.empty());
}

TEST(TimingPriorityTest, ARefusalIsReportedOnceWithTheMode) {
  SimulatedPlatform platform;
  platform.priorityGranted = false;
  TimingPriority& mode = platform.timingPriority();
  for (int run = 0; run < 3; ++run) {
    mode.BeginRun();
    mode.EndRun();
  }
  EXPECT_EQ(platform.priority.raises, 3);
  EXPECT_EQ(platform.priority.lowers, 3);  // whatever part was granted goes back
  ASSERT_EQ(platform.priorityReports.size(), 1U);
  EXPECT_NE(platform.priorityReports[0].find("normal scheduling (simulated refusal)"),
            std::string::npos)
      << platform.priorityReports[0];
}

TEST(TimingPriorityTest, SwitchedOffItNeverAsks) {
  SimulatedPlatform platform;
  TimingPriority& mode = platform.timingPriority();
  mode.BeginRun();
  mode.SetEnabled(false);  // gives back what a run holds
  EXPECT_EQ(platform.priority.lowers, 1);
  mode.BeginRun();
  mode.EndRun();
  EXPECT_EQ(platform.priority.raises, 1);
  EXPECT_EQ(platform.priority.lowers, 1);
}

#ifdef __linux__
// The system's own mode, on this thread: real-time while held where the
// system grants it (as root, or through rtkit), normal scheduling after.
TEST(SystemPriorityTest, RaisesTheCallingThreadAndGivesItBack) {
  const std::unique_ptr<PrioritySystem> system = CreateSystemPriority();
  const PrioritySystem::Grant grant = system->Raise();
  const int during = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  system->Lower();
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
  const bool realtime = grant.mode.rfind("real-time scheduling (SCHED_FIFO", 0) == 0;
  EXPECT_EQ(during, realtime ? SCHED_FIFO : SCHED_OTHER) << grant.mode;
  EXPECT_EQ(grant.complete, realtime && grant.mode.find("memory locked") != std::string::npos)
      << grant.mode;
}
#endif

}  // namespace
}  // namespace condora
