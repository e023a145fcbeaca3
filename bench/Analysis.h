// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/MessageReader.h"

namespace bench {

using condora::LinkMessage;
using condora::MessageReader;

// The chronoscope's built-in programme: the delay added to 3000 ms before
// each step's stimulus, and the stimulus ('V' light, answered with P; 'S'
// sound, answered with A).
inline constexpr int kChronoSteps = 17;
inline constexpr std::array<int, kChronoSteps> kChronoDelaysMs{
    300, 300, 400, 400, 300, 500, 300, 500, 400, 300, 400, 400, 300, 400, 300, 400, 300};
inline constexpr std::array<char, kChronoSteps> kChronoStimuli{
    'V', 'V', 'V', 'S', 'S', 'V', 'S', 'V', 'S', 'S', 'S', 'V', 'V', 'S', 'V', 'S', 'V'};
// 17 × 3000 + the delays: the 17th stimulus after the start.
inline constexpr double kSeventeenthOnsetMs = 57200.0;

// A "chronoscope1;mean;deviation;additions;missed;total;" message.
struct ChronoStats {
  double mean = 0;
  double deviation = 0;
  int additions = 0;
  int missed = 0;
  int total = 0;
};
std::optional<ChronoStats> ParseChronoStats(const LinkMessage& message);

// "k/N" of a chrononext message: k, or 0 when it is not of that form.
int ChronoProgress(const LinkMessage& message, int* stepCount = nullptr);

// One step of a run: what the station recorded and what the bench did.
struct StepLag {
  int step = 0;             // 1-based
  bool correct = false;     // the station counted it as a correct answer
  double reactionMs = 0;    // recorded reaction time, from the statistics
  double pressDelayMs = 0;  // bench: key press − arrival of the onset message
  double lagMs = 0;         // reactionMs − pressDelayMs
};

struct RunLag {
  std::vector<StepLag> steps;
  int correct = 0;
  // From the final statistics: exact to the message's two decimals.
  double meanLagMs = 0;
  double sdLagMs = 0;
  // From the step-by-step recovery (each within ±0.17 ms of the truth).
  double maxLagMs = 0;
  double minLagMs = 0;
};

// Recovers each step's recorded reaction time from the run's 18 statistics
// messages (after tick j the mean covers n_j = j − 1 − total correct steps,
// so step k's time is mean_{k+1}·n_{k+1} − mean_k·n_k) and sets it against
// the bench's press delays (one per step, arrival of the onset → press).
RunLag AnalyseLag(const std::vector<ChronoStats>& stats, const std::vector<double>& pressDelayMs);

// Several runs together: mean and standard deviation over all correct steps
// (from each run's exact mean and spread), extremes from the steps.
struct PooledLag {
  int steps = 0;
  double meanMs = 0;
  double sdMs = 0;
  double maxMs = 0;
  double minMs = 0;
};
PooledLag PoolLags(const std::vector<RunLag>& runs);

// Arrival of the onset messages against the programme: interval k is from
// onset k − 1 (the start message for k = 1) to onset k, due 3000 + delay_k.
struct OnsetTiming {
  std::vector<double> intervalErrorMs;  // measured − due, per interval
  double worstIntervalMs = 0;           // largest |error|
  double seventeenthErrorMs = 0;        // onset 17 − start − 57 200
};
OnsetTiming AnalyseOnsets(std::int64_t startNs, const std::vector<std::int64_t>& onsetNs);

// The onsets as the station timed them: each correct step's press moment
// (bench clock) less the reaction time the station recorded for it. Their
// intervals leave out how late each message reached the bench, and take in
// instead how long the X server took to stamp the press. Interval k runs
// from onset k − 1 to onset k (k ≥ 2); steps not answered correctly are
// skipped with the interval after them.
std::vector<double> RecordedOnsetIntervalErrors(const std::vector<std::int64_t>& onsetNs,
                                                const RunLag& lag);

// Successive differences of a train of lateness figures: how much each
// interval was longer (+) or shorter (−) than due.
std::vector<double> IntervalErrors(const std::vector<double>& lateMs);
// How many values lie beyond ±limit.
int CountBeyond(const std::vector<double>& values, double limit);

// Plain statistics.
double Mean(const std::vector<double>& values);
double PopulationSd(const std::vector<double>& values);
double Median(std::vector<double> values);

}  // namespace bench
