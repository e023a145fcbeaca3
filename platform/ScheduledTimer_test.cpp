// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Window-timer semantics, on the simulated clock.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/SimulatedPlatform.h"

namespace condora {
namespace {

// Checks the tick and deadline arithmetic as plain functions, then runs timers from a
// SimulatedPlatform through the start, stop, re-arm and error paths of ScheduledTimer. The timer
// tests install a handler, set an interval and move time on with Advance, which runs the handlers
// that fall due before it returns. Expectations can therefore follow directly, without real
// waiting.
TEST(TickDiffTest, StaysRightAcrossTheWrap) {
  // 0xFFFFFFFB lies 5 ticks before the 32-bit wrap, so reaching 5 takes 5 + 5 = 10 ticks.
  EXPECT_EQ(TickDiff(5, 0xFFFFFFFBu), 10);
  EXPECT_EQ(TickDiff(0xFFFFFFFBu, 5), -10);
  EXPECT_EQ(TickDiff(1000, 1000), 0);
}

TEST(NextDeadlineTest, MovesOnByWholeIntervalsWhenLate) {
  struct Case {
    std::int64_t base, now;
    int interval;
    std::int64_t expected;
  } cases[] = {
      {0, 0, 10, 10'000},       // on time: one interval on
      {0, 9'999, 10, 10'000},   // still before the next grid point
      {0, 10'000, 10, 20'000},  // exactly on a grid point: the next one
      {0, 35'500, 10, 40'000},  // three intervals late: no burst
      {1'000, 1'000, 3300, 3'301'000},
  };
  for (const Case& c : cases) {
    // For now = 35'500 the first deadline, 10'000, is 25'500 late: 25'500 / 10'000 + 1 = 3 more
    // steps give 40'000.
    EXPECT_EQ(NextDeadline(c.base, c.interval, c.now), c.expected)
        << "base " << c.base << " now " << c.now;
  }
}

TEST(SimulatedTimerTest, RepeatsEveryIntervalFromItsStart) {
  SimulatedPlatform platform;
  auto timer = platform.CreateTimer();
  std::vector<Ticks> fired;
  timer->SetHandler([&] { fired.push_back(platform.NowTicks()); });
  timer->SetInterval(1000);
  const Ticks start = platform.NowTicks();
  timer->Start();
  platform.Advance(999);
  EXPECT_TRUE(fired.empty());
  platform.Advance(1);
  ASSERT_EQ(fired.size(), 1u);
  // One long advance must still run nine separate ticks, with the clock reading each one's own due
  // time inside the handler.
  platform.Advance(9000);
  ASSERT_EQ(fired.size(), 10u);
  for (std::size_t i = 0; i < fired.size(); ++i) {
    EXPECT_EQ(TickDiff(fired[i], start), int(1000 * (i + 1)));
  }
}

TEST(SimulatedTimerTest, StartingARunningTimerKeepsItsDeadline) {
  SimulatedPlatform platform;
  auto timer = platform.CreateTimer();
  int ticks = 0;
  timer->SetHandler([&] { ++ticks; });
  timer->SetInterval(250);
  timer->Start();
  platform.Advance(200);
  timer->Start();           // already running: no restart
  timer->SetInterval(250);  // same value: no restart
  platform.Advance(50);
  EXPECT_EQ(ticks, 1);
  // The tick at 250 had set the next deadline to 500; the change drops it and counts 100 ms from
  // now, giving 350.
  timer->SetInterval(100);  // a new value restarts the countdown
  platform.Advance(99);
  EXPECT_EQ(ticks, 1);
  platform.Advance(1);
  EXPECT_EQ(ticks, 2);
}

TEST(SimulatedTimerTest, StopAndRearmInItsHandlerStaysOnTheDueGrid) {
  // The stop/re-arm pattern of the tests' sequencers: each interval counts
  // from when the tick was due, so a run of them does not drift.
  SimulatedPlatform platform;
  auto timer = platform.CreateTimer();
  std::vector<Ticks> fired;
  const int intervals[] = {3300, 3400, 3500};
  std::size_t next = 0;
  timer->SetHandler([&] {
    // Without this Stop the timer is still active and the Start below would return at once.
    timer->Stop();
    fired.push_back(platform.NowTicks());
    if (next < std::size(intervals)) {
      timer->SetInterval(intervals[next++]);
      timer->Start();
    }
  });
  const Ticks start = platform.NowTicks();
  timer->SetInterval(3000);
  timer->Start();
  platform.Advance(20000);
  ASSERT_EQ(fired.size(), 4u);
  // Ticks fall due at 3000, 6300, 9700 and 13200; the fourth finds no interval left and stays
  // stopped.
  EXPECT_EQ(TickDiff(fired[3], start), 3000 + 3300 + 3400 + 3500);
}

TEST(SimulatedTimerTest, FiresInDeadlineOrderThenArmingOrder) {
  SimulatedPlatform platform;
  std::vector<int> order;
  auto a = platform.CreateTimer();
  auto b = platform.CreateTimer();
  auto c = platform.CreateTimer();
  a->SetHandler([&] {
    order.push_back(1);
    a->Stop();
  });
  b->SetHandler([&] {
    order.push_back(2);
    b->Stop();
  });
  c->SetHandler([&] {
    order.push_back(3);
    c->Stop();
  });
  a->SetInterval(100);
  b->SetInterval(50);
  c->SetInterval(100);
  // c starts before a, so it goes first when both fall due at 100, although a was created earlier.
  c->Start();
  a->Start();
  b->Start();
  platform.Advance(100);
  EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
}

TEST(SimulatedTimerTest, AnExceptionIsReportedAndTheTimerGoesOn) {
  SimulatedPlatform platform;
  auto timer = platform.CreateTimer();
  int ticks = 0;
  timer->SetHandler([&] {
    if (++ticks == 1) {
      throw std::runtime_error("panne");
    }
  });
  timer->SetInterval(10);
  timer->Start();
  platform.Advance(30);
  // Fire re-arms after reporting the exception, so ticks still come at 10, 20 and 30.
  EXPECT_EQ(ticks, 3);
  ASSERT_EQ(platform.recorder().errors.size(), 1u);
  EXPECT_EQ(platform.recorder().errors[0], QStringLiteral("panne"));
}

TEST(SimulatedTimerTest, AStoppedOrZeroIntervalTimerNeverFires) {
  SimulatedPlatform platform;
  auto timer = platform.CreateTimer();
  int ticks = 0;
  timer->SetHandler([&] { ++ticks; });
  timer->SetInterval(0);
  // Active but not armed: Schedule returns early on a zero interval.
  timer->Start();
  platform.Advance(1000);
  // The timer is still active, so a positive interval arms it; Stop must then cancel that wake-up.
  timer->SetInterval(10);
  timer->Stop();
  platform.Advance(1000);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(platform.ArmedTimerCount(), 0);
}

}  // namespace
}  // namespace condora
