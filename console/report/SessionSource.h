// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "console/records/Records.h"
#include "console/report/Csv.h"
#include "console/report/ReportData.h"

namespace condora::report {

// One session's data for the report and the exports, from the console's
// records: the session, its candidate, each test's latest complete run, and
// the arrival times of the chronoscope's progress messages from the raw log.
SessionData MakeSessionData(const console::Session& session, const console::Candidate& candidate,
                            const std::vector<console::StoredRun>& runs,
                            const std::vector<console::RawEntry>& rawLog);

// The same, read from the records; nothing, with the reason in French, when
// there is no such session.
std::optional<SessionData> LoadSession(const console::Records& records, qint64 sessionId,
                                       QString* error);

// Every session with a result in `range` (all when it has no bounds), oldest
// first.
// Nothing, with the reason in `error`, when the records cannot be read.
std::vector<SessionData> LoadSessions(const console::Records& records, const DateRange& range,
                                      QString* error = nullptr);

// Every session of one candidate, oldest first. Nothing, with the reason in
// `error`, when the records cannot be read.
std::vector<SessionData> LoadCandidateSessions(const console::Records& records, qint64 candidateId,
                                               QString* error = nullptr);

// A session opened before the centre was named in the settings takes the
// centre as the settings name it now (at print time); one that has its own
// keeps it.
void UseCentreWhenNone(SessionData& session, const CentreInfo& current);

// A candidate as the exports name them.
CandidateInfo MakeCandidateInfo(const console::Candidate& candidate);

}  // namespace condora::report
