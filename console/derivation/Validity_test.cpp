// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/derivation/Validity.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include "tests/chronoscope/ChronoscopeRun.h"
#include "tests/chronoscope/Programme.h"

namespace condora::console {
namespace {

// A completed chronoscope run of the built-in programme, every step answered
// correctly and every stimulus presented on time.
TestRun SoundChronoscope() {
  TestRun run;
  run.test = TestId::kChronoscope;
  run.state = RunState::kComplete;
  ChronoscopeFigures& c = run.chronoscope;
  const auto& lines = Programme::BuiltInLines();
  c.stepCount = int(lines.size());
  c.mean = 312.5;
  std::int64_t atUs = 1'000'000;
  // Entry 0 also carries step number 1, so entry k of the finished list belongs to step k and the
  // list is one longer than stepCount. The cases below index it on that basis.
  c.presentedAtUs.emplace_back(1, atUs);  // the examiner's start
  for (int k = 1; k <= c.stepCount; ++k) {
    // The times add up: each onset follows the one before by exactly the programme's wait for its
    // own line, in milliseconds turned into microseconds, so no interval starts out off the
    // programme.
    atUs += std::int64_t(ChronoscopeRun::kBaseWaitMs +
                         ParseProgrammeLine(lines[std::size_t(k - 1)]).delay) *
            1000;
    // The start's "1/N" comes a little before the sequencer is armed: its
    // interval is never judged.
    if (k == 1) atUs += 40'000;
    c.presentedAtUs.emplace_back(k, atUs);
    ChronoscopeStep step;
    step.number = k;
    step.reactionMs = 312.5;
    c.steps.push_back(step);
  }
  // 312 is the mean of 312.5 without its fraction.
  run.deposit = Deposit{312, 0};
  return run;
}

// The 50,200 ms between start and end are 0.4 % over the nominal 50 s, inside the 1 % tolerance.
// The deposit follows from the last report: 3 + 2 = 5 exits, and a mean weighted by exits of (3 ×
// 400 + 2 × 500) / 5 = 440.
TestRun SoundCoordination() {
  TestRun run;
  run.test = TestId::kCoordination;
  run.state = RunState::kComplete;
  run.coordination.commanded = true;
  run.startedMs = 100'000;
  run.finishedMs = 150'200;
  CoordinationReport last;
  last.second = 50;
  last.meanCar1 = 400;
  last.exitsCar1 = 3;
  last.meanCar2 = 500;
  last.exitsCar2 = 2;
  run.coordination.series = {last};
  run.deposit = Deposit{5, 440};
  return run;
}

// The total of 31.2 stays above 22.9, the 229 shortest ticks at 0.1 each, and the deposit keeps
// its whole part beside the 2 errors.
TestRun SoundLahy() {
  TestRun run;
  run.test = TestId::kLahy;
  run.state = RunState::kComplete;
  run.lahy = LahyFigures{2, 1.5, 0.75, 31.2};
  run.deposit = Deposit{31, 2};
  return run;
}

// The deposit's 4 is the sum of the first two figures, 3 + 1.
TestRun SoundVcm() {
  TestRun run;
  run.test = TestId::kVcm;
  run.state = RunState::kComplete;
  run.vcm = VcmFigures{3, 1, 40};
  run.deposit = Deposit{4, 0};
  return run;
}

// The run is built by a function so that each case alters its own fresh copy. Expected flags are
// compared as vectors, so their order counts as well as their presence.
struct Case {
  const char* name;
  std::function<TestRun()> make;
  std::vector<ValidityFlag> expected;
};

TEST(ValidityTest, FlagsEachRunThatCannotHaveMeasured) {
  using F = ValidityFlag;
  const std::vector<Case> cases{
      {"sound chronoscope", SoundChronoscope, {}},
      {"no correct response, most missed",
       [] {
         // The steps themselves stay in the list, so only the answers are at fault and no step
         // counts as lost.
         TestRun r = SoundChronoscope();
         r.chronoscope.mean = 0;
         r.chronoscope.missed = r.chronoscope.stepCount;
         return r;
       },
       {F::kNoCorrectResponse, F::kMostStimuliMissed}},
      {"exactly half missed is not most",
       [] {
         // 8 of 16 sits exactly on the limit, which must be passed and not just reached. With the
         // onsets cleared there is no interval to judge, so the missed count alone decides.
         TestRun r = SoundChronoscope();
         r.chronoscope.stepCount = 16;
         r.chronoscope.steps.resize(16);
         r.chronoscope.missed = 8;
         r.chronoscope.presentedAtUs.clear();
         return r;
       },
       {}},
      {"a step never received",
       [] {
         // stepCount keeps its value while the list loses one step; that gap is what raises the
         // flag.
         TestRun r = SoundChronoscope();
         r.chronoscope.steps.erase(r.chronoscope.steps.begin() + 5);
         return r;
       },
       {F::kStepsNotReceived}},
      {"stimulus 9 presented 6 ms late",
       [] {
         // Moving entry 9 and all after it by the same 6,000 µs lengthens just the interval from 8
         // to 9. Later intervals keep their length because both of their ends move.
         TestRun r = SoundChronoscope();
         for (std::size_t i = 9; i < r.chronoscope.presentedAtUs.size(); ++i) {
           r.chronoscope.presentedAtUs[i].second += 6'000;
         }
         return r;
       },
       {F::kOnsetOff}},
      {"4 ms late is within the limit, a lost message is bridged",
       [] {
         TestRun r = SoundChronoscope();
         for (std::size_t i = 9; i < r.chronoscope.presentedAtUs.size(); ++i) {
           r.chronoscope.presentedAtUs[i].second += 4'000;
         }
         // With entry 12 gone, the time from 11 to 13 has to be held against the two waits
         // together; against a single wait it would look far too long.
         r.chronoscope.presentedAtUs.erase(r.chronoscope.presentedAtUs.begin() + 12);
         return r;
       },
       {}},
      {"sound coordination (50.2 s)", SoundCoordination, {}},
      {"coordination 50.6 s",
       [] {
         TestRun r = SoundCoordination();
         // 600 ms over is 1.2 % of 50 s, past the 500 ms allowed.
         r.finishedMs = r.startedMs + 50'600;
         return r;
       },
       {F::kDurationOff}},
      {"coordination started at the station: its length is not known",
       [] {
         // 49 s would be 2 % short, but the length is judged only when the console commanded the
         // start.
         TestRun r = SoundCoordination();
         r.coordination.commanded = false;
         r.finishedMs = r.startedMs + 49'000;
         return r;
       },
       {}},
      {"car 2 off the road 26 s",
       [] {
         TestRun r = SoundCoordination();
         // 4 exits of 6,500 ms each make 26,000 ms, just over half of the 50 s.
         r.coordination.series.back().meanCar2 = 6'500;
         r.coordination.series.back().exitsCar2 = 4;
         return r;
       },
       {F::kMostlyOffRoad}},
      {"sound Lahy", SoundLahy, {}},
      {"Lahy faster than the contour allows",
       [] {
         TestRun r = SoundLahy();
         // One tick less than the shortest path: 228 × 0.1 = 22.8.
         r.lahy.totalTime = 22.8;
         return r;
       },
       {F::kFasterThanContour}},
      {"Lahy exactly the shortest path",
       [] {
         TestRun r = SoundLahy();
         // 229 × 0.1 = 22.9 is attainable, so equality must raise nothing.
         r.lahy.totalTime = 22.9;
         return r;
       },
       {}},
      {"Lahy mostly off the path",
       [] {
         TestRun r = SoundLahy();
         // Half of the 31.2 total is 15.6, so 15.7 is the smallest step over it.
         r.lahy.errorTime = 15.7;
         return r;
       },
       {F::kMostlyOffPath}},
      {"sound VCM", SoundVcm, {}},
      {"VCM nothing ticked",
       [] {
         TestRun r = SoundVcm();
         r.vcm = VcmFigures{10, 10, 30};
         return r;
       },
       {F::kNoAnswer}},
      {"VCM nothing right but something ticked",
       [] {
         TestRun r = SoundVcm();
         // The first figure is 12 and not 10, so this is not the pattern an entirely empty series
         // leaves.
         r.vcm = VcmFigures{12, 10, 30};
         return r;
       },
       {}},
      {"a run not completed has no flag",
       [] {
         // A mean of 0 would raise a flag on a completed run; the state has to be looked at first.
         TestRun r = SoundChronoscope();
         r.state = RunState::kAbandoned;
         r.chronoscope.mean = 0;
         return r;
       },
       {}},
  };
  for (const Case& c : cases) {
    const std::vector<ValidityFlag> flags = CheckValidity(c.make());
    EXPECT_EQ(flags, c.expected) << c.name << ": " << ValidityFlagsText(flags).toStdString();
    // What is stored reads back the same.
    EXPECT_EQ(ValidityFlagsFromText(ValidityFlagsText(flags)), flags) << c.name;
  }
}

// The shortest path is a property of the committed picture: found again
// from it, so that a new picture cannot leave a stale figure behind.
TEST(ValidityTest, ContourShortestPathIsTheCommittedFigure) {
  // The path is built from the source directory, so the test does not depend on where it is
  // started.
  const QImage contour(QStringLiteral(CONDORA_SOURCE_DIR "/tests/lahy/art/contour.bmp"));
  ASSERT_FALSE(contour.isNull());
  EXPECT_EQ(ShortestContourTicks(contour), kLahyShortestTicks);
  // Cut the path in front of the end disc: no way through.
  QImage cut = contour.convertToFormat(QImage::Format_RGB32);
  // The white band covers the full height and is 10 columns wide, so a move of 3 pixels per axis
  // can neither go round it nor jump over it.
  for (int y = 0; y < cut.height(); ++y) {
    for (int x = 240; x < 250; ++x) {
      cut.setPixel(x, y, 0xFFFFFFFF);
    }
  }
  EXPECT_EQ(ShortestContourTicks(cut), -1);
}

}  // namespace
}  // namespace condora::console
