// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/Analysis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bench/Perceived.h"
#include "link/MessageReader.h"

namespace bench {
namespace {

QByteArrayList Texts(const std::vector<LinkMessage>& messages) {
  QByteArrayList texts;
  for (const LinkMessage& m : messages) {
    texts << m.text;
  }
  return texts;
}

TEST(MessageReader, CutsMessagesHoweverTheSegmentsFall) {
  struct Case {
    const char* name;
    QByteArrayList segments;
    QByteArrayList expected;
  };
  const Case cases[] = {
      {"two in one segment",
       {"chrononext;2/17;Son;chronoscope1;301.25;0.50;0;0;0;"},
       {"chrononext;2/17;Son;", "chronoscope1;301.25;0.50;0;0;0;"}},
      {"one split over three", {"chrono", "next;17/1", "7;-;"}, {"chrononext;17/17;-;"}},
      {"bare words run together",
       {"finishchrono1finishchrono1vtrfinvoiture;0.00;0.00;0.00;0;0;0;"},
       {"finishchrono1", "finishchrono1", "vtrfin", "voiture;0.00;0.00;0.00;0;0;0;"}},
      {"the end of a Lahy run",
       {"lahy;3;1.20;0.40;61.30;lahfin;"},
       {"lahy;3;1.20;0.40;61.30;", "lahfin;"}},
      {"unknown bytes are skipped", {"xx\r\nvcm;2;1;47;"}, {"vcm;2;1;47;"}},
  };
  for (const Case& c : cases) {
    MessageReader stream;
    std::vector<LinkMessage> got;
    std::int64_t at = 100;
    for (const QByteArray& s : c.segments) {
      stream.Feed(s, std::chrono::nanoseconds(at++));
      for (LinkMessage& m : stream.Take()) {
        got.push_back(std::move(m));
      }
    }
    EXPECT_EQ(Texts(got), c.expected) << c.name;
    EXPECT_EQ(stream.pendingBytes(), 0) << c.name;
  }
}

TEST(MessageReader, AMessageArrivesWithItsLastByteAndKeepsItsFields) {
  MessageReader stream;
  stream.Feed("chrononext;5/1", std::chrono::nanoseconds(10));
  EXPECT_TRUE(stream.Take().empty());
  stream.Feed("7;Son;chronosc", std::chrono::nanoseconds(20));
  const std::vector<LinkMessage> got = stream.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].arrivalNs, 20);
  EXPECT_EQ(got[0].fieldList(), (QByteArrayList{"5/17", "Son"}));
  EXPECT_EQ(ChronoProgress(got[0]), 5);
  EXPECT_EQ(stream.pendingBytes(), 8);  // "chronosc"
}

// The 18 statistics messages a run with these reaction times would send
// (0 stands for a step not answered), with the station's two decimals.
std::vector<ChronoStats> StatsOf(const std::vector<double>& times) {
  std::vector<ChronoStats> stats(1);
  for (std::size_t done = 1; done <= times.size(); ++done) {
    double sum = 0;
    int n = 0;
    int missed = 0;
    for (std::size_t i = 0; i < done; ++i) {
      if (times[i] > 0) {
        sum += times[i];
        ++n;
      } else {
        ++missed;
      }
    }
    const double mean = n ? sum / n : 0;
    double squares = 0;
    for (std::size_t i = 0; i < done; ++i) {
      if (times[i] > 0) {
        squares += (times[i] - mean) * (times[i] - mean);
      }
    }
    ChronoStats s;
    s.mean = std::round(mean * 100) / 100;
    s.deviation = n ? std::round(std::sqrt(squares / n) * 100) / 100 : 0;
    s.missed = missed;
    s.total = missed;
    stats.push_back(s);
  }
  return stats;
}

