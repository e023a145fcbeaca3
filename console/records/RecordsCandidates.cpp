// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <functional>
#include <limits>
#include <set>

#include "console/derivation/Wording.h"
#include "console/records/Membership.h"
#include "console/records/Records.h"
#include "console/records/RecordsInternal.h"
#include "console/records/RecordsSchema.h"
#include "console/records/RecordsWriter.h"
#include "console/records/SqlStatements.h"

namespace condora::console {

// ---------------------------------------------------------------------------
// Candidates

namespace {

bool CheckCandidate(const Candidate& c, QString* error) {
  if (c.surname.trimmed().isEmpty() || c.firstName.trimmed().isEmpty()) {
    *error = QStringLiteral("Le nom et le prénom du candidat sont à remplir.");
    return false;
  }
  if (!c.birthDate.isValid()) {
    *error = QStringLiteral("La date de naissance du candidat n’est pas une date.");
    return false;
  }
  if (c.fileNumber.trimmed().isEmpty()) {
    *error = QStringLiteral("Le numéro de dossier du candidat est à remplir.");
    return false;
  }
  return true;
}

Candidate ReadCandidate(const QSqlQuery& q) {
  Candidate c;
  c.id = q.value(0).toLongLong();
  c.surname = q.value(1).toString();
  c.firstName = q.value(2).toString();
  c.birthDate = QDate::fromString(q.value(3).toString(), Qt::ISODate);
  c.fileNumber = q.value(4).toString();
  c.categories = CategoriesFromKey(q.value(5).toByteArray()).value_or(Categories::kLight);
  c.createdAt = TimeOf(q.value(6));
  return c;
}

const QString kCandidateColumns = QStringLiteral(
    "SELECT id, surname, first_name, birth_date, file_number, categories, created_ms FROM "
    "candidate ");

QString DuplicateOr(const QString& fileNumber, const QString& sqlError) {
  if (sqlError.contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive) ||
      sqlError.contains(QStringLiteral("unique"), Qt::CaseInsensitive) ||
      sqlError.contains(QStringLiteral("duplicate"), Qt::CaseInsensitive)) {
    return QStringLiteral("Un candidat a déjà le numéro de dossier « %1 ».").arg(fileNumber);
  }
  return QStringLiteral("Le candidat n’a pas pu être enregistré : %1").arg(sqlError);
}

}  // namespace

std::optional<qint64> Records::AddCandidate(const Candidate& candidate, QString* error) {
  if (!CheckCandidate(candidate, error)) {
    return std::nullopt;
  }
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  std::optional<qint64> id;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    id = sql::InsertReturningId(
        db,
        QStringLiteral("INSERT INTO candidate (surname, first_name, birth_date, file_number, "
                       "categories, created_ms, search_key) VALUES (?, ?, ?, ?, ?, ?, ?) "
                       "RETURNING id"),
        {candidate.surname.trimmed(), candidate.firstName.trimmed(),
         candidate.birthDate.toString(Qt::ISODate), candidate.fileNumber.trimmed(),
         QString::fromLatin1(CategoriesKey(candidate.categories)),
         qint64(candidate.createdAt.isNull() ? QDateTime::currentMSecsSinceEpoch()
                                             : MsOf(candidate.createdAt)),
         CandidateSearchKey(candidate.surname, candidate.firstName, candidate.fileNumber)},
        e);
    return id && AppendJournal(db, MakeJournalEntry(JournalAction::kCandidateRegistered, *id, 0),
                               journalActor(), e);
  });
  if (!ok) {
    *error = DuplicateOr(candidate.fileNumber.trimmed(), sqlError);
    return std::nullopt;
  }
  return id;
}

