// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Times the local norms on a generated centre: the ranking of one session's
// scores over the membership table, beside the same ranking worked out from
// every run and a bare full scan of the runs, on SQLite and on PostgreSQL,
// in one run. Not a unit test: its figures depend on the machine.
//
//   condora-norms-bench [--sqlite FILE] [--sqlite-sessions N]
//                       [--postgres URL] [--postgres-sessions N] [--repeat K]
//
// FILE is created afresh (an existing one is refused); URL names an empty
// database (the password comes from the user's password file, as for the
// console).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "console/Records.h"
#include "console/SqlStatements.h"
#include "console/norms/LocalNorms.h"
#include "console/norms/Membership.h"
#include "console/norms/ReferenceNorms.h"

using condora::console::DatabaseTarget;
using condora::console::Records;

namespace {

// Runs one statement that returns no rows of interest. On failure it prints the driver's error
// with the first 200 characters of the statement, since the generating ones run to many lines, and
// returns false so that Run stops there.
bool Exec(QSqlDatabase& db, const QString& statement) {
  QSqlQuery q(db);
  if (!q.exec(statement)) {
    std::fprintf(stderr, "condora-norms-bench : %s\n  %s\n", qPrintable(q.lastError().text()),
                 qPrintable(statement.left(200)));
    return false;
  }
  return true;
}

// Candidates: one for two sessions, of every age from 18 to 83, one in five
// for heavy vehicles. Sessions: spread over 2000 days, one in twenty left
// open. Runs: the four tests of each session, completed, their figures
// drawn from the session number; one in thirty flagged.
QStringList GenerateSqlite(qint64 sessions) {
  // Never below 1: for a single session, 1 / 2 gives 0, and the session insert takes a remainder
  // by this number.
  const qint64 candidates = std::max<qint64>(1, sessions / 2);
  // Counts from 1 to %1, one row for each number. The first SELECT yields 1 before the bound is
  // tested.
  const QString numbers = QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
  // Candidates go first, because sessions point at candidate ids 1 to the candidate count, which
  // supposes an empty table numbered from 1. Both parts of the session statement use %1 for
  // different numbers, so each is filled before they are joined. With 10 sessions there are 5
  // candidates, and session 7 gets candidate 1 + 6 % 5 = 2. Session 7 opens on day 7 at 09:00 UTC
  // and closes 3600000 ms later, while session 20 keeps a NULL closing time.
  return {
      numbers.arg(candidates) +
          QStringLiteral(
              "INSERT INTO candidate (surname, first_name, birth_date, file_number, categories, "
              "created_ms) SELECT 'C' || i, 'X', printf('%04d-%02d-%02d', 1937 + i % 66, "
              "1 + i % 12, 1 + i % 28), 'F' || i, CASE WHEN i % 5 = 0 THEN 'heavy' ELSE 'light' "
              "END, 0 FROM n"),
      numbers.arg(sessions) +
          QStringLiteral(
              "INSERT INTO session (candidate_id, examiner, station_name, station_host, "
              "station_port, centre_name, centre_address, opened_ms, closed_ms, remarks, "
              "opened_date) SELECT 1 + (i - 1) % %1, 'E', 'Poste', 'h', 1, 'c', 'a', "
              "1577869200000 + (i % 2000) * 86400000, CASE WHEN i % 20 = 0 THEN NULL ELSE "
              "1577872800000 + (i % 2000) * 86400000 END, '', date('2020-01-01', '+' || (i % 2000) "
              "|| ' days') FROM n")
              .arg(candidates),
  };
}

// Builds the same rows as GenerateSqlite, in the same order, with generate_series in place of the
// recursive count. A change to one formula has to be made in both, or the two bases no longer hold
// comparable data.
QStringList GeneratePostgres(qint64 sessions) {
  const qint64 candidates = std::max<qint64>(1, sessions / 2);
  // The bigint casts are needed: i % 2000 is a 32-bit integer, and 25 * 86400000 = 2160000000
  // already exceeds its limit of 2147483647. Days stay within 1 to 28, so make_date gets a valid
  // day in February too.
  return {
      QStringLiteral(
          "INSERT INTO candidate (surname, first_name, birth_date, file_number, categories, "
          "created_ms) SELECT 'C' || i, 'X', to_char(make_date(1937 + i % 66, 1 + i % 12, "
          "1 + i % 28), 'YYYY-MM-DD'), 'F' || i, CASE WHEN i % 5 = 0 THEN 'heavy' ELSE 'light' "
          "END, 0 FROM generate_series(1, %1) AS i")
          .arg(candidates),
      QStringLiteral(
          "INSERT INTO session (candidate_id, examiner, station_name, station_host, "
          "station_port, centre_name, centre_address, opened_ms, closed_ms, remarks, "
          "opened_date) SELECT 1 + (i - 1) % %1, 'E', 'Poste', 'h', 1, 'c', 'a', "
          "1577869200000 + (i % 2000) * 86400000::bigint, CASE WHEN i % 20 = 0 THEN NULL ELSE "
          "1577872800000 + (i % 2000) * 86400000::bigint END, '', to_char(date '2020-01-01' + "
          "(i % 2000), 'YYYY-MM-DD') FROM generate_series(1, %2) AS i")
          .arg(candidates)
          .arg(sessions),
  };
}

// The same on both: four runs for each session.
QString GenerateRuns() {
  // The cross join with four constant rows gives four runs for each session. Scores are remainders
  // of the session id, not random numbers, so repeated generations agree. Session 1 gets 220 +
  // 7919 % 300 = 339 and 11 % 8 = 3 for the chronoscope, 7 and 0 for vcm, 17 and 950 for
  // coordination, 36 and 8 for lahy. The flag falls where id + number is a multiple of 30: session
  // 29 has it on test 1, session 28 on test 2.
  return QStringLiteral(
      "INSERT INTO test_run (session_id, number, test, state, started_ms, last_message_ms, "
      "finished_ms, first_score, second_score, differences, chrono_mode, chrono_step_count, "
      "chrono_presented, chrono_finished_steps, chrono_mean, chrono_mean_text, chrono_deviation, "
      "chrono_additions, chrono_missed, chrono_total, vcm_errors, vcm_omissions, vcm_seconds, "
      "coordination_trial, coordination_mean_both_text, lahy_errors, lahy_error_time, "
      "lahy_mean_error_time, lahy_total_time, validity) "
      "SELECT s.id, t.number, t.test, 'complete', s.opened_ms, s.opened_ms, s.opened_ms, "
      "CASE t.number WHEN 1 THEN 220 + (s.id * 7919) % 300 WHEN 2 THEN (s.id * 31) % 12 "
      "WHEN 3 THEN (s.id * 17) % 25 ELSE 23 + (s.id * 13) % 60 END, "
      "CASE t.number WHEN 1 THEN (s.id * 11) % 8 WHEN 2 THEN 0 "
      "WHEN 3 THEN 50 * ((s.id * 19) % 20) ELSE (s.id * 23) % 15 END, "
      "'', 1, 17, 17, 17, 0, '', 0, 0, 0, 0, 0, 0, 0, 0, '', 0, 0, 0, 0, "
      "CASE WHEN (s.id + t.number) % 30 = 0 THEN 'no-correct' ELSE '' END "
      "FROM session s CROSS JOIN (SELECT 1 AS number, 'chronoscope' AS test UNION ALL "
      "SELECT 2, 'vcm' UNION ALL SELECT 3, 'coordination' UNION ALL SELECT 4, 'lahy') t");
}

// Times the work repeat times and returns the median in milliseconds, or -1 as soon as one round
// reports failure. Needs repeat to be at least 1, which main ensures; with none, the list would be
// empty when it is indexed. For an even count it takes the upper of the two middle values: the
// third smallest of 4.
double MedianMs(int repeat, const std::function<bool()>& work) {
  std::vector<double> times;
  for (int i = 0; i < repeat; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (!work()) {
      return -1;
    }
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void PrintPlan(QSqlDatabase& db, bool sqlite) {
  // PostgreSQL prepares no EXPLAIN: the bench's own constants are written
  // into the statement instead (nothing here comes from outside).
  QString statement = condora::console::NormRankSql();
  for (const char* value : {"300", "2", "300", "2", "'chronoscope'", "1", "2"}) {
    statement.replace(statement.indexOf(u'?'), 1, QString::fromLatin1(value));
  }
  QSqlQuery q(db);
  if (!q.exec((sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ")
                      : QStringLiteral("EXPLAIN (ANALYZE, BUFFERS) ")) +
              statement)) {
    std::fprintf(stderr, "  no plan: %s\n", qPrintable(q.lastError().text()));
    return;
  }
  std::printf("  plan of the ranking statement:\n");
  while (q.next()) {
    std::printf("    %s\n", qPrintable(q.value(sqlite ? 3 : 0).toString()));
  }
}

struct Figures {
  QString base;
  qint64 sessions = 0;
  double generateS = 0;
  double buildS = 0;         // the membership tables filled from the runs
  double refreshMs = 0;      // one candidate's rows rewritten
  double rankSessionMs = 0;  // the four tests of one session, over the table
  double rankOneTestMs = 0;  // one ranking statement over the table
  double referenceMs = 0;    // the four tests of one session, from every run
  double fullScanMs = 0;     // every row of the runs, read once
};

std::optional<Figures> Run(const DatabaseTarget& target, qint64 sessions, int repeat) {
  Figures f;
  f.base = target.kind == DatabaseTarget::Kind::kSqlite ? QStringLiteral("SQLite")
                                                        : QStringLiteral("PostgreSQL");
  f.sessions = sessions;
  QString error;
  std::unique_ptr<Records> records = Records::Open(target, &error);
  if (!records) {
    std::fprintf(stderr, "condora-norms-bench : %s\n", qPrintable(error));
    return std::nullopt;
  }
  const bool sqlite = target.kind == DatabaseTarget::Kind::kSqlite;
  QSqlDatabase db = QSqlDatabase::database(records->connectionName());
  QElapsedTimer timer;
  timer.start();
  if (sqlite && !Exec(db, QStringLiteral("PRAGMA synchronous=OFF"))) {
    return std::nullopt;
  }
  // The generating statements each write millions of rows: the console's
  // statement timeout, meant for its everyday statements, is lifted for
  // them on this connection and set again after.
  if (!sqlite && !Exec(db, QStringLiteral("SET statement_timeout = 0"))) {
    return std::nullopt;
  }
  QStringList statements = sqlite ? GenerateSqlite(sessions) : GeneratePostgres(sessions);
  statements << GenerateRuns();
  for (const QString& s : statements) {
    if (!Exec(db, s)) {
      return std::nullopt;
    }
  }
  f.generateS = double(timer.elapsed()) / 1000.0;
  std::printf("%s: %lld sessions generated in %.1f s\n", qPrintable(f.base), sessions, f.generateS);
  // The membership tables, filled as the schema's upgrade fills them, in
  // one transaction, the statement timeout set again.
  if (!sqlite && !Exec(db, QStringLiteral("RESET statement_timeout"))) {
    return std::nullopt;
  }
  timer.restart();
  QString buildError;
  if (!condora::console::sql::InTransaction(db, &buildError, [&](QString* e) {
        return condora::console::RebuildNormMembers(db, e);
      })) {
    std::fprintf(stderr, "condora-norms-bench : %s\n", qPrintable(buildError));
    return std::nullopt;
  }
  f.buildS = double(timer.elapsed()) / 1000.0;
  std::printf("%s: membership tables built in %.1f s\n", qPrintable(f.base), f.buildS);
  if (!sqlite && !Exec(db, QStringLiteral("SET statement_timeout = 0"))) {
    return std::nullopt;
  }
  if (!Exec(db, sqlite ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE")) ||
      (!sqlite && !Exec(db, QStringLiteral("RESET statement_timeout")))) {
    return std::nullopt;
  }
  PrintPlan(db, sqlite);

  const qint64 session = sessions / 2 + 1;  // a closed one
  const qint64 candidate = 1 + (session - 1) % std::max<qint64>(1, sessions / 2);
  f.rankSessionMs = MedianMs(
      repeat, [&] { return condora::console::RankSession(*records, session).size() == 7; });
  f.rankOneTestMs = MedianMs(repeat, [&] {
    QSqlQuery q(db);
    q.prepare(condora::console::NormRankSql());
    for (const QVariant& v : {QVariant(300), QVariant(2), QVariant(300), QVariant(2),
                              QVariant(QStringLiteral("chronoscope")), QVariant(1), QVariant(2)}) {
      q.addBindValue(v);
    }
    return q.exec() && q.next() && q.next();
  });
  f.refreshMs = MedianMs(repeat, [&] {
    QString e;
    return condora::console::sql::InTransaction(db, &e, [&](QString* why) {
      return condora::console::RefreshNormMembers(db, candidate, why);
    });
  });
  // The same ranks from every run: the statement can outlast the console's
  // timeout on a large centre, which is what the table mends.
  if (!sqlite && !Exec(db, QStringLiteral("SET statement_timeout = 0"))) {
    return std::nullopt;
  }
  f.referenceMs = MedianMs(std::min(repeat, 3), [&] {
    return condora::console::ReferenceRankSession(*records, session).size() == 7;
  });
  if (condora::console::ReferenceRankSession(*records, session).size() == 7) {
    const auto now = condora::console::RankSession(*records, session);
    const auto before = condora::console::ReferenceRankSession(*records, session);
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (now[i].group.size != before[i].group.size || now[i].worse != before[i].worse ||
          now[i].tied != before[i].tied) {
        std::fprintf(stderr, "condora-norms-bench : the two ranks differ (score %zu)\n", i);
        return std::nullopt;
      }
    }
  }
  f.fullScanMs = MedianMs(repeat, [&] {
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT COUNT(*), SUM(first_score), SUM(second_score), "
                                 "MAX(validity) FROM test_run")) &&
           q.next();
  });
  if (!sqlite && !Exec(db, QStringLiteral("RESET statement_timeout"))) {
    return std::nullopt;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString sqlitePath, postgres;
  qint64 sqliteSessions = 100'000, postgresSessions = 1'000'000;
  int repeat = 5;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    const QString& name = args[i];
    const QString& value = args[i + 1];
    if (name == QStringLiteral("--sqlite"))
      sqlitePath = value;
    else if (name == QStringLiteral("--sqlite-sessions"))
      sqliteSessions = value.toLongLong();
    else if (name == QStringLiteral("--postgres"))
      postgres = value;
    else if (name == QStringLiteral("--postgres-sessions"))
      postgresSessions = value.toLongLong();
    else if (name == QStringLiteral("--repeat"))
      repeat = std::max(1, value.toInt());
    else {
      std::fprintf(stderr, "condora-norms-bench : option inconnue %s\n", qPrintable(name));
      return 2;
    }
  }
  if (sqlitePath.isEmpty() && postgres.isEmpty()) {
    std::fprintf(stderr,
                 "usage : condora-norms-bench [--sqlite FICHIER] [--sqlite-sessions N] "
                 "[--postgres URL] [--postgres-sessions N] [--repeat K]\n");
    return 2;
  }
  std::vector<Figures> all;
  if (!sqlitePath.isEmpty()) {
    if (QFileInfo::exists(sqlitePath)) {
      std::fprintf(stderr, "condora-norms-bench : %s existe déjà\n", qPrintable(sqlitePath));
      return 2;
    }
    const std::optional<Figures> f =
        Run(DatabaseTarget::Sqlite(sqlitePath), sqliteSessions, repeat);
    if (!f) return 1;
    all.push_back(*f);
  }
  if (!postgres.isEmpty()) {
    QString error;
    const std::optional<DatabaseTarget> target = DatabaseTarget::Parse(postgres, &error);
    if (!target) {
      std::fprintf(stderr, "condora-norms-bench : %s\n", qPrintable(error));
      return 2;
    }
    const std::optional<Figures> f = Run(*target, postgresSessions, repeat);
    if (!f) return 1;
    all.push_back(*f);
  }
  std::printf("\n%-11s %10s %12s %10s %14s %14s %14s %16s %14s\n", "base", "sessions", "runs",
              "build", "rank session", "rank 1 test", "refresh 1", "from every run", "full scan");
  for (const Figures& f : all) {
    std::printf("%-11s %10lld %12lld %8.1f s %11.2f ms %11.2f ms %11.2f ms %13.1f ms %11.1f ms\n",
                qPrintable(f.base), f.sessions, 4 * f.sessions, f.buildS, f.rankSessionMs,
                f.rankOneTestMs, f.refreshMs, f.referenceMs, f.fullScanMs);
  }
  std::printf(
      "(medians of %d, 3 at most from every run; rank session: its 4 tests, 7 scores, over the "
      "membership table; refresh 1: one candidate's rows rewritten in a transaction; from every "
      "run: the same ranks by one statement per test over every run; full scan: every run read "
      "once)\n",
      repeat);
  return 0;
}
