// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "console/Records.h"
#include "console/norms/LocalNorms.h"

namespace condora::console {

// The local norms worked out straight from every stored run, by one
// statement per test that finds each session's retained run and each
// candidate's latest session with window functions: what the membership
// tables must always agree with on records the console wrote, and the
// measure they are timed against. Not used by the console.

// The statements: the members of a test's reference groups (bound: the
// test), and the ranking of one figure pair among one group (bound: the
// test, the licence group, the candidate left out, the first figure twice,
// the second twice, the age band).
QString ReferenceMembersSql();
QString ReferenceRankSql();

// RankSession and NormTable, by those statements.
std::vector<ScoreRank> ReferenceRankSession(const Records& records, qint64 sessionId);
std::optional<std::vector<NormQuantiles>> ReferenceNormTable(const Records& records,
                                                             QString* error);

}  // namespace condora::console
