// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <set>
#include <vector>

#include "console/Derivation.h"
#include "console/Records.h"
#include "console/norms/Bands.h"

namespace condora::console {

// The local norms' reference groups are kept in the records as a table of
// members, one row per test and candidate (their licence group, their age
// band, the two figures, the session's date), rewritten for a candidate in
// the transaction that changes what their membership depends on. A rank is
// then a few indexed reads, whatever the size of the centre: the members of
// each group are also counted by value of each figure (a group holds
// thousands of candidates but a few hundred distinct figures), so that
// those who did worse are a sum over the values above the candidate's.
//
// Only what the console itself could have written enters a group: figures a
// station can send, a birth date and licence categories as the console
// writes them, a session date it can read. What else is stored (by another
// program, a hand-made edit, a damaged import) is kept out, and counted.

// Why a candidate's result of a test is kept out of its group.
enum class LeftOutReason {
  kScore,        // a retained run with figures no station can send
  kSessionDate,  // a retained run of a session whose date cannot be read
  kBirthDate,    // the candidate's birth date cannot be read
  kCategories,   // the candidate's licence categories are none the console writes
};
inline constexpr std::array<LeftOutReason, 4> kAllLeftOutReasons{
    LeftOutReason::kScore, LeftOutReason::kSessionDate, LeftOutReason::kBirthDate,
    LeftOutReason::kCategories};
// The key stored and exported ("valeur_hors_bornes", ...), and back.
QByteArray LeftOutReasonKey(LeftOutReason reason);
std::optional<LeftOutReason> LeftOutReasonFromKey(const QByteArray& key);
// "3 passages aux valeurs qu’aucune station ne peut envoyer", ...
QString LeftOutReasonText(LeftOutReason reason, int count);

// The range of a deposit's figure that a station can send, from the bounds
// of its messages: the chronoscope's mean within the reaction window and its
// errors within the programme's steps, the VCM's errors and omissions within
// its pictures' categories, the coordination's exits and off-road time, the
// Lahy test's time and errors.
struct ScoreRange {
  int low = 0;
  int high = 0;
};
ScoreRange DepositRange(TestId test, bool first);
// A figure as the records hold it: a whole number within its range.
std::optional<int> StoredScore(const QVariant& value, TestId test, bool first);

// A date column ('YYYY-MM-DD') and the candidate's categories as the console
// writes them; nothing for anything else.
std::optional<QDate> StoredDate(const QVariant& value);
std::optional<Categories> StoredCategories(const QVariant& value);

// One retained-run candidate as read from the records: a completed, scored
// run of a closed session of the candidate.
struct NormRunFacts {
  qint64 sessionId = 0;
  qint64 openedMs = 0;
  QVariant openedDate;
  QVariant test;  // the test's key
  int number = 0;
  QVariant first, second;
  QVariant validity;
};

struct NormMember {
  TestId test = TestId::kChronoscope;
  qint64 sessionId = 0;
  LicenceGroup licence = LicenceGroup::kLight;
  AgeBand band = AgeBand::kNone;
  int first = 0;
  int second = 0;
  QDate date;
};

struct NormLeftOut {
  TestId test = TestId::kChronoscope;
  LeftOutReason reason = LeftOutReason::kScore;
  int count = 0;
};

struct CandidateNorms {
  std::vector<NormMember> members;
  std::vector<NormLeftOut> leftOut;
};

// A candidate's place in each test's groups. Each session's retained run of
// a test is its latest completed one; the candidate's latest closed session
// whose retained run is valid (no validity flag, figures within range, a
// readable date) is the one that counts, in the band of their age on its
// date (none under 18). Runs with unreadable figures or dates passed over on
// the way are counted, and so is a candidate whose birth date or categories
// cannot be read, once per test they have a result in.
CandidateNorms JudgeCandidateNorms(const QVariant& birthDate, const QVariant& categories,
                                   std::vector<NormRunFacts> runs);

// Rewrites the candidates' rows of the membership tables from the records,
// and the group counts with them, within the caller's transaction (a
// candidate no longer there has none).
bool RefreshNormMembers(QSqlDatabase& db, const std::set<qint64>& candidates, QString* error);
bool RefreshNormMembers(QSqlDatabase& db, qint64 candidateId, QString* error);
// Rewrites every candidate's rows, a slice of candidates at a time, within
// the caller's transaction.
bool RebuildNormMembers(QSqlDatabase& db, QString* error);

}  // namespace condora::console
