// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/Perceived.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>

#include "bench/Analysis.h"
#include "bench/MonoClock.h"

namespace bench {

// Each line is read from "timing;" on, so whatever a log puts before it is ignored. Malformed
// lines are skipped, and since a step 1 starts the trace afresh, the result runs from the last
// step 1 in the log.
std::vector<StationStep> ParseStationTrace(const QByteArray& log) {
  std::vector<StationStep> trace;
  std::vector<StationStep> last;
  for (const QByteArray& line : log.split('\n')) {
    const qsizetype at = line.indexOf("timing;");
    if (at < 0) {
      continue;
    }
    const QList<QByteArray> f = line.mid(at).split(';');
    // The highest field read is f[6]; f[5] is left unread.
    if (f.size() < 7) {
      continue;
    }
    bool ok[4] = {};
    StationStep s;
    s.step = f[1].toInt(&ok[0]);
    s.light = f[2] == "Voyant";
    s.onsetNs = f[3].toLongLong(&ok[1]) * 1000;
    s.reactionMs = f[4].toDouble(&ok[2]);
    s.correct = f[6].toInt(&ok[3]) == 1;
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; })) {
      continue;
    }
    if (s.step == 1 && !trace.empty()) {
      last = std::move(trace);  // a new run's trace begins
      trace.clear();
    }
    trace.push_back(s);
  }
  return trace.empty() ? last : trace;
}

// At 22050 Hz, sample 22050 falls exactly one second after originNs. The fallback rate keeps a
// default-built clock from dividing by zero.
std::int64_t SampleClock::At(std::int64_t sample) const {
  return originNs + std::llround(double(sample) * 1e9 / (rateHz > 0 ? rateHz : 1.0));
}

std::optional<SampleClock> FitSampleClock(const std::vector<SampleRead>& reads, int nominalRate) {
  if (reads.empty() || nominalRate <= 0) {
    return std::nullopt;
  }
  // Times from the first read, so that the slopes keep their precision.
  const std::int64_t baseNs = reads.front().atNs;
  const auto y = [&](const SampleRead& r) { return double(r.atNs - baseNs); };
  const auto x = [](const SampleRead& r) { return double(r.endSample); };
  // The lower convex hull, reads in order of their counts (as they come).
  std::vector<const SampleRead*> hull;
  double meanX = 0;
  for (const SampleRead& r : reads) {
    meanX += x(r) / double(reads.size());
    if (!hull.empty() && x(*hull.back()) >= x(r) && y(*hull.back()) <= y(r)) {
      continue;  // the same count, later: not on the lower hull
    }
    // A read with no more samples but an earlier time replaces those before it. Counts on the hull
    // therefore rise strictly, and the slope below never divides by zero.
    while (!hull.empty() && x(*hull.back()) >= x(r)) {
      hull.pop_back();
    }
    while (hull.size() >= 2) {
      const SampleRead& a = *hull[hull.size() - 2];
      const SampleRead& b = *hull.back();
      // b lies on or above the segment from a to r: not on the lower hull.
      if ((y(b) - y(a)) * (x(r) - x(a)) >= (y(r) - y(a)) * (x(b) - x(a))) {
        hull.pop_back();
      } else {
        break;
      }
    }
    hull.push_back(&r);
  }
  double nsPerSample = 1e9 / double(nominalRate);
  const double spanS = (x(*hull.back()) - x(*hull.front())) / double(nominalRate);
  if (hull.size() >= 2 && spanS >= 1.0) {
    std::size_t i = 0;
    // Stops at the edge spanning the mean count, or at the last edge. Hull counts 0, 100, 400 with
    // mean 200 select the edge from 100 to 400.
    while (i + 2 < hull.size() && x(*hull[i + 1]) < meanX) {
      ++i;
    }
    const double slope = (y(*hull[i + 1]) - y(*hull[i])) / (x(*hull[i + 1]) - x(*hull[i]));
    const double nominal = 1e9 / double(nominalRate);
    if (std::abs(slope / nominal - 1.0) <= kMaxRateOffPpm * 1e-6) {
      nsPerSample = slope;
    }
  }
  SampleClock clock;
  clock.rateHz = 1e9 / nsPerSample;
  // The smallest intercept puts the line on or below every read, whichever slope was kept.
  double origin = std::numeric_limits<double>::max();
  for (const SampleRead& r : reads) {
    origin = std::min(origin, y(r) - x(r) * nsPerSample);
  }
  clock.originNs = baseNs + std::llround(origin);
  return clock;
}

