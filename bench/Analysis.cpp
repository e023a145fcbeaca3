// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/Analysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace bench {

std::optional<ChronoStats> ParseChronoStats(const LinkMessage& message) {
  if ((message.kind != "chronoscope1" && message.kind != "chronoscope2") ||
      message.fieldCount() != 5) {
    return std::nullopt;
  }
  bool ok[5] = {};
  ChronoStats s;
  s.mean = message.field(0).toByteArray().toDouble(&ok[0]);
  s.deviation = message.field(1).toByteArray().toDouble(&ok[1]);
  s.additions = message.field(2).toByteArray().toInt(&ok[2]);
  s.missed = message.field(3).toByteArray().toInt(&ok[3]);
  s.total = message.field(4).toByteArray().toInt(&ok[4]);
  if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; })) {
    return std::nullopt;
  }
  return s;
}

int ChronoProgress(const LinkMessage& message, int* stepCount) {
  if (message.kind != "chrononext" || message.fieldCount() != 2) {
    return 0;
  }
  const QList<QByteArray> parts = message.field(0).toByteArray().split('/');
  bool okStep = false;
  bool okCount = false;
  const int step = parts.value(0).toInt(&okStep);
  const int count = parts.value(1).toInt(&okCount);
  if (parts.size() != 2 || !okStep || !okCount) {
    return 0;
  }
  if (stepCount != nullptr) {
    *stepCount = count;
  }
  return step;
}

RunLag AnalyseLag(const std::vector<ChronoStats>& stats, const std::vector<double>& pressDelayMs) {
  RunLag run;
  // Step k needs statistics k and k + 1, so 18 messages cover 17 steps. The empty case is split
  // off because size() - 1 would wrap round to a huge unsigned number.
  const int steps = int(std::min(pressDelayMs.size(), stats.empty() ? 0 : stats.size() - 1));
  // n_j and mean_j·n_j after tick j (j = 1 is stats[0], over no step).
  const auto countAfter = [&](int j) { return (j - 1) - stats[std::size_t(j - 1)].total; };
  const auto sumAfter = [&](int j) { return stats[std::size_t(j - 1)].mean * countAfter(j); };
  std::vector<double> correctDelays;
  std::vector<double> correctTimes;
  for (int k = 1; k <= steps; ++k) {
    StepLag step;
    step.step = k;
    step.pressDelayMs = pressDelayMs[std::size_t(k - 1)];
    // A step that is not counted raises total along with j, so the count stands still. If total
    // goes from 0 to 1 at step 5, n_5 = 4 − 0 and n_6 = 5 − 1, a difference of 0.
    step.correct = countAfter(k + 1) - countAfter(k) == 1;
    if (step.correct) {
      // With a mean of 301 over one answer and 302 over two, the second time is 604 − 301 = 303
      // ms.
      step.reactionMs = sumAfter(k + 1) - sumAfter(k);
      step.lagMs = step.reactionMs - step.pressDelayMs;
      correctDelays.push_back(step.pressDelayMs);
      correctTimes.push_back(step.reactionMs);
    }
    run.steps.push_back(step);
  }
  run.correct = int(correctDelays.size());
  // Without a correct step the lag figures stay at 0, so callers have to look at correct before
  // using them.
  if (run.correct == 0) {
    return run;
  }
  const ChronoStats& last = stats[std::size_t(steps)];
  // lag = RT − D: its mean from the station's own mean, its variance from
  // var(RT) + var(D) − 2·cov(RT, D), var(RT) being the station's deviation².
  run.meanLagMs = last.mean - Mean(correctDelays);
  const double meanDelay = Mean(correctDelays);
  const double meanTime = Mean(correctTimes);
  double varDelay = 0;
  double cov = 0;
  for (std::size_t i = 0; i < correctDelays.size(); ++i) {
    varDelay += (correctDelays[i] - meanDelay) * (correctDelays[i] - meanDelay);
    cov += (correctDelays[i] - meanDelay) * (correctTimes[i] - meanTime);
  }
  // Both divide by n, not n − 1, to match the station's deviation, with which they are combined
  // below.
  varDelay /= double(run.correct);
  cov /= double(run.correct);
  // The statistics are rounded to two decimals, which can push a tiny variance below zero; the
  // clamp keeps sqrt from returning NaN.
  run.sdLagMs = std::sqrt(std::max(0.0, last.deviation * last.deviation + varDelay - 2 * cov));
  run.maxLagMs = -1e9;
  run.minLagMs = 1e9;
  for (const StepLag& s : run.steps) {
    if (s.correct) {
      run.maxLagMs = std::max(run.maxLagMs, s.lagMs);
      run.minLagMs = std::min(run.minLagMs, s.lagMs);
    }
  }
  return run;
}

