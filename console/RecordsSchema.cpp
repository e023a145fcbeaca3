// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/RecordsSchema.h"

#include <QSqlQuery>
#include <QStringList>

#include <vector>

#include "console/SqlStatements.h"
#include "console/Wording.h"
#include "console/norms/Membership.h"

namespace condora::console {

namespace {

// What a migration step works with: the database and its own words for a
// generated key and for bytes.
struct Migration {
  QSqlDatabase& db;
  QString idType;
  QString blobType;

  // Runs each statement, %ID% and %BLOB% replaced by the database's types.
  bool Exec(const QStringList& statements, QString* error) const {
    for (QString statement : statements) {
      statement.replace(QStringLiteral("%ID%"), idType).replace(QStringLiteral("%BLOB%"), blobType);
      if (!sql::ExecText(db, statement, error)) {
        return false;
      }
    }
    return true;
  }
};

// Version 1: candidates, sessions, the raw log and the runs derived from it.
bool CreateFirstSchema(const Migration& m, QString* error) {
  return m.Exec(
      {
          QStringLiteral("CREATE TABLE candidate ("
                         " id %ID%,"
                         " surname TEXT NOT NULL,"
                         " first_name TEXT NOT NULL,"
                         " birth_date TEXT NOT NULL,"
                         " file_number TEXT NOT NULL UNIQUE,"
                         " categories TEXT NOT NULL,"
                         " created_ms BIGINT NOT NULL)"),
          QStringLiteral("CREATE TABLE session ("
                         " id %ID%,"
                         " candidate_id BIGINT NOT NULL REFERENCES "
                         "candidate(id) ON DELETE CASCADE,"
                         " examiner TEXT NOT NULL,"
                         " station_name TEXT NOT NULL,"
                         " station_host TEXT NOT NULL,"
                         " station_port INTEGER NOT NULL,"
                         " centre_name TEXT NOT NULL,"
                         " centre_address TEXT NOT NULL,"
                         " opened_ms BIGINT NOT NULL,"
                         " closed_ms BIGINT,"
                         " remarks TEXT NOT NULL)"),
          QStringLiteral("CREATE INDEX session_candidate ON session(candidate_id)"),
          QStringLiteral("CREATE INDEX session_opened ON session(opened_ms)"),
          QStringLiteral("CREATE TABLE raw_log ("
                         " id %ID%,"
                         " station_name TEXT NOT NULL,"
                         " station_address TEXT NOT NULL,"
                         " session_id BIGINT REFERENCES session(id) ON DELETE CASCADE,"
                         " direction INTEGER NOT NULL,"
                         " at_ms BIGINT NOT NULL,"
                         " bytes %BLOB% NOT NULL)"),
          QStringLiteral("CREATE INDEX raw_log_session ON raw_log(session_id, id)"),
          QStringLiteral("CREATE INDEX raw_log_station ON raw_log(station_name, at_ms)"),
          QStringLiteral("CREATE TABLE test_run ("
                         " id %ID%,"
                         " session_id BIGINT NOT NULL REFERENCES session(id) "
                         "ON DELETE CASCADE,"
                         " number INTEGER NOT NULL,"
                         " test TEXT NOT NULL,"
                         " state TEXT NOT NULL,"
                         " started_ms BIGINT NOT NULL,"
                         " last_message_ms BIGINT,"
                         " finished_ms BIGINT,"
                         " first_score INTEGER,"
                         " second_score INTEGER,"
                         " differences TEXT NOT NULL,"
                         " chrono_mode INTEGER NOT NULL,"
                         " chrono_step_count INTEGER NOT NULL,"
                         " chrono_presented INTEGER NOT NULL,"
                         " chrono_finished_steps INTEGER NOT NULL,"
                         " chrono_mean DOUBLE PRECISION NOT NULL,"
                         " chrono_mean_text TEXT NOT NULL,"
                         " chrono_deviation DOUBLE PRECISION NOT NULL,"
                         " chrono_additions INTEGER NOT NULL,"
                         " chrono_missed INTEGER NOT NULL,"
                         " chrono_total INTEGER NOT NULL,"
                         " vcm_errors INTEGER NOT NULL,"
                         " vcm_omissions INTEGER NOT NULL,"
                         " vcm_seconds INTEGER NOT NULL,"
                         " coordination_trial INTEGER NOT NULL,"
                         " coordination_mean_both_text TEXT NOT NULL,"
                         " lahy_errors INTEGER NOT NULL,"
                         " lahy_error_time DOUBLE PRECISION NOT NULL,"
                         " lahy_mean_error_time DOUBLE PRECISION NOT NULL,"
                         " lahy_total_time DOUBLE PRECISION NOT NULL,"
                         " UNIQUE (session_id, number))"),
          QStringLiteral("CREATE TABLE chronoscope_step ("
                         " run_id BIGINT NOT NULL REFERENCES test_run(id) ON "
                         "DELETE CASCADE,"
                         " number INTEGER NOT NULL,"
                         " outcome TEXT NOT NULL,"
                         " reaction_ms DOUBLE PRECISION,"
                         " recovered INTEGER NOT NULL,"
                         " PRIMARY KEY (run_id, number))"),
          QStringLiteral("CREATE TABLE coordination_second ("
                         " run_id BIGINT NOT NULL REFERENCES test_run(id) ON "
                         "DELETE CASCADE,"
                         " second INTEGER NOT NULL,"
                         " mean_car1 DOUBLE PRECISION NOT NULL,"
                         " mean_car2 DOUBLE PRECISION NOT NULL,"
                         " mean_both DOUBLE PRECISION NOT NULL,"
                         " exits_car1 INTEGER NOT NULL,"
                         " exits_car2 INTEGER NOT NULL,"
                         " exits_both INTEGER NOT NULL,"
                         " at_ms BIGINT NOT NULL,"
                         " PRIMARY KEY (run_id, second))"),
      },
      error);
}

// Version 2: each session keeps the console instance that opened it, so
// that another console sharing the records shows it without writing its
// derived rows. Sessions opened before have no owner ('').
bool AddSessionOwners(const Migration& m, QString* error) {
  return m.Exec({QStringLiteral("ALTER TABLE session ADD COLUMN owner TEXT NOT NULL DEFAULT ''")},
                error);
}

// Version 3: remarks written after a session's close are kept apart, each
// with its date, so that the remarks the session closed with stay as they
// were.
bool AddRemarkAdditions(const Migration& m, QString* error) {
  return m.Exec(
      {
          QStringLiteral("CREATE TABLE remark_addition ("
                         " id %ID%,"
                         " session_id BIGINT NOT NULL REFERENCES session(id) ON DELETE CASCADE,"
                         " at_ms BIGINT NOT NULL,"
                         " text TEXT NOT NULL)"),
          QStringLiteral("CREATE INDEX remark_addition_session ON remark_addition(session_id, id)"),
      },
      error);
}

// Version 4: validity flags stored with each run, the local date of each
// session (the age bands of the local norms are taken on it), and the
// indexes that find each session's retained run and each candidate's latest
// session.
bool AddNormsColumns(const Migration& m, QString* error) {
  const bool sqlite = m.db.driverName() == QStringLiteral("QSQLITE");
  return m.Exec(
      {
          QStringLiteral("ALTER TABLE test_run ADD COLUMN validity TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE session ADD COLUMN opened_date TEXT"),
          sqlite ? QStringLiteral("UPDATE session SET opened_date = "
                                  "date(opened_ms / 1000, 'unixepoch', 'localtime')")
                 : QStringLiteral("UPDATE session SET opened_date = "
                                  "to_char(to_timestamp(opened_ms / 1000.0), 'YYYY-MM-DD')"),
          QStringLiteral(
              "CREATE INDEX test_run_retained ON test_run(test, state, session_id, number)"),
          QStringLiteral(
              "CREATE INDEX session_candidate_latest ON session(candidate_id, opened_ms)"),
      },
      error);
}

// Version 5: each raw log entry written by a console's records writer
// carries a key of its own that the database keeps unique, so that a write
// whose outcome is unknown (a server that hung or dropped the link while it
// committed) can be made again, at once or from the recovery file at the
// next start, and land once. Entries written before have none (NULL, which
// the index lets repeat).
bool AddRawChunkKeys(const Migration& m, QString* error) {
  return m.Exec(
      {
          QStringLiteral("ALTER TABLE raw_log ADD COLUMN chunk_key TEXT"),
          QStringLiteral("CREATE UNIQUE INDEX raw_log_chunk ON raw_log(chunk_key)"),
      },
      error);
}

// Version 6: the journal of what was done to the candidates' records, and
// by whom. It only grows: a trigger refuses any change or deletion of its
// rows, from this console or any other client of the records. And why a
// test was started again: kept with the start word in the raw log, and
// with the run it began.
bool AddJournal(const Migration& m, QString* error) {
  const bool sqlite = m.db.driverName() == QStringLiteral("QSQLITE");
  QStringList statements{
      QStringLiteral("ALTER TABLE raw_log ADD COLUMN note TEXT"),
      QStringLiteral("ALTER TABLE test_run ADD COLUMN start_note TEXT NOT NULL DEFAULT ''"),
      QStringLiteral("CREATE TABLE journal ("
                     " id %ID%,"
                     " at_ms BIGINT NOT NULL,"
                     " examiner TEXT NOT NULL,"
                     " console_id TEXT NOT NULL,"
                     " account TEXT NOT NULL,"
                     " action TEXT NOT NULL,"
                     " candidate_id BIGINT,"
                     " session_id BIGINT,"
                     " detail TEXT NOT NULL)"),
      QStringLiteral("CREATE INDEX journal_at ON journal(at_ms, id)"),
      QStringLiteral("CREATE INDEX journal_candidate ON journal(candidate_id, at_ms)"),
  };
  if (sqlite) {
    statements << QStringLiteral(
                      "CREATE TRIGGER journal_no_update BEFORE UPDATE ON journal "
                      "BEGIN SELECT RAISE(ABORT, 'le journal ne se modifie pas'); END")
               << QStringLiteral(
                      "CREATE TRIGGER journal_no_delete BEFORE DELETE ON journal "
                      "BEGIN SELECT RAISE(ABORT, 'le journal ne s''efface pas'); END");
  } else {
    // The planner's statistics would keep samples of these columns (names,
    // file numbers, remarks) in the server's own catalogue, out of reach of
    // an erasure: none are gathered on them.
    for (const char* column : {"candidate.surname", "candidate.first_name", "candidate.file_number",
                               "candidate.birth_date", "session.remarks", "remark_addition.text"}) {
      const QString name = QString::fromLatin1(column);
      statements << QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET STATISTICS 0")
                        .arg(name.section(u'.', 0, 0), name.section(u'.', 1));
    }
    statements << QStringLiteral(
                      "CREATE OR REPLACE FUNCTION condora_journal_append_only() RETURNS trigger "
                      "LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                      "'le journal ne se modifie ni ne s''efface'; END $$")
               << QStringLiteral(
                      "CREATE TRIGGER journal_append_only BEFORE UPDATE OR DELETE ON journal "
                      "FOR EACH ROW EXECUTE FUNCTION condora_journal_append_only()")
               << QStringLiteral(
                      "CREATE TRIGGER journal_no_truncate BEFORE TRUNCATE ON journal "
                      "FOR EACH STATEMENT EXECUTE FUNCTION condora_journal_append_only()");
  }
  return m.Exec(statements, error);
}

// Version 7: the report of each closed session as it was made at the close
// (what it was made from, the PDF and their digest), so that a later print
// gives the same figures; and each candidate's search key (names and file
// number without accents or case), which the writer keeps up to date and
// the search compares in SQL.
bool AddStoredReportsAndSearchKeys(const Migration& m, QString* error) {
  if (!m.Exec(
          {
              QStringLiteral("CREATE TABLE session_report ("
                             " session_id BIGINT PRIMARY KEY REFERENCES session(id) ON DELETE "
                             "CASCADE,"
                             " made_ms BIGINT NOT NULL,"
                             " content TEXT NOT NULL,"
                             " pdf %BLOB% NOT NULL,"
                             " digest TEXT NOT NULL,"
                             " issued_ms BIGINT)"),
              QStringLiteral(
                  "ALTER TABLE candidate ADD COLUMN search_key TEXT NOT NULL DEFAULT ''"),
          },
          error)) {
    return false;
  }
  // Names and reports, like the other personal columns: no planner samples
  // of them kept in the server's catalogue, out of an erasure's reach.
  if (m.db.driverName() != QStringLiteral("QSQLITE") &&
      !m.Exec({QStringLiteral("ALTER TABLE candidate ALTER COLUMN search_key SET STATISTICS 0"),
               QStringLiteral("ALTER TABLE session_report ALTER COLUMN content SET STATISTICS 0"),
               QStringLiteral("ALTER TABLE session_report ALTER COLUMN pdf SET STATISTICS 0")},
              error)) {
    return false;
  }
  std::optional<QSqlQuery> candidates =
      sql::Run(m.db, QStringLiteral("SELECT id, surname, first_name, file_number FROM candidate"),
               {}, error);
  if (!candidates) {
    return false;
  }
  std::vector<std::pair<qint64, QString>> keys;
  while (candidates->next()) {
    keys.emplace_back(
        candidates->value(0).toLongLong(),
        CandidateSearchKey(candidates->value(1).toString(), candidates->value(2).toString(),
                           candidates->value(3).toString()));
  }
  for (const auto& [id, key] : keys) {
    if (!sql::ExecBound(m.db, QStringLiteral("UPDATE candidate SET search_key = ? WHERE id = ?"),
                        {key, id}, error)) {
      return false;
    }
  }
  return true;
}

// Version 8: the local norms' reference groups as tables kept up to date
// (one row per test and candidate, the members of each group counted by
// value, and what was kept out of them), so that a rank is a few indexed
// reads instead of a pass over every run. They are filled here from the
// records as they stand. Figures are whole,
// non-negative numbers, bands and licence groups those the norms know:
// nothing else can be stored in them.
bool AddNormMembers(const Migration& m, QString* error) {
  const bool sqlite = m.db.driverName() == QStringLiteral("QSQLITE");
  // SQLite keeps any value in any column unless told otherwise.
  const auto whole = [sqlite](const char* column) {
    return sqlite ? QStringLiteral(" AND typeof(%1) = 'integer'").arg(QLatin1String(column))
                  : QString();
  };
  if (!m.Exec(
          {
              QStringLiteral(
                  "CREATE TABLE norm_member ("
                  " candidate_id BIGINT NOT NULL REFERENCES candidate(id) ON DELETE CASCADE,"
                  " test TEXT NOT NULL,"
                  " session_id BIGINT NOT NULL,"
                  " licence INTEGER NOT NULL CHECK (licence IN (1, 2)),"
                  " band INTEGER NOT NULL CHECK (band BETWEEN 1 AND 4),"
                  " first_score INTEGER NOT NULL CHECK (first_score >= 0%1),"
                  " second_score INTEGER NOT NULL CHECK (second_score >= 0%2),"
                  " opened_date TEXT NOT NULL,"
                  " PRIMARY KEY (candidate_id, test))")
                  .arg(whole("first_score"), whole("second_score")),
              // A group's first and last session dates.
              QStringLiteral("CREATE INDEX norm_member_group ON norm_member(test, licence, band, "
                             "opened_date, candidate_id)"),
              // The members of each group by value of each figure (1: the
              // first, 2: the second).
              QStringLiteral("CREATE TABLE norm_count ("
                             " test TEXT NOT NULL,"
                             " licence INTEGER NOT NULL,"
                             " band INTEGER NOT NULL,"
                             " score INTEGER NOT NULL CHECK (score IN (1, 2)),"
                             " value INTEGER NOT NULL,"
                             " members INTEGER NOT NULL CHECK (members > 0),"
                             " PRIMARY KEY (test, licence, band, score, value))%1")
                  .arg(sqlite ? QStringLiteral(" WITHOUT ROWID") : QString()),
              QStringLiteral(
                  "CREATE TABLE norm_left_out ("
                  " candidate_id BIGINT NOT NULL REFERENCES candidate(id) ON DELETE CASCADE,"
                  " test TEXT NOT NULL,"
                  " reason TEXT NOT NULL,"
                  " runs INTEGER NOT NULL CHECK (runs > 0),"
                  " PRIMARY KEY (candidate_id, test, reason))"),
          },
          error)) {
    return false;
  }
  // A centre's whole history is read once here, a slice at a time: on a
  // server, the statement timeout that guards the console's everyday
  // statements is lifted for this transaction only.
  if (!sqlite && !sql::ExecText(m.db, QStringLiteral("SET LOCAL statement_timeout = 0"), error)) {
    return false;
  }
  return RebuildNormMembers(m.db, error) &&
         (sqlite || sql::ExecText(m.db,
                                  QStringLiteral("SET LOCAL statement_timeout = %1")
                                      .arg(Records::kPostgresStatementTimeoutMs),
                                  error));
}

// One step per version, each taking the records from the version before to
// its own; step i makes version i + 1.
using MigrationStep = bool (*)(const Migration&, QString*);
const std::vector<MigrationStep>& MigrationSteps() {
  static const std::vector<MigrationStep> steps{CreateFirstSchema,
                                                AddSessionOwners,
                                                AddRemarkAdditions,
                                                AddNormsColumns,
                                                AddRawChunkKeys,
                                                AddJournal,
                                                AddStoredReportsAndSearchKeys,
                                                AddNormMembers};
  return steps;
}

std::optional<int> ReadVersionRow(QSqlDatabase& db, QString* error) {
  QSqlQuery query(db);
  if (!query.exec(QStringLiteral("SELECT value FROM condora_meta WHERE key = 'schema'")) ||
      !query.next()) {
    *error = sql::ErrorText(query.lastError());
    return std::nullopt;
  }
  return query.value(0).toInt();
}

}  // namespace

QString CandidateSearchKey(const QString& surname, const QString& firstName,
                           const QString& fileNumber) {
  // One line per field, so that a search never matches across two of them.
  return SearchKey(surname.trimmed() + QLatin1Char('\n') + firstName.trimmed() + QLatin1Char('\n') +
                   fileNumber.trimmed());
}

std::optional<int> ReadSchemaVersion(QSqlDatabase& db, const QString& where, QString* error) {
  const QStringList tables = db.tables(QSql::Tables);
  int version = 0;
  if (tables.contains(QStringLiteral("condora_meta"))) {
    QString sqlError;
    const std::optional<int> stored = ReadVersionRow(db, &sqlError);
    if (!stored) {
      *error = QStringLiteral("Les dossiers %1 sont illisibles : %2").arg(where, sqlError);
      return std::nullopt;
    }
    version = *stored;
  } else if (!tables.isEmpty()) {
    *error = QStringLiteral(
                 "%1 est une base de données d’un autre programme : elle est laissée telle quelle.")
                 .arg(where);
    return std::nullopt;
  }
  if (version > kRecordsSchemaVersion) {
    *error = QStringLiteral(
                 "Les dossiers %1 ont été écrits par une version plus récente de la console "
                 "(schéma %2, celle-ci connaît le schéma %3) : ils ne sont pas modifiés. Installez "
                 "la dernière version de condora-console.")
                 .arg(where)
                 .arg(version)
                 .arg(kRecordsSchemaVersion);
    return std::nullopt;
  }
  return version;
}

bool MigrateSchema(QSqlDatabase& db, bool sqlite, int version, const QString& where,
                   QString* error) {
  const Migration migration{db,
                            sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                   : QStringLiteral("BIGSERIAL PRIMARY KEY"),
                            sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA")};
  QString sqlError;
  const bool ok = sql::InTransaction(db, &sqlError, [&](QString* e) {
    if (!sqlite) {
      // Two consoles starting together on one shared database migrate one
      // after the other; the second finds the work done.
      if (!sql::ExecText(db, QStringLiteral("SELECT pg_advisory_xact_lock(1233014)"), e)) {
        return false;
      }
      QSqlQuery exists(db);
      if (!exists.exec(QStringLiteral("SELECT to_regclass('condora_meta') IS NOT NULL")) ||
          !exists.next()) {
        *e = sql::ErrorText(exists.lastError());
        return false;
      }
      if (exists.value(0).toBool()) {
        const std::optional<int> again = ReadVersionRow(db, e);
        if (!again) {
          return false;
        }
        version = *again;
      }
      if (version >= kRecordsSchemaVersion) {
        return true;
      }
    }
    if (version == 0 &&
        !sql::ExecText(
            db,
            QStringLiteral("CREATE TABLE condora_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
            e)) {
      return false;
    }
    for (int v = version + 1; v <= kRecordsSchemaVersion; ++v) {
      if (!MigrationSteps()[size_t(v - 1)](migration, e)) {
        return false;
      }
    }
    return sql::ExecBound(
        db,
        version == 0 ? QStringLiteral("INSERT INTO condora_meta (key, value) VALUES ('schema', ?)")
                     : QStringLiteral("UPDATE condora_meta SET value = ? WHERE key = 'schema'"),
        {QString::number(kRecordsSchemaVersion)}, e);
  });
  if (!ok) {
    *error =
        QStringLiteral(
            "Le schéma des dossiers %1 n’a pas pu être mis en place : %2 ; rien n’a été modifié.")
            .arg(where, sqlError);
    return false;
  }
  return true;
}

}  // namespace condora::console
