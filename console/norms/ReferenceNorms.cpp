// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/norms/ReferenceNorms.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <map>

#include "console/norms/Validity.h"

namespace condora::console {

namespace {

// An integer read from a 'YYYY-MM-DD' text column, by position.
QString Part(const QString& column, int from, int count) {
  // SQL's substr counts from 1, so a date's year starts at 1, its month at 6 and its day at 9. The
  // cast makes '03' the number 3, fit for arithmetic.
  return QStringLiteral("CAST(substr(%1, %2, %3) AS INTEGER)").arg(column).arg(from).arg(count);
}

// Month and day as one number that sorts as the calendar does: '1990-03-15' gives 315, below 1201
// for 1 December.
QString MonthDay(const QString& column) {
  return QStringLiteral("(%1 * 100 + %2)").arg(Part(column, 6, 2), Part(column, 9, 2));
}

// Declared ahead because ReferenceMembersSql, outside this unnamed namespace, calls it before its
// definition.
QString MembersSql(bool oneGroup);

}  // namespace

QString ReferenceMembersSql() { return MembersSql(false); }

namespace {

// Gives only the WITH clause: the caller must append a SELECT from members. With oneGroup, two
// more placeholders follow the test's: the licence group, then the candidate left out. The age is
// the difference of years, less one while the birthday is still to come: born 1980-06-15 and seen
// on 2025-03-10, 45 - 1 as 310 < 615, so 44 and band 2.
QString MembersSql(bool oneGroup) {
  // retained: each session's latest complete run of the test; aged: those
  // of closed sessions, valid, with the candidate's age on the session's
  // date and their licence group, numbered per candidate from the latest;
  // members: each candidate's latest, in their band.
  const QString age =
      QStringLiteral("%1 - %2 - CASE WHEN %3 < %4 THEN 1 ELSE 0 END")
          .arg(Part(QStringLiteral("s.opened_date"), 1, 4),
               Part(QStringLiteral("c.birth_date"), 1, 4),
               MonthDay(QStringLiteral("s.opened_date")), MonthDay(QStringLiteral("c.birth_date")));
  // Validity is tested on the retained run only (k = 1), so a flagged last run drops its session
  // rather than letting an earlier run stand in. WHERE applies before the rows are numbered, so
  // the candidate's previous valid session then becomes latest = 1. The session id settles equal
  // opening times. Licence and band numbers must match the LicenceGroup and AgeBand values bound
  // or read by the callers.
  return QStringLiteral(
             "WITH retained AS ("
             " SELECT r.session_id, r.first_score, r.second_score, r.validity,"
             " ROW_NUMBER() OVER (PARTITION BY r.session_id ORDER BY r.number DESC) AS k"
             " FROM test_run r WHERE r.test = ? AND r.state = 'complete'"
             " AND r.first_score IS NOT NULL),"
             " aged AS ("
             " SELECT s.candidate_id, s.opened_date, t.first_score, t.second_score,"
             " %1 AS age,"
             " CASE WHEN c.categories = 'light' THEN 1 ELSE 2 END AS licence,"
             " ROW_NUMBER() OVER (PARTITION BY s.candidate_id"
             " ORDER BY s.opened_ms DESC, s.id DESC) AS latest"
             " FROM retained t JOIN session s ON s.id = t.session_id"
             " JOIN candidate c ON c.id = s.candidate_id"
             " WHERE t.k = 1 AND t.validity = '' AND s.closed_ms IS NOT NULL"
             " AND s.opened_date IS NOT NULL%2),"
             " members AS ("
             " SELECT candidate_id, opened_date, first_score, second_score, licence,"
             " CASE WHEN age < 18 THEN 0 WHEN age < 25 THEN 1 WHEN age < 45 THEN 2"
             " WHEN age < 65 THEN 3 ELSE 4 END AS band"
             " FROM aged WHERE latest = 1)")
      .arg(age, oneGroup ? QStringLiteral(" AND (CASE WHEN c.categories = 'light' THEN 1 ELSE 2 "
                                          "END) = ? AND s.candidate_id <> ?")
                         : QString());
}

}  // namespace

QString ReferenceRankSql() {
  // The licence group and the candidate left out are known before each
  // candidate's latest session is sought: both are the candidate's own, so
  // they can be filtered first.
  return MembersSql(true) + QStringLiteral(
                                " SELECT COUNT(*),"
                                " COALESCE(SUM(CASE WHEN first_score > ? THEN 1 ELSE 0 END), 0),"
                                " COALESCE(SUM(CASE WHEN first_score = ? THEN 1 ELSE 0 END), 0),"
                                " COALESCE(SUM(CASE WHEN second_score > ? THEN 1 ELSE 0 END), 0),"
                                " COALESCE(SUM(CASE WHEN second_score = ? THEN 1 ELSE 0 END), 0),"
                                " MIN(opened_date), MAX(opened_date)"
                                " FROM members WHERE band = ?");
}

std::vector<ScoreRank> ReferenceRankSession(const Records& records, qint64 sessionId) {
  std::vector<ScoreRank> out;
  const std::optional<Session> session = records.FindSession(sessionId);
  if (!session) {
    return out;
  }
  const std::optional<Candidate> candidate = records.FindCandidate(session->candidateId);
  if (!candidate) {
    return out;
  }
  // The age is taken on the session's local date, not today's, so a session keeps its band however
  // late it is ranked.
  const QDate on = session->openedAt.toLocalTime().date();
  const AgeBand band = AgeBandOf(candidate->birthDate, on);
  const LicenceGroup licence = LicenceGroupOf(candidate->categories);
  const std::vector<StoredRun> runs = records.RunsOfSession(sessionId);
  QSqlDatabase db = QSqlDatabase::database(records.connectionName());
  for (TestId test : kAllTests) {
    // The retained run: the test's latest completed one.
    const StoredRun* retained = nullptr;
    // Last match wins, so this relies on the runs coming in ascending order to agree with the
    // statement's ORDER BY r.number DESC.
    for (const StoredRun& r : runs) {
      if (r.run.test == test && r.run.state == RunState::kComplete && r.run.deposit) {
        retained = &r;
      }
    }
    // A test without a retained run adds no entry at all, not even an unavailable one.
    if (!retained) {
      continue;
    }
    std::vector<ScoreRank> ranks;
    for (NormScore score : kAllNormScores) {
      if (TestOfScore(score) == test) {
        ScoreRank rank;
        rank.score = score;
        rank.value =
            IsFirstScore(score) ? retained->run.deposit->first : retained->run.deposit->second;
        rank.group.band = band;
        rank.group.licence = licence;
        ranks.push_back(rank);
      }
    }
    // Gives one reason to each score of the test, as they share the run and the query.
    const auto mark = [&](const QString& why) {
      for (ScoreRank& r : ranks) {
        r.unavailable = why;
      }
    };
    // Age is checked before doubts, so an under-18 with a flagged run gets the age reason. Neither
    // case runs the query.
    if (band == AgeBand::kNone) {
      mark(QStringLiteral("Norme locale indisponible : candidat de moins de 18 ans à la séance"));
    } else if (!retained->flags.empty()) {
      mark(QStringLiteral("Rang local non calculé : résultat douteux"));
    } else {
      QSqlQuery q(db);
      q.prepare(ReferenceRankSql());
      const int first = retained->run.deposit->first;
      const int second = retained->run.deposit->second;
      // Binding is by position and must follow the order of the placeholders: test, licence and
      // candidate from the WITH clause, then each figure twice (worse, tied), then the band.
      for (const QVariant& v :
           {QVariant(QString::fromLatin1(TestKey(test))), QVariant(int(licence)),
            QVariant(candidate->id), QVariant(first), QVariant(first), QVariant(second),
            QVariant(second), QVariant(int(band))}) {
        q.addBindValue(v);
      }
      if (!q.exec() || !q.next()) {
        mark(QStringLiteral("Norme locale indisponible : les dossiers n’ont pas répondu"));
      } else {
        // One row serves both figures: columns 1 and 2 count worse and tied for the first, 3 and 4
        // for the second, while the size and dates are common to both.
        for (ScoreRank& r : ranks) {
          const bool isFirst = IsFirstScore(r.score);
          r.group.size = q.value(0).toInt();
          r.worse = q.value(isFirst ? 1 : 3).toInt();
          r.tied = q.value(isFirst ? 2 : 4).toInt();
          r.group.from = QDate::fromString(q.value(5).toString(), Qt::ISODate);
          r.group.to = QDate::fromString(q.value(6).toString(), Qt::ISODate);
          // Below the minimum, the size, counts and dates stay filled in, but no percentage is set
          // and a reason is given instead.
          if (r.group.size >= kMinimumNormGroup) {
            r.percent = MidRankPercent(r.worse, r.tied, r.group.size);
          } else {
            // Only the part of the group's description after its first comma is quoted. It is set
            // last, so the earlier arg calls cannot touch its text.
            r.unavailable = QStringLiteral("Norme locale indisponible (n = %1 < %2) — %3")
                                .arg(r.group.size)
                                .arg(kMinimumNormGroup)
                                .arg(r.group.Describe().section(u',', 1).trimmed());
          }
        }
      }
    }
    out.insert(out.end(), ranks.begin(), ranks.end());
  }
  return out;
}

std::optional<std::vector<NormQuantiles>> ReferenceNormTable(const Records& records,
                                                             QString* error) {
  std::vector<NormQuantiles> out;
  QSqlDatabase db = QSqlDatabase::database(records.connectionName());
  for (TestId test : kAllTests) {
    QSqlQuery q(db);
    // Band 0, the under-18s, is dropped here, after each candidate's latest session was chosen, so
    // an older session never stands in for it.
    q.prepare(ReferenceMembersSql() +
              QStringLiteral(" SELECT band, licence, first_score, second_score, opened_date"
                             " FROM members WHERE band > 0"));
    q.addBindValue(QString::fromLatin1(TestKey(test)));
    // One failing test gives up the whole table: rows already gathered are discarded, and error,
    // which must not be null, is written only then.
    if (!q.exec()) {
      *error = QStringLiteral("Les normes locales n’ont pas pu être lues : %1")
                   .arg(q.lastError().text());
      return std::nullopt;
    }
    // The query is handed over executed but not yet advanced, so no row is lost before
    // QuantileRows reads it.
    const std::vector<NormQuantiles> rows = QuantileRows(test, q);
    out.insert(out.end(), rows.begin(), rows.end());
  }
  return out;
}

}  // namespace condora::console