TEST(AnalyseLag, RecoversEachStepAndTheRunsSpreadFromTheStatistics) {
  // D = 300 ms pressed a few microseconds late; the station adds its lag.
  const std::vector<double> lags{0.8, 1.1, 0.9, 1.0, 1.3, 0.7, 1.0, 0.9, 1.2,
                                 1.0, 0.8, 1.1, 1.0, 0.9, 1.0, 1.6, 0.6};
  std::vector<double> delays;
  std::vector<double> times;
  for (std::size_t k = 0; k < lags.size(); ++k) {
    delays.push_back(300.0 + 0.003 * double(k % 3));
    times.push_back(delays.back() + lags[k]);
  }
  const RunLag run = AnalyseLag(StatsOf(times), delays);
  ASSERT_EQ(run.correct, 17);
  for (std::size_t k = 0; k < lags.size(); ++k) {
    EXPECT_NEAR(run.steps[k].lagMs, lags[k], 0.17) << "step " << k + 1;
  }
  EXPECT_NEAR(run.meanLagMs, Mean(lags), 0.01);
  EXPECT_NEAR(run.sdLagMs, PopulationSd(lags), 0.01);
  EXPECT_NEAR(run.maxLagMs, 1.6, 0.17);
  EXPECT_NEAR(run.minLagMs, 0.6, 0.17);
}

TEST(AnalyseLag, AStepTheStationDidNotCountIsLeftOut) {
  std::vector<double> delays(17, 200.0);
  std::vector<double> times(17, 201.0);
  times[4] = 0;  // missed
  const RunLag run = AnalyseLag(StatsOf(times), delays);
  EXPECT_EQ(run.correct, 16);
  EXPECT_FALSE(run.steps[4].correct);
  EXPECT_TRUE(run.steps[5].correct);
  EXPECT_NEAR(run.steps[5].lagMs, 1.0, 0.17);
  EXPECT_NEAR(run.meanLagMs, 1.0, 0.01);
}

TEST(PoolLags, CombinesRunsWithDifferentMeans) {
  RunLag a;
  a.correct = 10;
  a.meanLagMs = 1.0;
  a.sdLagMs = 0.0;
  RunLag b = a;
  b.meanLagMs = 2.0;
  const PooledLag p = PoolLags({a, b});
  EXPECT_EQ(p.steps, 20);
  EXPECT_DOUBLE_EQ(p.meanMs, 1.5);
  EXPECT_DOUBLE_EQ(p.sdMs, 0.5);
}

TEST(AnalyseOnsets, MeasuresEachIntervalAgainstTheProgramme) {
  std::vector<std::int64_t> onsets;
  std::int64_t t = 1'000'000'000;
  const std::int64_t start = t;
  for (int k = 0; k < kChronoSteps; ++k) {
    t += std::int64_t(3000 + kChronoDelaysMs[std::size_t(k)]) * 1'000'000;
    onsets.push_back(t + (k == 8 ? 1'500'000 : 0));  // onset 9 late by 1.5 ms
  }
  const OnsetTiming timing = AnalyseOnsets(start, onsets);
  EXPECT_NEAR(timing.intervalErrorMs[8], 1.5, 1e-9);
  EXPECT_NEAR(timing.intervalErrorMs[9], -1.5, 1e-9);
  EXPECT_NEAR(timing.worstIntervalMs, 1.5, 1e-9);
  EXPECT_NEAR(timing.seventeenthErrorMs, 0.0, 1e-9);
}

TEST(RecordedOnsetIntervalErrors, LeaveOutALateDeliveryButNotALateOnset) {
  // Onset messages arrive on the programme, except message 5, delivered 4 ms
  // late (the bench pressed 4 ms late, and the station counted 4 ms more);
  // the station's onset 9 was itself 2 ms late (message and press with it).
  std::vector<std::int64_t> arrivals;
  RunLag lag;
  std::int64_t due = 0;
  for (int k = 1; k <= kChronoSteps; ++k) {
    due += std::int64_t(3000 + kChronoDelaysMs[std::size_t(k - 1)]) * 1'000'000;
    const std::int64_t late = k == 5 ? 4'000'000 : k == 9 ? 2'000'000 : 0;
    arrivals.push_back(due + late);
    StepLag step;
    step.step = k;
    step.correct = k != 12;
    step.pressDelayMs = 300.0;
    step.reactionMs = 300.4 + (k == 5 ? 4.0 : 0.0);
    lag.steps.push_back(step);
  }
  const std::vector<double> errors = RecordedOnsetIntervalErrors(arrivals, lag);
  ASSERT_EQ(errors.size(), 14u);       // 16 intervals, less the two around step 12
  EXPECT_NEAR(errors[3], 0.0, 1e-6);   // onset 4 → 5: the late delivery is gone
  EXPECT_NEAR(errors[7], 2.0, 1e-6);   // onset 8 → 9: the late onset stays
  EXPECT_NEAR(errors[8], -2.0, 1e-6);  // and 9 → 10 is short by as much
}

