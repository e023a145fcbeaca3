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
// Sessions

namespace {

// Ends with a space so that each query can append its own WHERE. ReadSessions reads these columns
// by position, so the two change together.
const QString kSessionColumns = QStringLiteral(
    "SELECT id, candidate_id, examiner, station_name, station_host, station_port, centre_name, "
    "centre_address, opened_ms, closed_ms, remarks, owner FROM session ");

// Stops alike at the last row and on an error. The callers pass the query to NoteRead afterwards,
// which must be kept in any new one.
std::vector<Session> ReadSessions(QSqlQuery& q) {
  std::vector<Session> out;
  while (q.next()) {
    Session s;
    s.id = q.value(0).toLongLong();
    s.candidateId = q.value(1).toLongLong();
    s.examiner = q.value(2).toString();
    s.stationName = q.value(3).toString();
    s.stationHost = q.value(4).toString();
    s.stationPort = q.value(5).toInt();
    s.centreName = q.value(6).toString();
    s.centreAddress = q.value(7).toString();
    s.openedAt = TimeOf(q.value(8));
    s.closedAt = TimeOf(q.value(9));
    s.remarks = q.value(10).toString();
    s.owner = q.value(11).toString();
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

// Checks the station's name, the candidate and the station's open session before writing, each
// with its own message. The session's row and its journal entry are then written in one
// transaction, so neither is stored without the other.
std::optional<qint64> Records::OpenSession(const Session& session, QString* error) {
  if (session.stationName.isEmpty()) {
    *error = QStringLiteral("Une séance se tient sur un poste.");
    return std::nullopt;
  }
  if (!FindCandidate(session.candidateId)) {
    *error = QStringLiteral("Ce candidat n’est plus dans les dossiers.");
    return std::nullopt;
  }
  if (OpenSessionOnStation(session.stationName)) {
    *error = QStringLiteral("Une séance est déjà ouverte sur le poste « %1 » : fermez-la d’abord.")
                 .arg(session.stationName);
    return std::nullopt;
  }
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  // A session without an opening time opens now. The value is taken once, so the row, its local
  // date and the journal entry agree.
  const qint64 openedMs =
      session.openedAt.isNull() ? QDateTime::currentMSecsSinceEpoch() : MsOf(session.openedAt);
  std::optional<qint64> id;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    // The closing time is NULL, which is what marks a session as open in the other queries. The
    // owner is this console's id, against which CloseOwnSession and SetOwnRemarks later match.
    id = sql::InsertReturningId(
        db,
        QStringLiteral(
            "INSERT INTO session (candidate_id, examiner, station_name, station_host, "
            "station_port, centre_name, centre_address, opened_ms, closed_ms, remarks, "
            "owner, opened_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?) RETURNING id"),
        {session.candidateId, Text(session.examiner), Text(session.stationName),
         Text(session.stationHost), session.stationPort, Text(session.centreName),
         Text(session.centreAddress), openedMs, Text(session.remarks), Text(consoleId_),
         // The local date, on which the candidate's age is taken.
         QDateTime::fromMSecsSinceEpoch(openedMs).date().toString(Qt::ISODate)},
        e);
    if (!id) {
      return false;
    }
    JournalEntry opened =
        MakeJournalEntry(JournalAction::kSessionOpened, session.candidateId, *id,
                         session.stationName, QDateTime::fromMSecsSinceEpoch(openedMs, Qt::UTC));
    // Names the examiner given with the session in the entry itself, whoever the current actor is.
    opened.examiner = session.examiner;
    return AppendJournal(db, opened, journalActor(), e);
  });
  if (!ok) {
    *error = QStringLiteral("La séance n’a pas pu être ouverte : %1").arg(sqlError);
    // `id` may hold a value here, when the insert worked and the journal failed. That row is
    // rolled back, so the id must not be returned.
    return std::nullopt;
  }
  return id;
}

// Closes the row, ends the runs from the raw log, interrupts those still running and refreshes the
// norms, in that order and in one transaction. If a step fails the session stays open as it was.
bool Records::CloseSession(qint64 id, const QDateTime& at, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  // Tells apart the two ways of failing. A count of 0 makes it false: no open session of this
  // console had that id. With -1 it stays true, and the message gives the database's error
  // instead.
  bool matched = true;
  // Only the console that opened a session closes it; its runs then enter
  // the norms.
  if (InTransaction(db, &sqlError, [&](QString* e) {
        const int changed = CloseOwnSession(db, id, MsOf(at), e);
        if (changed != 1) {
          matched = changed < 0;
          return false;
        }
        // Comes after the close, because DeriveSession interrupts running runs only in a session
        // it reads as closed, and at its closing time. It comes before the update below, which
        // would otherwise mark as interrupted a run that the log shows as finished.
        if (!EndRunsAsTheRawLogSays(db, id, e)) {
          return false;
        }
        // A run still under way can never end in a closed session: it is
        // stored as interrupted, not left running.
        return ExecBound(
                   db,
                   QStringLiteral("UPDATE test_run SET state = ?, finished_ms = ? WHERE "
                                  "session_id = ? AND state = ?"),
                   {QString::fromLatin1(RunStateKey(RunState::kInterrupted)), qint64(MsOf(at)), id,
                    QString::fromLatin1(RunStateKey(RunState::kRunning))},
                   e) &&
               RefreshNormsOfClosed(db, {id}, e);
      })) {
    return true;
  }
  // Asked after the rollback, only to choose the message. A session that is not found is not owned
  // elsewhere, so it gets the second text.
  if (!matched) {
    *error = OwnedElsewhere(id) ? QStringLiteral(
                                      "Cette séance a été ouverte par une autre console : seule "
                                      "celle-ci peut la clore.")
                                : QStringLiteral("Cette séance est déjà fermée ou n’existe plus.");
  } else {
    *error = QStringLiteral("La séance n’a pas pu être fermée : %1").arg(sqlError);
  }
  return false;
}

// Returns 1 when the session was closed, 0 when no row matched and -1 when a statement failed. The
// test on closed_ms keeps the first closing time if it is called again. A session without an owner
// can be closed by any console. It must run in a transaction.
int Records::CloseOwnSession(QSqlDatabase& db, qint64 id, std::int64_t atMs, QString* error) {
  const std::optional<int> changed = sql::ExecCounted(
      db,
      QStringLiteral("UPDATE session SET closed_ms = ? WHERE id = ? AND closed_ms IS NULL AND "
                     "(owner IS NULL OR owner = '' OR owner = ?)"),
      {qint64(atMs), id, Text(consoleId_)}, error);
  if (!changed) {
    return -1;
  }
  if (*changed == 1 &&
      !AppendJournal(db,
                     MakeJournalEntry(JournalAction::kSessionClosed, 0, id, {},
                                      QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC)),
                     SessionActor(), error)) {
    // The close may already be written at this point. The -1 makes the caller roll it back, so no
    // session is closed without its journal entry.
    return -1;
  }
  return *changed;
}

