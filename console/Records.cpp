// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/Records.h"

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

#include "console/RecordsSchema.h"
#include "console/RecordsWriter.h"
#include "console/SqlStatements.h"
#include "console/Wording.h"
#include "console/norms/Membership.h"

namespace condora::console {

using sql::Exec;
using sql::ExecBound;
using sql::InTransaction;
using sql::MsOf;
using sql::Nullable;
using sql::Text;
using sql::TimeOf;

// One write kept until the database takes it.
struct Records::Pending {
  // The subject of the French sentence that WritePending builds: "Le test … de la séance 12" is
  // followed by "n’a pas pu être écrit dans les dossiers …". It has to be a masculine singular
  // noun phrase with a capital, or the message no longer reads as one sentence.
  QString what;  // for the error message
  // Runs inside the transaction WritePending opens, and again on each retry until it succeeds. It
  // can therefore outlive the call that made it: AppendRaw and SaveRun capture copies, not
  // references. On failure it returns false with the reason in the string, and what it wrote is
  // rolled back.
  std::function<bool(QSqlDatabase&, QString*)> write;
};

namespace {

// Gives each Records its own Qt connection name, since Qt finds connections by name in one
// process-wide table and adding a name twice would replace the first. The increment is atomic, so
// two threads opening records at once get different numbers; relaxed ordering is enough because
// only the number's uniqueness matters.
QAtomicInt connectionCounter;

// Declared here because AppendRaw uses it well before its definition, which sits with the code
// that stores derived runs.
bool InsertRaw(QSqlDatabase& db, const RawEntry& entry, QString* error);
// Declared ahead for EndRunsAsTheRawLogSays. The default for `written` is given only at the
// definition further down, so a caller placed before that point passes the argument itself,
// nullptr when it keeps no memory of the run.
bool SaveRunRows(QSqlDatabase& db, qint64 sessionId, int number, const TestRun& run, QString* error,
                 WrittenRun* written);

// A read: the rows of `statement` with `values` bound, before the first; no
// row when it fails, the failure kept in `failure` (the first one only).
QSqlQuery Select(const QString& connection, QString* failure, const QString& statement,
                 const QVariantList& values) {
  QSqlDatabase db = QSqlDatabase::database(connection);
  QString error;
  std::optional<QSqlQuery> q = sql::Run(db, statement, values, &error);
  if (!q) {
    // The first failure is kept because later ones are often its consequence. It stays until
    // TakeReadError empties it, so an error nobody takes hides those that follow.
    if (failure->isEmpty()) {
      *failure = QStringLiteral("Les dossiers n'ont pas pu être lus : %1").arg(error);
    }
    // A query that was never executed: its next() is false, so the callers' reading loops end at
    // once and give an empty result. The caller tells "no rows" from "could not read" by the
    // failure text only.
    return QSqlQuery(db);
  }
  return std::move(*q);
}

// Deletes the runs whose ids `runIds` selects (with `values` bound in it),
// with their steps and seconds.
bool DeleteRunsWhere(QSqlDatabase& db, const QString& runIds, const QVariantList& values,
                     QString* error) {
  // The dependent rows go before the runs: `runIds` is a subquery on test_run, evaluated again by
  // each statement, and it would select nothing once the runs were gone. The table names come from
  // this fixed list because a name cannot be bound as a value.
  for (const char* table : {"chronoscope_step", "coordination_second"}) {
    if (!ExecBound(db,
                   QStringLiteral("DELETE FROM %1 WHERE run_id IN (%2)")
                       .arg(QString::fromLatin1(table), runIds),
                   values, error)) {
      return false;
    }
  }
  return ExecBound(db, QStringLiteral("DELETE FROM test_run WHERE id IN (%1)").arg(runIds), values,
                   error);
}

// Rewrites the local norms' rows of the candidates of those of `sessions`
// that are closed (an open session's runs count in no group yet), within
// the caller's transaction; candidates in order, so that two consoles
// writing the same ones never wait on each other in a circle.
bool RefreshNormsOfClosed(QSqlDatabase& db, const std::set<qint64>& sessions, QString* error) {
  // A set, so that two closed sessions of one candidate cause a single refresh, and the numbers
  // come out in ascending order.
  std::set<qint64> candidates;
  for (qint64 id : sessions) {
    const std::optional<QVariantList> row = sql::FirstRow(
        db,
        QStringLiteral("SELECT candidate_id FROM session WHERE id = ? AND closed_ms IS NOT NULL"),
        {id}, error);
    if (!row) {
      return false;
    }
    // An empty row is no error: the session is still open, or is not there, and its candidate is
    // simply left out. Only a missing result, handled above, is a failed read.
    if (!row->isEmpty()) {
      candidates.insert(row->value(0).toLongLong());
    }
  }
  return RefreshNormMembers(db, candidates, error);
}

}  // namespace

// The text stored in the candidate's `categories` column. Changing one of these words would leave
// the rows already stored without a match in CategoriesFromKey, and ReadCandidate would then show
// them as light.
QByteArray CategoriesKey(Categories categories) {
  switch (categories) {
    case Categories::kLight:
      return "light";
    case Categories::kHeavy:
      return "heavy";
    case Categories::kBoth:
      return "both";
  }
  // Reached only by a value that is none of the enumerators. With no default label in the switch,
  // the compiler can point out an enumerator added later and not handled here.
  return {};
}

// The inverse of CategoriesKey, found by trying each value through it, so the words are written in
// one place only. The comparison is exact: "heavy" gives kHeavy, "Heavy" gives nothing. A new
// enumerator has to be added to this list as well, or its stored key will not be read back.
std::optional<Categories> CategoriesFromKey(const QByteArray& key) {
  for (Categories c : {Categories::kLight, Categories::kHeavy, Categories::kBoth}) {
    if (CategoriesKey(c) == key) {
      return c;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Opening

Records::Records(DatabaseTarget target, QString connectionName)
    : target_(std::move(target)),
      connectionName_(std::move(connectionName)),
      writer_(std::make_unique<RecordsWriter>(*this)) {}

// The order matters: the writer works through this object, so it goes while the connection is
// still open; prepared statements are dropped before the connection they belong to is closed; and
// the connection is removed from Qt's table last.
Records::~Records() {
  writer_.reset();  // its last writes first
  if (writeStatements_) {
    writeStatements_->Clear();
  }
  {
    // The inner scope destroys this handle before removeDatabase, which Qt requires: a connection
    // removed while a handle to it lives leaves that handle unusable. The `false` keeps Qt from
    // opening a closed connection just to close it; when Open failed before adding the connection,
    // the handle is invalid and isOpen() is false.
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (db.isOpen()) {
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connectionName_);
}

namespace {

// Read and write for the owner, nothing for anyone else. It serves the records file, its -wal and
// -shm files and the copies CopyInto makes; a folder needs the execute right besides, without
// which its owner could not enter it.
constexpr QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the SQLite file, if it is not there, readable and writable by its
// user only; SQLite gives its -wal and -shm files the same permissions.
bool PrepareSqliteFile(const QString& path, QString* error) {
  // Leaves an existing file as it is and creates a missing one empty. SQLite takes a file of zero
  // bytes for a new, empty database, so creating it here fixes its permissions before a first name
  // is written in it.
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  if (!QFileInfo::exists(folder)) {
    if (!QDir().mkpath(folder)) {
      *error = QStringLiteral("Le dossier %1 n’a pas pu être créé.")
                   .arg(QDir::toNativeSeparators(folder));
      return false;
    }
    // Only a folder made just now is restricted. One that was already there may hold other things,
    // and keeps the permissions it has.
    QFile::setPermissions(folder, kUserOnly | QFileDevice::ExeOwner);
  }
  if (info.exists()) {
    if (info.isDir()) {
      *error = QStringLiteral("%1 est un dossier, pas un fichier de dossiers.")
                   .arg(QDir::toNativeSeparators(path));
      return false;
    }
  } else {
    QFile file(path);
    // NewOnly makes the creation fail if another process made the file since the check above; a
    // plain WriteOnly would truncate that file, and with it whatever records it had begun to hold.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kUserOnly)) {
      *error = QStringLiteral("Le fichier de dossiers %1 n’a pas pu être créé : %2")
                   .arg(QDir::toNativeSeparators(path), file.errorString());
      return false;
    }
  }
  return true;
}

// Once the file is known to be the console's records: it and its -wal and
// -shm files are readable and writable by their user only, whoever made them.
void KeepSqliteFilesPrivate(const QString& path) {
  // The empty suffix stands for the records file itself. The two others exist only while the file
  // is in WAL mode and in use, so a missing one is skipped.
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
    if (QFileInfo::exists(path + suffix)) {
      QFile::setPermissions(path + suffix, kUserOnly);
    }
  }
}

// Whether SQLite refused a statement because the file may not be written
// (SQLITE_READONLY and its extended codes).
bool IsReadOnly(const QSqlError& error) {
  // Qt gives the driver's code as text. SQLite keeps the primary code in the low byte and the
  // detail above it: 264 is 8 + 256, and 264 & 0xff is 8, so it counts as read-only just as a
  // plain 8 does. An empty or non-numeric code fails the conversion and gives false.
  bool ok = false;
  const int code = error.nativeErrorCode().toInt(&ok);
  return ok && (code & 0xff) == 8;
}

// One wording for the two places where a read-only file shows itself: the first read in Open, and
// the change to WAL in ConfigureSqlite.
QString ReadOnlyMessage(const QString& where) {
  return QStringLiteral(
             "Le fichier de dossiers %1 est en lecture seule : la console doit pouvoir y écrire ce "
             "que les postes envoient. Donnez-lui le droit d'écriture, ou choisissez un autre "
             "fichier avec --database.")
      .arg(where);
}

// SQLite's quick integrity check: empty when the file is sound, else the
// first faults it names.
QString QuickCheck(QSqlDatabase& db) {
  QSqlQuery check(db);
  if (!check.exec(QStringLiteral("PRAGMA quick_check(5)"))) {
    return sql::ErrorText(check.lastError());
  }
  QStringList faults;
  while (check.next()) {
    const QString line = check.value(0).toString();
    if (line != QStringLiteral("ok")) {
      faults << line;
    }
  }
  // A loop stopped by an error looks the same as one that reached its last row. Without this test,
  // a file that breaks the check half-way could come back with an empty list and be taken as
  // sound.
  if (check.lastError().type() != QSqlError::NoError) {
    faults << sql::ErrorText(check.lastError());
  }
  return faults.join(QStringLiteral(" ; "));
}

// WAL, full sync and foreign keys, set on every connection to the file.
bool ConfigureSqlite(QSqlDatabase& db, const QString& path, const QString& where, QString* error) {
  QSqlQuery wal(db);
  if (!wal.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !wal.next() ||
      wal.value(0).toString().toLower() != QStringLiteral("wal")) {
    // A file that may not be written is told apart from other failures, because the user can put
    // it right and the message says how.
    if (IsReadOnly(wal.lastError())) {
      *error = ReadOnlyMessage(where);
      return false;
    }
    *error = QStringLiteral("Les dossiers %1 ne peuvent pas passer en journal WAL : %2")
                 .arg(where, sql::ErrorText(wal.lastError()));
    return false;
  }
  // Each commit reaches the disk before it is reported done.
  QString sqlError;
  // What is deleted is overwritten, not only unlinked: an erased
  // candidate's name leaves no byte in the file's free space.
  if (!sql::ExecText(db, QStringLiteral("PRAGMA synchronous=FULL"), &sqlError) ||
      !sql::ExecText(db, QStringLiteral("PRAGMA foreign_keys=ON"), &sqlError) ||
      !sql::ExecText(db, QStringLiteral("PRAGMA secure_delete=ON"), &sqlError)) {
    *error = QStringLiteral("Les dossiers %1 : %2").arg(where, sqlError);
    return false;
  }
  // This comes last because the side files are created by the switch to WAL and by the first use
  // of the file in that mode.
  KeepSqliteFilesPrivate(path);  // the -wal and -shm now exist
  return true;
}

}  // namespace

// The steps go from the least to the most intrusive: make the file if missing, connect, read,
// check for damage, read the schema version, and only then set the modes and migrate. Each refusal
// returns nullptr with the reason in `error`, and the destruction of `records` closes and removes
// the connection.
std::unique_ptr<Records> Records::Open(const DatabaseTarget& target, QString* error) {
  const QString name =
      QStringLiteral("condora-records-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
  // Built before the connection exists, so that each early return below cleans up through its
  // destructor. The QSqlDatabase handles are declared after it and thus destroyed before it, which
  // removeDatabase needs.
  std::unique_ptr<Records> records(new Records(target, name));
  const bool sqlite = target.kind == DatabaseTarget::Kind::kSqlite;
  const QString where = target.Describe();
  if (sqlite && !PrepareSqliteFile(target.path, error)) {
    return nullptr;
  }
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(
        sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    if (!db.isValid()) {
      *error = QStringLiteral("Le pilote de base de données %1 de Qt n’est pas installé.")
                   .arg(sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"));
      return nullptr;
    }
    if (sqlite) {
      db.setDatabaseName(target.path);
      // When another connection holds the file's lock, SQLite tries again for up to 10,000 ms
      // before it reports the file as busy. Without it, two consoles writing at the same moment
      // would see one of the writes fail at once.
      db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
      db.setHostName(target.host);
      // Port 0 means none was given: the PostgreSQL client library then uses its own default or
      // what the service entry says.
      if (target.port != 0) {
        db.setPort(target.port);
      }
      db.setDatabaseName(target.databaseName);
      db.setUserName(target.user);
      // A server that hangs or a link that drops is found within seconds,
      // never waited on: keep-alives and a user timeout on the connection,
      // and no statement runs longer than the statement timeout.
      QStringList options{
          QStringLiteral("connect_timeout=%1").arg(kPostgresConnectTimeoutS),
          QStringLiteral("keepalives=1"),
          QStringLiteral("keepalives_idle=5"),
          QStringLiteral("keepalives_interval=2"),
          QStringLiteral("keepalives_count=3"),
          QStringLiteral("tcp_user_timeout=%1").arg(kPostgresStatementTimeoutMs),
          QStringLiteral("options='-c statement_timeout=%1'").arg(kPostgresStatementTimeoutMs)};
      // A service names a set of connection parameters kept in the client library's own
      // configuration; it is passed on only when the target has one.
      if (!target.service.isEmpty()) {
        options << QStringLiteral("service=") + target.service;
      }
      // Qt expects the options separated by semicolons. The single quotes in the statement
      // timeout's option keep its inner space within one value; without them the client library
      // would read the part after the space as another parameter.
      db.setConnectOptions(options.join(u';'));
    }
    if (!db.open()) {
      *error = QStringLiteral("Les dossiers %1 n’ont pas pu être ouverts : %2")
                   .arg(where, sql::ErrorText(db.lastError()));
      return nullptr;
    }
    if (sqlite) {
      // Read before anything is written: a file that is not a SQLite
      // database fails here, untouched.
      QSqlQuery probe(db);
      // Being writable is asked first because a read-only file can be read without trouble: the
      // refusal would otherwise come only with the first write. The probe can itself fail as
      // read-only, when SQLite has to write before it can read, and that gets the same message.
      if (!QFileInfo(target.path).isWritable() ||
          (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) &&
           IsReadOnly(probe.lastError()))) {
        *error = ReadOnlyMessage(where);
        return nullptr;
      }
      // SQLITE_CORRUPT: a database whose own schema pages are damaged.
      const bool corrupt = probe.lastError().nativeErrorCode() == QStringLiteral("11");
      // The failed probes part here. A file that is no database at all is refused with this
      // message; one whose schema pages are damaged goes on to the next test, where the probe's
      // own error serves as the description of the damage and the integrity check is not run.
      if (probe.lastError().type() != QSqlError::NoError && !corrupt) {
        *error = QStringLiteral(
                     "Le fichier %1 n’est pas une base de dossiers lisible (%2) : il est laissé "
                     "tel quel.")
                     .arg(where, sql::ErrorText(probe.lastError()));
        return nullptr;
      }
      // A damaged file is refused before anything is written to it: reads
      // of its damaged pages would fail, or worse give fewer rows than were
      // stored, and each write could spread the damage.
      if (const QString damage = corrupt ? sql::ErrorText(probe.lastError()) : QuickCheck(db);
          !damage.isEmpty()) {
        *error = QStringLiteral(
                     "Le fichier de dossiers %1 est endommagé (%2) : il n'est pas ouvert et reste "
                     "tel quel. Restaurez une sauvegarde, ou faites-le réparer avant de "
                     "l'utiliser.")
                     .arg(where, damage);
        return nullptr;
      }
    }
  }
  // The handle is fetched again after the block above so that the probe query is gone by now: a
  // SELECT still under way would keep SQLite from changing to WAL in ConfigureSqlite.
  QSqlDatabase db = QSqlDatabase::database(name);
  // The version is read first, with nothing written: a newer schema, or a
  // database of another program, is left exactly as it is.
  const std::optional<int> version = ReadSchemaVersion(db, where, error);
  if (!version) {
    return nullptr;
  }
  // Done only after the version has been accepted, because the WAL mode is recorded in the file
  // itself: set earlier, it would alter a file that is about to be refused.
  if (sqlite && !ConfigureSqlite(db, target.path, where, error)) {
    return nullptr;
  }
  // Equal versions skip the migration, so opening up-to-date records again runs no schema
  // statement.
  if (*version < kSchemaVersion && !MigrateSchema(db, sqlite, *version, where, error)) {
    return nullptr;
  }
  return records;
}

// Writes a whole, compacted copy of the SQLite records as they stand at one moment, while the
// connection stays in use. VACUUM INTO accepts a file that already exists only if it is empty,
// which is why the file can be made first with the right permissions.
bool Records::CopyInto(const QString& path, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  {
    // Made private before the copy goes in: it holds the candidates.
    QFile made(path);
    // NewOnly refuses a path where a file already stands, and returns before the removal further
    // down. So the file removed after a failed copy can only be the one made here.
    if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly, kUserOnly)) {
      *error = QStringLiteral("%1 : %2").arg(QDir::toNativeSeparators(path), made.errorString());
      return false;
    }
  }
  if (!ExecBound(db, QStringLiteral("VACUUM INTO ?"), {path}, error)) {
    QFile::remove(path);
    return false;
  }
  return true;
}

// Points the same named connection at another file, so reads and writes that look it up by name
// follow without change. The file is taken as it is: unlike Open, this makes no integrity check,
// version check or migration. If it cannot be opened, target_ already holds the new path and the
// connection stays closed.
bool Records::MoveTo(const QString& path, QString* error) {
  if (writeStatements_) {
    writeStatements_->Clear();
  }
  // The remembered row ids and counts of seconds describe the file being left. Emptied, they make
  // the next write of each run look up its row in the new file.
  writtenRuns_.clear();
  QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  db.close();
  target_.path = path;
  // Set while the connection is closed: Qt reads the database name when it opens a connection, so
  // a change made on an open one has no effect until then.
  db.setDatabaseName(path);
  if (!db.open()) {
    *error = sql::ErrorText(db.lastError());
    return false;
  }
  return ConfigureSqlite(db, path, target_.Describe(), error);
}

// ---------------------------------------------------------------------------
// Reads that fail

void Records::NoteRead(const QSqlQuery& query) const {
  // Called once the rows have been stepped through: Select reports a statement that fails to
  // start, this one a read that breaks off between two rows. The rows read before the break are
  // still returned, so a list may be short and only the kept error tells.
  if (query.lastError().type() != QSqlError::NoError && readError_.isEmpty()) {
    readError_ = QStringLiteral("Les dossiers %1 n'ont pas pu être lus : %2")
                     .arg(target_.Describe(), sql::ErrorText(query.lastError()));
  }
}

// Hands over the kept error and empties it in one go; an empty string means that no read has
// failed since the last call. It is const, as the reads that fill the member are.
QString Records::TakeReadError() const {
  QString error;
  error.swap(readError_);
  return error;
}

// ---------------------------------------------------------------------------
// Writes that must not be lost

WriteStatus Records::Submit(Pending write) {
  // The write joins the end of the queue before anything is tried, so it cannot overtake older
  // ones. With two writes waiting and the first still failing, a third is reported as queued
  // without having been attempted. Queued writes live in memory only.
  pending_.push_back(std::make_shared<Pending>(std::move(write)));
  return Retry() ? WriteStatus::kWritten : WriteStatus::kQueued;
}

bool Records::WritePending(const Pending& write) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString error;
  // A closed connection is opened again here, so a database that comes back is picked up by the
  // next retry without another step.
  if (!db.isOpen() && !db.open()) {
    error = sql::ErrorText(db.lastError());
  } else if (InTransaction(db, &error, [&](QString* e) { return write.write(db, e); })) {
    return true;
  }
  // The number given includes the write that has just failed, since Retry takes it off the queue
  // only once it is stored: a single failing write reads "1 écriture(s) en attente".
  lastError_ = QStringLiteral(
                   "%1 n’a pas pu être écrit dans les dossiers %2 (%3). La console le garde en "
                   "mémoire et réessaie ; %4 écriture(s) en attente.")
                   .arg(write.what, target_.Describe(), error)
                   .arg(pending_.size());
  return false;
}

// Stores the waiting writes oldest first, each in its own transaction, and stops at the first that
// fails. Going on would let a later state of a run be stored before an earlier one, which would
// then overwrite it on the next retry.
bool Records::Retry() {
  while (!pending_.empty()) {
    if (!WritePending(*pending_.front())) {
      return false;
    }
    pending_.pop_front();
  }
  lastError_.clear();
  return true;
}

// Queues the entry if it cannot be stored now. A retry after an attempt whose outcome was unknown
// adds no second row when the entry has a key, because InsertRaw skips a key that is already
// there.
WriteStatus Records::AppendRaw(const RawEntry& entry) {
  Pending write;
  write.what = QStringLiteral("Un message du poste « %1 »").arg(entry.stationName);
  write.write = [entry](QSqlDatabase& db, QString* e) { return InsertRaw(db, entry, e); };
  return Submit(std::move(write));
}

namespace {

// Reads by position, in the order of kRawColumns: a column added or moved there has to move here
// too. A row without a session gives 0, the value InsertRaw turns into NULL when writing; a
// direction other than 1 is read as received.
std::vector<RawEntry> ReadRaw(QSqlQuery& q) {
  std::vector<RawEntry> out;
  while (q.next()) {
    RawEntry e;
    e.id = q.value(0).toLongLong();
    e.stationName = q.value(1).toString();
    e.stationAddress = q.value(2).toString();
    e.sessionId = q.value(3).isNull() ? 0 : q.value(3).toLongLong();
    e.direction =
        q.value(4).toInt() == 1 ? RawEntry::Direction::kSent : RawEntry::Direction::kReceived;
    e.atMs = q.value(5).toLongLong();
    e.bytes = q.value(6).toByteArray();
    e.note = q.value(7).toString();
    out.push_back(std::move(e));
  }
  return out;
}

// Ends with a space because the callers append their WHERE clause directly.
const QString kRawColumns = QStringLiteral(
    "SELECT id, station_name, station_address, session_id, direction, at_ms, bytes, note "
    "FROM raw_log ");

}  // namespace

// The order of ids is the order in which the entries were stored. The derivation depends on it: a
// message may be split over several entries, and the bytes have to reach the reader in sequence.
std::vector<RawEntry> Records::RawLogOfSession(qint64 sessionId) const {
  QSqlQuery q =
      Select(connectionName_, &readError_,
             kRawColumns + QStringLiteral("WHERE session_id = ? ORDER BY id"), {sessionId});
  std::vector<RawEntry> out = ReadRaw(q);
  NoteRead(q);
  return out;
}

// Both ends of the span are included. The rows are chosen by station and time alone, so they may
// belong to several sessions or to none; DeriveSession sorts out which ones it wants.
std::vector<RawEntry> Records::RawLogOfStation(const QString& stationName, std::int64_t fromMs,
                                               std::int64_t toMs) const {
  QSqlQuery q =
      Select(connectionName_, &readError_,
             kRawColumns +
                 QStringLiteral("WHERE station_name = ? AND at_ms >= ? AND at_ms <= ? ORDER BY id"),
             {stationName, qint64(fromMs), qint64(toMs)});
  std::vector<RawEntry> out = ReadRaw(q);
  NoteRead(q);
  return out;
}

// ---------------------------------------------------------------------------
// Candidates

namespace {

// The first field that fails gives the message. Text made of spaces only counts as empty, which
// agrees with the writers: AddCandidate and UpdateCandidate store the trimmed values.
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

// Expects the row to be on a valid record and its columns in the order of kCandidateColumns. An
// unknown category key is read as light so that the candidate can still be listed.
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

// The two databases report a broken unique constraint with different codes, so it is recognised by
// words: SQLite says "UNIQUE constraint failed", PostgreSQL "duplicate key value violates unique
// constraint". Any such failure is put down to the file number, so another unique column touched
// by these writes would need its own message.
QString DuplicateOr(const QString& fileNumber, const QString& sqlError) {
  if (sqlError.contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive) ||
      sqlError.contains(QStringLiteral("unique"), Qt::CaseInsensitive) ||
      sqlError.contains(QStringLiteral("duplicate"), Qt::CaseInsensitive)) {
    return QStringLiteral("Un candidat a déjà le numéro de dossier « %1 ».").arg(fileNumber);
  }
  return QStringLiteral("Le candidat n’a pas pu être enregistré : %1").arg(sqlError);
}

}  // namespace

