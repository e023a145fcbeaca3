// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/lahy/Unit6.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include "link/MessageSink.h"
#include "platform/SimulatedPlatform.h"
#include "results/CandidateResults.h"
#include "tests/lahy/LahyScript.h"
#include "widgetkit/PictureBox.h"

namespace condora {
namespace {

using lahy_script::SteerThrough;
using lahy_script::Step;

// Drives the whole window on a simulated platform, where time passes only through Advance and keys
// are down only when pressed by the test. Scripts from lahy_script are played one step per
// tracking tick, and the tests then check the widgets, the messages recorded by the sink, the
// deposited results and the sound log. The window has to be shown before a script is played, since
// showing it starts the tick. The expected texts are spelled out again here so that a change to
// the window's own wording is noticed.
const QString kFirstInstruction = QStringLiteral(
    "Veuillez placer le rond rouge sur le rond noir gauche avant de demarrer le test");
const QString kInstructionAfterRun = QStringLiteral(
    "Veuillez placer le rond rouge sur le rond noir à gauche avant de demarrer le test");

// Measures the trace: the contour picture itself has no pure red pixel, as the first test checks
// before its run.
int CountRed(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      n += IsPureRed(image.pixel(x, y)) ? 1 : 0;
    }
  }
  return n;
}

// The Lahy window on a simulated platform, with the real pictures.
class Unit6Test : public testing::Test {
 protected:
  // form_ works on the platform, sink and results by reference, so it is declared last: built
  // after them and destroyed before them.
  Unit6Test() : form_(TestContext{platform_, sink_, results_, [this] { ++resultsEnabled_; }}) {}

  // Read from the dot's widget and not from the run, so scripts start from what the window shows.
  QPoint Corner() const { return form_.Image2->pos() - LahyRun::kPictureOrigin; }

  // Holds each step's keys for one 40-ms tick.
  void Play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      Hold(step.keys);
      // One tracking interval, so each step gets exactly one tick, with its keys already down.
      platform_.Advance(40);
    }
    // Otherwise the last step's keys would go on steering during any later Advance.
    platform_.simKeys().ReleaseAll();
  }
  void Play(const char* keys, int ticks) {
    // The corner is left at zero because Play uses only the keys.
    Play(std::vector<Step>(std::size_t(ticks), Step{lahy_script::Keys(keys), {}}));
  }
  void Hold(const LahyKeys& keys) {
    // Keys of the step before must not stay down: after "QM", a step with "M" would still move up.
    platform_.simKeys().ReleaseAll();
    const std::pair<bool, int> map[] = {
        {keys.left, vk::L}, {keys.up, vk::Q}, {keys.right, vk::M}, {keys.down, vk::S}};
    for (const auto& [down, key] : map) {
      if (down) {
        platform_.simKeys().Press(key);
      }
    }
  }
  std::vector<Step> ToStartDisc() const {
    return SteerThrough(Corner(), {lahy_script::StartDisc()});
  }
  // The path from where the dot stands up to its first tick in the end zone.
  std::vector<Step> PathToTheEnd() const {
    std::vector<Step> path = SteerThrough(Corner(), lahy_script::AlongThePath());
    // The step that enters the zone is kept: index 199 gives 200 steps. If none enters it, -1
    // wraps round to a size of 0 and the path is empty.
    path.resize(std::size_t(lahy_script::FirstStepInEndZone(path)) + 1);
    return path;
  }
  std::vector<QByteArray> Sent() const { return sink_.sent; }

  SimulatedPlatform platform_;
  RecordingSink sink_;
  CandidateResults results_;
  int resultsEnabled_ = 0;
  TForm6 form_;
};

