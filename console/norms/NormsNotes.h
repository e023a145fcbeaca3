// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>
#include <QStringList>

#include <array>

#include "console/records/Records.h"
#include "console/report/ReportData.h"

namespace condora::console {

// What the session view and the report print beside a test's verdict
// (indexed by TestId, the report's order too).
using report::TestNotes;

// A test's deposited figures in words ("moyenne 312 ms, 2 erreurs").
QString DepositText(TestId test, const Deposit& deposit);

// The notes of each test of a session (indexed by TestId), read from the
// records: may take a while on a large centre, so not on a window's thread.
std::array<TestNotes, 4> NotesOfSession(const Records& records, qint64 sessionId);

}  // namespace condora::console
