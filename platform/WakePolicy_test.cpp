// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// When a real timer sleeps, spins and fires.

#include "platform/WakePolicy.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>
#include <vector>

#include "platform/RealPlatform.h"

namespace condora {
namespace {

TEST(WakePolicyTest, PlainTimersSleepToTheDeadlinePreciseOnesWakeEarly) {
  const struct {
    bool precise;
    std::int64_t remainingMicros;
    int sleepMs;
  } cases[] = {
      {false, 10'000, 10},     {false, 10'001, 11},  // rounded up: never early
      {false, 0, 0},           {false, -500, 0},     // already late
      {true, 10'000, 8},                             // 2 ms lead and 20 us of slack
      {true, 3'000'000, 2992},                       // 2 ms lead and 6 ms of slack on a long wait
      {true, 1'500, 0},                              // within the lead: spin at once
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SleepBeforeMs(c.precise, 1'000'000, 1'000'000 + c.remainingMicros), c.sleepMs)
        << c.precise << " " << c.remainingMicros;
  }
}

TEST(WakePolicyTest, AnEarlyWakeSleepsAgainOrSpinsToTheDeadline) {
  const struct {
    bool precise;
    std::int64_t earlyMicros;
    WakeStep step;
  } cases[] = {
      {false, 1'001, WakeStep::kSleepAgain},
      {false, 1'000, WakeStep::kSpin},
      {false, 1, WakeStep::kSpin},
      {false, 0, WakeStep::kFire},
      {false, -300, WakeStep::kFire},
      {true, 4'001, WakeStep::kSleepAgain},
      {true, 4'000, WakeStep::kSpin},
      {true, 1, WakeStep::kSpin},
      {true, 0, WakeStep::kFire},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OnWake(c.precise, 5'000'000, 5'000'000 + c.earlyMicros), c.step)
        << c.precise << " " << c.earlyMicros;
  }
}

// On the machine's own clock, neither kind ever fires before its deadline.
TEST(WakePolicyTest, RealTimersNeverFireEarly) {
  RealPlatform platform;
  for (const bool precise : {false, true}) {
    SCOPED_TRACE(precise ? "high precision" : "plain");
    std::unique_ptr<Timer> timer = platform.CreateTimer();
    timer->SetHighPrecision(precise);
    timer->SetInterval(7);
    std::vector<std::int64_t> fired;
    timer->SetHandler([&] { fired.push_back(platform.NowMicros()); });
    const std::int64_t start = platform.NowMicros();
    timer->Start();
    QElapsedTimer limit;
    limit.start();
    while (fired.size() < 5 && limit.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    timer->Stop();
    // One pass of the event loop may deliver two ticks after a stall: a
    // sixth is checked like the others.
    ASSERT_GE(fired.size(), 5u);
    for (std::size_t i = 0; i < fired.size(); ++i) {
      EXPECT_GE(fired[i], start + std::int64_t(i + 1) * 7000) << "tick " << i + 1;
    }
  }
}

}  // namespace
}  // namespace condora