TEST_F(Unit6Test, ACandidateFollowsThePathToTheEnd) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Condora - Lahy"));
  form_.ShowWindow();
  EXPECT_EQ(form_.Label14->text(), kFirstInstruction);
  EXPECT_EQ(form_.Image2->pos(), QPoint(300, 100));
  EXPECT_TRUE(form_.Image3->isHidden() && form_.Image4->isHidden() && form_.Image5->isHidden());
  EXPECT_TRUE(form_.Timer1->IsActive());
  EXPECT_EQ(form_.Timer1->Interval(), 40);

  Play(ToStartDisc());  // before "Demarrer": nothing is counted or drawn
  EXPECT_TRUE(form_.Image3->isHidden() && form_.Image4->isHidden());
  EXPECT_EQ(CountRed(form_.Image1->picture()), 0);

  form_.Button1->click();
  EXPECT_FALSE(form_.Button1->isEnabled());
  EXPECT_EQ(form_.Label14->text(), QStringLiteral("START!"));
  const std::vector<Step> path = PathToTheEnd();
  Play(path);

  // Every step holds a key and so counts 0.1: 187 steps would make 18.70, deposited as 18.
  const double total = double(path.size()) / 10;
  EXPECT_EQ(Sent(), (std::vector<QByteArray>{
                        "lahy;0;0.00;0.00;" + QByteArray::number(total, 'f', 2) + ";", "lahfin;"}));
  EXPECT_EQ(results_.LahyTime(), int(path.size()) / 10);
  EXPECT_EQ(results_.LahyErrors(), 0);
  EXPECT_EQ(resultsEnabled_, 1);
  EXPECT_EQ(platform_.CountPlays(), 0);
  EXPECT_FALSE(form_.Image5->isHidden());
  EXPECT_FALSE(form_.Image3->isHidden());
  EXPECT_TRUE(form_.Image4->isHidden());
  EXPECT_EQ(form_.Label14->text(), kInstructionAfterRun);
  EXPECT_EQ(form_.Label9->text(), QLocale().toString(total, 'f', 2));
  EXPECT_EQ(form_.Label4->text(), QStringLiteral("0"));
  // A step moves the dot 3 pixels along at least one axis, so the trace grows by about 3 red
  // pixels per tick; 10 may be missing over the whole path.
  EXPECT_GE(CountRed(form_.Image1->picture()), int(path.size()) * 3 - 10);
  EXPECT_TRUE(form_.Timer1->IsActive());  // the dot can still be moved

  // Entering the zone again ends nothing, as no run is on: still just the score message and
  // "lahfin;".
  Play(SteerThrough(Corner(), {{300, 120}, {266, 118}}));  // out of the zone and back
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(Unit6Test, StartShowsForFiveSeconds) {
  form_.ShowWindow();
  // Puts the click between two tracking ticks, so the five seconds are measured from the click and
  // not from the tick grid.
  platform_.Advance(13);
  form_.Button1->click();
  platform_.Advance(4999);
  EXPECT_EQ(form_.Label14->text(), QStringLiteral("START!"));
  platform_.Advance(1);
  EXPECT_EQ(form_.Label14->text(), QString());
  EXPECT_FALSE(form_.Timer2->IsActive());
}

TEST_F(Unit6Test, LeavingThePathShowsRedAndSoundsTheHornOncePerError) {
  form_.ShowWindow();
  form_.Button1->click();  // on white
  Play("L", 3);
  EXPECT_TRUE(form_.Image3->isHidden());
  EXPECT_FALSE(form_.Image4->isHidden());
  // Three ticks off the path are one error, and the horn is sounded at the first of them only.
  ASSERT_EQ(platform_.CountPlays(), 1);
  EXPECT_EQ(platform_.soundLog.front().path, QStringLiteral("sound/Klaxon.wav"));
  EXPECT_EQ(form_.Label4->text(), QStringLiteral("1"));
  EXPECT_EQ(form_.Label5->text(), QLocale().toString(0.3, 'f', 2));
  // 0.3 of error time over 1 error.
  EXPECT_EQ(form_.Label8->text(), QLocale().toString(0.3, 'f', 2));
  EXPECT_EQ(form_.Label1->text(), QStringLiteral("#ffffff"));

  Play(ToStartDisc());
  EXPECT_FALSE(form_.Image3->isHidden());
  EXPECT_TRUE(form_.Image4->isHidden());
  Play("Q", 8);  // off the disc: a second error
  EXPECT_EQ(platform_.CountPlays(), 2);
  EXPECT_EQ(form_.run().errorCount(), 2);
  EXPECT_TRUE(platform_.recorder().errors.empty());
}

TEST_F(Unit6Test, ASoundThatCannotBePlayedIsReportedOncePerRun) {
  platform_.soundWorks = false;
  form_.ShowWindow();
  form_.Button1->click();
  Play("L", 2);
  Play(ToStartDisc());
  Play("Q", 8);
  EXPECT_EQ(form_.run().errorCount(), 2);  // the errors still count
  // Failed attempts are logged as plays too: two errors, two attempts, but a single dialog.
  EXPECT_EQ(platform_.CountPlays(), 2);
  EXPECT_EQ(platform_.recorder().errors.size(), 1u);

  // The new run clears the reported flag but not the error count, so one more error makes 3 errors
  // and 2 dialogs.
  form_.StartRun();  // a new run reports again
  Play(ToStartDisc());
  Play("L", 8);  // off the disc to the left, away from the first run's trace
  EXPECT_EQ(form_.run().errorCount(), 3);
  EXPECT_EQ(platform_.recorder().errors.size(), 2u);
}

TEST_F(Unit6Test, DemarrerInTheEndZoneEndsAtTheFirstTick) {
  form_.ShowWindow();
  Play(SteerThrough(Corner(), {{266, 118}}));
  form_.Button1->click();
  // No key is held: the run ends without a sample, with all its times still 0.
  platform_.Advance(40);
  EXPECT_EQ(Sent(), (std::vector<QByteArray>{"lahy;0;0.00;0.00;0.00;", "lahfin;"}));
  EXPECT_EQ(resultsEnabled_, 1);
}

