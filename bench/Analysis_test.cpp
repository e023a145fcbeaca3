#include "bench/Analysis.h"

#include <gtest/gtest.h>

#include <cmath>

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
      stream.Feed(s, at++);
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
  stream.Feed("chrononext;5/1", 10);
  EXPECT_TRUE(stream.Take().empty());
  stream.Feed("7;Son;chronosc", 20);
  const std::vector<LinkMessage> got = stream.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].arrivalNs, 20);
  EXPECT_EQ(got[0].fields, (QByteArrayList{"5/17", "Son"}));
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

}  // namespace
}  // namespace bench