// Follows the same rules and return values as CloseOwnSession: only an open session, owned by this
// console or by none. The journal entry says that remarks were saved but does not carry their
// text.
int Records::SetOwnRemarks(QSqlDatabase& db, qint64 id, const QString& remarks, QString* error) {
  const std::optional<int> changed = sql::ExecCounted(
      db,
      QStringLiteral("UPDATE session SET remarks = ? WHERE id = ? AND closed_ms IS NULL AND "
                     "(owner IS NULL OR owner = '' OR owner = ?)"),
      {Text(remarks), id, Text(consoleId_)}, error);
  if (!changed) {
    return -1;
  }
  if (*changed == 1 && !AppendJournal(db, MakeJournalEntry(JournalAction::kRemarksSaved, 0, id),
                                      SessionActor(), error)) {
    return -1;
  }
  return *changed;
}

// Used for closing a session and for saving its remarks. Later additions go through journalActor,
// which leaves the examiner in place, since another person may write them.
JournalActor Records::SessionActor() const {
  // The session's own examiner is named: what is done in it is theirs.
  JournalActor actor = journalActor();
  actor.examiner.clear();
  return actor;
}

// The actor that was set, with this console's id filled in when it has none, so that entries can
// be told apart by console.
JournalActor Records::journalActor() const {
  JournalActor actor = actor_;
  if (actor.consoleId.isEmpty()) {
    actor.consoleId = consoleId_;
  }
  return actor;
}

