// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/lahy/LahyRun.h"

#include <gtest/gtest.h>

#include <cmath>

#include "results/CandidateResults.h"
#include "tests/lahy/LahyScript.h"

namespace condora {
namespace {

using lahy_script::Keys;
using lahy_script::SteerThrough;
using lahy_script::Step;

// The run on the real contour picture, the window just shown.
class LahyRunTest : public testing::Test {
 protected:
  LahyRunTest() : canvas_(QImage(QStringLiteral(":/lahy/contour.bmp"))), run_(canvas_) {
    run_.Show();
  }

  QPoint Corner() const { return run_.dotPosition() - LahyRun::kPictureOrigin; }

  // One tick per step, with its keys.
  std::vector<LahyTick> Play(const std::vector<Step>& steps) {
    std::vector<LahyTick> ticks;
    for (const Step& step : steps) {
      ticks.push_back(run_.Tick(step.keys));
    }
    return ticks;
  }
  std::vector<LahyTick> Play(const char* keys, int times) {
    return Play(std::vector<Step>(std::size_t(times), Step{Keys(keys), {}}));
  }
  // Moves the dot, before any run, so that its corner is at `corner`.
  void PlaceCorner(QPoint corner) {
    ASSERT_FALSE(run_.running());
    Play(SteerThrough(Corner(), {corner}));
    ASSERT_EQ(Corner(), corner);
  }