// A station log as recorded from a short run: its start-up lines, a first
// run's trace cut short by a restart, then a whole trace of four steps.
constexpr char kStationLog[] =
    "condora : liaison de l’examinateur à l’écoute sur le port 40123\n"
    "timing;1;Voyant;900000000;301.000;1;1;\n"
    "condora : liaison de l’examinateur à l’écoute sur le port 40125\n"
    "timing;1;Voyant;1000000000;300.900;1;1;\n"
    "timing;2;Voyant;1003300200;300.900;1;1;\n"
    "timing;3;Voyant;1006698700;300.900;1;1;\n"
    "timing;4;Son;1010098700;304.000;1;1;\n";

TEST(PerceivedRun, SetsScreenSoundAndStationAgainstTheProgrammeAndTheReference) {
  const std::vector<StationStep> trace = ParseStationTrace(kStationLog);
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[3].onsetNs, 1'010'098'700'000);
  EXPECT_FALSE(trace[3].light);

  // The lights are on screen 0.4 ms after the station's stamp, the horn is
  // heard 3 ms after it; each press 300 ms after what was seen or heard,
  // delivered 0.1 ms later.
  std::vector<PerceivedStep> steps;
  for (const StationStep& s : trace) {
    PerceivedStep p;
    p.step = s.step;
    p.light = s.light;
    p.seenNs = s.onsetNs + (s.light ? 400'000 : 3'000'000);
    p.messageNs = s.onsetNs + 600'000;
    p.pressNs = p.seenNs + 300'000'000;
    p.deliveredNs = p.pressNs + 100'000;
    p.station = s;
    steps.push_back(p);
  }
  // The reference loop was 2 ms late between onsets 2 and 3, and once
  // more after the run.
  const std::vector<ReferenceDeadline> reference{
      {1'004'000'000'000, 0.01}, {1'005'000'000'000, 2.0}, {1'012'000'000'000, 3.0}};
  const PerceivedRun run = AnalysePerceived(steps, reference, 1.0);
  ASSERT_EQ(run.steps.size(), 4u);
  EXPECT_EQ(run.seenLights, 3);
  EXPECT_EQ(run.heardHorns, 1);
  struct Expected {
    std::optional<double> interval;
    bool referenceHeld;
    double onsetError, offset, lag;
  };
  const Expected expected[] = {
      {std::nullopt, true, 0.4, -0.4, 0.9},
      {0.2, true, 0.6, -0.4, 0.9},
      {-1.5, false, -0.9, -0.4, 0.9},
      {0.0, true, 1.7, -3.0, 4.0},
  };
  for (std::size_t k = 0; k < 4; ++k) {
    const StepFigures& f = run.steps[k];
    SCOPED_TRACE(k + 1);
    EXPECT_TRUE(f.measured);
    ASSERT_EQ(f.intervalErrorMs.has_value(), expected[k].interval.has_value());
    if (f.intervalErrorMs) {
      EXPECT_NEAR(*f.intervalErrorMs, *expected[k].interval, 1e-6);
    }
    EXPECT_EQ(f.referenceHeld, expected[k].referenceHeld);
    EXPECT_EQ(f.referenceHeldAround, expected[k].referenceHeld && k != 1)
        << "step 2's onset lies in the window the reference lost after it";
    EXPECT_NEAR(f.onsetErrorMs, expected[k].onsetError, 1e-6);
    EXPECT_NEAR(f.stationMinusSeenMs, expected[k].offset, 1e-6);
    EXPECT_NEAR(f.lagMs, expected[k].lag, 1e-6);
    EXPECT_NEAR(f.xDeliveryMs, 0.1, 1e-6);
    EXPECT_NEAR(f.stationLagMs, expected[k].lag - 0.1, 1e-6);
  }
  const Spread lag = SpreadOf({0.9, 0.9, 0.9, 4.0});
  EXPECT_NEAR(lag.mean, 1.675, 1e-9);
  EXPECT_NEAR(lag.max, 4.0, 1e-9);
}

