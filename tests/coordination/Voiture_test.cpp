// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The coordination window in simulated time, steered with simulated keys.

#include "tests/coordination/Voiture.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <algorithm>

#include "link/MessageSink.h"
#include "platform/SimulatedPlatform.h"
#include "results/CandidateResults.h"
#include "widgetkit/PictureBox.h"

namespace condora {
namespace {

using coordination::CoordinationRun;
using coordination::kOnRoadTolerance;
using coordination::Lane;

constexpr int kCar1 = CoordinationRun::kCar1;
constexpr int kCar2 = CoordinationRun::kCar2;

// Runs the real window against a simulated platform, with time moved on by sim.Advance, either
// directly or through Step. The driving helpers read the lanes of the current run to choose the
// keys, and the tests then check the widgets, the recorded messages, the deposited results and the
// sound log.
class VoitureTest : public ::testing::Test {
 protected:
  // What each hand does at a steering tick.
  enum Hand {
    kIdle,    // no key
    kFollow,  // keeps the car in the middle of its road
    kEdge,    // brings the car to the right edge of its road, still on it
    kRight,   // holds the right key
  };

  // Showing the window starts no timer, so each test begins idle and has to start its own run.
  void SetUp() override { form.ShowWindow(); }

  // Goes through StartRun rather than Button1Click, which leaves Button1 enabled. A test that
  // clicks the button must set `started` itself if it relies on Elapsed.
  void Start() {
    form.StartRun();
    started = sim.NowTicks();
  }
  int Elapsed() const { return TickDiff(sim.NowTicks(), started); }
  const Lane& lane(int car) const { return form.run().lane(car); }
  double clock() const { return double(form.run().clock()); }

  // One steering period: the keys of both hands, then 10 ms.
  void Step(Hand hand1, Hand hand2) {
    auto& keys = sim.simKeys();
    // Without this the keys of the previous step would stay down, and a hand that is now idle
    // would go on steering.
    keys.ReleaseAll();
    const auto press = [&](int car, Hand hand, int leftKey, int rightKey) {
      // The target defaults to the car's own position, so neither comparison below presses a key
      // for an idle hand. The right hand also keeps this target and gets its key from the explicit
      // kRight test.
      const Lane& l = lane(car);
      int target = l.carLeft;
      if (hand == kFollow) target = l.roadLeft + kOnRoadTolerance / 2;
      if (hand == kEdge) target = l.roadLeft + kOnRoadTolerance;
      if (hand == kRight || l.carLeft < target) keys.Press(rightKey);
      if (l.carLeft > target) keys.Press(leftKey);
    };
    press(kCar1, hand1, vk::A, vk::Z);
    press(kCar2, hand2, vk::O, vk::P);
    // Time moves after the keys are set, so the steering tick within this interval sees them.
    sim.Advance(coordination::kTickIntervalMs);
  }
  // Takes whole steps and rounds up: 1100 ms is 110 steps of 10 ms, and 0 ms is no step at all.
  void DriveFor(int ms, Hand hand1, Hand hand2) {
    for (int t = 0; t < ms; t += coordination::kTickIntervalMs) {
      Step(hand1, hand2);
    }
  }
  // The condition is tested before each step, so one that already holds costs no time. The limit
  // keeps a condition that is not reached from looping forever. ASSERT_TRUE leaves this helper but
  // not the calling test, which carries on after the failure.
  template <typename Done>
  void DriveUntil(Done done, Hand hand1, Hand hand2, int limitMs = 60000) {
    for (int t = 0; !done() && t < limitMs; t += coordination::kTickIntervalMs) {
      Step(hand1, hand2);
    }
    ASSERT_TRUE(done()) << "not reached within " << limitMs << " ms";
  }
  void DriveToClock(double value) {
    DriveUntil([&] { return clock() >= value; }, kFollow, kFollow);
  }
  // One car leaves its road to the right, stays off for about `ms` while the
  // other is driven, and comes back.
  void OffRoadFor(int car, int ms) {
    const Hand other = kFollow;
    // The loop ends on the first step that finds the car off its road, so the exit has just
    // happened when the idle period starts.
    DriveUntil([&] { return lane(car).offRoad; }, car == kCar1 ? kRight : other,
               car == kCar2 ? kRight : other);
    // The steering back comes on top of `ms`. With time counted in 250 ms steps, 1100 ms gives
    // 1000 and 600 ms gives 500 as long as the way back takes less than 150 ms.
    DriveFor(ms, car == kCar1 ? kIdle : other, car == kCar2 ? kIdle : other);
    DriveUntil([&] { return !lane(car).offRoad; }, kFollow, kFollow);
  }