// Stores the candidate and its journal row together and returns the new id. A creation time
// already set is kept; a null one becomes the present time. The search key is computed from the
// same three fields that are stored, as SearchCandidates looks at nothing else.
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
    // The journal needs the new id, so it comes second. If it cannot be written the transaction is
    // undone and the candidate is not registered either; `id` then still holds a number, which is
    // why the outcome is judged by `ok`.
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
  // Tells a candidate who is gone from a database that failed; both leave the transaction with
  // false.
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
          // ExecOneRow fails with an empty text when the statement ran but did not touch exactly
          // one row. That is read here as a candidate no longer in the records; a text means a
          // real error, left to DuplicateOr.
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

// Gives nothing both for an unknown id and for a failed read; the second also leaves its reason
// for TakeReadError.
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
  QString needle = SearchKey(text.trimmed());
  // LIKE reads % and _ as wildcards, so those typed by the user are escaped to stand for
  // themselves. The backslash has to be doubled first: done last, it would also double the ones
  // just added. A needle `a%b` becomes `a\%b`, and the bound pattern `%a\%b%`.
  needle.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('%'), QStringLiteral("\\%"))
      .replace(QLatin1Char('_'), QStringLiteral("\\_"));
  // The needle may stand anywhere in the key. An empty search gives the pattern "%%", which
  // matches each key, so it lists the candidates whole. The id settles the order of two candidates
  // of the same name.
  QSqlQuery q = Select(connectionName_, &readError_,
                       kCandidateColumns + QStringLiteral("WHERE search_key LIKE ? ESCAPE '\\' "
                                                          "ORDER BY surname, first_name, id"),
                       {QStringLiteral("%") + needle + QStringLiteral("%")});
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
bool DeleteSessionsWhere(QSqlDatabase& db, const QString& where, const QVariant& value,
                         QString* error) {
  // `where` is a fragment written in this code, with one placeholder; each statement repeats it
  // and so binds `value` once. The session rows are deleted last, because the subquery that finds
  // the dependent rows reads them. A failure stops the chain, and the caller's transaction undoes
  // what was already deleted.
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

}  // namespace

