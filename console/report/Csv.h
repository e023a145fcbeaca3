// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QDate>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "console/report/ReportData.h"

namespace condora::report {

// The exports of the records as CSV that a spreadsheet opens as it is: UTF-8
// with a byte-order mark, commas between fields, CRLF line ends, a field
// quoted when it holds a comma, a quote or a line end, numbers with a point
// whatever the locale, dates and times in ISO 8601.

// One field as written: quoted when it must be. A text that a spreadsheet
// would take for a formula (starting with =, +, -, @, a tab or a carriage
// return) is led by an apostrophe, so that opening the file never runs it.
QByteArray CsvField(const QString& text);
// A whole row, CRLF included.
QByteArray CsvRow(const QStringList& fields);
// The byte-order mark that tells a spreadsheet the file is UTF-8.
QByteArray CsvStart();

// The columns of the two files.
QStringList ResultColumns();
QStringList StepColumns();

// Which results to export: those taken from `from` to `to` included (local
// dates); no bound when not given.
struct DateRange {
  std::optional<QDate> from, to;
  bool Holds(const QDateTime& at) const;
};

struct CsvExport {
  QByteArray results;  // one row per test result
  QByteArray steps;    // one row per chronoscope step and per coordination second
};
CsvExport ExportSessions(const std::vector<SessionData>& sessions, const DateRange& range = {});

// The file names that an export writes in its folder.
inline const QString kResultsFile = QStringLiteral("resultats.csv");
inline const QString kStepsFile = QStringLiteral("etapes.csv");
inline const QString kCandidateFile = QStringLiteral("candidat.csv");
inline const QString kSessionsFile = QStringLiteral("seances.csv");
inline const QString kRemarkAdditionsFile = QStringLiteral("observations_ajoutees.csv");

struct CsvFile {
  QString name;
  QByteArray bytes;
};

// Everything kept on one candidate (for a right-of-access request), one
// table per file so that each opens as it is: their identity, their sessions,
// the remarks added after a close, every run of every session (the retained
// ones marked) and every step of those runs.
std::vector<CsvFile> ExportCandidate(const CandidateInfo& candidate,
                                     const std::vector<SessionData>& sessions);

// Writes a file at `path`, readable by its owner only, replacing it whole or
// not at all: `write` fills it, and false from it (or a failed write) keeps
// what was there. On failure `error` says why, in French.
bool WritePrivateFile(const QString& path, const std::function<bool(QIODevice&)>& write,
                      QString* error);
bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString* error);

// Creates `folder` if need be, readable by its owner only when made here.
bool MakePrivateFolder(const QString& folder, QString* error);

// Writes the files of ExportCandidate into `folder` (created if need be).
bool WriteCandidateExport(const QString& folder, const CandidateInfo& candidate,
                          const std::vector<SessionData>& sessions, QString* error);

// Writes the two files of ExportSessions into `folder` (created if need be).
bool WriteCsvExport(const QString& folder, const std::vector<SessionData>& sessions,
                    const DateRange& range, QString* error);

}  // namespace condora::report