  bool Sent(const QByteArray& message) const {
    return std::find(sink.sent.begin(), sink.sent.end(), message) != sink.sent.end();
  }
  // Picks out the periodic reports in the order sent, leaving out the closing "vtrfin".
  std::vector<QByteArray> Reports() const {
    std::vector<QByteArray> reports;
    std::copy_if(sink.sent.begin(), sink.sent.end(), std::back_inserter(reports),
                 [](const QByteArray& m) { return m.startsWith("voiture;"); });
    return reports;
  }

  SimulatedPlatform sim;
  RecordingSink sink;
  CandidateResults results;
  int resultsEnabled = 0;
  // Declared after the objects its initializer uses, so they exist before the window does and are
  // destroyed after it. The callback counts how often the window enables the results.
  TForm2 form{TestContext{sim, sink, results, [this] { ++resultsEnabled; }}};
  Ticks started = 0;
};

TEST_F(VoitureTest, ARunWithoutKeysCountsNothingHoweverFarTheRoadsBend) {
  Start();
  sim.Advance(8000);
  // The road has moved 170 pixels away from the untouched car, yet the warning stays hidden:
  // without a key, standing off the road is not taken as an exit.
  ASSERT_EQ(lane(kCar1).roadLeft, 60);
  ASSERT_EQ(lane(kCar1).carLeft, 230) << "car 1 stands far off its road";
  EXPECT_TRUE(form.Label4->isHidden());
  EXPECT_EQ(form.Image1->x(), 60);

  // 5 002 run ticks of 10 ms: the run ends 50.02 s after its start.
  sim.Advance(50010 - 8000);
  EXPECT_FALSE(Sent("vtrfin"));
  EXPECT_TRUE(form.Panel1->isHidden());
  sim.Advance(10);
  ASSERT_EQ(sink.sent.back(), QByteArray("vtrfin"));
  const std::vector<QByteArray> reports = Reports();
  EXPECT_EQ(reports.size(), 50u);
  for (const QByteArray& report : reports) {
    // With no exit to divide by, the mean times are reported as zero.
    EXPECT_EQ(report, QByteArray("voiture;0.00;0.00;0.00;0;0;0;"));
  }
  EXPECT_EQ(results.VoitureExits(), 0);
  EXPECT_EQ(results.VoitureExitTime(), 0);
  EXPECT_EQ(resultsEnabled, 1);
  EXPECT_FALSE(form.Panel1->isHidden());
  EXPECT_EQ(sim.CountPlays(), 0);
  EXPECT_TRUE(form.Label4->isHidden());
  EXPECT_TRUE(form.Label5->isHidden());
  // The cars can still be steered; nothing else ticks.
  EXPECT_FALSE(form.Timer1->IsActive());
  EXPECT_FALSE(form.Timer5->IsActive());
  EXPECT_TRUE(form.Timer2->IsActive());
}

TEST_F(VoitureTest, ExitsCountFromClockFiveAndAreTimedIn250MsSteps) {
  Start();
  EXPECT_EQ(form.Label6->text(), QStringLiteral("00"));
  EXPECT_EQ(form.Label7->text(), QStringLiteral("00"));
  // Leaves about a second in which car 1 can leave its road before exits begin to count at 5.0.
  DriveToClock(4.0);

  // Before clock 5.0: shown and sounded, neither counted nor timed.
  DriveUntil([&] { return lane(kCar1).offRoad; }, kRight, kFollow);
  EXPECT_FALSE(form.Label4->isHidden());
  EXPECT_EQ(sim.CountPlays(), 1);
  EXPECT_EQ(sim.soundLog.back().path, QStringLiteral("sound/Klaxon.wav"));
  EXPECT_FALSE(form.Timer4->IsActive());
  // Still off when the clock passes 5.0: not counted.
  DriveUntil([&] { return clock() >= 6.0; }, kIdle, kFollow);
  EXPECT_EQ(lane(kCar1).exits, 0);
  EXPECT_EQ(lane(kCar1).offRoadTime, 0.0f);
  DriveUntil([&] { return !lane(kCar1).offRoad; }, kFollow, kFollow);
  EXPECT_TRUE(form.Label4->isHidden());
  DriveFor(300, kFollow, kFollow);

  // After 5.0: counted, and timed while it stays off.
  DriveUntil([&] { return lane(kCar1).offRoad; }, kRight, kFollow);
  const int exitAt = Elapsed();
  EXPECT_EQ(lane(kCar1).exits, 1);
  EXPECT_TRUE(form.Timer4->IsActive());
  EXPECT_EQ(sim.CountPlays(), 2);
  // Each call drives on from where the last one stopped, so the calls below must come in rising
  // order of time.
  const auto offRoadTimeAt = [&](int sinceExit) {
    DriveUntil([&] { return Elapsed() - exitAt >= sinceExit; }, kIdle, kFollow);
    return lane(kCar1).offRoadTime;
  };
  // Time is added at 250, 500, 750 and 1000 ms after the exit. The checks sit 10 ms to either side
  // of the first and fourth steps.
  EXPECT_EQ(offRoadTimeAt(240), 0.0f);
  EXPECT_EQ(offRoadTimeAt(260), 250.0f);
  EXPECT_EQ(offRoadTimeAt(990), 750.0f);
  EXPECT_EQ(offRoadTimeAt(1010), 1000.0f);
  // The car must be back before 1250 ms, or a fifth step would be added and the 1000 expected
  // below would not hold.
  DriveUntil([&] { return !lane(kCar1).offRoad; }, kFollow, kFollow);
  EXPECT_FALSE(form.Timer4->IsActive());
  DriveFor(1000, kFollow, kFollow);
  EXPECT_EQ(lane(kCar1).offRoadTime, 1000.0f);

  // A period shorter than 250 ms counts as an exit and adds no time.
  DriveUntil([&] { return lane(kCar1).offRoad; }, kRight, kFollow);
  DriveUntil([&] { return !lane(kCar1).offRoad; }, kFollow, kFollow);
  DriveFor(1000, kFollow, kFollow);
  EXPECT_EQ(lane(kCar1).exits, 2);
  EXPECT_EQ(lane(kCar1).offRoadTime, 1000.0f);
  EXPECT_EQ(lane(kCar2).exits, 0);
  // Label6 shows the total time off the road, 1000, and not the mean of 500 over the two exits.
  EXPECT_EQ(form.Label6->text(), QStringLiteral("1000"));
  EXPECT_EQ(form.Label8->text(), QStringLiteral("0"));
  EXPECT_EQ(form.Label7->text(), QStringLiteral("2"));
}

TEST_F(VoitureTest, ThreeExitsWithTwoSecondsOffRoadDepositThreeAnd666) {
  form.Button1Click();
  started = sim.NowTicks();
  // Steady roads make the length of each excursion depend on the steering alone. The three idle
  // periods take 2.3 s of the 4.275 s available, and the check on 41.875 below confirms that the
  // steering fitted into the rest.
  DriveToClock(37.6);  // both roads held at their left margin until 41.875
  OffRoadFor(kCar1, 1100);
  OffRoadFor(kCar2, 600);
  OffRoadFor(kCar1, 600);
  ASSERT_EQ(lane(kCar1).offRoadTime, 1500.0f);
  ASSERT_EQ(lane(kCar2).offRoadTime, 500.0f);
  ASSERT_LT(clock(), 41.875);

  DriveUntil([&] { return Sent("vtrfin"); }, kFollow, kFollow);
  EXPECT_EQ(results.VoitureExits(), 3);
  // The two cars were off for 1500 + 500 = 2000 ms over 3 exits, which is 666.67 and is deposited
  // without its fraction.
  EXPECT_EQ(results.VoitureExitTime(), 666);
  // The fields are the mean time per exit of car 1 (1500 / 2), of car 2 (500 / 1) and of both
  // (2000 / 3), then the exits of each car and their sum.
  EXPECT_EQ(Reports().back(), QByteArray("voiture;750.00;500.00;666.67;2;1;3;"));
  EXPECT_EQ(sink.sent.back(), QByteArray("vtrfin"));
  EXPECT_EQ(resultsEnabled, 1);
  EXPECT_EQ(Elapsed(), 50020);
}

TEST_F(VoitureTest, AnExitAfterTheLastReportCountsButKeepsThatReportsDivisor) {
  Start();
  DriveToClock(37.6);
  OffRoadFor(kCar2, 600);
  DriveUntil([&] { return Elapsed() >= 49500; }, kFollow, kFollow);
  // Car 1 waits on the last position that still counts as on the road, so a single step to the
  // right takes it off after the 50th report.
  DriveUntil([&] { return Elapsed() >= 50000; }, kEdge, kFollow);
  ASSERT_EQ(Reports().size(), 50u);
  ASSERT_EQ(Reports().back(), QByteArray("voiture;0.00;500.00;500.00;0;1;1;"));
  ASSERT_EQ(lane(kCar1).carLeft, lane(kCar1).roadLeft + kOnRoadTolerance);

  Step(kRight, kFollow);  // 50.01 s: car 1 leaves its road
  ASSERT_EQ(lane(kCar1).exits, 1);
  ASSERT_FALSE(Sent("vtrfin"));
  Step(kIdle, kFollow);  // 50.02 s: the end of the course
  ASSERT_TRUE(Sent("vtrfin"));
  EXPECT_EQ(results.VoitureExits(), 2);
  // Dividing by the 2 exits deposited above would give 250 instead.
  EXPECT_EQ(results.VoitureExitTime(), 500) << "500 ms over the 1 exit of the last report";
}

TEST_F(VoitureTest, ATrialEndsAfterThirtySecondsWithoutScores) {
  // Recognisable values put in beforehand, so a deposit made by the trial would show as a change.
  results.DepositVoiture(7, 77);
  Start();
  form.ArmTrialEnd();
  DriveToClock(6.0);
  OffRoadFor(kCar2, 300);
  ASSERT_EQ(lane(kCar2).exits, 1);
  // Advances from wherever the driving ended to 29.99 s, one tick before the trial's end.
  sim.Advance(29990 - Elapsed());
  EXPECT_TRUE(form.Panel1->isHidden());
  EXPECT_TRUE(form.Timer1->IsActive());
  sim.Advance(10);
  EXPECT_FALSE(form.Panel1->isHidden());
  EXPECT_EQ(sim.ArmedTimerCount(), 0) << "every timer of the window is stopped";
  EXPECT_EQ(lane(kCar1).roadLeft, 210);
  EXPECT_EQ(lane(kCar2).roadLeft, 210);
  EXPECT_EQ(form.Image3->x(), 210);
  EXPECT_GE(Reports().size(), 29u);
  // Goes well past 50.02 s, where an unstopped run would have sent its end message and deposited
  // scores.
  sim.Advance(60000);
  EXPECT_FALSE(Sent("vtrfin"));
  EXPECT_EQ(results.VoitureExits(), 7);
  EXPECT_EQ(results.VoitureExitTime(), 77);
  EXPECT_EQ(resultsEnabled, 0);
}

TEST_F(VoitureTest, ATrialStartedTwiceStillEndsThirtySecondsAfterTheFirst) {
  Start();
  form.ArmTrialEnd();
  sim.Advance(10000);
  form.StartRun();  // the run starts over
  // Arming again does not postpone the pending end: it comes at 10 + 19.99 + 0.01 = 30 s from the
  // first call, while the restarted run's clock has reached about 20.
  form.ArmTrialEnd();
  sim.Advance(19990);
  EXPECT_TRUE(form.Panel1->isHidden());
  EXPECT_NEAR(clock(), 19.99, 0.01);
  sim.Advance(10);
  EXPECT_FALSE(form.Panel1->isHidden());
  EXPECT_EQ(sim.ArmedTimerCount(), 0);
}

TEST_F(VoitureTest, AnEarlierTrialsEndStopsAScoredRun) {
  Start();
  form.ArmTrialEnd();
  sim.Advance(20000);
  // The scored run starts at 20 s and is cut off 10 s later by the trial end armed at 0. Left
  // alone it would finish at 70.02 s, inside the last wait of this test.
  form.Button1Click();
  sim.Advance(10000);
  EXPECT_FALSE(form.Panel1->isHidden());
  EXPECT_EQ(sim.ArmedTimerCount(), 0);
  sim.Advance(60000);
  EXPECT_FALSE(Sent("vtrfin"));
  EXPECT_EQ(resultsEnabled, 0);
}

TEST_F(VoitureTest, SoundRegulateTwiceRestoresTheHornAndSurvivesReopening) {
  const auto exitSounds = [&] {
    // The sound log is kept across runs, so each run is judged by the plays it adds.
    const int before = sim.CountPlays();
    Start();
    // An exit this early is not counted, but it still sounds the horn, which is what is tested
    // here.
    OffRoadFor(kCar1, 0);
    return sim.CountPlays() > before;
  };
  EXPECT_TRUE(exitSounds());
  form.ToggleSound();
  EXPECT_FALSE(exitSounds());
  form.ToggleSound();
  EXPECT_TRUE(exitSounds());
  form.ToggleSound();
  form.CloseTest();
  form.ShowWindow();
  EXPECT_FALSE(exitSounds()) << "the sound stays off across closing the window";
}

TEST_F(VoitureTest, ASoundThatCannotPlayIsReportedOncePerRun) {
  sim.soundWorks = false;
  Start();
  // Past 5.0, so that the exits below count although their sounds fail.
  DriveToClock(6.0);
  OffRoadFor(kCar1, 300);
  OffRoadFor(kCar2, 300);
  OffRoadFor(kCar1, 0);
  // A failed play is still logged: three attempts lead to one recorded error.
  EXPECT_EQ(sim.CountPlays(), 3);
  EXPECT_EQ(sim.recorder().errors.size(), 1u);
  EXPECT_EQ(lane(kCar1).exits, 2) << "the exits still count";
  EXPECT_EQ(lane(kCar2).exits, 1);
  EXPECT_TRUE(form.Timer1->IsActive()) << "the run goes on";

  // A new run may report the failure once more, which brings the total to two.
  Start();
  OffRoadFor(kCar1, 0);
  EXPECT_EQ(sim.recorder().errors.size(), 2u);
}

TEST_F(VoitureTest, ShowingTheWindowAgainRecentresRoadOneOnly) {
  Start();
  sim.Advance(8000);
  const int road2 = lane(kCar2).roadLeft;
  // Both roads must be away from 210, or the comparison after reopening could not tell a recentred
  // road from an untouched one.
  ASSERT_NE(road2, 210);
  ASSERT_NE(lane(kCar1).roadLeft, 210);
  form.CloseTest();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(sim.ArmedTimerCount(), 0);

  form.ShowWindow();
  EXPECT_EQ(lane(kCar1).roadLeft, 210);
  EXPECT_EQ(form.Image1->x(), 210);
  EXPECT_EQ(lane(kCar2).roadLeft, road2);
  EXPECT_EQ(form.Image3->x(), road2);
  EXPECT_EQ(clock(), 0.0);
  EXPECT_EQ(sim.ArmedTimerCount(), 0) << "showing starts nothing";

  form.StartRun();
  EXPECT_EQ(form.Image3->x(), 210);
}

TEST_F(VoitureTest, ARunGoesOnInTheWindowHiddenByItsCloseBox) {
  form.Button1Click();
  EXPECT_FALSE(form.Button1->isEnabled());
  started = sim.NowTicks();
  sim.Advance(10000);
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.Button1->isEnabled());
  EXPECT_EQ(sim.soundLog.back().kind, SimulatedPlatform::SoundEvent::kClose);
  EXPECT_TRUE(sim.priority.raised) << "the run still keeps time";
  // Completes 50.02 s since the start: the hidden window still ends its run normally and only then
  // gives the raised priority back.
  sim.Advance(40020);
  EXPECT_EQ(sink.sent.back(), QByteArray("vtrfin"));
  EXPECT_FALSE(sim.priority.raised);
  EXPECT_EQ(sim.priority.raises, 1);
  EXPECT_EQ(resultsEnabled, 1);
}

TEST_F(VoitureTest, QuitterStopsTheRunButNotAPendingTrialEnd) {
  form.Button1Click();
  form.ArmTrialEnd();
  sim.Advance(5000);
  EXPECT_TRUE(sim.priority.raised);
  form.Button5Click();
  EXPECT_FALSE(sim.priority.raised);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.Button1->isEnabled());
  // The one timer left is TimerForTest, which fires at 5 + 25 = 30 s after it was armed.
  EXPECT_EQ(sim.ArmedTimerCount(), 1);
  EXPECT_TRUE(form.TimerForTest->IsActive());
  const std::size_t sent = sink.sent.size();
  sim.Advance(25000);
  EXPECT_FALSE(form.Panel1->isHidden()) << "the trial's end still comes";
  EXPECT_EQ(form.Image1->x(), 210);
  EXPECT_EQ(sink.sent.size(), sent);
  EXPECT_EQ(sim.ArmedTimerCount(), 0);
}