// Removes the candidate with their sessions, runs, raw log, remarks and reports in one
// transaction, or nothing of it. The journal row added at the end carries the candidate's number
// only. The freed space on the disk is the concern of EraseFreedTraces, which is a separate call.
bool Records::DeleteCandidate(qint64 id, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  // Carries the reason out of the transaction: refusing because a session is open is no SQL error,
  // so `sqlError` stays empty in that case.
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
    // The sessions have to go before the norms are refreshed and before the candidate's row: the
    // refresh works from the sessions that remain, and a session still names its candidate.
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

// Completes a deletion already committed, by removing what the database files still hold of it. It
// has to be called outside a transaction, since both databases refuse VACUUM inside one. False
// means that traces remain, not that the deletion was undone; the call can be repeated.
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
    // An empty answer means the file has not been rewritten yet. The mark is added only after
    // VACUUM succeeded, so an interrupted rewrite is done again the next time, and a file already
    // marked goes straight to emptying the log.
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
      // A busy log is an answer, not an SQL error, so the reason is written here. Dropping the
      // result sends this case down the same path as a checkpoint that failed.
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
  // The server's clock is read once, after the deletion, and transactions begun before that moment
  // are counted until none is left. Later ones cannot see the deleted rows, so new activity does
  // not prolong the wait. The comparison uses server times on both sides, so the console's clock
  // plays no part.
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
    // Reached after 150 pauses of 0.1 s, about 15 seconds, with older transactions still there.
    // The tables are then not rewritten at all, since the server would carry the deleted rows over
    // into the new pages.
    if (waited == kEraseWaitSteps) {
      *error = QStringLiteral(
          "Les traces effacées restent dans les pages de la base tant que d’autres connexions "
          "la lisent : relancez l’effacement plus tard, ou faites faire VACUUM FULL par "
          "l’administrateur de la base.");
      return false;
    }
    // The pause is made by the server and blocks this thread. No transaction is open here, so each
    // count sees the present state of the other connections.
    sql::ExecText(db, QStringLiteral("SELECT pg_sleep(0.1)"), &sqlError);
  }
  // VACUUM FULL writes a table anew and locks it against other use meanwhile. The tables are done
  // one at a time; when one fails, those before it stay rewritten, and a later call starts again
  // from the first.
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

