// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The chronoscope window in simulated time: timers fire on the simulated
// clock and the keys are pressed by the test at chosen microseconds.

#include "tests/chronoscope/Chronoscope.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "link/MessageSink.h"
#include "platform/SimulatedPlatform.h"
#include "results/CandidateResults.h"
#include "widgetkit/PictureBox.h"

namespace condora {
namespace {

// Every message with the moment it was handed to the link.
struct TimedSink : MessageSink {
  explicit TimedSink(const SimulatedPlatform& p) : platform(p) {}
  void SendToExaminer(const QByteArray& text) override {
    sent.push_back(text);
    at.push_back(platform.NowMicros());
  }
  std::vector<QByteArray> Matching(const char* prefix) const {
    std::vector<QByteArray> out;
    for (const QByteArray& m : sent) {
      if (m.startsWith(prefix)) {
        out.push_back(m);
      }
    }
    return out;
  }
  const SimulatedPlatform& platform;
  std::vector<QByteArray> sent;
  std::vector<std::int64_t> at;
};

// How the candidate answers one step: which keys, how long after the onset.
struct Answer {
  enum Keys { kNone, kP, kA, kBoth } keys = kNone;
  double afterMs = 0;
};
constexpr Answer kNoAnswer{};
Answer P(double ms) { return {Answer::kP, ms}; }
Answer A(double ms) { return {Answer::kA, ms}; }
Answer Both(double ms) { return {Answer::kBoth, ms}; }

// Light steps are 1, 2, 3, 6, 8, 12, 13, 15, 17; the rest are sounds.
bool IsLight(int step) {
  for (int s : {1, 2, 3, 6, 8, 12, 13, 15, 17}) {
    if (s == step) {
      return true;
    }
  }
  return false;
}

class ChronoscopeWindowTest : public ::testing::Test {
 protected:
  // Advances to the tick that presents `step` (1-based).
  void RunToOnset(int step) {
    ASSERT_TRUE(
        platform.AdvanceUntil([&] { return form.run().programme().currentStep >= step; }, 70000))
        << "step " << step << " never came";
    ASSERT_EQ(form.run().programme().currentStep, step);
  }

  // Presses the answer's keys at onset + afterMs, holds them a moment.
  void Give(const Answer& answer) {
    if (answer.keys == Answer::kNone) {
      return;
    }
    const std::int64_t at = form.run().onsetMicros() + std::llround(answer.afterMs * 1000);
    platform.AdvanceMicros(at - platform.NowMicros());
    if (answer.keys != Answer::kA) {
      platform.simKeys().Press(vk::P);
    }
    if (answer.keys != Answer::kP) {
      platform.simKeys().Press(vk::A);
    }
    platform.Advance(40);
    platform.simKeys().ReleaseAll();
  }

  // Answers the 17 steps of the run already started, then lets it end.
  void Play(const std::vector<Answer>& answers) {
    ASSERT_EQ(answers.size(), 17u);
    for (int step = 1; step <= 17; ++step) {
      RunToOnset(step);
      Give(answers[std::size_t(step - 1)]);
    }
    platform.Advance(5000);  // both ends of the run
  }

  // Each light answered with P and each sound with A, after `ms(step)`.
  template <typename Delay>
  static std::vector<Answer> Right(Delay ms) {
    std::vector<Answer> answers;
    for (int step = 1; step <= 17; ++step) {
      answers.push_back(IsLight(step) ? P(ms(step)) : A(ms(step)));
    }
    return answers;
  }

  const action& Step(int step) const { return form.run().programme().steps[std::size_t(step - 1)]; }