TEST_F(Unit6Test, ARunGoesOnInTheHiddenWindowAfterCloselahyOrTheCloseBox) {
  const std::function<void(TForm6&)> closers[] = {[](TForm6& f) { f.CloseTest(); },
                                                  [](TForm6& f) { f.close(); }};
  for (const auto& closeIt : closers) {
    // Both passes share the window and the sink; without this the second would also count the
    // messages of the first.
    sink_.sent.clear();
    form_.ShowWindow();
    Play(ToStartDisc());
    form_.Button1->click();
    // Taken just before closing, so that the sound event checked below must come from the closing
    // itself.
    const std::size_t closes = platform_.soundLog.size();
    closeIt(form_);
    EXPECT_TRUE(form_.isHidden());
    EXPECT_TRUE(form_.Button1->isEnabled());
    ASSERT_GT(platform_.soundLog.size(), closes);  // the sound device is closed
    EXPECT_EQ(platform_.soundLog.back().kind, SimulatedPlatform::SoundEvent::kClose);

    // The hidden window still follows the keys, because neither way of closing stops Timer1.
    Play(PathToTheEnd());
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(results_.LahyErrors(), 0);
    EXPECT_GT(results_.LahyTime(), 10);
  }
}

TEST_F(Unit6Test, AfterQuitterNothingTicksAndShowingAgainClearsARemoteStart) {
  form_.ShowWindow();
  form_.Button2->click();
  EXPECT_TRUE(form_.isHidden());
  EXPECT_FALSE(form_.Timer1->IsActive());
  // The run is started, but the tick is stopped: ten steps of "L" leave the dot at home and the
  // time at 0.
  form_.StartRun();  // "golahy"
  Play("L", 10);
  EXPECT_EQ(form_.Image2->pos(), QPoint(300, 100));
  EXPECT_EQ(form_.run().totalTime(), 0);

  form_.ShowTest();  // "lahy"
  EXPECT_FALSE(form_.run().running());
  // The dot reaches the end zone with no run on, so nothing is sent.
  Play(SteerThrough(Corner(), {{266, 118}}));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Unit6Test, RefreshlahyAbandonsTheRun) {
  form_.ShowWindow();
  Play(ToStartDisc());
  form_.Button1->click();
  const std::vector<Step> path = PathToTheEnd();
  // Only the first 40 steps, well short of the end zone, so the run is still on when the window is
  // refreshed.
  Play(std::vector<Step>(path.begin(), path.begin() + 40));
  form_.RefreshTest();
  EXPECT_FALSE(form_.isHidden());
  EXPECT_FALSE(form_.run().running());
  EXPECT_TRUE(form_.Button1->isEnabled());
  EXPECT_EQ(form_.Image2->pos(), QPoint(300, 100));
  Play(SteerThrough(Corner(), {{266, 118}}));
  EXPECT_TRUE(Sent().empty());
  // The scores are deposited only at the end of a run, so an abandoned one leaves no partial
  // result.
  EXPECT_EQ(results_.LahyTime(), 0);
  EXPECT_EQ(resultsEnabled_, 0);
}

TEST_F(Unit6Test, DemarrerErasesTheTraceAndARemoteStartKeepsIt) {
  const QImage clean(QStringLiteral(":/lahy/contour.bmp"));
  form_.ShowWindow();
  form_.Button1->click();
  Play("S", 10);
  const int first = CountRed(form_.Image1->picture());
  // Ten steps down draw a line of about 30 pixels; one may be missing.
  EXPECT_GE(first, 29);
  form_.close();
  form_.ShowWindow();

  form_.StartRun();  // the first run's trace stays
  Play("L", 10);
  // The second run also starts from home but goes left, so the two lines can share the pixel where
  // they start: 30 new ones less that one.
  EXPECT_GE(CountRed(form_.Image1->picture()), first + 29);
  EXPECT_TRUE(form_.Button1->isEnabled());

  form_.Button1->click();
  // The box and the canvas are compared separately, since cleaning the canvas does not by itself
  // renew the picture shown.
  EXPECT_EQ(form_.Image1->picture(), clean);
  EXPECT_EQ(form_.canvas().picture(), clean);
}

TEST_F(Unit6Test, LahyHidesTheEndPictureOfTheLastRun) {
  form_.ShowWindow();
  Play(SteerThrough(Corner(), {{266, 118}}));
  form_.StartRun();
  // The dot already stands in the end zone, so one tick without keys completes the run and brings
  // up the end picture.
  platform_.Advance(40);
  ASSERT_FALSE(form_.Image5->isHidden());
  form_.ShowTest();
  EXPECT_TRUE(form_.Image5->isHidden());
  // Both messages come from the completed run; showing the window adds none.
  EXPECT_EQ(Sent().size(), 2u);
}

}  // namespace
}  // namespace condora
