// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/Records.h"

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
#include "console/records/RecordsInternal.h"
#include "console/records/RecordsSchema.h"
#include "console/records/RecordsWriter.h"
#include "console/records/SqlStatements.h"

namespace condora::console {

QByteArray CategoriesKey(Categories categories) {
  switch (categories) {
    case Categories::kLight:
      return "light";
    case Categories::kHeavy:
      return "heavy";
    case Categories::kBoth:
      return "both";
  }
  return {};
}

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

Records::~Records() {
  writer_.reset();  // its last writes first
  if (writeStatements_) {
    writeStatements_->Clear();
  }
  {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (db.isOpen()) {
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connectionName_);
}

namespace {

constexpr QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the SQLite file, if it is not there, readable and writable by its
// user only; SQLite gives its -wal and -shm files the same permissions.
bool PrepareSqliteFile(const QString& path, QString* error) {
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  if (!QFileInfo::exists(folder)) {
    if (!QDir().mkpath(folder)) {
      *error = QStringLiteral("Le dossier %1 n’a pas pu être créé.")
                   .arg(QDir::toNativeSeparators(folder));
      return false;
    }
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
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
    if (QFileInfo::exists(path + suffix)) {
      QFile::setPermissions(path + suffix, kUserOnly);
    }
  }
}

// Whether SQLite refused a statement because the file may not be written
// (SQLITE_READONLY and its extended codes).
bool IsReadOnly(const QSqlError& error) {
  bool ok = false;
  const int code = error.nativeErrorCode().toInt(&ok);
  return ok && (code & 0xff) == 8;
}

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
  KeepSqliteFilesPrivate(path);  // the -wal and -shm now exist
  return true;
}

}  // namespace

std::unique_ptr<Records> Records::Open(const DatabaseTarget& target, QString* error) {
  const QString name =
      QStringLiteral("condora-records-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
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
      db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
      db.setHostName(target.host);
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
      if (!target.service.isEmpty()) {
        options << QStringLiteral("service=") + target.service;
      }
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
      if (!QFileInfo(target.path).isWritable() ||
          (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) &&
           IsReadOnly(probe.lastError()))) {
        *error = ReadOnlyMessage(where);
        return nullptr;
      }
      // SQLITE_CORRUPT: a database whose own schema pages are damaged.
      const bool corrupt = probe.lastError().nativeErrorCode() == QStringLiteral("11");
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
  QSqlDatabase db = QSqlDatabase::database(name);
  // The version is read first, with nothing written: a newer schema, or a
  // database of another program, is left exactly as it is.
  const std::optional<int> version = ReadSchemaVersion(db, where, error);
  if (!version) {
    return nullptr;
  }
  if (sqlite && !ConfigureSqlite(db, target.path, where, error)) {
    return nullptr;
  }
  if (*version < kSchemaVersion && !MigrateSchema(db, sqlite, *version, where, error)) {
    return nullptr;
  }
  return records;
}

bool Records::CopyInto(const QString& path, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  {
    // Made private before the copy goes in: it holds the candidates.
    QFile made(path);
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

bool Records::MoveTo(const QString& path, QString* error) {
  if (writeStatements_) {
    writeStatements_->Clear();
  }
  writtenRuns_.clear();
  QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  db.close();
  target_.path = path;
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
  if (query.lastError().type() != QSqlError::NoError && readError_.isEmpty()) {
    readError_ = QStringLiteral("Les dossiers %1 n'ont pas pu être lus : %2")
                     .arg(target_.Describe(), sql::ErrorText(query.lastError()));
  }
}

QString Records::TakeReadError() const {
  QString error;
  error.swap(readError_);
  return error;
}

}  // namespace condora::console
