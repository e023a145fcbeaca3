// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/chronoscope/ChronoscopeRun.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/KeyState.h"
#include "tests/chronoscope/StationRandom.h"

namespace condora {
namespace {

// Pins the raw draws from a newly constructed generator, so a change in its recurrence or starting
// state shows here, apart from any change in how a draw becomes a place.
TEST(StationRandomTest, DrawsTheSameSequenceFromStateOne) {
  StationRandom random;
  EXPECT_EQ(random.state(), 1u);
  for (int expected : {346, 130, 10982, 1090, 11656, 7117}) {
    EXPECT_EQ(random.Next(), expected);
  }
}

// The first six places agree with the draws pinned above, taken modulo 6 plus 1: 346 leaves 4 and
// gives place 5, 10982 leaves 2 and gives place 3.
TEST(StationRandomTest, TheFirstRunsPlacesArePinned) {
  StationRandom random;
  // One draw per presented step, sounds included; the first run after
  // start-up, then the run after it.
  const std::vector<int> first = {5, 5, 3, 5, 5, 2, 4, 2, 5, 5, 5, 3, 2, 2, 1, 5, 1};
  const std::vector<int> second = {4, 6, 4, 6, 2, 3, 6, 3, 6, 1, 4, 2, 5, 4, 2, 2, 2};
  // One generator serves both lists, so the second run carries on at draw 18. An extra or dropped
  // draw anywhere shifts every place after it.
  for (const auto* run : {&first, &second}) {
    for (int place : *run) {
      EXPECT_EQ(DrawPlace(random), place);
    }
  }
}

action Step(int responded, int correct, double reactionTime) {
  action step;
  step.responded = responded;
  step.correct = correct;
  step.reactionTime = reactionTime;
  return step;
}

TEST(ChronoscopeStatisticsTest, CountsOnlyTheFinishedSteps) {
  struct Case {
    const char* name;
    std::vector<action> steps;
    int finished;
    float mean, deviation;
    int additions, missed;
  };
  // Both carry 1000 ms so that a step wrongly let into the mean would show: the five finished
  // steps of "mixed" would then average 580 instead of 300.
  const action missed = Step(0, 0, 1000.0);
  const action wrong = Step(1, 0, 1000.0);
  // In "mixed" the sixth step is correct but lies beyond the five finished ones; counting it would
  // raise the mean to 474.75. The case without a correct answer must give 0 and not divide by an
  // empty count.
  const Case cases[] = {
      {"nothing finished", {Step(1, 1, 200)}, 0, 0, 0, 0, 0},
      {"no correct answer", {missed, wrong, wrong, missed, missed}, 5, 0, 0, 2, 3},
      // 200 and 400: mean 300, each 100 away.
      {"two answers", {Step(1, 1, 200), Step(1, 1, 400)}, 2, 300, 100, 0, 0},
      // 250, 300, 350 (the wrong key and the miss stay out): mean 300,
      // squares 2500 + 0 + 2500 over 3, deviation sqrt(1666.67) = 40.8248.
      {"mixed",
       {Step(1, 1, 250), wrong, Step(1, 1, 300), missed, Step(1, 1, 350), Step(1, 1, 999)},
       5,
       300,
       40.8248f,
       1,
       1},
  };
  for (const Case& c : cases) {
    const ChronoscopeStatistics s = ComputeStatistics(c.steps, c.finished);
    EXPECT_FLOAT_EQ(s.mean, c.mean) << c.name;
    // The expected deviation is written to four decimals only, hence a tolerance here where the
    // mean is compared as a float.
    EXPECT_NEAR(s.deviation, c.deviation, 1e-3) << c.name;
    EXPECT_EQ(s.additions, c.additions) << c.name;
    EXPECT_EQ(s.missed, c.missed) << c.name;
    EXPECT_EQ(s.total, c.additions + c.missed) << c.name;
  }
}

TEST(ChronoscopeReadoutTest, FourSignificantDigitsThreeDecimals) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QLocale french(QLocale::French, QLocale::France);
  struct Case {
    double value;
    const char* english;
    const char* french;
  };
  // 999.96 rounds up to 1000 and takes no group separator in either locale. A negative value that
  // rounds to zero loses its sign, while -0.0006 still reads as -0.001 and keeps it.
  const Case cases[] = {
      {345.678, "345.700", "345,700"}, {0.0, "0.000", "0,000"},
      {12.3456, "12.350", "12,350"},   {7.0, "7.000", "7,000"},
      {0.123456, "0.123", "0,123"},    {999.96, "1000.000", "1000,000"},
      {48.98979, "48.990", "48,990"},  {-0.0, "0.000", "0,000"},
      {-0.0004, "0.000", "0,000"},     {-0.0006, "-0.001", "-0,001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatReadout(c.value, english), QString::fromLatin1(c.english)) << c.value;
    EXPECT_EQ(FormatReadout(c.value, french), QString::fromLatin1(c.french)) << c.value;
  }
}

TEST(ChronoscopeRunTest, SequencesTheProgramme) {
  // Milliseconds are derived from the microseconds, so the two readings can't disagree, and time
  // moves only when the test moves it.
  struct FixedClock : Clock {
    Ticks NowTicks() const override { return Ticks(micros / 1000); }
    std::int64_t NowMicros() const override { return micros; }
    std::int64_t micros = 5'000'000;
  } clock;
  StationRandom random;
  ChronoscopeRun run;
  run.Start();
  EXPECT_EQ(run.StartMessage(), "chrononext;1/17;Voyant;");
  // Step 1 has a delay of 300 ms on top of the 3000 ms base wait.
  EXPECT_EQ(run.FirstInterval(), 3300);

  // Presenting takes 2 ms of the clock: the onset is read after it.
  std::vector<std::optional<Presentation>> presented;
  const auto present = [&](const std::optional<Presentation>& shown) {
    presented.push_back(shown);
    clock.micros += 2000;
  };
  int waits = run.FirstInterval();
  for (int tick = 1; tick <= 17; ++tick) {
    const SequencerTick done = run.Tick(clock, random, present);
    ASSERT_EQ(presented.size(), std::size_t(tick));
    const std::optional<Presentation>& shown = presented.back();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->step, tick);
    EXPECT_FALSE(done.over);
    EXPECT_FALSE(done.ends);
    EXPECT_TRUE(done.awaitingAnswer);
    EXPECT_FALSE(done.statsMessage) << "mode 0 formats no statistics message";
    // At tick 1 the clock goes from 5000 to 5002 ms while presenting, so the onset is 5002 and the
    // window ends at 6002. An onset read before presenting would give 5000 and fail.
    EXPECT_EQ(run.onsetTick(), Ticks(clock.micros / 1000));
    EXPECT_EQ(run.windowEnd(), run.onsetTick() + 1000);
    if (tick == 4) {
      EXPECT_EQ(shown->kind, Presentation::Kind::kSoundStimulus);
      // The message names the stimulus of the step after the one shown, so this "Son" is step 5's
      // word; step 17 has no successor and sends "-".
      EXPECT_EQ(shown->progressMessage, "chrononext;4/17;Son;");
    }
    if (tick == 17) {
      EXPECT_EQ(shown->kind, Presentation::Kind::kLightStimulus);
      EXPECT_EQ(shown->progressMessage, "chrononext;17/17;-;");
      // This wait outlasts the 1000 ms response window, so the last step can still be answered
      // before tick 18 counts it.
      EXPECT_EQ(done.nextInterval, 2000);
    } else {
      waits += done.nextInterval;
    }
  }
  // The sum covers the waits before steps 1 to 17: 17 times 3000 ms plus 6200 ms of programme
  // delays. The wait after the last step stays out.
  EXPECT_EQ(waits, 57200);

