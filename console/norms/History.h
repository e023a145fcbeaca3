// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "console/derivation/Derivation.h"
#include "console/records/Records.h"

namespace condora::console {

// What a closed or open session gives for each test: the retained run's
// deposit (the latest completed run) and the level the station's rules give
// it (0 none, 1 weak, 2 correct, 3 high).
struct SessionLevels {
  Session session;
  std::array<std::optional<Deposit>, 4> deposits;  // indexed by TestId
  std::array<int, 4> levels{};
};
SessionLevels LevelsOf(const Session& session, const std::vector<StoredRun>& runs);

// The change from one level to the next, in words: "en progrès", "stable",
// "en recul"; empty when either has no level.
QString LevelChange(int before, int now);

// One test of a session beside the same test of the candidate's previous
// closed session that took it.
struct TestHistory {
  TestId test = TestId::kChronoscope;
  std::optional<Deposit> today;
  int todayLevel = 0;
  std::optional<Session> previous;  // none: no earlier closed session took it
  std::optional<Deposit> before;
  int beforeLevel = 0;
  QString change;
};

// For each test, the session's figures beside those of the previous closed
// session of the same candidate (opened before it) that completed the test.
std::array<TestHistory, 4> HistoryOf(const Records& records, const Session& session);

// The levels of many sessions at once, read in one statement (the past
// sessions' list); in the order of `sessions`.
std::vector<SessionLevels> LevelsOfSessions(const Records& records,
                                            const std::vector<Session>& sessions);

// Every session of a candidate, oldest first, with each test's level.
std::vector<SessionLevels> CandidateHistory(const Records& records, qint64 candidateId);

}  // namespace condora::console
