// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace bench {

// What the candidate would see and hear, set against what the station says:
// the pure figures of one chronoscope run, from the moments the bench
// recorded (all on CLOCK_MONOTONIC, in nanoseconds).

// One step as the station traced it at the end of its run
// ("timing;<step>;<stimulus>;<onset µs>;<reaction ms>;<responded>;<correct>;").
struct StationStep {
  int step = 0;
  bool light = false;  // "Voyant"; otherwise the horn
  std::int64_t onsetNs = 0;
  double reactionMs = 0;
  bool correct = false;
};
// The last complete trace in `log` (the station writes one per run), or
// nothing when there is none.
std::vector<StationStep> ParseStationTrace(const QByteArray& log);

// A recording's sample clock: sample n was captured at originNs + n / rate,
// the rate as the recording's own clock runs against the bench's (a sound
// card's, or a null sink's, runs some tens of ppm off its nominal rate).
// Found from the reads, each delivering the samples up to a count at a
// moment: data can only come after it was captured, so every read lies on
// or above the clock's line. The line is the one below them all that lies
// closest to them on average: it rests on the edge of their lower convex
// hull above the reads' mean count. Over a short recording (less than a
// second) or one whose reads give a rate beyond kMaxRateOffPpm of the
// nominal one, the nominal rate is kept, and the line rests on the
// earliest read.
struct SampleClock {
  std::int64_t originNs = 0;
  double rateHz = 0;
  std::int64_t At(std::int64_t sample) const;
};
inline constexpr double kMaxRateOffPpm = 1000.0;
struct SampleRead {
  std::int64_t atNs = 0;       // when the read returned
  std::int64_t endSample = 0;  // samples received so far, this read's included
};
std::optional<SampleClock> FitSampleClock(const std::vector<SampleRead>& reads, int nominalRate);

// Finds the onsets in a mono recording: the first sample whose magnitude
// reaches `threshold` (full scale 1.0) after at least `silenceMs` below it.
// Follows a recording in pieces: feed it sample by sample, as they come.
class OnsetDetector {
 public:
  OnsetDetector(int rate, double threshold, double silenceMs);
  // True when sample `index` (its magnitude `value`) is an onset.
  bool Feed(std::int64_t index, float value);

 private:
  double threshold_;
  std::int64_t silenceSamples_;
  std::int64_t lastLoud_;
};
std::vector<std::int64_t> FindSoundOnsets(const std::vector<float>& samples, int rate,
                                          double threshold, double silenceMs);

// One step of a run, everything the bench knows of it.
struct PerceivedStep {
  int step = 0;
  bool light = false;
  std::int64_t messageNs = 0;    // the step's chrononext arrived at the bench
  std::int64_t seenNs = 0;       // on screen (light) or in the recording (horn); 0: not found
  std::int64_t pressNs = 0;      // the bench's key press left for the X server
  std::int64_t deliveredNs = 0;  // the press reached the bench's own X client; 0: unknown
  std::optional<StationStep> station;
};

// A deadline of the reference loop beside the run.
struct ReferenceDeadline {
  std::int64_t dueNs = 0;
  double lateMs = 0;
};

struct StepFigures {
  int step = 0;
  bool light = false;
  bool measured = false;  // seen and traced, answered correctly
  // Seen/heard onset − its moment in the programme, counted from the
  // station's stamp of the run's first traced step.
  double onsetErrorMs = 0;
  double stationMinusSeenMs = 0;  // station's onset stamp − seen/heard onset
  double messageMinusSeenMs = 0;  // message arrival − seen/heard onset
  double delayMs = 0;             // press − seen/heard onset
  double lagMs = 0;               // station's reaction time − delay
  double xDeliveryMs = 0;         // press → delivered to the bench's X client
  double stationLagMs = 0;        // lag − X delivery: the station's own part
  // Interval from the previous step's onset, less the programme's, as the
  // station stamped both (none for step 1, nor after a step not traced).
  std::optional<double> intervalErrorMs;
  bool referenceHeld = true;  // the reference kept every deadline in that interval
  // ... and in the interval after it, in which the onset's drawing, sound
  // and press fall.
  bool referenceHeldAround = true;
};

struct PerceivedRun {
  std::vector<StepFigures> steps;
  int seenLights = 0;
  int heardHorns = 0;
};
// Sets the steps against the programme and the reference loop. A
// reference deadline counts against an interval when it falls inside it;
// it held if none was later than `toleranceMs`.
PerceivedRun AnalysePerceived(const std::vector<PerceivedStep>& steps,
                              const std::vector<ReferenceDeadline>& reference, double toleranceMs);

// Mean, population SD and the largest magnitude of a set of figures.
struct Spread {
  int n = 0;
  double mean = 0;
  double sd = 0;
  double max = 0;  // signed value with the largest magnitude
};
Spread SpreadOf(const std::vector<double>& values);

}  // namespace bench
