// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "console/Derivation.h"
#include "console/Records.h"

namespace condora::console {

// What the session view shows of one test.
struct TestView {
  // The figures of the run under way or of the last one, as they arrived.
  QString live;
  // False when `live` belongs to a run that is over or whose messages have
  // stopped coming: shown as such, never as current.
  bool liveIsCurrent = false;
  // The scores once the test has completed ("Moyenne : 312 ms · erreurs : 2").
  QString scores;
  // Each chronoscope step's reaction time, recovered from the running means.
  QString steps;
  // "faible", "correct", "élevé", or empty.
  QString level;
  QString verdict;
  // Where the scores read from the messages may differ from the station's.
  QString note;
  // The session's other runs of the test, one line each with its figures.
  QStringList otherRuns;
  // How the latest run was started, when said ("Passage n° 3 : reprise —
  // consigne mal comprise").
  QString start;
};

// Everything the session view shows, rebuilt from the records and the
// messages as they come.
struct SessionView {
  QString candidate;   // "DUPONT Marie, née le 03/05/1990, dossier 2024-117"
  QString categories;  // "Permis : véhicules légers et lourds"
  QString examiner;
  QString station;
  QString opened;                 // local date and time
  QString closed;                 // empty while open
  std::array<TestView, 4> tests;  // indexed by TestId
  QString conclusion;
  // A run that was started but whose first message has not come in time,
  // with what the examiner can do; a records write that failed.
  QString warning;
  bool readOnly = false;
  // The coordination test's exit sound, as the console's commands left it.
  bool exitSoundOn = true;
};

// The view of a session: its candidate, each test's latest run and latest
// scores, the verdicts and conclusion by the station's own rules. The run in
// progress is shown as current only when `figuresCurrent`. `interpreted`,
// when given, is the derivation's Interpret() worked out already.
SessionView BuildSessionView(const Session& session, const std::optional<Candidate>& candidate,
                             const SessionDerivation& derivation, bool figuresCurrent,
                             const QString& warning, bool readOnly,
                             const Interpretation* interpreted = nullptr);

}  // namespace condora::console