// lastLoud_ starts just over one silence before sample 0, so a recording that opens loud gives an
// onset at once. It is computed from silenceSamples_, which must stay declared before it.
OnsetDetector::OnsetDetector(int rate, double threshold, double silenceMs)
    : threshold_(threshold),
      silenceSamples_(std::int64_t(silenceMs * rate / 1000.0)),
      lastLoud_(-silenceSamples_ - 1) {}

bool OnsetDetector::Feed(std::int64_t index, float value) {
  if (std::fabs(value) < threshold_) {
    return false;
  }
  // With 4410 silence samples and the last loud one at 1000, sample 5411 is an onset but 5410 is
  // not. Every loud sample moves lastLoud_, so a sustained sound counts once.
  const bool onset = index - lastLoud_ > silenceSamples_;
  lastLoud_ = index;
  return onset;
}

std::vector<std::int64_t> FindSoundOnsets(const std::vector<float>& samples, int rate,
                                          double threshold, double silenceMs) {
  OnsetDetector detector(rate, threshold, silenceMs);
  std::vector<std::int64_t> onsets;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (detector.Feed(std::int64_t(i), samples[i])) {
      onsets.push_back(std::int64_t(i));
    }
  }
  return onsets;
}

PerceivedRun AnalysePerceived(const std::vector<PerceivedStep>& steps,
                              const std::vector<ReferenceDeadline>& reference, double toleranceMs) {
  PerceivedRun run;
  std::int64_t previousStationNs = 0;  // 0: no traced step before
  std::optional<double> programmedMs;  // the step's moment in the programme
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const PerceivedStep& p = steps[k];
    StepFigures f;
    f.step = p.step;
    f.light = p.light;
    if (p.seenNs != 0) {
      ++(p.light ? run.seenLights : run.heardHorns);
    }
    if (p.station) {
      const std::int64_t onset = p.station->onsetNs;
      // A step of 0 wraps to a huge index, which the size checks reject.
      const auto index = std::size_t(p.step - 1);
      if (!programmedMs) {
        programmedMs = NsToMs(onset);
      } else if (index < kChronoDelaysMs.size()) {
        *programmedMs += 3000.0 + kChronoDelaysMs[index];
      }
      if (previousStationNs != 0 && p.step >= 2 && index < kChronoDelaysMs.size()) {
        f.intervalErrorMs = NsToMs(onset - previousStationNs) - (3000.0 + kChronoDelaysMs[index]);
        for (const ReferenceDeadline& d : reference) {
          // Open at the start and closed at the end, so a deadline on a shared boundary counts in
          // one interval only.
          if (d.dueNs > previousStationNs && d.dueNs <= onset && d.lateMs > toleranceMs) {
            f.referenceHeld = false;
          }
        }
      }
      previousStationNs = onset;
      if (p.seenNs != 0 && p.station->correct && p.pressNs != 0) {
        f.measured = true;
        f.onsetErrorMs = NsToMs(p.seenNs) - *programmedMs;
        f.stationMinusSeenMs = NsToMs(onset - p.seenNs);
        f.messageMinusSeenMs = NsToMs(p.messageNs - p.seenNs);
        f.delayMs = NsToMs(p.pressNs - p.seenNs);
        // A reaction of 312 ms against a 300 ms delay is a lag of 12 ms; with 2 ms of X delivery,
        // 10 ms remain as the station's. With delivery unknown, the whole lag stays there.
        f.lagMs = p.station->reactionMs - f.delayMs;
        if (p.deliveredNs != 0) {
          f.xDeliveryMs = NsToMs(p.deliveredNs - p.pressNs);
        }
        f.stationLagMs = f.lagMs - f.xDeliveryMs;
      }
    } else {
      // Breaks the chain: the next traced step gets no interval error, as its interval would span
      // more than one step.
      previousStationNs = 0;
    }
    run.steps.push_back(f);
  }
  // A second pass, because each step needs the following step's flag; the last step has only its
  // own.
  for (std::size_t k = 0; k < run.steps.size(); ++k) {
    run.steps[k].referenceHeldAround =
        run.steps[k].referenceHeld && (k + 1 == run.steps.size() || run.steps[k + 1].referenceHeld);
  }
  return run;
}

Spread SpreadOf(const std::vector<double>& values) {
  Spread s;
  s.n = int(values.size());
  s.mean = Mean(values);
  s.sd = PopulationSd(values);
  for (double v : values) {
    // Compares magnitudes but keeps the sign: 3, -5, 5 gives -5, the first of equals. An empty set
    // leaves 0.
    if (std::fabs(v) > std::fabs(s.max)) {
      s.max = v;
    }
  }
  return s;
}

}  // namespace bench