// Writes an entry in a transaction of its own. On failure the message says that nothing was done,
// so a caller has to record first and go on with the action only if this returns true.
bool Records::RecordAction(const JournalEntry& entry, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  if (!InTransaction(db, &sqlError,
                     [&](QString* e) { return AppendJournal(db, entry, journalActor(), e); })) {
    *error =
        QStringLiteral("Le journal n’a pas pu être écrit : %1 ; rien n’a été fait.").arg(sqlError);
    return false;
  }
  return true;
}

std::optional<std::vector<JournalRow>> Records::Journal(const JournalFilter& filter,
                                                        QString* error) const {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  return ReadJournal(db, filter, error);
}

// False also when the session does not exist or could not be read, so false alone does not mean
// that this console owns it. It is used here to choose the wording of a refusal.
bool Records::OwnedElsewhere(qint64 id) const {
  const std::optional<Session> session = FindSession(id);
  return session && !Owns(*session);
}

// Asks for exactly one changed row. With 0 the transaction is given up without a database error,
// and the empty text leads to the search for a reason below.
bool Records::SetRemarks(qint64 id, const QString& remarks, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  // The remarks of a closed session are what it closed with: later ones are
  // additions. Only the console that opened it writes them.
  if (!InTransaction(db, &sqlError,
                     [&](QString* e) { return SetOwnRemarks(db, id, remarks, e) == 1; })) {
    QString why = sqlError;
    if (why.isEmpty()) {
      why = OwnedElsewhere(id) ? QStringLiteral("la séance a été ouverte par une autre console")
                               : QStringLiteral("la séance est close ou n’existe plus");
    }
    *error = QStringLiteral("Les observations n’ont pas pu être enregistrées : %1").arg(why);
    return false;
  }
  return true;
}

// Takes closed sessions only, the reverse of SetRemarks, so at a given time one of the two applies
// to a session.
bool Records::AddRemark(qint64 sessionId, const QDateTime& at, const QString& text,
                        QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  if (!InTransaction(db, &sqlError, [&](QString* e) {
        // The row is selected from the session itself, so an open or missing session gives no row
        // to insert. ExecOneRow then fails, the journal entry is not written, and an empty error
        // text stands for this case in the message below.
        return sql::ExecOneRow(
                   db,
                   QStringLiteral(
                       "INSERT INTO remark_addition (session_id, at_ms, text) "
                       "SELECT id, ?, ? FROM session WHERE id = ? AND closed_ms IS NOT NULL"),
                   {qint64(MsOf(at)), Text(text), sessionId}, e) &&
               AppendJournal(
                   db, MakeJournalEntry(JournalAction::kRemarkAdded, 0, sessionId, {}, at.toUTC()),
                   journalActor(), e);
      })) {
    *error =
        QStringLiteral("L’observation n’a pas pu être ajoutée : %1")
            .arg(sqlError.isEmpty() ? QStringLiteral("la séance n’est pas close ou n’existe plus")
                                    : sqlError);
    return false;
  }
  return true;
}

std::vector<RemarkAdded> Records::RemarksAdded(qint64 sessionId) const {
  QSqlQuery q =
      Select(connectionName_, &readError_,
             QStringLiteral(
                 "SELECT at_ms, text FROM remark_addition WHERE session_id = ? ORDER BY at_ms, id"),
             {sessionId});
  std::vector<RemarkAdded> out;
  while (q.next()) {
    out.push_back({TimeOf(q.value(0)), q.value(1).toString()});
  }
  NoteRead(q);
  return out;
}

