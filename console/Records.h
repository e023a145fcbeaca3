// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "console/DatabaseTarget.h"
#include "console/Derivation.h"
#include "console/Journal.h"
#include "console/RecordsSchema.h"
#include "console/norms/Validity.h"

class QSqlDatabase;
class QSqlQuery;

namespace condora::console {

// The licence categories at stake for a candidate.
enum class Categories { kLight = 1, kHeavy = 2, kBoth = 3 };
QByteArray CategoriesKey(Categories categories);  // "light", "heavy", "both"
std::optional<Categories> CategoriesFromKey(const QByteArray& key);

struct Candidate {
  qint64 id = 0;  // 0 until stored
  QString surname;
  QString firstName;
  QDate birthDate;
  QString fileNumber;  // the centre's file number, unique
  Categories categories = Categories::kLight;
  QDateTime createdAt;  // UTC
};

struct Session {
  qint64 id = 0;
  qint64 candidateId = 0;
  QString examiner;
  QString stationName;
  QString stationHost;
  int stationPort = 0;
  // The centre as the console's settings named it when the session opened.
  QString centreName;
  QString centreAddress;
  QDateTime openedAt;  // UTC
  QDateTime closedAt;  // UTC; null while open
  QString remarks;     // the examiner's free remarks
  // The console instance that opened it (Records::consoleId); empty for a
  // session opened before owners were kept, which any console may follow.
  QString owner;
  bool open() const { return closedAt.isNull(); }
};

// A remark written after its session was closed.
struct RemarkAdded {
  QDateTime at;  // UTC
  QString text;
};

// A closed session's report as it was made once the session closed: what it
// was made from (`content`, the report's own serialised form), the PDF
// drawn from it, and a digest of both that a later reader checks them by.
struct StoredReport {
  qint64 sessionId = 0;
  QDateTime madeAt;  // UTC
  QByteArray content;
  QByteArray pdf;
  QString digest;  // SHA-256 of content then pdf, in hexadecimal
  // When the report was first printed or exported, the original; every
  // print after it is a duplicate. Null until then.
  QDateTime issuedAt;  // UTC
  // The digest of what is stored, worked out again.
  static QString DigestOf(const QByteArray& content, const QByteArray& pdf);
  bool intact() const { return digest == DigestOf(content, pdf); }
};

// One entry of the raw log: bytes received from a station (or a command word
// sent to it), in the order they came.
struct RawEntry {
  enum class Direction { kReceived = 0, kSent = 1 };
  qint64 id = 0;
  QString stationName;
  QString stationAddress;  // "host:port"
  qint64 sessionId = 0;    // the session open on that station then; 0: none
  Direction direction = Direction::kReceived;
  std::int64_t atMs = 0;  // arrival (or send) time, ms since 1970 UTC
  QByteArray bytes;
  // For a start word sent to start a completed test again: why, as the
  // examiner said (RerunNote); empty otherwise.
  QString note;
  // Unique among the raw log's entries when not empty: an entry written
  // again under the same key is already there and is not added twice.
  QString key;
};

// A stored run: the derived run and where it sits.
struct StoredRun {
  qint64 id = 0;
  qint64 sessionId = 0;
  int number = 0;  // its place among the session's runs, from 1
  TestRun run;
  // Why the completed run cannot be trusted, worked out when it was stored.
  std::vector<ValidityFlag> flags;
};

// A run's row as the writer last committed it: its id, and for a
// coordination run how many seconds are stored and the last one's number.
struct WrittenRun {
  qint64 id = 0;
  size_t seconds = 0;
  int lastSecond = 0;
};

// One write of the records' writer: a raw log entry, a derived run to
// store as its session's `number`-th, the remarks of an open session, or
// its close at `atMs`. The last two change an open session of this console
// only, and nothing when it is closed already: written again, they leave
// it as the first time did.
struct RecordWrite {
  enum class Kind { kRaw, kRun, kRemarks, kClose };
  Kind kind = Kind::kRaw;
  RawEntry raw;
  qint64 sessionId = 0;
  int number = 0;
  TestRun run;
  QString remarks;
  std::int64_t atMs = 0;
};

class RecordsWriter;
namespace sql {
class StatementCache;
}

// The outcome of a write: done, or kept in memory to be written again.
enum class WriteStatus { kWritten, kQueued };

// The console's records in a SQL database (Qt SQL: SQLite or PostgreSQL), the
// same code for both. The raw log is the source: every byte received is
// committed to it before it is interpreted, and the candidates' runs are rows
// derived from it that RebuildSession can always make again. A write that
// fails is kept in memory, in order, and written again by Retry; nothing is
// dropped. One object per thread; not copyable.
class Records {
 public:
  // The schema this program writes. An older one is migrated forward in one
  // transaction at Open; a newer one is refused and left untouched.
  static constexpr int kSchemaVersion = kRecordsSchemaVersion;
  // PostgreSQL: how long a connection attempt, and any one statement, may
  // take before it fails (the write is then kept and tried again).
  static constexpr int kPostgresConnectTimeoutS = 5;
  static constexpr int kPostgresStatementTimeoutMs = 8000;

