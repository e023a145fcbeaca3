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

#include "console/Records.h"
#include "console/report/ReportData.h"

namespace condora::report {

// The exports of the records as CSV that a spreadsheet opens as it is on a
// double-click: UTF-8 with a byte-order mark, CRLF line ends, a field quoted
// when it holds a separator, a quote or a line end, dates and times in ISO
// 8601. A French spreadsheet takes semicolons between fields and a decimal
// comma (the default); scripts may ask for commas and a decimal point.
enum class CsvDialect {
  kFrench,  // "309;12,50"
  kPoint,   // "309,12.50"
};

// A number with `decimals` places, its decimal mark the dialect's.
QString CsvNumber(double value, int decimals, CsvDialect dialect);

// One field as written: quoted when it must be. A text that a spreadsheet
// would take for a formula (starting with =, +, -, @, a tab or a carriage
// return) is led by an apostrophe, so that opening the file never runs it.
QByteArray CsvField(const QString& text, CsvDialect dialect = CsvDialect::kFrench);
// A whole row, CRLF included.
QByteArray CsvRow(const QStringList& fields, CsvDialect dialect = CsvDialect::kFrench);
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
CsvExport ExportSessions(const std::vector<SessionData>& sessions, const DateRange& range = {},
                         CsvDialect dialect = CsvDialect::kFrench);

// The file names that an export writes in its folder.
inline const QString kResultsFile = QStringLiteral("resultats.csv");
inline const QString kStepsFile = QStringLiteral("etapes.csv");
inline const QString kCandidateFile = QStringLiteral("candidat.csv");
inline const QString kSessionsFile = QStringLiteral("seances.csv");
inline const QString kRemarkAdditionsFile = QStringLiteral("observations_ajoutees.csv");
inline const QString kStoredReportsFile = QStringLiteral("rapports.csv");

struct CsvFile {
  QString name;
  QByteArray bytes;
};

// Everything kept on one candidate (for a right-of-access request), one
// table per file so that each opens as it is: their identity, their sessions,
// the remarks added after a close, every run of every session (the retained
// ones marked), every step of those runs, and the report kept at each
// session's close (its PDF, and a table of their dates and digests).
std::vector<CsvFile> ExportCandidate(const CandidateInfo& candidate,
                                     const std::vector<SessionData>& sessions,
                                     const std::vector<console::StoredReport>& reports = {});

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
                          const std::vector<SessionData>& sessions,
                          const std::vector<console::StoredReport>& reports, QString* error);

// Writes the two files of ExportSessions into `folder` (created if need be).
bool WriteCsvExport(const QString& folder, const std::vector<SessionData>& sessions,
                    const DateRange& range, CsvDialect dialect, QString* error);

}  // namespace condora::report