// ---------------------------------------------------------------------------
// Sessions

namespace {

// Read by position in ReadSessions, and ended by a space for the clause appended to it. A session
// is open as long as its closed_ms is NULL, which the queries below test directly.
const QString kSessionColumns = QStringLiteral(
    "SELECT id, candidate_id, examiner, station_name, station_host, station_port, centre_name, "
    "centre_address, opened_ms, closed_ms, remarks, owner FROM session ");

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

// The three checks come first so that the usual refusals get a message of their own instead of a
// database error. The new row keeps this console's id as its owner, which CloseOwnSession and
// SetOwnRemarks later compare before they change it.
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
  // Taken once and used for the opening time, the local date and the journal row, so that the
  // three cannot fall on different moments, or on either side of midnight.
  const qint64 openedMs =
      session.openedAt.isNull() ? QDateTime::currentMSecsSinceEpoch() : MsOf(session.openedAt);
  std::optional<qint64> id;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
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
    // Set explicitly because AppendJournal fills an empty examiner from the actor first, and
    // journalActor() may name someone other than the examiner given for this session.
    opened.examiner = session.examiner;
    return AppendJournal(db, opened, journalActor(), e);
  });
  if (!ok) {
    *error = QStringLiteral("La séance n’a pas pu être ouverte : %1").arg(sqlError);
    return std::nullopt;
  }
  return id;
}