  // Opens (and for SQLite creates, readable by its user only, in WAL mode)
  // the records; nothing, with a French message in `error`, when they cannot
  // be used.
  static std::unique_ptr<Records> Open(const DatabaseTarget& target, QString* error);
  ~Records();
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  const DatabaseTarget& target() const { return target_; }
  // The Qt SQL connection of this object's thread, for the read-only
  // statements of rules that keep their own (the local norms).
  const QString& connectionName() const { return connectionName_; }
  // The writer of the raw log and the derived runs as a station's bytes
  // come: on this thread until it is started on its own.
  RecordsWriter& writer() { return *writer_; }
  // The last write error in French, empty once writes succeed again.
  QString lastError() const { return lastError_; }
  // Writes waiting in memory for the database to take them.
  int pendingWrites() const { return int(pending_.size()); }
  // Writes again what is waiting; true when nothing is left.
  bool Retry();

  // A read that fails (a damaged page, a lost server) gives what it could
  // read, which may be nothing; the first such failure since the last call
  // is kept here, in French, so that a caller never takes a failure for an
  // empty answer. Empty when every read since then succeeded.
  QString TakeReadError() const;

  // The console instance these records belong to: a session it opens
  // carries this id as its owner; a session owned by another console is
  // shown, never written to in its derived rows.
  void SetConsoleId(const QString& id) { consoleId_ = id; }
  const QString& consoleId() const { return consoleId_; }
  bool Owns(const Session& session) const {
    return session.owner.isEmpty() || session.owner == consoleId_;
  }

  // Who the journal names for what is done through this object: the
  // examiner at the console (a session's own examiner for what is done in
  // it) and this console (consoleId when the actor names none).
  void SetJournalActor(const JournalActor& actor) { actor_ = actor; }
  JournalActor journalActor() const;
  // Writes a journal row of its own, for what discloses the records without
  // changing them (a report printed, an export); false, with the reason in
  // French, when it could not be written.
  bool RecordAction(const JournalEntry& entry, QString* error);
  // The journal's rows the filter keeps, oldest first.
  std::optional<std::vector<JournalRow>> Journal(const JournalFilter& filter, QString* error) const;

  // The raw log. Appends are committed before they return kWritten.
  WriteStatus AppendRaw(const RawEntry& entry);
  std::vector<RawEntry> RawLogOfSession(qint64 sessionId) const;
  std::vector<RawEntry> RawLogOfStation(const QString& stationName, std::int64_t fromMs,
                                        std::int64_t toMs) const;

  // Candidates.
  std::optional<qint64> AddCandidate(const Candidate& candidate, QString* error);
  bool UpdateCandidate(const Candidate& candidate, QString* error);
  std::optional<Candidate> FindCandidate(qint64 id) const;
  // Candidates whose surname, first name or file number contains `text`
  // (case and accents as typed), by surname; all when it is empty.
  std::vector<Candidate> SearchCandidates(const QString& text) const;
  // Deletes the candidate, every session of theirs, their runs, the raw
  // log and the stored reports of those sessions, in one transaction.
  bool DeleteCandidate(qint64 id, QString* error);
  // After a deletion: makes sure no byte of what was deleted remains in the
  // records' files (SQLite: its write-ahead log emptied into the file, whose
  // deleted content is overwritten; PostgreSQL: the tables that hold names
  // rewritten). False, with the reason in French, when traces remain for
  // now (another connection reading): the rows are gone either way.
  bool EraseFreedTraces(QString* error);

  // Sessions.
  std::optional<qint64> OpenSession(const Session& session, QString* error);
  // A session is closed, and its remarks written, only by the console that
  // owns it; another console's attempt is refused with a message.
  bool CloseSession(qint64 id, const QDateTime& at, QString* error);
  // The remarks of an open session; a closed one's are kept as they were.
  bool SetRemarks(qint64 id, const QString& remarks, QString* error);
  // A remark added to a closed session, with its date; the session's own
  // remarks are left unchanged.
  bool AddRemark(qint64 sessionId, const QDateTime& at, const QString& text, QString* error);
  std::vector<RemarkAdded> RemarksAdded(qint64 sessionId) const;
  std::optional<Session> FindSession(qint64 id) const;
  // A closed session's stored report. Storing keeps the first one: a second
  // store of the same session leaves it as it was and returns true, since
  // what is stored is what was made at the close.
  bool StoreReport(const StoredReport& report, QString* error);
  std::optional<StoredReport> FindStoredReport(qint64 sessionId) const;
  // Notes that the stored report was given out as the original at `at`;
  // a report already given out keeps its first date.
  bool MarkReportIssued(qint64 sessionId, const QDateTime& at, QString* error);
  std::vector<Session> SessionsOfCandidate(qint64 candidateId) const;
  // Sessions opened from `from` to `to` (inclusive, local dates); open ends
  // when not given.
  std::vector<Session> SessionsBetween(std::optional<QDate> from, std::optional<QDate> to) const;
  // The open session on a station, if any.
  std::optional<Session> OpenSessionOnStation(const QString& stationName) const;
  // Deletes the sessions opened more than `days` days before `now`, with
  // their runs and raw log, and the raw log of no session as old; the count
  // of sessions deleted, or nothing on failure.
  std::optional<int> PurgeOlderThan(int days, const QDateTime& now, QString* error);