PooledLag PoolLags(const std::vector<RunLag>& runs) {
  PooledLag pooled;
  double sum = 0;
  for (const RunLag& r : runs) {
    pooled.steps += r.correct;
    sum += r.meanLagMs * r.correct;
  }
  if (pooled.steps == 0) {
    return pooled;
  }
  pooled.meanMs = sum / pooled.steps;
  double var = 0;
  pooled.maxMs = -1e9;
  pooled.minMs = 1e9;
  for (const RunLag& r : runs) {
    if (r.correct == 0) {
      continue;
    }
    const double d = r.meanLagMs - pooled.meanMs;
    // Spread within each run plus the distance of its mean from the pooled one. Two runs of 10
    // steps with means 1 and 2 and no spread give 20 × 0.25 / 20 = 0.25, so an SD of 0.5.
    var += r.correct * (r.sdLagMs * r.sdLagMs + d * d);
    pooled.maxMs = std::max(pooled.maxMs, r.maxLagMs);
    pooled.minMs = std::min(pooled.minMs, r.minLagMs);
  }
  pooled.sdMs = std::sqrt(var / pooled.steps);
  return pooled;
}

OnsetTiming AnalyseOnsets(std::int64_t startNs, const std::vector<std::int64_t>& onsetNs) {
  OnsetTiming t;
  std::int64_t previous = startNs;
  for (std::size_t k = 0; k < onsetNs.size() && k < kChronoDelaysMs.size(); ++k) {
    const double due = 3000.0 + kChronoDelaysMs[k];
    // Each interval starts at the measured onset before it, so one onset 1.5 ms late shows as +1.5
    // and then −1.5.
    const double error = double(onsetNs[k] - previous) / 1e6 - due;
    t.intervalErrorMs.push_back(error);
    t.worstIntervalMs = std::max(t.worstIntervalMs, std::fabs(error));
    previous = onsetNs[k];
  }
  if (onsetNs.size() >= std::size_t(kChronoSteps)) {
    t.seventeenthErrorMs = double(onsetNs[kChronoSteps - 1] - startNs) / 1e6 - kSeventeenthOnsetMs;
  }
  return t;
}

std::vector<double> RecordedOnsetIntervalErrors(const std::vector<std::int64_t>& onsetNs,
                                                const RunLag& lag) {
  std::vector<double> errors;
  std::optional<double> previousMs;  // the station's onset of the step before
  for (std::size_t k = 0; k < lag.steps.size() && k < onsetNs.size(); ++k) {
    const StepLag& step = lag.steps[k];
    if (!step.correct) {
      previousMs.reset();
      continue;
    }
    // A late message lengthens arrival and recorded reaction time alike, so its delay cancels out
    // here.
    const double onsetMs = double(onsetNs[k]) / 1e6 + step.pressDelayMs - step.reactionMs;
    if (previousMs && k < kChronoDelaysMs.size()) {
      errors.push_back(onsetMs - *previousMs - (3000.0 + kChronoDelaysMs[k]));
    }
    previousMs = onsetMs;
  }
  return errors;
}

std::vector<double> IntervalErrors(const std::vector<double>& lateMs) {
  std::vector<double> errors;
  for (std::size_t k = 1; k < lateMs.size(); ++k) {
    // Constant lateness cancels: 2, 2, 5 gives 0 and 3. Fewer than two values give an empty
    // result.
    errors.push_back(lateMs[k] - lateMs[k - 1]);
  }
  return errors;
}

int CountBeyond(const std::vector<double>& values, double limit) {
  return int(std::count_if(values.begin(), values.end(),
                           [limit](double v) { return std::fabs(v) > limit; }));
}

double Mean(const std::vector<double>& values) {
  return values.empty()
             ? 0.0
             : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

double PopulationSd(const std::vector<double>& values) {
  if (values.empty()) {
    return 0.0;
  }
  const double m = Mean(values);
  double sum = 0;
  for (double v : values) {
    sum += (v - m) * (v - m);
  }
  return std::sqrt(sum / double(values.size()));
}

double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0.0;
  }
  // The parameter is a copy, so sorting leaves the caller's order intact.
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
