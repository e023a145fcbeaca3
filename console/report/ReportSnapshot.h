// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include "console/Records.h"
#include "console/report/ReportData.h"

namespace condora::report {

// A closed session's report is kept as it was made at the close: the
// session's data as the report read it then (its figures, ranks with their
// n, history, flags, remarks), written out whole so that a later print
// draws the same page from it whatever the records hold by then.

// The data in a stable text form (JSON), every field the report prints.
QByteArray SnapshotOf(const SessionData& session);
// The data read back; nothing, with a French message, when the text is not
// a snapshot this program wrote.
std::optional<SessionData> SessionFromSnapshot(const QByteArray& snapshot, QString* error);

// What the report would print otherwise today: the parts of `stored`'s
// report that `today`'s differ in, in French ("Chronoscope : rangs
// locaux"), in the report's order; empty when they print the same figures.
QStringList ReportDifferences(const SessionData& stored, const SessionData& today);

// The stored report to print again at `now`: `stored` as it was, marked a
// duplicate, with what `today`'s records would change and the remarks added
// since the report was made.
SessionData DuplicateOf(SessionData stored, const QDateTime& madeAt, const QString& digest,
                        const SessionData& today, const QDateTime& now);

// What a closed session prints from its stored report at `now`: the report
// as it was made (its first print, the original) until it has been given
// out, a duplicate of it after; remarks added since it was made follow it
// as an addendum. Nothing, with a French message, when the
// stored report fails its digest or cannot be read: a report that cannot be
// vouched for is not printed in its place.
struct ClosedReport {
  SessionData data;
  bool original = false;  // the first print: noted as given out once printed
  // Nothing was added since: the stored PDF itself is the report.
  bool asStored = false;
};
std::optional<ClosedReport> ClosedReportToPrint(const console::StoredReport& stored,
                                                const SessionData& today, const QDateTime& now,
                                                QString* error);

}  // namespace condora::report
