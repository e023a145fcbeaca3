// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QTimeZone>

#include "console/report/ReportData.h"
#include "tests/chronoscope/ChronoscopeRun.h"
#include "tests/chronoscope/Programme.h"

namespace condora::report {

// A whole closed session as a centre would keep it, for tests and sample
// pages: all four tests, a wrong key at step 6 and a miss at step 11 of the
// chronoscope, printed 25 minutes after it opened.
// `lateMs` delays the stimulus of `lateStep` (and, since the station times each
// wait from the last stimulus, every stimulus after it) as a busy station
// would.
inline SessionData SampleSession(int lateStep = 0, double lateMs = 0) {
  SessionData s;
  s.id = 42;
  s.centre = {QStringLiteral("Centre d’examen psychotechnique de Lyon-Gerland"),
              QStringLiteral("12, rue de l’Université\n69007 Lyon")};
  s.candidate = {QStringLiteral("Lefèvre"),
                 QStringLiteral("Élodie"),
                 QDate(1998, 3, 14),
                 QStringLiteral("PSY-2026-0815"),
                 true,
                 true};
  s.examiner = QStringLiteral("M. Durand");
  s.station = QStringLiteral("Poste 2");
  const QDateTime start(QDate(2026, 12, 21), QTime(9, 30), QTimeZone::systemTimeZone());
  s.openedAt = start;
  s.remarks = QStringLiteral("Candidate attentive ; lunettes portées pendant les tests.");

  ChronoscopeRun chrono;
  chrono.taken = {start.addSecs(70), s.station, {}, 1, {}, start.addSecs(10), {}, {}, true};
  const auto& lines = Programme::BuiltInLines();
  double sum = 0;
  int correct = 0;
  std::int64_t t = 1'000'000'000;  // the start's arrival, in microseconds
  chrono.progress.push_back({1, t});
  for (int k = 1; k <= static_cast<int>(lines.size()); ++k) {
    const action a = ParseProgrammeLine(lines[static_cast<std::size_t>(k - 1)]);
    ChronoscopeStep step;
    step.step = k;
    step.stimulus = a.stimulus;
    if (k == 6) {
      step.wrongKey = true;
    } else if (k == 11) {
      step.missed = true;
    } else {
      step.reactionMs = 250.0 + 11.0 * ((k * 7) % 13);
      sum += *step.reactionMs;
      ++correct;
    }
    chrono.steps.push_back(step);
    // Jitter under a millisecond, as a healthy station on a quiet network.
    t += (::condora::ChronoscopeRun::kBaseWaitMs + a.delay) * 1000 + (k % 3) * 300;
    if (k == lateStep) {
      t += static_cast<std::int64_t>(lateMs * 1000);
    }
    chrono.progress.push_back({k, t});
  }
  chrono.mean = static_cast<int>(sum / correct);
  chrono.additions = 1;
  chrono.missed = 1;
  chrono.errors = 2;
  chrono.deviation = 38.47;
  s.chronoscope = chrono;

  s.vcm = VcmRun{
      {start.addSecs(300), s.station, {}, 2, {}, start.addSecs(250), {}, {}, true}, 3, 1, 47};

  VoitureRun voiture;
  voiture.taken = {start.addSecs(600), s.station, {}, 3, {}, start.addSecs(545), {}, {}, true};
  voiture.durationMs = 50'021;
  double off1 = 0, off2 = 0;
  int exits1 = 0, exits2 = 0;
  for (int second = 1; second <= 50; ++second) {
    if (second % 7 == 0) {
      ++exits1;
    }
    if (second % 4 == 0 && second > 8) {
      ++exits2;
    }
    if (exits1 > 0 && second % 7 < 2) {
      off1 += 250;
    }
    if (exits2 > 0 && second % 4 == 0) {
      off2 += 250;
    }
    VoitureSecond r;
    r.second = second;
    r.exitsCar1 = exits1;
    r.exitsCar2 = exits2;
    r.exitsBoth = exits1 + exits2;
    r.meanCar1 = off1 / std::max(exits1, 1);
    r.meanCar2 = off2 / std::max(exits2, 1);
    r.meanBoth = (off1 + off2) / std::max(exits1 + exits2, 1);
    voiture.seconds.push_back(r);
  }
  voiture.exits = exits1 + exits2;
  voiture.exitTime = static_cast<int>(off1 + off2) / std::max(voiture.exits, 1);
  s.voiture = voiture;

  s.lahy = LahyRun{{start.addSecs(900), s.station, {}, 4, {}, start.addSecs(840), {}, {}, true},
                   3,
                   1.2,
                   0.4,
                   61.3};
  s.closedAt = start.addSecs(1200);
  s.printedAt = start.addSecs(1500);
  return s;
}

}  // namespace condora::report