  // Tick 18: nothing to present, the final figures, and the run ends.
  run.SetRunMode(2);
  const SequencerTick last = run.Tick(clock, random, present);
  ASSERT_EQ(presented.size(), 18u);
  EXPECT_FALSE(presented.back());
  EXPECT_FALSE(last.over);
  EXPECT_TRUE(last.ends);
  // The tick that ends the run still hands back a wait, because it is not yet marked over. The
  // window therefore re-arms its sequencer and comes to tick 19.
  EXPECT_EQ(last.nextInterval, 2000);
  // The clock has advanced just 36 ms, yet all 17 steps count as missed: a step is finished once
  // the sequencer ticks past it, whatever the clock says.
  EXPECT_EQ(run.statistics().missed, 17);
  EXPECT_EQ(last.statsMessage, "chronoscope2;0.00;0.00;0;17;17;");
  EXPECT_EQ(run.statsMessage(), "chronoscope2;0.00;0.00;0;17;17;");
  EXPECT_EQ(run.DepositErrors(), 17);

  // Tick 19: the run was over; nothing is presented, only the end again.
  const SequencerTick after = run.Tick(clock, random, present);
  EXPECT_EQ(presented.size(), 18u);
  EXPECT_TRUE(after.over);
  EXPECT_TRUE(after.ends);
  EXPECT_FALSE(after.statsMessage);