  SimulatedPlatform platform;
  TimedSink link{platform};
  CandidateResults results;
  int resultsEnabled = 0;
  TForm4 form{TestContext{platform, link, results, [this] { ++resultsEnabled; }}};
};

TEST_F(ChronoscopeWindowTest, BuildsTheWindow) {
  EXPECT_EQ(form.windowTitle(), "Condora - Chronoscope");
  EXPECT_EQ(form.size(), QSize(664, 393));
  EXPECT_EQ(form.Panel1->geometry(), QRect(24, 22, 601, 313));
  EXPECT_EQ(form.Label14->text(), "Appuyer sur \"A\" pour un son  - ");
  EXPECT_EQ(form.Label16->text(), "Appuyer sur \"P\" pour un rond rouge - ");
  EXPECT_EQ(form.Label7->text(), "Attention! Le test va commencer");
  EXPECT_EQ(form.Button1->text(), "Demarrer");
  EXPECT_EQ(form.Button7->text(), "Quitter");
  // The icons sit after their texts, never over them.
  EXPECT_GE(form.Image8->x(), form.Label14->geometry().right() + 1);
  EXPECT_GE(form.Image8->x(), 184);
  EXPECT_GE(form.Image9->x(), form.Label16->geometry().right() + 1);
  EXPECT_GE(form.Image9->x(), 216);
  EXPECT_LT(form.Image9->geometry().right(), form.Button1->x());
  EXPECT_TRUE(form.GroupBox1->isHidden());
  EXPECT_GE(form.GroupBox1->x(), form.width());
  EXPECT_EQ(form.MeanLabel->text(), "...");
  for (PictureBox* place : form.lightPlaces) {
    EXPECT_FALSE(place->pictureShown());
    EXPECT_EQ(place->picture().size(), QSize(89, 81));
  }
  EXPECT_EQ(form.Image7->picture().size(), QSize(433, 129));
  EXPECT_EQ(platform.ArmedTimerCount(), 0) << "an idle window wakes nothing";
}

TEST_F(ChronoscopeWindowTest, PerfectRunScoresEveryAnswerToTheMicrosecond) {
  form.StartRun(1);
  // 210, 220, ... 370 ms: mean 290, population deviation 10 × sqrt(24).
  Play(Right([](int step) { return 200.0 + 10 * step; }));
  for (int step = 1; step <= 17; ++step) {
    EXPECT_EQ(Step(step).correct, 1) << step;
    EXPECT_DOUBLE_EQ(Step(step).reactionTime, 200.0 + 10 * step) << step;
  }
  EXPECT_EQ(form.run().statsMessage(), "chronoscope1;290.00;48.99;0;0;0;");
  EXPECT_EQ(form.MeanLabel->text(), "290.000");
  EXPECT_EQ(form.DeviationLabel->text(), "48.990");
  EXPECT_EQ(form.TotalLabel->text(), "0");
  EXPECT_EQ(results.ChronoscopeMean(), 290);
  EXPECT_EQ(results.ChronoscopeErrors(), 0);
  EXPECT_EQ(resultsEnabled, 2);
}

// With no audio output the horn steps would pass as silent omissions: the
// window says so when it opens and on "Test son", in the strip under the
// buttons, clear of the stimulus area, and hides it for the run; no box ever
// covers the candidate's view, and the run is scored as ever.
TEST_F(ChronoscopeWindowTest, NoAudioOutputIsSaidBeforeTheRunAndNeverOverIt) {
  platform.SetAudioOutput(false);
  int notices = 0;
  form.SetNoSoundNotice([&] { ++notices; });
  form.ShowWindow();
  EXPECT_TRUE(form.NoSoundLabel->isVisible());
  EXPECT_EQ(
      form.NoSoundLabel->text(),
      QStringLiteral(
          u"Aucune sortie audio : le klaxon du chronoscope ne pourra pas \u00eatre entendu."));
  EXPECT_FALSE(form.NoSoundLabel->geometry().intersects(form.Panel1->geometry()));
  EXPECT_TRUE(form.rect().contains(form.NoSoundLabel->geometry()));
  EXPECT_GE(form.NoSoundLabel->height(),
            form.NoSoundLabel->heightForWidth(form.NoSoundLabel->width()))
      << "the text is cut";
  EXPECT_EQ(notices, 1);

  form.StartRun(1);
  EXPECT_FALSE(form.NoSoundLabel->isVisible());
  form.SoundTest();  // asked during the run: not shown over it
  EXPECT_FALSE(form.NoSoundLabel->isVisible());
  Play(Right([](int) { return 300.0; }));
  EXPECT_EQ(results.ChronoscopeMean(), 300);
  form.SoundTest();
  EXPECT_TRUE(form.NoSoundLabel->isVisible());
  EXPECT_EQ(notices, 3);
  EXPECT_TRUE(platform.recorder().errors.empty());

  platform.SetAudioOutput(true);
  form.SoundTest();
  EXPECT_FALSE(form.NoSoundLabel->isVisible());
  EXPECT_EQ(notices, 3);
}

TEST_F(ChronoscopeWindowTest, UnansweredLocalRunSendsNoStatistics) {
  form.Button1->click();
  EXPECT_FALSE(form.Button1->isEnabled());
  EXPECT_FALSE(form.Label7->isHidden());
  platform.Advance(2000);
  EXPECT_TRUE(form.Label7->isHidden());
  Play(std::vector<Answer>(17, kNoAnswer));

  EXPECT_EQ(form.run().runMode(), 0);
  EXPECT_TRUE(link.Matching("chronoscope").empty());
  EXPECT_EQ(link.Matching("chrononext").size(), 17u);
  EXPECT_EQ(link.Matching("finishchrono1").size(), 2u);
  EXPECT_EQ(form.MeanLabel->text(), "0.000");
  EXPECT_EQ(form.MissedLabel->text(), "17");
  EXPECT_EQ(form.TotalLabel->text(), "17");
  EXPECT_EQ(results.ChronoscopeMean(), 0);
  EXPECT_EQ(results.ChronoscopeErrors(), 17);
  EXPECT_FALSE(form.Image7->isHidden()) << "the end picture shows";
  EXPECT_FALSE(form.Button1->isEnabled()) << "until the window is closed";
  form.Button7->click();
  EXPECT_TRUE(form.Button1->isEnabled());
  EXPECT_EQ(platform.ArmedTimerCount(), 0);
}

TEST_F(ChronoscopeWindowTest, WrongKeysAreAdditions) {
  form.StartRun(1);
  std::vector<Answer> answers;
  for (int step = 1; step <= 17; ++step) {
    answers.push_back(IsLight(step) ? A(200) : P(200));
  }
  Play(answers);
  for (int step = 1; step <= 17; ++step) {
    EXPECT_EQ(Step(step).responded, 1);
    EXPECT_EQ(Step(step).correct, 0);
    EXPECT_EQ(Step(step).reactionTime, 1000.0);
  }
  EXPECT_EQ(form.run().statsMessage(), "chronoscope1;0.00;0.00;17;0;17;");
  EXPECT_EQ(form.AdditionsLabel->text(), "17");
  EXPECT_EQ(results.ChronoscopeMean(), 0);
  EXPECT_EQ(results.ChronoscopeErrors(), 17);
}

TEST_F(ChronoscopeWindowTest, MixedRunsAgainstFiguresWorkedByHand) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    const char* finalMessage;
    int mean, errors;
  };
  const Case cases[] = {
      // Correct: 212.5, 305.25, 180.75, 401.5 and 250 (both keys): mean
      // 1350 / 5 = 270; squares 3306.25 + 1242.5625 + 7965.5625 + 17292.25
      // + 400 = 30206.625, / 5 = 6041.325, deviation 77.726. Wrong keys on
      // steps 3 and 7; step 14 answered at 1000 ms, too late: missed, as are
      // 2, 5, 8, 10, 11, 13, 15, 16, 17.
      {"five right, two wrong",
       {P(212.5), kNoAnswer, A(300), A(305.25), kNoAnswer, P(180.75), P(250), kNoAnswer, A(401.5),
        kNoAnswer, kNoAnswer, Both(250), kNoAnswer, A(1000), kNoAnswer, kNoAnswer, kNoAnswer},
       "chronoscope1;270.00;77.73;2;10;12;",
       270,
       12},
      // Correct: 150.4, 199.9, 333.3: mean 683.6 / 3 = 227.867 (deposited
      // as 227); deviations -77.467, -27.967, 105.433, squares summing to
      // 17899.41, / 3 = 5966.47, deviation 77.243. One wrong key (step 1),
      // thirteen misses.
      {"three right, one wrong",
       {A(90), kNoAnswer, kNoAnswer, A(150.4), kNoAnswer, kNoAnswer, kNoAnswer, P(199.9), kNoAnswer,
        kNoAnswer, kNoAnswer, kNoAnswer, P(333.3), kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer},
       "chronoscope1;227.87;77.24;1;13;14;",
       227,
       14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.sent.clear();
    form.StartRun(1);
    Play(c.answers);
    EXPECT_EQ(form.run().statsMessage(), c.finalMessage);
    EXPECT_EQ(results.ChronoscopeMean(), c.mean);
    EXPECT_EQ(results.ChronoscopeErrors(), c.errors);
  }
}

TEST_F(ChronoscopeWindowTest, StatisticsAtEachTickCoverTheFinishedSteps) {
  form.StartRun(1);
  const std::vector<Answer> answers = {P(212.5), kNoAnswer, A(300)};
  for (int step = 1; step <= 4; ++step) {
    RunToOnset(step);
    if (step <= 3) {
      Give(answers[std::size_t(step - 1)]);
    }
  }
  // Tick 4: steps 1 to 3 are finished; step 4's answer is not in yet.
  const auto stats = link.Matching("chronoscope1");
  ASSERT_EQ(stats.size(), 4u);
  EXPECT_EQ(stats[0], "chronoscope1;0.00;0.00;0;0;0;");
  EXPECT_EQ(stats[1], "chronoscope1;212.50;0.00;0;0;0;");
  EXPECT_EQ(stats[2], "chronoscope1;212.50;0.00;0;1;1;");
  EXPECT_EQ(stats[3], "chronoscope1;212.50;0.00;1;1;2;");
  EXPECT_EQ(form.MeanLabel->text(), "212.500");
}

TEST_F(ChronoscopeWindowTest, AnswersAreTimedToThePressNotThePoll) {
  form.StartRun(1);
  RunToOnset(1);
  const std::int64_t onset = form.run().onsetMicros();
  // The press is stamped 250.3 ms after the onset but reaches the station
  // 2.6 ms later, after several polls.
  platform.AdvanceMicros(252'900);
  platform.simKeys().PressAt(vk::P, onset + 250'300);
  platform.Advance(3);
  EXPECT_EQ(Step(1).correct, 1);
  EXPECT_DOUBLE_EQ(Step(1).reactionTime, 250.3);
}

TEST_F(ChronoscopeWindowTest, AKeyHeldSinceBeforeTheStimulusCountsAtTheFirstPoll) {
  form.StartRun(1);
  platform.Advance(1000);
  platform.simKeys().Press(vk::P);  // held through steps 1 to 4
  RunToOnset(4);
  platform.Advance(50);
  EXPECT_EQ(Step(1).correct, 1);
  EXPECT_DOUBLE_EQ(Step(1).reactionTime, 1.0) << "one polling period";
  EXPECT_EQ(Step(2).correct, 1);
  EXPECT_DOUBLE_EQ(Step(2).reactionTime, 1.0);
  EXPECT_EQ(Step(4).responded, 1) << "P on a sound";
  EXPECT_EQ(Step(4).correct, 0);
}

TEST_F(ChronoscopeWindowTest, BothKeysAnswerEitherStimulusAndOnlyTheFirstAnswerCounts) {
  form.StartRun(1);
  RunToOnset(1);
  Give(Both(300));
  RunToOnset(2);
  Give(P(200));
  Give(A(400));  // a second key in the same window
  RunToOnset(3);
  Give(A(150));  // wrong first
  Give(P(300));
  RunToOnset(4);
  Give(Both(320.5));
  RunToOnset(5);
  Give(A(1200));  // between stimuli
  RunToOnset(6);
  EXPECT_EQ(Step(1).correct, 1);
  EXPECT_DOUBLE_EQ(Step(1).reactionTime, 300.0);
  EXPECT_EQ(Step(2).correct, 1);
  EXPECT_DOUBLE_EQ(Step(2).reactionTime, 200.0);
  EXPECT_EQ(Step(3).responded, 1);
  EXPECT_EQ(Step(3).correct, 0);
  EXPECT_EQ(Step(3).reactionTime, 1000.0);
  EXPECT_EQ(Step(4).correct, 1);
  EXPECT_DOUBLE_EQ(Step(4).reactionTime, 320.5);
  EXPECT_EQ(Step(5).responded, 0);
}

TEST_F(ChronoscopeWindowTest, TheResponseWindowClosesAtOneSecond) {
  struct Case {
    double afterMs;
    bool counts;
  };
  for (const Case& c : {Case{998.6, true}, Case{1000.0, false}, Case{1000.4, false}}) {
    SCOPED_TRACE(c.afterMs);
    form.StartRun(1);
    RunToOnset(1);
    Give(P(c.afterMs));
    RunToOnset(2);
    EXPECT_EQ(Step(1).responded, c.counts ? 1 : 0);
    if (c.counts) {
      EXPECT_DOUBLE_EQ(Step(1).reactionTime, c.afterMs);
    }
  }
}

TEST_F(ChronoscopeWindowTest, ARestartInsideAResponseWindowClosesIt) {
  form.StartRun(1);
  RunToOnset(1);
  platform.Advance(200);
  form.StartRun(1);  // no step of the new run has been presented yet
  platform.simKeys().Press(vk::P);
  platform.Advance(50);
  EXPECT_FALSE(form.Timer5->IsActive());
  for (int step = 1; step <= 17; ++step) {
    EXPECT_EQ(Step(step).responded, 0);
  }
}

TEST_F(ChronoscopeWindowTest, PollsOnlyWhileAResponseWindowIsOpen) {
  form.StartRun(1);
  RunToOnset(1);
  EXPECT_TRUE(form.Timer5->IsActive());
  platform.Advance(1001);
  EXPECT_FALSE(form.Timer5->IsActive()) << "closed unanswered";
  EXPECT_EQ(platform.ArmedTimerCount(), 1) << "only the sequencer waits";
  RunToOnset(2);
  Give(P(180));
  EXPECT_FALSE(form.Timer5->IsActive()) << "answered";
}

TEST_F(ChronoscopeWindowTest, ExaminerStartMessageSequence) {
  const std::int64_t start = platform.NowMicros();
  form.StartRun(1);
  platform.Advance(70000);

  std::vector<QByteArray> expected = {"chrononext;1/17;Voyant;"};
  const char* next[] = {"Voyant", "Voyant", "Son", "Son",    "Voyant", "Son",
                        "Voyant", "Son",    "Son", "Son",    "Voyant", "Voyant",
                        "Son",    "Voyant", "Son", "Voyant", "-"};
  for (int tick = 1; tick <= 17; ++tick) {
    expected.push_back("chrononext;" + QByteArray::number(tick) + "/17;" + next[tick - 1] + ";");
    const QByteArray missed = QByteArray::number(tick - 1);
    expected.push_back("chronoscope1;0.00;0.00;0;" + missed + ";" + missed + ";");
  }
  expected.push_back("chronoscope1;0.00;0.00;0;17;17;");
  expected.push_back("finishchrono1");
  expected.push_back("finishchrono1");
  ASSERT_EQ(link.sent, expected);

  // Each onset 3000 ms plus its delay after the one before; the 17th at
  // 57 200 ms; the ends 2100 and 4100 ms after it.
  const std::int64_t onset17 = link.at[33];
  EXPECT_EQ(link.at[1] - start, 3300'000);
  EXPECT_EQ(link.at[7] - link.at[5], 3400'000);  // step 4's delay is 400
  EXPECT_EQ(onset17 - start, 57200'000);
  EXPECT_EQ(link.at[36] - onset17, 2100'000);
  EXPECT_EQ(link.at[37] - onset17, 4100'000);
  EXPECT_EQ(platform.ArmedTimerCount(), 0);
}

TEST_F(ChronoscopeWindowTest, ModeTwoStaysForLaterLocalRuns) {
  form.Timer6->Start();  // an end picture is showing from an earlier run
  platform.Advance(100);
  ASSERT_FALSE(form.Image7->isHidden());
  form.StartRun(2);
  EXPECT_TRUE(form.Image7->isHidden());
  EXPECT_TRUE(form.Button1->isEnabled()) << "an examiner start leaves Demarrer alone";
  platform.Advance(3300);
  form.Button7->click();
  link.sent.clear();
  form.Button1->click();
  platform.Advance(3300);
  EXPECT_EQ(link.sent.back(), "chronoscope2;0.00;0.00;0;0;0;");
}

TEST_F(ChronoscopeWindowTest, ASecondRunIsScoredFromItsOwnSteps) {
  form.StartRun(1);
  Play(Right([](int) { return 240.0; }));
  ASSERT_EQ(results.ChronoscopeMean(), 240);

  form.StartRun(1);
  EXPECT_EQ(form.MeanLabel->text(), "240.000") << "kept until the first tick";
  for (int step = 1; step <= 17; ++step) {
    EXPECT_EQ(Step(step).responded, 0);
  }
  Play(std::vector<Answer>(17, kNoAnswer));
  EXPECT_EQ(form.run().statsMessage(), "chronoscope1;0.00;0.00;0;17;17;");
  EXPECT_EQ(results.ChronoscopeMean(), 0);
  EXPECT_EQ(results.ChronoscopeErrors(), 17);
}

TEST_F(ChronoscopeWindowTest, LightsShowAtTheDrawnPlacesForOneSecond) {
  // The first run after start-up: lights on steps 1, 2, 3, 6 at places 5,
  // 5, 3, 2; the sound step 4 shows nothing (its draw, 5, is still made).
  form.StartRun(1);
  const std::pair<int, int> lights[] = {{1, 5}, {2, 5}, {3, 3}, {4, 0}, {5, 0}, {6, 2}};
  for (auto [step, place] : lights) {
    RunToOnset(step);
    for (int p = 1; p <= 6; ++p) {
      PictureBox* box = form.lightPlaces[std::size_t(p - 1)];
      EXPECT_EQ(box->pictureShown(), p == place) << "step " << step << " place " << p;
      // Lighting must stay a plain repaint: showing a widget costs the X
      // server round trips between the stimulus and its onset reading.
      EXPECT_TRUE(box->isVisibleTo(form.Panel1)) << "step " << step << " place " << p;
    }
    platform.Advance(999);
    EXPECT_EQ(form.lightPlaces[std::size_t(std::max(place, 1) - 1)]->pictureShown(), place != 0);
    platform.Advance(1);
    for (PictureBox* p : form.lightPlaces) {
      EXPECT_FALSE(p->pictureShown());
    }
  }
  EXPECT_EQ(platform.CountPlays(), 2);
  EXPECT_EQ(platform.soundLog.back().path, "sound/klaxon.WAV");
}

TEST_F(ChronoscopeWindowTest, EveryExaminerStartMarksLightPlaceOne) {
  const QImage before = form.Image1->picture();
  EXPECT_EQ(qAlpha(before.pixel(7, 5)), 0);
  form.Button1->click();
  EXPECT_EQ(form.Image1->picture(), before) << "a local start draws nothing";
  form.StartRun(1);
  const QImage& marked = form.Image1->picture();
  EXPECT_EQ(QColor(marked.pixel(7, 0)), QColor(0, 255, 0));      // top of the ring
  EXPECT_EQ(QColor(marked.pixel(0, 5)), QColor(0, 255, 0));      // its left end
  EXPECT_EQ(QColor(marked.pixel(7, 5)), QColor(255, 255, 255));  // filled white
  EXPECT_EQ(qAlpha(marked.pixel(15, 5)), 0) << "within 0,0 .. 14,9";
  EXPECT_EQ(qAlpha(marked.pixel(7, 10)), 0);
  EXPECT_EQ(form.lightPlaces[1]->picture(), before) << "only place 1";
}

TEST_F(ChronoscopeWindowTest, ClosingMidRunDepositsNothing) {
  form.ShowWindow();
  form.Button1->click();
  RunToOnset(5);
  const std::size_t sentBefore = link.sent.size();
  EXPECT_TRUE(platform.priority.raised);
  form.Button7->click();
  EXPECT_TRUE(form.isHidden());
  EXPECT_FALSE(platform.priority.raised) << "given back with the run";
  EXPECT_TRUE(form.Button1->isEnabled());
  platform.Advance(70000);
  EXPECT_EQ(link.sent.size(), sentBefore);
  EXPECT_EQ(results.ChronoscopeMean(), 0);
  EXPECT_EQ(results.ChronoscopeErrors(), 0);
  EXPECT_EQ(resultsEnabled, 0);
  EXPECT_EQ(platform.ArmedTimerCount(), 0);
}

TEST_F(ChronoscopeWindowTest, ARunHoldsTimingPriorityAndLoadsTheHornBeforeItsFirstStimulus) {
  form.StartRun(1);
  EXPECT_TRUE(platform.priority.raised);
  ASSERT_EQ(platform.preparedSounds.size(), 1u);
  EXPECT_EQ(platform.CountPlays(), 0);
  RunToOnset(4);  // the first horn
  EXPECT_EQ(platform.CountPlays(), 1);
  EXPECT_EQ(platform.soundLog.back().path, platform.preparedSounds.front());
  ASSERT_TRUE(platform.AdvanceUntil([&] { return !link.Matching("finishchrono1").empty(); },
                                    70000));  // the first end
  EXPECT_FALSE(platform.priority.raised) << "given back at the run's end";
  form.CloseTest();
  EXPECT_EQ(platform.priority.raises, 1);
  EXPECT_EQ(platform.priority.lowers, 1) << "and not again at the close";
}

TEST_F(ChronoscopeWindowTest, CloseTestStopsTheRunEvenBetweenTheTwoEnds) {
  form.StartRun(1);                      // the examiner may run it in the hidden window
  platform.Advance(57200 + 2000 + 100);  // the first end
  ASSERT_EQ(link.Matching("finishchrono1").size(), 1u);
  form.CloseTest();
  EXPECT_TRUE(form.isHidden());
  platform.Advance(5000);
  EXPECT_EQ(link.Matching("finishchrono1").size(), 1u);
  EXPECT_EQ(resultsEnabled, 1);
}

TEST_F(ChronoscopeWindowTest, AMissingHornChangesNothing) {
  platform.soundWorks = false;
  form.StartRun(1);
  Play(Right([](int step) { return 300.0 + step; }));
  EXPECT_EQ(platform.CountPlays(), 8);
  EXPECT_TRUE(platform.recorder().errors.empty());
  EXPECT_EQ(form.run().statsMessage(), "chronoscope1;309.00;4.90;0;0;0;");
  EXPECT_EQ(results.ChronoscopeMean(), 309);
}

TEST_F(ChronoscopeWindowTest, StimulusChecksLeaveTheRunAlone) {
  form.Timer6->Start();
  platform.Advance(100);  // an end picture from an earlier run
  form.VisualTest();
  EXPECT_TRUE(form.Image7->isHidden());
  EXPECT_TRUE(form.Image1->pictureShown());
  platform.Advance(1000);
  EXPECT_FALSE(form.Image1->pictureShown());
  form.Button3->click();  // "Test son"
  EXPECT_EQ(platform.CountPlays(), 1);
  EXPECT_EQ(form.MeanLabel->text(), "...");
  EXPECT_EQ(form.run().programme().stepCount, 0);
}

TEST_F(ChronoscopeWindowTest, ShowingTheWindowHidesPlaceFive) {
  form.ShowWindow();
  form.StartRun(1);
  RunToOnset(1);      // place 5 shows
  form.VisualTest();  // and place 1
  form.CloseTest();   // before their second is over
  form.ShowWindow();
  EXPECT_FALSE(form.Image5->pictureShown());
  EXPECT_TRUE(form.Image1->pictureShown()) << "a light left on by a close stays on";
}

TEST_F(ChronoscopeWindowTest, BrowsingButtonsShowTheStep) {
  form.Button1->click();
  form.Button6->click();
  form.Button6->click();
  form.Button6->click();
  EXPECT_EQ(form.Label10->text(), "4/17");
  EXPECT_EQ(form.Label12->text(), "Son");
  form.Button5->click();
  EXPECT_EQ(form.Label10->text(), "3/17");
  EXPECT_EQ(form.Label12->text(), "Voyant");
  form.Button4->click();
  form.Button5->click();
  EXPECT_EQ(form.Label10->text(), "1/17");
}

}  // namespace
}  // namespace condora
