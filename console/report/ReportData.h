// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace condora::report {

// One session's data as the report, the plots and the exports read it: who,
// where, when, each test's retained run (its last completed one) with its
// figures, and the session's other runs of each test. Filled
// from the console's records; plain values, so the rules below are tested on
// hand-made sessions.

struct CentreInfo {
  QString name;
  QString address;  // may hold several lines
};

struct CandidateInfo {
  QString surname;
  QString firstName;
  QDate birthDate;
  QString fileNumber;
  bool lightVehicles = false;
  bool heavyVehicles = false;
};

// Where and when one test was taken.
struct TakenOn {
  QDateTime at;     // when its result arrived
  QString station;  // the station's name in the console
  // Why a score recovered from the messages may differ from the station's
  // own, in French; empty when it is certain.
  QStringList cautions;
  int number = 0;  // its place among the session's runs, from 1; 0 when unknown
  // How a run that is not the retained one ended, in French ("arrêté avant la
  // fin, non noté", "terminé, remplacé par un passage suivant"); empty for
  // the retained run.
  QString state;
  bool complete() const { return state.isEmpty(); }
  // When it began: what the report and the session view list it by; when
  // null, `at` stands for it.
  QDateTime startedAt;
  // Why a completed run cannot be trusted, in French; empty when it can.
  QStringList flags;
  // How it was started, when said: "reprise — consigne mal comprise",
  // "lancé depuis le poste".
  QString start;
  // The run reached its end: its figures are the station's, whether it is
  // the retained run or one a later run replaced.
  bool completed = false;
};

// One chronoscope step as the console recovered it from the run's messages.
struct ChronoscopeStep {
  int step = 0;                      // 1-based
  QString stimulus;                  // "Voyant" or "Son"
  std::optional<double> reactionMs;  // a correct answer's time
  bool wrongKey = false;
  bool missed = false;
  // A step of the programme whose statistics never reached the console (it
  // was down or cut off then): no figure, and not counted as an answer.
  bool notReceived = false;
};

// The arrival of one "chrononext" message: the step it announces and when the
// console received the bytes that completed it.
struct ProgressArrival {
  int step = 0;
  std::int64_t arrivalUs = 0;  // microseconds on any monotonic base
};

struct ChronoscopeRun {
  TakenOn taken;
  int mean = 0;    // ms, truncated as the station deposits it
  int errors = 0;  // additions + missed
  int additions = 0;
  int missed = 0;
  double deviation = 0;
  std::vector<ChronoscopeStep> steps;
  std::vector<ProgressArrival> progress;  // in order of arrival
};

struct VcmRun {
  TakenOn taken;
  int errors = 0;     // the deposited score: every wrong mark, omissions once more
  int omissions = 0;  // of which present categories left unticked
  int seconds = 0;
};

// One coordination report, sent every second of a run.
struct VoitureSecond {
  int second = 0;                                   // 1 for the first report
  double meanCar1 = 0, meanCar2 = 0, meanBoth = 0;  // ms per exit
  int exitsCar1 = 0, exitsCar2 = 0, exitsBoth = 0;
};

struct VoitureRun {
  TakenOn taken;
  int exits = 0;     // deposited: both cars
  int exitTime = 0;  // deposited: ms per exit
  std::vector<VoitureSecond> seconds;
  // From the console's "govoiture" to the station's "vtrfin" as the console
  // saw them; nothing when the run was started elsewhere.
  std::optional<double> durationMs;
};

struct LahyRun {
  TakenOn taken;
  int errors = 0;
  double errorTime = 0;
  double meanErrorTime = 0;
  double totalTime = 0;  // deposited truncated as the Lahy time
};

// One completed run's scores as the station's results record takes them
// (the VCM test has one).
struct Deposit {
  enum Test { kLahy, kVoiture, kChronoscope, kVcm };
  Test test = kLahy;
  int first = 0;
  int second = 0;
};

// What is printed beside a test's verdict, which it leaves as the station
// computed it: the retained run's validity flags, the local ranks of its
// scores, and the previous closed session's figures and level.
struct TestNotes {
  QStringList flags;  // "Résultat douteux : …", one per flag
  QStringList ranks;  // one line per deposited score
  QString history;    // empty when there is no previous session
  bool empty() const { return flags.isEmpty() && ranks.isEmpty() && history.isEmpty(); }
};

// A remark written after the session was closed: the original ones stay as
// they were, and each addition keeps its date.
struct RemarkAddition {
  QDateTime at;  // UTC
  QString text;
};

// The runs of each test other than the retained one, in the order they came:
// earlier completed runs, runs stopped before their end, trials.
struct OtherRuns {
  std::vector<ChronoscopeRun> chronoscope;
  std::vector<VcmRun> vcm;
  std::vector<VoitureRun> voiture;
  std::vector<LahyRun> lahy;
};

// A closed session's report printed again from what was stored at its
// close: a duplicate, with the date of this print and what today's records
// would now give otherwise.
struct Reprint {
  QDateTime madeAt;  // when the stored report was made
  QString digest;    // of what was stored
  // The parts of the report that today's records would give otherwise, in
  // French ("Chronoscope : rangs locaux"); empty when they give the same.
  QStringList differences;
};

struct SessionData {
  std::int64_t id = 0;
  CentreInfo centre;
  CandidateInfo candidate;
  QString examiner;
  QString station;  // where the session was opened
  QDateTime openedAt;
  QDateTime closedAt;  // null while the session is open: its report is provisional
  bool closed() const { return closedAt.isValid(); }
  QString remarks;  // the examiner's free remarks
  std::vector<RemarkAddition> remarkAdditions;
  // When the report is printed; the printing code sets it to now when null.
  QDateTime printedAt;
  std::optional<ChronoscopeRun> chronoscope;
  std::optional<VcmRun> vcm;
  std::optional<VoitureRun> voiture;
  std::optional<LahyRun> lahy;
  OtherRuns others;
  // Every completed run's scores in the order they came, over which the
  // results window's verdicts are replayed as the station would; when empty,
  // the runs above alone.
  std::vector<Deposit> deposits;
  // Per test, in the results window's order (chronoscope, VCM,
  // coordination, Lahy); none when they were not worked out.
  std::optional<std::array<TestNotes, 4>> notes;
  // Set when this is a stored report printed again.
  std::optional<Reprint> reprint;
  // Remarks added after the stored report was made, printed after it.
  std::vector<RemarkAddition> addendum;
};

}  // namespace condora::report