// SHA-256 over the content and then the PDF, as 64 hexadecimal digits. The order is part of the
// result: swapping the two calls would make the digests already stored no longer match.
QString StoredReport::DigestOf(const QByteArray& content, const QByteArray& pdf) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(content);
  hash.addData(pdf);
  return QString::fromLatin1(hash.result().toHex());
}

// Keeps the first report of a closed session; a later one does not replace it. True means that the
// statement ran, not that a row was added: an open session or a report already kept also gives
// true. The digest is stored as the caller gives it.
bool Records::StoreReport(const StoredReport& report, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  if (ExecBound(db,
                QStringLiteral("INSERT INTO session_report (session_id, made_ms, content, pdf, "
                               "digest) SELECT id, ?, ?, ?, ? FROM session WHERE id = ? AND "
                               "closed_ms IS NOT NULL ON CONFLICT (session_id) DO NOTHING"),
                {qint64(MsOf(report.madeAt)), QString::fromUtf8(report.content), report.pdf,
                 report.digest, report.sessionId},
                &sqlError)) {
    return true;
  }
  *error = QStringLiteral("Le rapport de la séance n’a pas pu être gardé : %1").arg(sqlError);
  return false;
}

// The content is kept as text and turned back into UTF-8 here, the reverse of StoreReport, while
// the PDF stays in bytes.
std::optional<StoredReport> Records::FindStoredReport(qint64 sessionId) const {
  QSqlQuery q = Select(connectionName_, &readError_,
                       QStringLiteral("SELECT made_ms, content, pdf, digest, issued_ms FROM "
                                      "session_report WHERE session_id = ?"),
                       {sessionId});
  // No row can mean no report or a failed read. NoteRead records the second, so a caller that must
  // know looks at the read error.
  if (!q.next()) {
    NoteRead(q);
    return std::nullopt;
  }
  StoredReport report;
  report.sessionId = sessionId;
  report.madeAt = TimeOf(q.value(0));
  report.content = q.value(1).toString().toUtf8();
  report.pdf = q.value(2).toByteArray();
  report.digest = q.value(3).toString();
  report.issuedAt = TimeOf(q.value(4));
  return report;
}

// Only the first issue is dated. Later calls match no row, leave the date as it is and still
// return true.
bool Records::MarkReportIssued(qint64 sessionId, const QDateTime& at, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  if (ExecBound(db,
                QStringLiteral("UPDATE session_report SET issued_ms = ? WHERE session_id = ? AND "
                               "issued_ms IS NULL"),
                {qint64(MsOf(at)), sessionId}, &sqlError)) {
    return true;
  }
  *error = QStringLiteral("L’impression du rapport n’a pas pu être notée : %1").arg(sqlError);
  return false;
}

// An empty result covers both a missing session and a failed read; EndRunsAsTheRawLogSays, for
// one, turns to the read error when it gets none.
std::optional<Session> Records::FindSession(qint64 id) const {
  QSqlQuery q =
      Select(connectionName_, &readError_, kSessionColumns + QStringLiteral("WHERE id = ?"), {id});
  std::vector<Session> s = ReadSessions(q);
  NoteRead(q);
  if (s.empty()) {
    return std::nullopt;
  }
  return s.front();
}

std::vector<Session> Records::SessionsOfCandidate(qint64 candidateId) const {
  QSqlQuery q =
      Select(connectionName_, &readError_,
             kSessionColumns + QStringLiteral("WHERE candidate_id = ? ORDER BY opened_ms, id"),
             {candidateId});
  std::vector<Session> out = ReadSessions(q);
  NoteRead(q);
  return out;
}