bool Records::UpdateCandidate(const Candidate& candidate, QString* error) {
  if (!CheckCandidate(candidate, error)) {
    return false;
  }
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  bool found = true;
  // The birth date and the categories place the candidate in the norms'
  // groups: their rows change with them.
  if (InTransaction(db, &sqlError, [&](QString* e) {
        if (!sql::ExecOneRow(
                db,
                QStringLiteral("UPDATE candidate SET surname = ?, first_name = ?, birth_date = ?, "
                               "file_number = ?, categories = ?, search_key = ? WHERE id = ?"),
                {candidate.surname.trimmed(), candidate.firstName.trimmed(),
                 candidate.birthDate.toString(Qt::ISODate), candidate.fileNumber.trimmed(),
                 QString::fromLatin1(CategoriesKey(candidate.categories)),
                 CandidateSearchKey(candidate.surname, candidate.firstName, candidate.fileNumber),
                 candidate.id},
                e)) {
          found = !e->isEmpty();
          return false;
        }
        return RefreshNormMembers(db, candidate.id, e) &&
               AppendJournal(db,
                             MakeJournalEntry(JournalAction::kCandidateChanged, candidate.id, 0),
                             journalActor(), e);
      })) {
    return true;
  }
  *error = !found ? QStringLiteral("Ce candidat n’est plus dans les dossiers.")
                  : DuplicateOr(candidate.fileNumber.trimmed(), sqlError);
  return false;
}

std::optional<Candidate> Records::FindCandidate(qint64 id) const {
  QSqlQuery q = Select(connectionName_, &readError_,
                       kCandidateColumns + QStringLiteral("WHERE id = ?"), {id});
  if (!q.next()) {
    NoteRead(q);
    return std::nullopt;
  }
  return ReadCandidate(q);
}

std::vector<Candidate> Records::SearchCandidates(const QString& text) const {
  // Compared on the stored keys, folded the same way on both databases:
  // "dupre" finds "DUPRÉ", whatever the database's collation.
  QSqlQuery q = Select(connectionName_, &readError_,
                       kCandidateColumns + QStringLiteral("WHERE search_key LIKE ? ESCAPE '\\' "
                                                          "ORDER BY surname, first_name, id"),
                       {sql::ContainsPattern(SearchKey(text.trimmed()))});
  std::vector<Candidate> out;
  while (q.next()) {
    out.push_back(ReadCandidate(q));
  }
  NoteRead(q);
  return out;
}

namespace {

// Deletes the sessions chosen by `where` (with its one bound value) and all
// that hangs on them; within the caller's transaction.

}  // namespace

bool Records::DeleteCandidate(qint64 id, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  bool sessionOpen = false;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    // A session still open is being written as its station speaks: the
    // candidate stays until it is closed.
    std::optional<QSqlQuery> open = sql::Run(
        db,
        QStringLiteral("SELECT COUNT(*) FROM session WHERE candidate_id = ? AND closed_ms IS NULL"),
        {id}, e);
    if (!open || !open->next()) {
      return false;
    }
    if (open->value(0).toLongLong() > 0) {
      sessionOpen = true;
      return false;
    }
    if (!DeleteSessionsWhere(db, QStringLiteral("candidate_id = ?"), id, e)) {
      return false;
    }
    // With no session left, the candidate leaves every group.
    return RefreshNormMembers(db, id, e) &&
           sql::ExecOneRow(db, QStringLiteral("DELETE FROM candidate WHERE id = ?"), {id}, e) &&
           AppendJournal(db, MakeJournalEntry(JournalAction::kCandidateDeleted, id, 0),
                         journalActor(), e);
  });
  if (sessionOpen) {
    *error = QStringLiteral("Une séance de ce candidat est en cours : clôturez-la d’abord.");
  } else if (!ok) {
    *error = QStringLiteral("Le candidat n’a pas pu être supprimé : %1 ; rien n’a été supprimé.")
                 .arg(sqlError);
  }
  return ok;
}

namespace {

// The tables whose rows can hold a name, a file number or an examiner's
// free text.
constexpr std::array<const char*, 5> kPersonalTables{"candidate", "session", "remark_addition",
                                                     "test_run", "session_report"};
// How long an erasure waits for older transactions, in steps of 0.1 s.
constexpr int kEraseWaitSteps = 150;

}  // namespace

