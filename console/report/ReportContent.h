// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <array>
#include <vector>

#include "console/report/ReportData.h"

namespace condora::report {

// The candidate's report as texts, before anything is drawn: what the page,
// the print-out and the session view show, in the order they show it.

struct ReportLine {
  QString label;
  QString value;
};

struct TestSection {
  QString title;
  bool taken = false;
  QString takenAt;  // date and time, or empty when not taken
  QString station;
  std::vector<ReportLine> scores;  // each value with its unit
  QString level;                   // the retained level, or empty when the station gives none
  QString verdict;                 // the results window's sentence, or why there is none
  bool stationVerdict = false;     // verdict is the results window's own sentence
  std::vector<QString> notes;
  bool warning = false;  // a note casts doubt on this run
  // Beside the verdict: validity flags (printed in red), local ranks and
  // the previous session.
  QStringList flags;
  QStringList ranks;
  QString history;
  // The session's other runs of this test, one line each with its figures
  // ("Passage n° 2, 21/12/2026 à 09:20, terminé, remplacé par un passage
  // suivant : 515 ms, 6 erreurs").
  std::vector<QString> otherRuns;
};

enum SectionIndex { kChronoscopeSection, kVcmSection, kVoitureSection, kLahySection };

struct ReportContent {
  QString title;
  // "PROVISOIRE" with its reason on every page of an open session's report;
  // empty once the session is closed.
  QString provisional;
  // A stored report printed again: "DUPLICATA" with the dates of the
  // report and of this print, on every page; and, when today's records
  // would give other figures, which (at the top of the first page).
  QString duplicate;
  QString duplicateDifferences;
  QString printed;  // "Imprimé le 21/12/2026 à 11:02"
  // Who and which session, at the foot of every page beside its number:
  // "DUPRÉ Jean · dossier F-77 · séance n° 12".
  QString pageIdentity;
  QString station;  // where the session was held, once
  QString centreName;
  QString centreAddress;
  std::vector<ReportLine> candidate;
  QString examiner;
  QString session;  // session number and date
  // In the results window's order: chronoscope, VCM, coordination, Lahy.
  std::array<TestSection, 4> tests;
  QString conclusion;
  bool stationConclusion = false;  // the results window's own conclusion
  QString disclaimer;
  QString remarksLabel;
  QString remarks;
  // Remarks written after the close, each with its date, below the original.
  std::vector<ReportLine> remarkAdditions;
  // Remarks added after a stored report was made, printed after it.
  QString addendumTitle;
  std::vector<ReportLine> addendum;
  QString signature;           // the examiner's
  QString candidateSignature;  // the candidate's, beside it
  QString unitsNote;
};

// The report of one session, its numbers, dates and times in French. The
// print date is the session's `printedAt`, or none when it is not set.
ReportContent BuildReport(const SessionData& session);

}  // namespace condora::report