  LahyCanvas canvas_;
  LahyRun run_;
};

TEST_F(LahyRunTest, TheScriptAlongThePathReachesTheEndDiscWithoutError) {
  const std::vector<Step> toStart = SteerThrough(Corner(), {lahy_script::StartDisc()});
  Play(toStart);
  EXPECT_EQ(run_.totalTime(), 0);  // steering before the start counts nothing
  run_.Start();
  EXPECT_EQ(canvas_.PenPosition(), Corner() + QPoint(2, 2));

  const std::vector<Step> path = SteerThrough(Corner(), lahy_script::AlongThePath());
  const int last = lahy_script::FirstStepInEndZone(path);
  ASSERT_GT(last, 150);
  std::optional<LahyScores> ended;
  for (int i = 0; i <= last; ++i) {
    const LahyTick tick = run_.Tick(path[std::size_t(i)].keys);
    ASSERT_NE(tick.light, LahyLight::kRed)
        << "off the path at step " << i << ", corner " << Corner().x() << "," << Corner().y();
    EXPECT_EQ(tick.light, LahyLight::kGreen);
    EXPECT_EQ(tick.ended.has_value(), i == last);
    ended = tick.ended;
  }
  ASSERT_TRUE(ended);
  EXPECT_FALSE(run_.running());
  EXPECT_EQ(ended->errors, 0);
  EXPECT_EQ(ended->errorTime, 0);
  EXPECT_EQ(ended->meanErrorTime, 0);
  EXPECT_DOUBLE_EQ(ended->totalTime, (last + 1) / 10.0);

  const QByteArray time = QByteArray::number((last + 1) / 10.0, 'f', 2);
  EXPECT_EQ(ended->Message(), "lahy;0;0.00;0.00;" + time + ";");
  CandidateResults results;
  results.DepositVcm(4);
  ended->Deposit(results);
  EXPECT_EQ(results.LahyTime(), (last + 1) / 10);
  EXPECT_EQ(results.LahyErrors(), 0);
  EXPECT_EQ(results.VCMErrors(), 4);
}

TEST_F(LahyRunTest, CrossingTheOwnTraceIsNoErrorAndOnlyBlackEndsOne) {
  PlaceCorner({179, 94});  // on the way down from the start disc
  run_.Start();
  Play("S", 2);  // (179, 100), black
  EXPECT_EQ(run_.errorCount(), 0);

  // Off to the right: one error, sounded once, for as long as it lasts.
  auto ticks = Play("M", 6);  // 182, 185 black; 188 .. 197 white
  EXPECT_EQ(ticks[1].light, LahyLight::kGreen);
  EXPECT_TRUE(ticks[2].newError);
  EXPECT_EQ(ticks[2].light, LahyLight::kRed);
  EXPECT_FALSE(ticks[3].newError);
  EXPECT_EQ(run_.errorCount(), 1);
  EXPECT_TRUE(run_.offPath());
  Play("S", 3);
  Play("L", 3);          // (188, 109)
  ticks = Play("Q", 3);  // 106, 103 white, then (188, 100) on the trace
  EXPECT_EQ(ticks[2].light, LahyLight::kUnchanged);
  EXPECT_TRUE(IsPureRed(ticks[2].colour));
  EXPECT_DOUBLE_EQ(run_.errorTime(), 1.2);  // the red tick adds none
  Play("Q", 2);                             // (188, 94), white again: the same error
  EXPECT_EQ(run_.errorCount(), 1);

  ticks = Play("L", 1);  // (185, 94): back on black
  EXPECT_EQ(ticks[0].light, LahyLight::kGreen);
  EXPECT_FALSE(run_.offPath());
  Play("Q", 2);          // (185, 88)
  ticks = Play("M", 2);  // (188, 88): off again
  EXPECT_TRUE(ticks[0].newError);
  EXPECT_EQ(run_.errorCount(), 2);
  EXPECT_DOUBLE_EQ(run_.errorTime(), 1.6);
  EXPECT_DOUBLE_EQ(run_.meanErrorTime(), 0.8);
  EXPECT_DOUBLE_EQ(run_.totalTime(), 2.4);
}

TEST_F(LahyRunTest, NoKeyDownCountsNothing) {
  run_.Start();  // on white
  for (int i = 0; i < 100; ++i) {
    const LahyTick tick = run_.Tick({});
    ASSERT_FALSE(tick.keyDown || tick.sampled || tick.ended);
  }
  EXPECT_EQ(run_.totalTime(), 0);
  EXPECT_EQ(run_.errorCount(), 0);
  EXPECT_EQ(canvas_.picture(), QImage(QStringLiteral(":/lahy/contour.bmp")));
}

TEST_F(LahyRunTest, AStartOnWhiteIsAnErrorAtTheFirstTickWithAKey) {
  run_.Start();
  EXPECT_EQ(Corner(), lahy_script::HomeCorner());
  const LahyTick tick = run_.Tick(Keys("L"));
  EXPECT_TRUE(tick.newError);
  EXPECT_EQ(run_.errorCount(), 1);
  EXPECT_DOUBLE_EQ(run_.errorTime(), 0.1);
  EXPECT_DOUBLE_EQ(run_.meanErrorTime(), 0.1);
}

TEST_F(LahyRunTest, AStartInTheEndZoneEndsAtTheFirstTick) {
  PlaceCorner({266, 118});
  run_.Start();
  const LahyTick tick = run_.Tick({});
  ASSERT_TRUE(tick.ended);
  EXPECT_EQ(tick.ended->Message(), "lahy;0;0.00;0.00;0.00;");
  CandidateResults results;
  results.DepositLahy(7, 7);
  tick.ended->Deposit(results);
  EXPECT_EQ(results.LahyTime(), 0);
  EXPECT_EQ(results.LahyErrors(), 0);
}

TEST_F(LahyRunTest, TheRunEndsOnceAndTheDotStillMovesAfterwards) {
  PlaceCorner({266, 118});
  run_.Start();
  ASSERT_TRUE(run_.Tick({}).ended);
  const QPoint before = run_.dotPosition();
  const LahyTick moved = run_.Tick(Keys("M"));
  EXPECT_EQ(run_.dotPosition(), before + QPoint(3, 0));
  EXPECT_FALSE(moved.sampled);
  EXPECT_FALSE(moved.ended);  // still in the zone
  EXPECT_FALSE(run_.Tick({}).ended);
  EXPECT_EQ(run_.totalTime(), 0);
}

TEST_F(LahyRunTest, RepeatedStartsAddUpErrorsButRestartTheTimes) {
  run_.Start();
  Play("L", 2);  // white: one error
  ASSERT_EQ(run_.errorCount(), 1);
  Play(SteerThrough(Corner(), {lahy_script::StartDisc()}));  // onto black
  ASSERT_FALSE(run_.offPath());

  run_.Start();  // again, without the window shown in between
  EXPECT_EQ(run_.totalTime(), 0);
  EXPECT_EQ(run_.errorTime(), 0);
  EXPECT_EQ(run_.meanErrorTime(), 0);
  EXPECT_EQ(run_.errorCount(), 1);
  Play("Q", 8);  // off the start disc upwards
  EXPECT_EQ(run_.errorCount(), 2);

  run_.Show();
  EXPECT_EQ(run_.errorCount(), 0);
  EXPECT_FALSE(run_.running());
  EXPECT_EQ(run_.dotPosition(), LahyRun::kDotHome);
  EXPECT_GT(run_.totalTime(), 0);  // showing keeps the times
}

TEST_F(LahyRunTest, TheDotPassesEachEdgeByUpToTwoPixels) {
  struct Case {
    const char* keys;
    QPoint corner;  // where it stops, relative to the picture
    bool sampleOnBitmap;
  };
  const Case cases[] = {
      {"Q", {254, -2}, false},  // top 46: the bound 48 was tested at 49
      {"L", {-1, 52}, false},   // left 45
      {"M", {476, 52}, true},   // right edge at 527, the box's; the bitmap ends at 524
      {"S", {254, 298}, true},  // bottom edge at 351, two past the box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    run_.Show();
    run_.Start();
    Play(c.keys, 200);
    EXPECT_EQ(Corner(), c.corner);
    const LahyTick tick = run_.Tick(Keys(c.keys));
    EXPECT_EQ(Corner(), c.corner);
    EXPECT_EQ(tick.colour.has_value(), c.sampleOnBitmap);
    EXPECT_EQ(tick.light, LahyLight::kRed);  // off the bitmap is off the path
  }
}

TEST_F(LahyRunTest, KeysOfBothAxesMoveDiagonallyAndOppositeKeysCancel) {
  struct Case {
    const char* keys;
    QPoint move;
  };
  const Case cases[] = {
      {"Q", {0, -3}},  {"S", {0, 3}},  {"L", {-3, 0}}, {"M", {3, 0}},    {"QM", {3, -3}},
      {"SL", {-3, 3}}, {"LM", {0, 0}}, {"QS", {0, 0}}, {"QSLM", {0, 0}}, {"LMS", {0, 3}},
  };
  run_.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const QPoint before = run_.dotPosition();
    const double time = run_.totalTime();
    const LahyTick tick = run_.Tick(Keys(c.keys));
    EXPECT_EQ(run_.dotPosition() - before, c.move);
    EXPECT_TRUE(tick.sampled);  // a key is down: the tick counts, moved or not
    EXPECT_DOUBLE_EQ(run_.totalTime(), time + 0.1);
  }
}

TEST_F(LahyRunTest, LongRunsKeepExactTimes) {
  run_.Start();
  const double expected[] = {0.1, 1.0, 3.0, 25.0, 150.0};
  int ticks = 0;
  for (const double time : expected) {
    while (ticks < std::lround(time * 10)) {
      run_.Tick(Keys(ticks % 2 == 0 ? "L" : "M"));
      ++ticks;
    }
    SCOPED_TRACE(time);
    EXPECT_DOUBLE_EQ(run_.totalTime(), time);
    CandidateResults results;
    LahyScores{0, 0, 0, run_.totalTime()}.Deposit(results);
    EXPECT_EQ(results.LahyTime(), int(time));
  }
}

}  // namespace
}  // namespace condora
