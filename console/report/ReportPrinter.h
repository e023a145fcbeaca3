// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <functional>

#include "console/Records.h"
#include "console/report/ReportData.h"
#include "console/report/ReportPage.h"

class QPagedPaintDevice;
class QWidget;

namespace condora::report {

// Lays out and paints one session's report, with its plots, on an A4 device.
PageLayout PaintReport(const SessionData& session, QPagedPaintDevice& device);

// Writes the report as a PDF at `path`, readable by its owner only. The file
// is replaced whole or not at all: on failure `error` says why (in French)
// and whatever was at `path` is kept.
bool WriteReportPdf(const SessionData& session, const QString& path, QString* error);

// The report as PDF bytes.
QByteArray ReportPdf(const SessionData& session);

// A closed session's report as it stands at `at`, to store: `session` (its
// figures, notes and centre as they are now) written out, and the PDF of it
// dated `at`.
console::StoredReport MakeStoredReport(const SessionData& session, const QDateTime& at);

// Writes the report of the session whose data today is `today` as a PDF at
// `path`: an open session's as it stands, a closed one's from its stored
// report (made and stored now when it has none): the stored PDF itself the
// first time, a duplicate after. On the records' own thread.
bool WriteSessionReport(console::Records& records, const SessionData& today, const QString& path,
                        const QDateTime& now, QString* error);

// Opens the system's print dialog for the report, without a nested event
// loop, and prints it once the examiner accepts. Printed to a PDF file, the
// report is written as WriteReportPdf writes it, readable by its owner
// only.
// `done` receives true once printed; false with an empty message when the
// examiner cancelled, with the reason when the file could not be written.
void PrintReport(QWidget* parent, const SessionData& session,
                 std::function<void(bool, const QString&)> done);

}  // namespace condora::report