  // Derived runs. SaveRun replaces what was stored for that run number of the
  // session (figures, steps, per-second series) in one transaction.
  WriteStatus SaveRun(qint64 sessionId, int number, const TestRun& run);
  std::vector<StoredRun> RunsOfSession(qint64 sessionId) const;
  // Writes all of `writes`, in order, in one transaction: all of them, or
  // none with the database's message. Nothing is kept to retry: the caller
  // holds them.
  bool Commit(const std::vector<RecordWrite>& writes, QString* error);
  // SQLite: writes a copy of everything these records hold into a new
  // file at `path` (readable by its user only), from this connection, even
  // when the file it opened has since been removed or replaced under its
  // name. False with the reason when the copy could not be made whole (the
  // partial copy is removed).
  bool CopyInto(const QString& path, QString* error);
  // SQLite: closes this connection and opens the file at `path` instead
  // (its copy made by CopyInto), for the rest of this object's life.
  bool MoveTo(const QString& path, QString* error);

  // Reads the session's raw log again, derives its runs afresh and replaces
  // the stored ones; the derivation it made.
  std::optional<SessionDerivation> RebuildSession(qint64 sessionId, QString* error);

 private:
  struct Pending;
  explicit Records(DatabaseTarget target, QString connectionName);
  bool WritePending(const Pending& write);
  WriteStatus Submit(Pending write);
  void NoteRead(const QSqlQuery& query) const;

  DatabaseTarget target_;
  QString connectionName_;
  QString lastError_;
  mutable QString readError_;
  QString consoleId_;
  JournalActor actor_;
  bool OwnedElsewhere(qint64 id) const;
  // Close and remarks of a session this console owns, with their journal
  // row, within the caller's transaction: how many sessions changed (0 or
  // 1), or -1 on failure.
  int CloseOwnSession(QSqlDatabase& db, qint64 id, std::int64_t atMs, QString* error);
  int SetOwnRemarks(QSqlDatabase& db, qint64 id, const QString& remarks, QString* error);
  JournalActor SessionActor() const;
  // Stores the session's runs still stored as running as its raw log says
  // they ended, within the caller's transaction.
  bool EndRunsAsTheRawLogSays(QSqlDatabase& db, qint64 id, QString* error);
  // Replaces the session's stored runs with `derivation`'s, within the
  // caller's transaction.
  bool ReplaceRuns(QSqlDatabase& db, qint64 sessionId, const SessionDerivation& derivation,
                   QString* error);
  std::deque<std::shared_ptr<Pending>> pending_;
  std::unique_ptr<RecordsWriter> writer_;
  // The writes' statements, prepared once on this connection.
  std::unique_ptr<sql::StatementCache> writeStatements_;
  // What the writes committed of each run under way, by session and number,
  // so that a report is written without reading its run back.
  std::map<std::pair<qint64, int>, WrittenRun> writtenRuns_;
};

// Derives a session's runs from its raw log, in order: received bytes through
// a MessageReader, sent command words as they went.
SessionDerivation DeriveFromRawLog(const std::vector<RawEntry>& entries);

// The runs of `session` from its raw log `entries`, as the console derived
// them live: a run already under way on the station when the session opened
// (found in the station's raw log of the hour before) is not the session's,
// and once the session is closed a run still under way at its close ended
// there, interrupted, as the records store it.
SessionDerivation DeriveSession(const Records& records, const Session& session,
                                const std::vector<RawEntry>& entries);
// The same with the station's raw log before the opening given: `before`.
SessionDerivation DeriveSession(const Session& session, const std::vector<RawEntry>& before,
                                const std::vector<RawEntry>& entries);
// How far before a session's opening its station's raw log is read for a run
// under way: longer than any run the console starts and times.
inline constexpr std::int64_t kRunsUnderWayLookbackMs = 3'600'000;

}  // namespace condora::console