// One transaction covers the close, the last state of the runs and the norms, so a session is not
// seen closed with a run still marked as running. The norms come last because RefreshNormsOfClosed
// looks only at sessions that already have a closing time.
bool Records::CloseSession(qint64 id, const QDateTime& at, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  bool matched = true;
  // Only the console that opened a session closes it; its runs then enter
  // the norms.
  if (InTransaction(db, &sqlError, [&](QString* e) {
        const int changed = CloseOwnSession(db, id, MsOf(at), e);
        // The count has three outcomes: 1 closed the session, 0 found no row that may be closed,
        // -1 is a database error. `matched` turns false for 0 only, so that the message below
        // explains the refusal instead of showing an empty SQL error.
        if (changed != 1) {
          matched = changed < 0;
          return false;
        }
        // This has to come before the statement that marks the remaining runs as interrupted:
        // after it, no run would be found running, and a test that did finish would stay stored as
        // interrupted.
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
  // Asked only now, to word the message: no row matched because another console owns the session,
  // or because it is closed or gone.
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

// Brings the runs stored as running to the state the raw log gives them, within the caller's
// transaction. The reads go through the same connection, so they see the closing time CloseSession
// has just set and the derivation treats the session as closed.
bool Records::EndRunsAsTheRawLogSays(QSqlDatabase& db, qint64 id, QString* error) {
  std::optional<QSqlQuery> running =
      sql::Run(db, QStringLiteral("SELECT number FROM test_run WHERE session_id = ? AND state = ?"),
               {id, QString::fromLatin1(RunStateKey(RunState::kRunning))}, error);
  if (!running) {
    return false;
  }
  std::vector<int> numbers;
  while (running->next()) {
    numbers.push_back(running->value(0).toInt());
  }
  // The usual case when the last results were already stored; it spares reading and deriving the
  // whole log.
  if (numbers.empty()) {
    return true;
  }
  // The words that ended a run may be stored before the run's own row is
  // written again (they are read, and the row derived, on another thread):
  // the raw log up to the close says how it ended.
  const std::optional<Session> session = FindSession(id);
  if (!session) {
    *error = TakeReadError();
    return false;
  }
  const SessionDerivation derived = DeriveSession(*this, *session, RawLogOfSession(id));
  // The reads of the log return what they got even when they break off. A derivation from a
  // shortened log could store a wrong end for a run, so a failed read ends the close before
  // anything is written from it.
  if (const QString failed = TakeReadError(); !failed.isEmpty()) {
    *error = failed;
    return false;
  }
  for (const int number : numbers) {
    // Run numbers start at 1, the list at 0: run 3 is at index 2. A number of 0 would wrap to a
    // huge index, which the test `number >= 1` stops before the list is read. A stored run the
    // derivation does not have is left to the caller's last statement.
    const size_t index = size_t(number - 1);
    if (number >= 1 && index < derived.runs().size() &&
        derived.runs()[index].state != RunState::kRunning &&
        !SaveRunRows(db, id, number, derived.runs()[index], error, nullptr)) {
      return false;
    }
  }
  return true;
}

// Returns 1 when the session was closed, 0 when no row matched, -1 on an error, the journal's
// included. The condition lets through a session without an owner, or owned by this console, and
// still open; a second close therefore matches nothing and the first closing time stays.
int Records::CloseOwnSession(QSqlDatabase& db, qint64 id, std::int64_t atMs, QString* error) {
  const std::optional<int> changed = sql::ExecCounted(
      db,
      QStringLiteral("UPDATE session SET closed_ms = ? WHERE id = ? AND closed_ms IS NULL AND "
                     "(owner IS NULL OR owner = '' OR owner = ?)"),
      {qint64(atMs), id, Text(consoleId_)}, error);
  if (!changed) {
    return -1;
  }
  // Journaled only when a row changed, so a close repeated in a retried batch leaves a single
  // journal row.
  if (*changed == 1 &&
      !AppendJournal(db,
                     MakeJournalEntry(JournalAction::kSessionClosed, 0, id, {},
                                      QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC)),
                     SessionActor(), error)) {
    return -1;
  }
  return *changed;
}

// Returns the same three values as CloseOwnSession, under the same conditions. The callers read 0
// differently: SetRemarks reports it to the examiner as a refusal, while Commit passes over it.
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

JournalActor Records::SessionActor() const {
  // The session's own examiner is named: what is done in it is theirs.
  JournalActor actor = journalActor();
  actor.examiner.clear();
  return actor;
}

// Works on a copy: an actor set without a console id takes this console's, and actor_ itself stays
// as it was given.
JournalActor Records::journalActor() const {
  JournalActor actor = actor_;
  if (actor.consoleId.isEmpty()) {
    actor.consoleId = consoleId_;
  }
  return actor;
}

// For an action that writes nothing else in the records, such as a print or an export. The message
// on failure says that nothing was done, so the caller has to record first and act only when this
// returns true.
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

// Unlike the other reads, this one reports a failure through `error` and its empty result, and
// leaves readError_ alone.
std::optional<std::vector<JournalRow>> Records::Journal(const JournalFilter& filter,
                                                        QString* error) const {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  return ReadJournal(db, filter, error);
}

// False for a session that is not found, too; the callers then say that it is closed or no longer
// exists.
bool Records::OwnedElsewhere(qint64 id) const {
  const std::optional<Session> session = FindSession(id);
  return session && !Owns(*session);
}

bool Records::SetRemarks(qint64 id, const QString& remarks, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  // The remarks of a closed session are what it closed with: later ones are
  // additions. Only the console that opened it writes them.
  if (!InTransaction(db, &sqlError,
                     [&](QString* e) { return SetOwnRemarks(db, id, remarks, e) == 1; })) {
    QString why = sqlError;
    // An empty text means the statement ran and changed no row, so the reason is worked out from
    // the session's owner. A database error keeps its own text.
    if (why.isEmpty()) {
      why = OwnedElsewhere(id) ? QStringLiteral("la séance a été ouverte par une autre console")
                               : QStringLiteral("la séance est close ou n’existe plus");
    }
    *error = QStringLiteral("Les observations n’ont pas pu être enregistrées : %1").arg(why);
    return false;
  }
  return true;
}

// The check that the session is closed is part of the INSERT: its SELECT gives one row for a
// closed session and none otherwise. With none, ExecOneRow fails with an empty text, which the
// message turns into the reason. The journal names the present actor, not the session's examiner,
// since someone else may add a remark later.
bool Records::AddRemark(qint64 sessionId, const QDateTime& at, const QString& text,
                        QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  if (!InTransaction(db, &sqlError, [&](QString* e) {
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

// In the order of the times given to the remarks; two with the same millisecond keep the order in
// which they were stored.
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

// Hashes the content, then the PDF, as one run of bytes, and gives 64 lowercase hexadecimal
// digits. Digests already stored depend on this order, so changing it would make them all differ
// from a new computation.
QString StoredReport::DigestOf(const QByteArray& content, const QByteArray& pdf) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(content);
  hash.addData(pdf);
  return QString::fromLatin1(hash.result().toHex());
}

// Keeps the first report of a closed session: a second call conflicts on the session and changes
// nothing. True therefore means that no error occurred, not that a row was added; it is also the
// answer for a session still open or unknown.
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

std::optional<StoredReport> Records::FindStoredReport(qint64 sessionId) const {
  QSqlQuery q = Select(connectionName_, &readError_,
                       QStringLiteral("SELECT made_ms, content, pdf, digest, issued_ms FROM "
                                      "session_report WHERE session_id = ?"),
                       {sessionId});
  if (!q.next()) {
    NoteRead(q);
    return std::nullopt;
  }
  StoredReport report;
  report.sessionId = sessionId;
  report.madeAt = TimeOf(q.value(0));
  // StoreReport writes the content as UTF-8 text, and it is turned back into the same encoding
  // here, so that DigestOf works on the bytes it was computed from.
  report.content = q.value(1).toString().toUtf8();
  report.pdf = q.value(2).toByteArray();
  report.digest = q.value(3).toString();
  report.issuedAt = TimeOf(q.value(4));
  return report;
}

// Only a report not yet marked is changed, so the time of the first issue stays. Marking it again,
// or marking a session without a report, changes nothing and still returns true.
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

// Both dates are included, as local days, and a missing one leaves its side unbounded.
std::vector<Session> Records::SessionsBetween(std::optional<QDate> from,
                                              std::optional<QDate> to) const {
  const qint64 fromMs =
      from ? from->startOfDay().toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
  // The last millisecond of the day is found from the start of the next one: for 10 March,
  // midnight of the 11th less 1 ms. Adding 24 hours to the start would be wrong on the days when
  // the clock changes, which last 23 or 25 hours.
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

// Should several sessions be open on the station, the one opened last is returned, as the ids
// descend.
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

// Deletes the sessions opened more than `days` before `now`, with all their rows, and the log
// entries of that age tied to no session. Returns how many sessions went: 0 is a success with
// nothing to delete, no value a failure that changed nothing.
std::optional<int> Records::PurgeOlderThan(int days, const QDateTime& now, QString* error) {
  if (days <= 0) {
    *error = QStringLiteral("La durée de conservation doit être d’au moins un jour.");
    return std::nullopt;
  }
  // Counted in spans of 24 hours, not in calendar days. The conversion comes before the product
  // because 30 days are already 2,592,000,000 ms, more than a 32-bit int holds.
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
    // Counted before the deletion, which uses the same condition; afterwards the rows could no
    // longer be found. The same holds for the candidates gathered next.
    count = c->value(0).toInt();
    // Their candidates' places in the norms are taken again from the
    // sessions that stay.
    std::optional<QSqlQuery> owners = sql::Run(
        db, QStringLiteral("SELECT DISTINCT candidate_id FROM session WHERE opened_ms < ?"),
        {limit}, e);
    if (!owners) {
      return false;
    }
    std::set<qint64> candidates;
    while (owners->next()) {
      candidates.insert(owners->value(0).toLongLong());
    }
    // Ends the read before the deletion changes the table it was reading.
    owners->finish();
    if (!DeleteSessionsWhere(db, QStringLiteral("opened_ms < ?"), limit, e) ||
        !RefreshNormMembers(db, candidates, e)) {
      return false;
    }
    // These entries have no session whose opening could date them, so their own time decides. The
    // journal gets a row only when at least one session went; a purge that removed nothing but
    // such entries leaves none.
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

// ---------------------------------------------------------------------------
// Derived runs

namespace {

// Adds the per-second reports of a coordination run, from the `from`-th on.
bool InsertSeconds(QSqlDatabase& db, qint64 runId, const std::vector<CoordinationReport>& series,
                   size_t from, QString* error) {
  // `from` is an index in the series, not a second: with 8 reports and from = 5, those at indices
  // 5, 6 and 7 are added. The caller has made sure that the ones before it are stored.
  for (size_t i = from; i < series.size(); ++i) {
    const CoordinationReport& r = series[i];
    if (!ExecBound(
            db,
            QStringLiteral("INSERT INTO coordination_second (run_id, second, mean_car1, "
                           "mean_car2, mean_both, exits_car1, exits_car2, exits_both, at_ms) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {runId, r.second, r.meanCar1, r.meanCar2, r.meanBoth, r.exitsCar1, r.exitsCar2,
             r.exitsBoth, qint64(r.arrivalMs)},
            error)) {
      return false;
    }
  }
  return true;
}

// The figures of a run, in the order of kRunColumns.
const QStringList kRunColumns{
    QStringLiteral("test"),
    QStringLiteral("state"),
    QStringLiteral("started_ms"),
    QStringLiteral("last_message_ms"),
    QStringLiteral("finished_ms"),
    QStringLiteral("first_score"),
    QStringLiteral("second_score"),
    QStringLiteral("differences"),
    QStringLiteral("chrono_mode"),
    QStringLiteral("chrono_step_count"),
    QStringLiteral("chrono_presented"),
    QStringLiteral("chrono_finished_steps"),
    QStringLiteral("chrono_mean"),
    QStringLiteral("chrono_mean_text"),
    QStringLiteral("chrono_deviation"),
    QStringLiteral("chrono_additions"),
    QStringLiteral("chrono_missed"),
    QStringLiteral("chrono_total"),
    QStringLiteral("vcm_errors"),
    QStringLiteral("vcm_omissions"),
    QStringLiteral("vcm_seconds"),
    QStringLiteral("coordination_trial"),
    QStringLiteral("coordination_mean_both_text"),
    QStringLiteral("lahy_errors"),
    QStringLiteral("lahy_error_time"),
    QStringLiteral("lahy_mean_error_time"),
    QStringLiteral("lahy_total_time"),
    QStringLiteral("validity"),
    QStringLiteral("start_note"),
};

// The values follow kRunColumns one for one, 29 on each side, and RunsOfSession reads them back by
// position: a new figure has to be added at the same place in the three. The figures of the tests
// the run is not are written too, with their initial values. The validity flags are computed here,
// at the time of writing.
QVariantList RunValues(const TestRun& run) {
  const ChronoscopeFigures& c = run.chronoscope;
  return {QString::fromLatin1(TestKey(run.test)),
          QString::fromLatin1(RunStateKey(run.state)),
          qint64(run.startedMs),
          Nullable(run.lastMessageMs),
          Nullable(run.finishedMs),
          run.deposit ? QVariant(run.deposit->first) : QVariant(),
          run.deposit ? QVariant(run.deposit->second) : QVariant(),
          Text(run.differences.join(u'\n')),
          c.mode,
          c.stepCount,
          c.presented,
          c.finishedSteps,
          c.mean,
          Text(c.meanText),
          c.deviation,
          c.additions,
          c.missed,
          c.total,
          run.vcm.errors,
          run.vcm.omissions,
          run.vcm.seconds,
          run.coordination.trial ? 1 : 0,
          Text(run.coordination.lastMeanBothText),
          run.lahy.errors,
          run.lahy.errorTime,
          run.lahy.meanErrorTime,
          run.lahy.totalTime,
          Text(ValidityFlagsText(CheckValidity(run))),
          Text(run.start)};
}

bool InsertSteps(QSqlDatabase& db, qint64 runId, const std::vector<ChronoscopeStep>& steps,
                 QString* error) {
  // A step without a reaction time is stored with NULL, not 0, so that reading it back gives no
  // time again.
  for (const ChronoscopeStep& step : steps) {
    if (!ExecBound(
            db,
            QStringLiteral("INSERT INTO chronoscope_step (run_id, number, outcome, "
                           "reaction_ms, recovered) VALUES (?, ?, ?, ?, ?)"),
            {runId, step.number, QString::fromLatin1(StepOutcomeKey(step.outcome)),
             step.reactionMs ? QVariant(*step.reactionMs) : QVariant(), step.recovered ? 1 : 0},
            error)) {
      return false;
    }
  }
  return true;
}

// Adds the run as a new row with its steps and seconds.
std::optional<qint64> InsertRun(QSqlDatabase& db, qint64 sessionId, int number, const TestRun& run,
                                QString* error) {
  // The session and number come before the run's figures, as in the statement below. The
  // placeholders are made from the number of values, here 2 + 29 = 31, so they follow when a
  // column is added.
  QVariantList values{sessionId, number};
  values += RunValues(run);
  QStringList marks;
  for (int i = 0; i < int(values.size()); ++i) {
    marks << QStringLiteral("?");
  }
  const std::optional<qint64> runId = sql::InsertReturningId(
      db,
      QStringLiteral("INSERT INTO test_run (session_id, number, %1) VALUES (%2) RETURNING id")
          .arg(kRunColumns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
      values, error);
  // A step or second that cannot be stored makes the whole insertion fail; the run's row already
  // added is undone by the caller's transaction.
  if (!runId || !InsertSteps(db, *runId, run.chronoscope.steps, error) ||
      !InsertSeconds(db, *runId, run.coordination.series, 0, error)) {
    return std::nullopt;
  }
  return runId;
}

// What SaveRunRows remembers of a run just written: its row, how many seconds are stored and the
// last of them. An empty series gives 0 for both.
WrittenRun Written(qint64 runId, const TestRun& run) {
  const std::vector<CoordinationReport>& series = run.coordination.series;
  return WrittenRun{runId, series.size(), series.empty() ? 0 : series.back().second};
}

// Stores the run as its session's `number`-th: a new row, or the row already
// there brought up to date. A coordination run's per-second series only
// grows as its reports come, so only the seconds not stored yet are added;
// a series that does not extend what is stored is written again whole.
// `written`, when given, is what the same connection committed of the run
// before (an id of 0: nothing known), so that the run is not read back; a
// row it names that is gone is looked up again. It is brought up to date.
bool SaveRunRows(QSqlDatabase& db, qint64 sessionId, int number, const TestRun& run, QString* error,
                 WrittenRun* written = nullptr) {
  // Joining with " = ?, " gives each column but the last its placeholder, and the pattern adds the
  // last one's and the row's id. Built once, since the text does not change from one run to the
  // next.
  static const QString update = QStringLiteral("UPDATE test_run SET %1 = ? WHERE id = ?")
                                    .arg(kRunColumns.join(QStringLiteral(" = ?, ")));
  const QVariantList values = RunValues(run);
  std::optional<WrittenRun> known;
  if (written != nullptr && written->id != 0) {
    const std::optional<int> changed =
        sql::ExecCounted(db, update, QVariantList(values) << written->id, error);
    if (!changed) {
      return false;
    }
    // No row changed means that the remembered id is gone, for instance because ReplaceRuns
    // deleted the runs and inserted them anew. `known` then stays empty and the run is looked up
    // by its number.
    if (*changed == 1) {
      known = *written;
    }
  }
  if (!known) {
    const std::optional<QVariantList> found = sql::FirstRow(
        db, QStringLiteral("SELECT id FROM test_run WHERE session_id = ? AND number = ?"),
        {sessionId, number}, error);
    if (!found) {
      return false;
    }
    if (found->isEmpty()) {
      const std::optional<qint64> inserted = InsertRun(db, sessionId, number, run, error);
      if (inserted && written != nullptr) {
        *written = Written(*inserted, run);
      }
      return inserted.has_value();
    }
    const qint64 runId = found->value(0).toLongLong();
    if (!ExecBound(db, update, QVariantList(values) << runId, error)) {
      return false;
    }
    known = WrittenRun{runId, 0, 0};
    if (run.test == TestId::kCoordination) {
      const std::optional<QVariantList> stored = sql::FirstRow(
          db,
          QStringLiteral("SELECT count(*), max(second) FROM coordination_second WHERE run_id = ?"),
          {runId}, error);
      if (!stored || stored->size() != 2) {
        return false;
      }
      // Count and last second of what is stored, to compare with the series below. With nothing
      // stored, max() is NULL and reads as 0, which the comparison does not use when the count is
      // 0.
      known->seconds = size_t(stored->at(0).toLongLong());
      known->lastSecond = stored->at(1).toInt();
    }
  }
  // The two series are treated differently from here on: the steps of a chronoscope run are
  // deleted and written again at each save, while the seconds of a coordination run are added to
  // where they can be.
  const qint64 runId = known->id;
  // Only a chronoscope run has steps; a run never changes its test.
  if (run.test == TestId::kChronoscope &&
      (!ExecBound(db, QStringLiteral("DELETE FROM chronoscope_step WHERE run_id = ?"), {runId},
                  error) ||
       !InsertSteps(db, runId, run.chronoscope.steps, error))) {
    return false;
  }
  if (run.test == TestId::kCoordination) {
    const std::vector<CoordinationReport>& series = run.coordination.series;
    const size_t count = known->seconds;
    // The stored seconds are taken as the start of the series when it is at least as long and has
    // the same second at that place. With 3 stored, the last being second 3, and a series of 1 to
    // 5, series[2] is second 3, so only seconds 4 and 5 are added. A series of 2 is written again
    // whole.
    const bool extends =
        count <= series.size() && (count == 0 || known->lastSecond == series[count - 1].second);
    const bool stored =
        extends ? InsertSeconds(db, runId, series, count, error)
                : ExecBound(db, QStringLiteral("DELETE FROM coordination_second WHERE run_id = ?"),
                            {runId}, error) &&
                      InsertSeconds(db, runId, series, 0, error);
    if (!stored) {
      return false;
    }
  }
  // Set before the transaction is committed, so it holds only if the commit succeeds; Commit
  // empties the whole memory when it does not.
  if (written != nullptr) {
    *written = Written(runId, run);
  }
  return true;
}

// An entry without a key is stored with NULL there; NULLs do not conflict with one another, so
// such entries are added each time. With a key, a repeated write adds no row and still returns
// true, as the entry is in the records.
bool InsertRaw(QSqlDatabase& db, const RawEntry& entry, QString* error) {
  const std::optional<int> added = sql::ExecCounted(
      db,
      // An entry whose key is there already was written by an attempt whose
      // outcome its writer could not know: it stays as it is, once.
      QStringLiteral("INSERT INTO raw_log (station_name, station_address, session_id, direction, "
                     "at_ms, bytes, chunk_key, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                     "ON CONFLICT (chunk_key) DO NOTHING"),
      {Text(entry.stationName), Text(entry.stationAddress),
       entry.sessionId == 0 ? QVariant() : QVariant(entry.sessionId), int(entry.direction),
       qint64(entry.atMs), entry.bytes, entry.key.isEmpty() ? QVariant() : QVariant(entry.key),
       entry.note.isEmpty() ? QVariant() : QVariant(entry.note)},
      error);
  if (!added) {
    return false;
  }
  // A test started again is journaled with its start word, in its
  // transaction; the journal keeps the reason's kind, never the examiner's
  // own words.
  if (*added == 1 && !entry.note.isEmpty() && entry.sessionId != 0) {
    // Keeps what stands before the first " : " of the note: "Bruit : le candidat a sursauté" gives
    // "Bruit". A note without this separator is kept whole, so the kind has to be written with it
    // whenever free words follow.
    const QString kind = entry.note.section(QStringLiteral(" : "), 0, 0);
    // The actor is left empty so that AppendJournal names the session's own examiner. The row
    // takes the time of the start word, not that of the writing, which can be later when the entry
    // had to wait.
    return AppendJournal(
        db,
        MakeJournalEntry(JournalAction::kRerunStarted, 0, entry.sessionId,
                         QStringLiteral("%1 : %2").arg(QString::fromLatin1(entry.bytes), kind),
                         QDateTime::fromMSecsSinceEpoch(entry.atMs, Qt::UTC)),
        {}, error);
  }
  return true;
}

}  // namespace

// Queues a copy of the run as it is now. Several saves of one run may wait together: they are
// stored in order and the last one stays. On an open session the refresh of the norms finds
// nothing to do; it matters for a run saved after the close.
WriteStatus Records::SaveRun(qint64 sessionId, int number, const TestRun& run) {
  Pending write;
  write.what = QStringLiteral("Le test %1 de la séance %2").arg(TestName(run.test)).arg(sessionId);
  write.write = [sessionId, number, run](QSqlDatabase& db, QString* e) {
    return SaveRunRows(db, sessionId, number, run, e) && RefreshNormsOfClosed(db, {sessionId}, e);
  };
  return Submit(std::move(write));
}

// Stores a batch in one transaction, in the order given: all of it, or nothing. Unlike Submit it
// keeps no copy of a failed batch, so the caller holds the writes until this returns true.
bool Records::Commit(const std::vector<RecordWrite>& writes, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  if (!db.isOpen() && !db.open()) {
    *error = sql::ErrorText(db.lastError());
    return false;
  }
  if (!writeStatements_) {
    writeStatements_ = std::make_unique<sql::StatementCache>(connectionName_);
  }
  QString sqlError;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    const sql::CachedStatements prepared(*writeStatements_);
    // Sessions whose runs or close were written: once closed, their
    // candidates' places in the norms follow.
    std::set<qint64> normsChanged;
    // The order of the batch matters: a run or remarks meant for a session have to come before its
    // close, after which SetOwnRemarks matches no row.
    for (const RecordWrite& w : writes) {
      if (w.kind == RecordWrite::Kind::kRun || w.kind == RecordWrite::Kind::kClose) {
        normsChanged.insert(w.sessionId);
      }
      bool done = false;
      switch (w.kind) {
        case RecordWrite::Kind::kRaw:
          done = InsertRaw(db, w.raw, e);
          break;
        case RecordWrite::Kind::kRun:
          // The lookup creates an entry with id 0 for a run not seen yet, which SaveRunRows takes
          // as nothing known. Once filled, it spares reading the run's row and seconds back at
          // each new report.
          done = SaveRunRows(db, w.sessionId, w.number, w.run, e,
                             &writtenRuns_[{w.sessionId, w.number}]);
          break;
        case RecordWrite::Kind::kRemarks:
          // A count of 0, for a session closed meanwhile or owned elsewhere, is accepted: it would
          // be 0 again on each retry, and treating it as a failure would hold back the whole batch
          // for good. The same goes for the close below.
          done = SetOwnRemarks(db, w.sessionId, w.remarks, e) >= 0;
          break;
        case RecordWrite::Kind::kClose:
          done = CloseOwnSession(db, w.sessionId, w.atMs, e) >= 0;
          break;
      }
      if (!done) {
        return false;
      }
    }
    // Done once after the last write, not run by run: the close may come after the runs in the
    // batch, and a candidate with many changed runs is refreshed a single time.
    return RefreshNormsOfClosed(db, normsChanged, e);
  });
  if (!ok) {
    *error = sqlError;
    // What the rolled back writes said of their runs is not stored.
    writtenRuns_.clear();
    // A connection the server dropped is opened again on the next try, its
    // statements prepared again.
    if (db.isOpenError() || !db.isOpen() || db.lastError().type() == QSqlError::ConnectionError) {
      // The prepared statements belong to the connection, so they are dropped before it is closed.
      // The next Commit finds it closed and opens it again.
      writeStatements_->Clear();
      db.close();
    }
  }
  return ok;
}

// Reads the runs back as SaveRunRows stored them, by column position, then the steps and seconds
// of each. A read that fails leaves the rows got so far, with the reason for TakeReadError.
std::vector<StoredRun> Records::RunsOfSession(qint64 sessionId) const {
  QSqlQuery q = Select(
      connectionName_, &readError_,
      QStringLiteral(
          "SELECT id, number, test, state, started_ms, last_message_ms, finished_ms, first_score, "
          "second_score, differences, chrono_mode, chrono_step_count, chrono_presented, "
          "chrono_finished_steps, chrono_mean, chrono_mean_text, chrono_deviation, "
          "chrono_additions, chrono_missed, chrono_total, vcm_errors, vcm_omissions, vcm_seconds, "
          "coordination_trial, coordination_mean_both_text, lahy_errors, lahy_error_time, "
          "lahy_mean_error_time, lahy_total_time, validity, start_note FROM test_run "
          "WHERE session_id = ? "
          "ORDER BY number"),
      {sessionId});
  std::vector<StoredRun> out;
  while (q.next()) {
    StoredRun s;
    s.id = q.value(0).toLongLong();
    s.sessionId = sessionId;
    s.number = q.value(1).toInt();
    TestRun& r = s.run;
    // A key this console does not know falls back to a fixed value, so the row still appears in
    // the list: chronoscope for the test, abandoned for the state, and further down missed for a
    // step's outcome.
    r.test = TestFromKey(q.value(2).toByteArray()).value_or(TestId::kChronoscope);
    r.state = RunStateFromKey(q.value(3).toByteArray()).value_or(RunState::kAbandoned);
    r.startedMs = q.value(4).toLongLong();
    r.lastMessageMs = q.value(5).isNull() ? 0 : q.value(5).toLongLong();
    r.finishedMs = q.value(6).isNull() ? 0 : q.value(6).toLongLong();
    // The two scores are written together or not at all, so the first alone tells whether there is
    // a deposit. A score of 0 is a real one; only NULL means none.
    if (!q.value(7).isNull()) {
      r.deposit = Deposit{q.value(7).toInt(), q.value(8).toInt()};
    }
    const QString differences = q.value(9).toString();
    // Splitting an empty text would give a list of one empty line, and the run would seem to have
    // a difference.
    if (!differences.isEmpty()) {
      r.differences = differences.split(u'\n');
    }
    ChronoscopeFigures& c = r.chronoscope;
    c.mode = q.value(10).toInt();
    c.stepCount = q.value(11).toInt();
    c.presented = q.value(12).toInt();
    c.finishedSteps = q.value(13).toInt();
    c.mean = q.value(14).toDouble();
    c.meanText = q.value(15).toString().toLatin1();
    c.deviation = q.value(16).toDouble();
    c.additions = q.value(17).toInt();
    c.missed = q.value(18).toInt();
    c.total = q.value(19).toInt();
    r.vcm = VcmFigures{q.value(20).toInt(), q.value(21).toInt(), q.value(22).toInt()};
    r.coordination.trial = q.value(23).toInt() != 0;
    r.coordination.lastMeanBothText = q.value(24).toString().toLatin1();
    r.lahy = LahyFigures{q.value(25).toInt(), q.value(26).toDouble(), q.value(27).toDouble(),
                         q.value(28).toDouble()};
    // The flags are those computed when the run was stored; they are not worked out again from the
    // figures read here.
    s.flags = ValidityFlagsFromText(q.value(29).toString());
    r.start = q.value(30).toString();
    out.push_back(std::move(s));
  }
  NoteRead(q);
  // A second pass, after the rows of the runs have been read to the end, with two queries per run.
  // The order by number and by second gives each series back as it was built.
  for (StoredRun& s : out) {
    QSqlQuery steps = Select(
        connectionName_, &readError_,
        QStringLiteral("SELECT number, outcome, reaction_ms, recovered FROM chronoscope_step "
                       "WHERE run_id = ? ORDER BY number"),
        {s.id});
    while (steps.next()) {
      ChronoscopeStep step;
      step.number = steps.value(0).toInt();
      step.outcome =
          StepOutcomeFromKey(steps.value(1).toByteArray()).value_or(StepOutcome::kMissed);
      if (!steps.value(2).isNull()) {
        step.reactionMs = steps.value(2).toDouble();
      }
      step.recovered = steps.value(3).toInt() != 0;
      s.run.chronoscope.steps.push_back(step);
    }
    NoteRead(steps);
    QSqlQuery seconds =
        Select(connectionName_, &readError_,
               QStringLiteral(
                   "SELECT second, mean_car1, mean_car2, mean_both, exits_car1, exits_car2, "
                   "exits_both, at_ms FROM coordination_second WHERE run_id = ? ORDER BY second"),
               {s.id});
    while (seconds.next()) {
      CoordinationReport r;
      r.second = seconds.value(0).toInt();
      r.meanCar1 = seconds.value(1).toDouble();
      r.meanCar2 = seconds.value(2).toDouble();
      r.meanBoth = seconds.value(3).toDouble();
      r.exitsCar1 = seconds.value(4).toInt();
      r.exitsCar2 = seconds.value(5).toInt();
      r.exitsBoth = seconds.value(6).toInt();
      r.arrivalMs = seconds.value(7).toLongLong();
      s.run.coordination.series.push_back(r);
    }
    NoteRead(seconds);
  }
  return out;
}

// Replays a raw log from nothing: what was sent goes in as commands, what was received is cut into
// messages first. One reader serves the whole log, because a message may be split over two
// entries; it then takes the time of the entry that completed it.
SessionDerivation DeriveFromRawLog(const std::vector<RawEntry>& entries) {
  SessionDerivation derivation;
  MessageReader reader;
  for (const RawEntry& entry : entries) {
    if (entry.direction == RawEntry::Direction::kSent) {
      derivation.OnCommand(entry.bytes, entry.atMs, entry.note);
      continue;
    }
    reader.Feed(entry.bytes, std::chrono::milliseconds(entry.atMs));
    for (const LinkMessage& message : reader.Take()) {
      derivation.OnMessage(message, entry.atMs);
    }
  }
  return derivation;
}

// Gathers what the station said shortly before the session opened, from kRunsUnderWayLookbackMs
// earlier up to the opening, and leaves the derivation itself to the overload below.
SessionDerivation DeriveSession(const Records& records, const Session& session,
                                const std::vector<RawEntry>& entries) {
  const std::int64_t openedMs = MsOf(session.openedAt);
  std::vector<RawEntry> before;
  for (RawEntry& entry :
       records.RawLogOfStation(session.stationName, openedMs - kRunsUnderWayLookbackMs, openedMs)) {
    // The span includes the opening millisecond, where the session's own first entries may already
    // lie. They come in through `entries`, and taken here as well they would be counted as earlier
    // activity.
    if (entry.sessionId != session.id) {
      before.push_back(std::move(entry));
    }
  }
  return DeriveSession(session, before, entries);
}

// Keeps two views side by side: `seen` follows the station from before the opening, `derivation`
// only what belongs to the session. The first tells which runs were already under way, so that
// their last messages are not credited to this session's candidate. It works on its arguments
// alone and reads no database.
SessionDerivation DeriveSession(const Session& session, const std::vector<RawEntry>& before,
                                const std::vector<RawEntry>& entries) {
  // The station as it stood when the session opened.
  SessionDerivation seen;
  MessageReader seenReader;
  const auto seeEntry = [&](const RawEntry& entry, std::vector<LinkMessage>* read) {
    if (entry.direction == RawEntry::Direction::kSent) {
      seen.OnCommand(entry.bytes, entry.atMs);
      return;
    }
    seenReader.Feed(entry.bytes, std::chrono::milliseconds(entry.atMs));
    for (LinkMessage& message : seenReader.Take()) {
      seen.OnMessage(message, entry.atMs);
      if (read != nullptr) {
        read->push_back(std::move(message));
      }
    }
  };
  for (const RawEntry& entry : before) {
    seeEntry(entry, nullptr);
  }
  ForeignRuns foreign;
  // Has to stand between the two loops: the runs to set aside are those under way once the earlier
  // entries are replayed and before the session's first entry is.
  foreign.MarkUnderWay(seen);

  SessionDerivation derivation;
  MessageReader reader;
  for (const RawEntry& entry : entries) {
    if (entry.direction == RawEntry::Direction::kSent) {
      seeEntry(entry, nullptr);
      derivation.OnCommand(entry.bytes, entry.atMs);
      continue;
    }
    // The session's reader cuts its own messages; the station's view reads
    // the same bytes to tell a continued run from a new one.
    std::vector<LinkMessage> seenMessages;
    // The station's view goes first, because the question asked below, whether a message continues
    // an earlier run, is put to a view that has already taken that message in.
    seeEntry(entry, &seenMessages);
    reader.Feed(entry.bytes, std::chrono::milliseconds(entry.atMs));
    for (const LinkMessage& message : reader.Take()) {
      // A message that continues a run begun before the session is left out of its results; the
      // station's view has it all the same.
      if (!foreign.Continues(message, seen, derivation)) {
        derivation.OnMessage(message, entry.atMs);
      }
    }
  }
  // A closed session can have no run under way, so those left without an end are interrupted at
  // its closing time. An open session keeps them running.
  if (!session.open()) {
    derivation.InterruptRunning(MsOf(session.closedAt));
  }
  return derivation;
}

// Deletes the session's runs and inserts the derived ones, numbered from 1 in the order of the
// derivation, within the caller's transaction. The rows get new ids; SaveRunRows copes with a
// remembered id that is gone by looking the run up by number.
bool Records::ReplaceRuns(QSqlDatabase& db, qint64 sessionId, const SessionDerivation& derivation,
                          QString* error) {
  if (!DeleteRunsWhere(db, QStringLiteral("SELECT id FROM test_run WHERE session_id = ?"),
                       {sessionId}, error)) {
    return false;
  }
  for (int i = 0; i < int(derivation.runs().size()); ++i) {
    if (!InsertRun(db, sessionId, i + 1, derivation.runs()[i], error)) {
      return false;
    }
  }
  return true;
}

// Makes the stored runs anew from the raw log, which itself is only read. The derivation is
// finished before the transaction begins, so the write lock is held only for replacing the runs
// and, for a closed session, refreshing its candidate's norms.
std::optional<SessionDerivation> Records::RebuildSession(qint64 sessionId, QString* error) {
  const std::optional<Session> session = FindSession(sessionId);
  SessionDerivation derivation = session
                                     ? DeriveSession(*this, *session, RawLogOfSession(sessionId))
                                     : DeriveFromRawLog(RawLogOfSession(sessionId));
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    return ReplaceRuns(db, sessionId, derivation, e) && RefreshNormsOfClosed(db, {sessionId}, e);
  });
  if (!ok) {
    *error = QStringLiteral("Les résultats de la séance %1 n’ont pas pu être refaits : %2")
                 .arg(sessionId)
                 .arg(sqlError);
    return std::nullopt;
  }
  // The rows just written already hold the runs, so the pending changes are taken and dropped: the
  // caller who goes on with this derivation then finds only what comes after it.
  derivation.TakeChanged();
  return derivation;
}

}  // namespace condora::console
