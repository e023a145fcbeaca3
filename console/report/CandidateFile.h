// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>
#include <QStringList>

#include "console/Records.h"
#include "console/report/ReportData.h"

namespace condora::report {

// Everything the centre holds about one candidate, for their own request:
// their identity, every session with every run and its figures (CSV), each
// session's report as PDF, the remarks and additions, the journal's rows
// about them, and a short French text that says what each file holds. The
// folder is made readable by its user only, each file likewise. The export
// is written to the journal before anything leaves the records, and nothing
// is written when it cannot be.
//
// In two steps: what reads the records (on the records' reader thread),
// then the reports drawn as PDF (on the thread that draws the charts).
struct CandidateFile {
  QString folder;
  QString candidateName;  // "Anne DUPRÉ"
  std::vector<SessionData> sessions;
  // The sessions with no report kept at their close (open, or closed before
  // reports were kept): theirs is drawn from the records.
  std::vector<size_t> drawn;
  QStringList reports;  // the reports' file names, each session's
  QStringList written;  // the files written so far
};
// Writes the journal row, the CSV files, the reports kept at each close
// and the journal's copy; what the second step needs, or nothing with the
// reason in French.
std::optional<CandidateFile> StartCandidateFile(console::Records& records, qint64 candidateId,
                                                const QString& folder, QString* error);
// Draws the reports of the sessions that have none kept, and writes the
// text that says what each file holds; every file written, or nothing with
// the reason in French.
std::optional<QStringList> FinishCandidateFile(CandidateFile file, const CentreInfo& centre,
                                               QString* error);

// The text that says what each file of a candidate's file holds.
QString CandidateFileReadMe(const QString& candidateName, const QDateTime& madeAt,
                            const QStringList& reports);

inline const QString kReadMeFile = QStringLiteral("LISEZMOI.txt");
// A session's report in a candidate's file: "rapport-seance-12.pdf".
QString ReportFileName(qint64 sessionId);

}  // namespace condora::report