  // Ticks 18 and 19 must leave the generator alone, or the places of the next run would shift.
  EXPECT_EQ(random.state(), [] {
    StationRandom r;
    for (int i = 0; i < 17; ++i) {
      r.Next();
    }
    return r.state();
  }()) << "one draw per presented step";
}

TEST(ChronoscopeRunTest, TracesEachStepsOnsetAndExactReactionTime) {
  struct FixedClock : Clock {
    Ticks NowTicks() const override { return Ticks(micros / 1000); }
    std::int64_t NowMicros() const override { return micros; }
    // The odd 123 microseconds would vanish if the trace took its onset from the millisecond
    // ticks.
    std::int64_t micros = 7'000'123;
  } clock;
  struct PressedP : KeyState {
    bool IsKeyDown(int key) const override { return down && key == vk::P; }
    std::int64_t PressedAtMicros(int) const override { return at; }
    bool down = false;
    std::int64_t at = 0;
  } keys;
  StationRandom random;
  ChronoscopeRun run;
  run.Start();
  const auto present = [](const std::optional<Presentation>&) {};
  run.Tick(clock, random, present);  // step 1, a light
  clock.micros += 240'000;
  keys.down = true;
  // The key went down 234.567 ms after the onset but is polled at 240 ms; the trace must show the
  // press time, not the poll time.
  keys.at = 7'000'123 + 234'567;
  run.Poll(clock, keys);
  keys.down = false;
  clock.micros = 10'700'000;
  // An unanswered step is traced with the full window, 1000.000 ms, and both flags at 0. The 15
  // steps not yet presented get no line.
  run.Tick(clock, random, present);  // step 2, left unanswered
  EXPECT_EQ(run.TimingTrace(),
            "timing;1;Voyant;7000123;234.567;1;1;\n"
            "timing;2;Voyant;10700000;1000.000;0;0;\n");
  run.Start();
  EXPECT_EQ(run.TimingTrace(), "") << "a new run starts a new trace";
}

// The response window closes 1000 ms after the onset: a key polled 999 ms
// after it answers the step, one polled at 1000 ms is too late and the step
// stays unanswered.
TEST(ChronoscopeRunTest, TheResponseWindowEndsAtOneSecond) {
  struct FixedClock : Clock {
    Ticks NowTicks() const override { return Ticks(micros / 1000); }
    std::int64_t NowMicros() const override { return micros; }
    std::int64_t micros = 4'000'000;
  };
  struct PressedP : KeyState {
    bool IsKeyDown(int key) const override { return key == vk::P; }
    std::int64_t PressedAtMicros(int) const override { return at; }
    std::int64_t at = 0;
  };
  struct Case {
    int afterMs;
    bool answered;
  };
  // With the onset at 4000 ms the polls fall at 4998, 4999 and 5000 ms, and the end of the window
  // is itself excluded. Each case builds its own run, so step 1 starts unanswered.
  for (const Case& c : {Case{998, true}, Case{999, true}, Case{1000, false}}) {
    FixedClock clock;
    StationRandom random;
    ChronoscopeRun run;
    run.Start();
    run.Tick(clock, random, [](const std::optional<Presentation>&) {});  // step 1, a light
    PressedP keys;
    clock.micros += std::int64_t(c.afterMs) * 1000;
    // The press is placed at the instant of the poll, so an accepted answer's reaction time equals
    // afterMs exactly.
    keys.at = clock.micros;
    run.Poll(clock, keys);
    const action& step = run.programme().steps[0];
    EXPECT_EQ(step.responded == 1, c.answered) << c.afterMs;
    if (c.answered) {
      EXPECT_EQ(step.correct, 1) << c.afterMs;
      EXPECT_DOUBLE_EQ(step.reactionTime, c.afterMs);
    }
  }
}

}  // namespace
}  // namespace condora
