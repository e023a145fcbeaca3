// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/OnsetTiming.h"

#include <QLocale>

#include <cmath>

#include "tests/chronoscope/ChronoscopeRun.h"
#include "tests/chronoscope/Programme.h"

namespace condora::report {

namespace {

// Turns the arrival times of a chronoscope run's progress messages into intervals, compares them
// with the waits of the programme and words the outcome in French. CheckOnsets finds where the
// last run begins, walks neighbouring pairs from there and fills a TimingNote, whose counts and
// intervals warn(), worst() and Text() read afterwards. The delays come from the built-in
// programme unless the caller passes its own, and no state is kept between calls.
std::vector<int> BuiltInDelays() {
  std::vector<int> delays;
  for (const QString& line : Programme::BuiltInLines()) {
    delays.push_back(ParseProgrammeLine(line).delay);
  }
  return delays;
}

// The index of the first arrival of the last run: its examiner start, the
// first of the last two "1/N" that follow each other (the start, then the
// first stimulus), or the first "1/N" after a higher step.
std::size_t LastRunStart(const std::vector<ProgressArrival>& a) {
  std::size_t start = 0;
  // Later matches overwrite earlier ones, so the whole list is scanned. For steps 1, 1, 2, 1, 1, 2
  // the drop at index 3 sets start to 3, and index 4 leaves it there because a[2] is 2.
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (a[i].step == 1 && a[i - 1].step != 1) {
      start = i;
    } else if (a[i].step == 1 && a[i - 1].step == 1 && i >= 2 && a[i - 2].step == 1) {
      // Three starts in a row: a run stopped before its first stimulus.
      start = i - 1;
    }
  }
  return start;
}

QString Ms(double ms) { return QLocale(QLocale::French, QLocale::France).toString(ms, 'f', 1); }

}  // namespace

bool OnsetInterval::off() const { return counted() && std::abs(offsetMs()) > kOnsetToleranceMs; }

const OnsetInterval* TimingNote::worst() const {
  const OnsetInterval* worst = nullptr;
  for (const OnsetInterval& i : intervals) {
    // Sizes are compared without their sign, so an early arrival can be the worst; on a tie the
    // first one stays.
    if (i.counted() && (!worst || std::abs(i.offsetMs()) > std::abs(worst->offsetMs()))) {
      worst = &i;
    }
  }
  return worst;
}

QString TimingNote::Text() const {
  const OnsetInterval* w = worst();
  if (!w) {
    return QStringLiteral(
        "Cadence non mesurée : la console n’a reçu aucun intervalle entre stimuli de ce passage.");
  }
  const QString signedWorst =
      (w->offsetMs() > 0 ? QStringLiteral("+") : QString()) + Ms(w->offsetMs());
  if (!warn()) {
    return QStringLiteral(
               "Cadence vérifiée par la console : %1 intervalles entre stimuli, écart maximal %2 "
               "ms (tolérance %3 ms).")
        .arg(countedCount)
        .arg(signedWorst, Ms(kOnsetToleranceMs));
  }
  // Each arg() fills the lowest-numbered marker left, so the calls must keep the order of the
  // markers; the call with two values fills %4 and %5.
  return QStringLiteral(
             "ATTENTION : %1 entre stimuli sur %2 %3 de plus de %4 ms du programme (jusqu’à %5 "
             "ms au stimulus %6) : poste chargé ou défaillant, vérifier ce passage avant de se "
             "fier à son verdict.")
      .arg(offCount > 1 ? QStringLiteral("%1 intervalles").arg(offCount)
                        : QStringLiteral("1 intervalle"))
      .arg(countedCount)
      .arg(offCount > 1 ? QStringLiteral("s’écartent") : QStringLiteral("s’écarte"))
      .arg(Ms(kOnsetToleranceMs), signedWorst)
      .arg(w->toStep);
}

TimingNote CheckOnsets(const std::vector<ProgressArrival>& arrivals) {
  return CheckOnsets(arrivals, BuiltInDelays());
}

TimingNote CheckOnsets(const std::vector<ProgressArrival>& arrivals,
                       const std::vector<int>& delaysMs) {
  TimingNote note;
  const int stepCount = static_cast<int>(delaysMs.size());
  const auto wait = [&](int step) {
    return ::condora::ChronoscopeRun::kBaseWaitMs + delaysMs[static_cast<std::size_t>(step - 1)];
  };
  for (std::size_t i = LastRunStart(arrivals) + 1; i < arrivals.size(); ++i) {
    const ProgressArrival& from = arrivals[i - 1];
    const ProgressArrival& to = arrivals[i];
    // wait() indexes the delays by step - 1, so a pair with a step outside the programme must be
    // dropped before it.
    if (to.step < 1 || to.step > stepCount || from.step < 1 || from.step > stepCount) {
      continue;
    }
    OnsetInterval interval;
    interval.toStep = to.step;
    if (from.step == 1 && to.step == 1) {
      interval.fromStart = true;
      interval.expectedMs = wait(1);
    } else if (to.step > from.step) {
      interval.skipped = to.step - from.step - 1;
      // The wait of each missing step is added too: from 1 to 3, with delays of 300 and 400, the
      // expected time is 3300 + 3400 = 6700 ms.
      for (int s = from.step + 1; s <= to.step; ++s) {
        interval.expectedMs += wait(s);
      }
    } else {
      continue;  // a repeated message: no interval to measure
    }
    interval.observedMs = static_cast<double>(to.arrivalUs - from.arrivalUs) / 1000.0;
    note.offCount += interval.off();
    note.countedCount += interval.counted();
    note.intervals.push_back(interval);
  }
  return note;
}

}  // namespace condora::report