TEST_F(VoitureTest, ARemoteStartLeavesDemarrerAsItWas) {
  // StartRun neither disables an enabled button nor enables a disabled one; Button1Click does the
  // disabling.
  form.StartRun();
  EXPECT_TRUE(form.Button1->isEnabled());
  form.Button1Click();
  EXPECT_FALSE(form.Button1->isEnabled());
  form.StartRun();
  EXPECT_FALSE(form.Button1->isEnabled());
}

TEST_F(VoitureTest, TheClockReadoutCountsRunTicks) {
  Start();
  sim.Advance(1000);
  // 100 ticks of 0.01 make 1.00, written with the locale's decimal separator. The label is kept up
  // to date even though it is hidden.
  EXPECT_EQ(form.Label1->text(), QLocale().toString(1.0, 'f', 2));
  EXPECT_TRUE(form.Label1->isHidden());
}

TEST_F(VoitureTest, TextsFitTheirPlaces) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Condora - Coordination"));
  for (QLabel* warning : {form.Label4, form.Label5}) {
    EXPECT_EQ(warning->text(), QStringLiteral("SORTIE DE ROUTE"));
    // A label's geometry is relative to its parent, so it can be compared with the parent's own
    // rectangle, here drawn in by 2 pixels on each side.
    const QRect inside = warning->parentWidget()->rect().adjusted(2, 2, -2, -2);
    EXPECT_TRUE(inside.contains(warning->geometry())) << "the warning is cut off";
    EXPECT_GE(warning->sizeHint().width(),
              warning->fontMetrics().horizontalAdvance(warning->text()));
  }
  EXPECT_EQ(form.GroupBox1->title(), QStringLiteral("Voiture 1"));
  EXPECT_EQ(form.GroupBox2->title(), QStringLiteral("Voiture 2"));
  for (QLabel* keys : {form.Label12, form.Label13}) {
    EXPECT_LT(keys->geometry().right(), form.Button1->x());
    EXPECT_LE(keys->geometry().bottom(), form.height());
  }
  EXPECT_EQ(form.Label12->text(), QStringLiteral("Voiture 1: Gauche - A; Droite - Z."));
  EXPECT_EQ(form.Label13->text(), QStringLiteral("Voiture 2: Gauche - O; Droite - P."));
  EXPECT_EQ(form.Button1->text(), QStringLiteral("Demarrer"));
}

}  // namespace
}  // namespace condora