// Both days are included, in local time; a missing bound leaves that side open.
std::vector<Session> Records::SessionsBetween(std::optional<QDate> from,
                                              std::optional<QDate> to) const {
  const qint64 fromMs =
      from ? from->startOfDay().toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
  // The last millisecond of the day is found from the start of the next one. For 5 March that is 6
  // March 00:00 less 1 ms, or 23:59:59.999. Adding 24 hours instead would be wrong on days when
  // the clocks change.
  const qint64 toMs =
      to ? to->addDays(1).startOfDay().toMSecsSinceEpoch() - 1 : std::numeric_limits<qint64>::max();
  QSqlQuery q =
      Select(connectionName_, &readError_,
             kSessionColumns +
                 QStringLiteral("WHERE opened_ms >= ? AND opened_ms <= ? ORDER BY opened_ms, id"),
             {fromMs, toMs});
  std::vector<Session> out = ReadSessions(q);
  NoteRead(q);
  return out;
}

// The highest id comes first, so if a station had several open sessions the latest would be given.
std::optional<Session> Records::OpenSessionOnStation(const QString& stationName) const {
  QSqlQuery q =
      Select(connectionName_, &readError_,
             kSessionColumns +
                 QStringLiteral("WHERE station_name = ? AND closed_ms IS NULL ORDER BY id DESC"),
             {stationName});
  std::vector<Session> s = ReadSessions(q);
  NoteRead(q);
  if (s.empty()) {
    return std::nullopt;
  }
  return s.front();
}

// Removes the sessions opened more than `days` days before `now`, with the raw entries of no
// session from that time, in one transaction. Returns how many sessions went; 0 is a success, and
// no value means that nothing was removed.
std::optional<int> Records::PurgeOlderThan(int days, const QDateTime& now, QString* error) {
  if (days <= 0) {
    *error = QStringLiteral("La durée de conservation doit être d’au moins un jour.");
    return std::nullopt;
  }
  // Widened before the multiplication: 30 days are 2,592,000,000 ms, beyond the 2,147,483,647 a
  // 32-bit int can hold. The limit itself is kept, as the queries compare with "<".
  const qint64 limit = now.toMSecsSinceEpoch() - qint64(days) * 24 * 3600 * 1000;
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  int count = 0;
  QString sqlError;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    std::optional<QSqlQuery> c = sql::Run(
        db, QStringLiteral("SELECT count(*) FROM session WHERE opened_ms < ?"), {limit}, e);
    if (!c || !c->next()) {
      return false;
    }
    // Counted before the delete, when the sessions are still there to count; the journal and the
    // return value both use it.
    count = c->value(0).toInt();
    // Their candidates' places in the norms are taken again from the
    // sessions that stay.
    std::optional<QSqlQuery> owners = sql::Run(
        db, QStringLiteral("SELECT DISTINCT candidate_id FROM session WHERE opened_ms < ?"),
        {limit}, e);
    if (!owners) {
      return false;
    }
    // The candidates too must be gathered before the delete, for afterwards nothing would link
    // them to the sessions that went.
    std::set<qint64> candidates;
    while (owners->next()) {
      candidates.insert(owners->value(0).toLongLong());
    }
    // Ends the reading of the session table before rows are deleted from it on the same
    // connection.
    owners->finish();
    // The delete comes first, so that the norms are worked out without the sessions that go.
    if (!DeleteSessionsWhere(db, QStringLiteral("opened_ms < ?"), limit, e) ||
        !RefreshNormMembers(db, candidates, e)) {
      return false;
    }
    // Entries of no session have no opening time to go by, so their own time decides. The journal
    // gets an entry only if sessions were removed; clearing such raw entries alone leaves none.
    return ExecBound(db,
                     QStringLiteral("DELETE FROM raw_log WHERE session_id IS NULL AND at_ms < ?"),
                     {limit}, e) &&
           (count == 0 ||
            AppendJournal(
                db,
                MakeJournalEntry(
                    JournalAction::kSessionsPurged, 0, 0,
                    QStringLiteral("%1 séance(s) de plus de %2 jours").arg(count).arg(days)),
                journalActor(), e));
  });
  if (!ok) {
    *error = QStringLiteral(
                 "Les anciennes séances n’ont pas pu être supprimées : %1 ; rien n’a été supprimé.")
                 .arg(sqlError);
    return std::nullopt;
  }
  return count;
}

}  // namespace condora::console
