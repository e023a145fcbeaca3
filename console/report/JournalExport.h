// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "console/records/Journal.h"

namespace condora::report {

// The journal as a CSV file that a spreadsheet opens as it is, in the
// exports' form: one row per action, oldest first. A row whose candidate was
// erased says so and names nobody.
QByteArray JournalCsv(const std::vector<console::JournalRow>& rows);

// The journal's file in a candidate's own file.
inline const QString kJournalFile = QStringLiteral("journal.csv");

}  // namespace condora::report
