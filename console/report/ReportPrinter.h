// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <functional>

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

// Opens the system's print dialog for the report, without a nested event
// loop, and prints it once the examiner accepts; `done` receives true once
// printed, false when the dialog was cancelled.
void PrintReport(QWidget* parent, const SessionData& session, std::function<void(bool)> done);

}  // namespace condora::report