TEST(PerceivedRun, AStepTheStationDidNotTraceOrAWrongAnswerIsNotMeasured) {
  PerceivedStep answeredWrong;
  answeredWrong.step = 1;
  answeredWrong.light = true;
  answeredWrong.seenNs = 5'000'000;
  answeredWrong.pressNs = 305'000'000;
  answeredWrong.station = StationStep{1, true, 4'900'000, 1000.0, false};
  PerceivedStep unseen = answeredWrong;
  unseen.step = 2;
  unseen.seenNs = 0;
  unseen.station = StationStep{2, true, 3'304'900'000, 300.0, true};
  PerceivedStep untraced = answeredWrong;
  untraced.step = 3;
  untraced.station.reset();
  const PerceivedRun run = AnalysePerceived({answeredWrong, unseen, untraced}, {}, 1.0);
  EXPECT_FALSE(run.steps[0].measured);
  EXPECT_FALSE(run.steps[1].measured);
  EXPECT_NEAR(run.steps[1].intervalErrorMs.value_or(99), 0.0, 1e-6)
      << "the station's interval stands without the screen";
  EXPECT_FALSE(run.steps[2].measured);
  EXPECT_FALSE(run.steps[2].intervalErrorMs);
  EXPECT_EQ(run.seenLights, 2);
}

TEST(SoundRecording, TheEarliestReadSetsTheSampleClock) {
  // 48 samples a read; the second read came back on time, the others late.
  const std::vector<SampleRead> reads{
      {10'001'300'000, 48}, {10'002'000'000, 96}, {10'003'900'000, 144}};
  const auto clock = FitSampleClock(reads, 48000);
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->originNs, 10'000'000'000);
  EXPECT_EQ(clock->At(24), 10'000'500'000);
  EXPECT_FALSE(FitSampleClock({}, 48000));
}

// A null sink's monitor runs some tens of ppm fast: over a minute, a clock
// at the nominal rate drifts by milliseconds. Reads come late by up to
// 2 ms, a few of them on time: the fitted clock follows the true one
// within a few tens of microseconds from the first sample to the last.
TEST(SoundRecording, TheSampleClockFollowsARecordingThatRunsOffItsNominalRate) {
  for (const double ppm : {0.0, 50.0, 80.0, -60.0}) {
    SCOPED_TRACE(ppm);
    const double trueRate = 48000.0 * (1.0 + ppm * 1e-6);
    const std::int64_t originNs = 5'000'000'000;
    const auto captured = [&](std::int64_t sample) {
      return originNs + std::int64_t(std::llround(double(sample) * 1e9 / trueRate));
    };
    std::vector<SampleRead> reads;
    std::uint32_t seed = 12345;
    for (std::int64_t k = 1; k <= 60'000; ++k) {  // 48 samples a read, one minute
      seed = seed * 1103515245u + 12345u;
      const std::int64_t lateNs = k % 97 == 0 ? 0 : std::int64_t((seed >> 8) % 2'000'000);
      reads.push_back({captured(48 * k) + lateNs, 48 * k});
    }
    const auto clock = FitSampleClock(reads, 48000);
    ASSERT_TRUE(clock);
    EXPECT_NEAR(clock->rateHz, trueRate, 48000.0 * 2e-6);
    for (const std::int64_t sample :
         {std::int64_t{0}, std::int64_t{1'440'000}, std::int64_t{2'880'000}}) {
      EXPECT_NEAR(double(clock->At(sample) - captured(sample)), 0.0, 50'000.0) << sample;
    }
  }
  // Too short to tell a rate: the nominal one, through the earliest read.
  const auto brief = FitSampleClock({{1'001'000, 48}, {2'000'500, 96}}, 48000);
  ASSERT_TRUE(brief);
  EXPECT_DOUBLE_EQ(brief->rateHz, 48000.0);
  EXPECT_EQ(brief->At(96), 2'000'500);
}

TEST(SoundRecording, AnOnsetIsTheFirstLoudSampleAfterSilence) {
  // 1 kHz: silence, a horn at sample 100, a dip inside it too short to end
  // it, silence, a second horn at sample 700.
  std::vector<float> samples(1000, 0.0f);
  for (int i = 100; i < 300; ++i) {
    samples[std::size_t(i)] = i % 2 == 0 ? 0.5f : -0.5f;
  }
  for (int i = 200; i < 250; ++i) {
    samples[std::size_t(i)] = 0.001f;  // 50 ms below the threshold
  }
  samples[700] = -0.01f;
  samples[701] = 0.3f;
  EXPECT_EQ(FindSoundOnsets(samples, 1000, 0.005, 200), (std::vector<std::int64_t>{100, 700}));
  EXPECT_EQ(FindSoundOnsets(samples, 1000, 0.005, 40), (std::vector<std::int64_t>{100, 250, 700}));
}

}  // namespace
}  // namespace bench