bool Records::EraseFreedTraces(QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  if (target_.kind == DatabaseTarget::Kind::kSqlite) {
    // Deleted rows were overwritten in place (secure_delete); their older
    // versions may still be in the write-ahead log, and in pages freed
    // before this console overwrote what it deleted: the log is folded into
    // the file and emptied, and the file rewritten once.
    std::optional<QVariantList> vacuumed = sql::FirstRow(
        db, QStringLiteral("SELECT value FROM condora_meta WHERE key = 'vacuumed'"), {}, &sqlError);
    bool ok = vacuumed.has_value();
    if (ok && vacuumed->isEmpty()) {
      ok = sql::ExecText(db, QStringLiteral("VACUUM"), &sqlError) &&
           sql::ExecText(db,
                         QStringLiteral("INSERT INTO condora_meta (key, value) VALUES "
                                        "('vacuumed', '1')"),
                         &sqlError);
    }
    std::optional<QVariantList> checkpoint =
        ok ? sql::FirstRow(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, &sqlError)
           : std::nullopt;
    // The first column is 1 when another connection kept the log from being
    // emptied.
    if (checkpoint && !checkpoint->isEmpty() && checkpoint->front().toInt() != 0) {
      sqlError = QStringLiteral("une autre connexion lit les dossiers");
      checkpoint.reset();
    }
    if (!checkpoint) {
      *error = QStringLiteral(
                   "Les traces effacées restent dans le journal d’écriture des dossiers (%1) : "
                   "elles en partiront à sa prochaine vidange.")
                   .arg(sqlError);
      return false;
    }
    return true;
  }
  // PostgreSQL keeps deleted rows in its pages until they are rewritten,
  // and keeps them even then while a transaction begun before the deletion
  // (another console's read, the server's own maintenance, in any of its
  // databases) may still see them: such transactions are waited for, a
  // bounded time, then the tables that can hold a name are rewritten whole.
  std::optional<QVariantList> since =
      sql::FirstRow(db, QStringLiteral("SELECT clock_timestamp()"), {}, &sqlError);
  for (int waited = 0; since && !since->isEmpty(); ++waited) {
    std::optional<QVariantList> older = sql::FirstRow(
        db,
        // Any database's: the server may keep what one of them could see.
        QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                       "xact_start < ?"),
        {since->front()}, &sqlError);
    if (!older || older->isEmpty() || older->front().toInt() == 0) {
      break;
    }
    if (waited == kEraseWaitSteps) {
      *error = QStringLiteral(
          "Les traces effacées restent dans les pages de la base tant que d’autres connexions "
          "la lisent : relancez l’effacement plus tard, ou faites faire VACUUM FULL par "
          "l’administrateur de la base.");
      return false;
    }
    sql::ExecText(db, QStringLiteral("SELECT pg_sleep(0.1)"), &sqlError);
  }
  for (const char* table : kPersonalTables) {
    if (!sql::ExecText(db, QStringLiteral("VACUUM FULL ") + QString::fromLatin1(table),
                       &sqlError)) {
      *error = QStringLiteral("Les traces effacées n’ont pas pu être effacées de la table %1 : %2")
                   .arg(QString::fromLatin1(table), sqlError);
      return false;
    }
  }
  return true;
}

namespace records_internal {

bool DeleteSessionsWhere(QSqlDatabase& db, const QString& where, const QVariant& value,
                         QString* error) {
  const QString sessions = QStringLiteral("SELECT id FROM session WHERE ") + where;
  return DeleteRunsWhere(
             db, QStringLiteral("SELECT id FROM test_run WHERE session_id IN (%1)").arg(sessions),
             {value}, error) &&
         ExecBound(db, QStringLiteral("DELETE FROM raw_log WHERE session_id IN (%1)").arg(sessions),
                   {value}, error) &&
         ExecBound(
             db,
             QStringLiteral("DELETE FROM remark_addition WHERE session_id IN (%1)").arg(sessions),
             {value}, error) &&
         ExecBound(
             db,
             QStringLiteral("DELETE FROM session_report WHERE session_id IN (%1)").arg(sessions),
             {value}, error) &&
         ExecBound(db, QStringLiteral("DELETE FROM session WHERE ") + where, {value}, error);
}

}  // namespace records_internal

}  // namespace condora::console
