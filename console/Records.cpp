#include "console/Records.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <functional>
#include <limits>

namespace condora::console {

// One write kept until the database takes it.
struct Records::Pending {
  QString what;  // for the error message
  std::function<bool(QSqlDatabase&, QString*)> write;
};

namespace {

QAtomicInt connectionCounter;

QString SqlError(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  if (text.isEmpty()) {
    text = error.driverText().trimmed();
  }
  return text;
}

bool Exec(QSqlQuery& query, QString* error) {
  if (!query.exec()) {
    *error = SqlError(query.lastError());
    return false;
  }
  return true;
}

bool ExecText(QSqlDatabase& db, const QString& text, QString* error) {
  QSqlQuery query(db);
  if (!query.exec(text)) {
    *error = SqlError(query.lastError());
    return false;
  }
  return true;
}

// Runs one statement with its values bound in order.
bool ExecBound(QSqlDatabase& db, const QString& statement, const QVariantList& values,
               QString* error) {
  QSqlQuery query(db);
  query.prepare(statement);
  for (const QVariant& value : values) {
    query.addBindValue(value);
  }
  return Exec(query, error);
}

// Deletes the runs whose ids `runIds` selects (with `values` bound in it),
// with their steps and seconds.
bool DeleteRunsWhere(QSqlDatabase& db, const QString& runIds, const QVariantList& values,
                     QString* error) {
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

// Runs `body` in one transaction: all of it is written, or none.
bool InTransaction(QSqlDatabase& db, QString* error, const std::function<bool(QString*)>& body) {
  if (!db.transaction()) {
    *error = SqlError(db.lastError());
    return false;
  }
  if (!body(error) || !db.commit()) {
    if (error->isEmpty()) {
      *error = SqlError(db.lastError());
    }
    db.rollback();
    return false;
  }
  return true;
}

// A text column never holds NULL: Qt binds a null QString as NULL.
QString Text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }
QString Text(const QByteArray& s) { return Text(QString::fromLatin1(s)); }

QVariant Nullable(std::int64_t ms) { return ms == 0 ? QVariant() : QVariant(qint64(ms)); }

std::int64_t MsOf(const QDateTime& t) { return t.isNull() ? 0 : t.toMSecsSinceEpoch(); }
QDateTime TimeOf(const QVariant& v) {
  return v.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}

// Validity flags stored with each run, the local date of each session (the
// age bands of the local norms are taken on it), and the indexes that find
// each session's retained run and each candidate's latest session.
QStringList NormsSchemaStep() {
  return {
      QStringLiteral("ALTER TABLE test_run ADD COLUMN validity TEXT NOT NULL DEFAULT ''"),
      QStringLiteral("ALTER TABLE session ADD COLUMN opened_date TEXT"),
      QStringLiteral("UPDATE session SET opened_date = %OPENED_DATE%"),
      QStringLiteral("CREATE INDEX test_run_retained ON test_run(test, state, session_id, number)"),
      QStringLiteral("CREATE INDEX session_candidate_latest ON session(candidate_id, opened_ms)"),
  };
}

// The schema, one entry per version: the statements that take a database
// from the version before to this one. %ID% and %BLOB% are the key and the
// byte types of the database at hand, %OPENED_DATE% the local date of a
// session's opened_ms.
const std::vector<QStringList>& SchemaSteps() {
  static const std::vector<QStringList> steps{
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
      NormsSchemaStep(),
  };
  return steps;
}

}  // namespace

// ---------------------------------------------------------------------------
// Where the records are

DatabaseTarget DatabaseTarget::Sqlite(const QString& path) {
  DatabaseTarget target;
  target.kind = Kind::kSqlite;
  target.path = path;
  return target;
}

std::optional<DatabaseTarget> DatabaseTarget::Parse(const QString& text, QString* error) {
  if (!text.startsWith(QStringLiteral("postgresql:")) &&
      !text.startsWith(QStringLiteral("postgres:"))) {
    if (text.isEmpty()) {
      *error = QStringLiteral("le chemin du fichier de dossiers est vide");
      return std::nullopt;
    }
    return Sqlite(text);
  }
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || !url.fragment().isEmpty()) {
    *error = QStringLiteral("« %1 » n'est pas une adresse postgresql://hôte[:port]/base")
                 .arg(url.toString(QUrl::RemovePassword));
    return std::nullopt;
  }
  if (!url.password().isEmpty()) {
    *error = QStringLiteral(
        "le mot de passe ne se donne pas sur la ligne de commande : mettez-le dans le fichier "
        "~/.pgpass ou le fichier de service");
    return std::nullopt;
  }
  DatabaseTarget target;
  target.kind = Kind::kPostgres;
  target.host = url.host();
  target.port = url.port(0);
  target.user = url.userName();
  target.databaseName = url.path().mid(1);
  const QUrlQuery query(url);
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (key == QStringLiteral("user")) {
      target.user = value;
    } else if (key == QStringLiteral("service")) {
      target.service = value;
    } else if (key == QStringLiteral("password")) {
      *error = QStringLiteral(
          "le mot de passe ne se donne pas sur la ligne de commande : mettez-le dans le fichier "
          "~/.pgpass ou le fichier de service");
      return std::nullopt;
    } else {
      *error =
          QStringLiteral("paramètre « %1 » inconnu (seuls user et service sont admis)").arg(key);
      return std::nullopt;
    }
  }
  const bool safeService = !target.service.contains(u' ') && !target.service.contains(u'\'') &&
                           !target.service.contains(u'\\');
  if ((target.databaseName.isEmpty() && target.service.isEmpty()) ||
      target.databaseName.contains(u'/') || !safeService) {
    *error = QStringLiteral("« %1 » ne nomme pas de base : postgresql://hôte[:port]/base")
                 .arg(url.toString(QUrl::RemovePassword));
    return std::nullopt;
  }
  return target;
}

QString DatabaseTarget::Describe() const {
  if (kind == Kind::kSqlite) {
    return QDir::toNativeSeparators(path);
  }
  QString out = QStringLiteral("postgresql://");
  if (!user.isEmpty()) {
    out += user + u'@';
  }
  out += host;
  if (port != 0) {
    out += u':' + QString::number(port);
  }
  out += u'/' + databaseName;
  if (!service.isEmpty()) {
    out += QStringLiteral("?service=") + service;
  }
  return out;
}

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
    : target_(std::move(target)), connectionName_(std::move(connectionName)) {}

Records::~Records() {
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
      *error = QStringLiteral("Le dossier %1 n'a pas pu être créé.")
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
      *error = QStringLiteral("Le fichier de dossiers %1 n'a pas pu être créé : %2")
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
      *error = QStringLiteral("Le pilote de base de données %1 de Qt n'est pas installé.")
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
      QStringList options{QStringLiteral("connect_timeout=10")};
      if (!target.service.isEmpty()) {
        options << QStringLiteral("service=") + target.service;
      }
      db.setConnectOptions(options.join(u';'));
    }
    if (!db.open()) {
      *error = QStringLiteral("Les dossiers %1 n'ont pas pu être ouverts : %2")
                   .arg(where, SqlError(db.lastError()));
      return nullptr;
    }
    if (sqlite) {
      // Read before anything is written: a file that is not a SQLite
      // database fails here, untouched.
      QSqlQuery probe(db);
      if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        *error = QStringLiteral(
                     "Le fichier %1 n'est pas une base de dossiers lisible (%2) : il est laissé "
                     "tel quel.")
                     .arg(where, SqlError(probe.lastError()));
        return nullptr;
      }
    }
  }
  if (!records->Migrate(error)) {
    return nullptr;
  }
  return records;
}

bool Records::Migrate(QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  const bool sqlite = target_.kind == DatabaseTarget::Kind::kSqlite;
  const QString where = target_.Describe();
  QString sqlError;
  // The version is read first, with nothing written: a newer schema, or a
  // database of another program, is left exactly as it is.
  const QStringList tables = db.tables(QSql::Tables);
  int version = 0;
  if (tables.contains(QStringLiteral("condora_meta"))) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT value FROM condora_meta WHERE key = 'schema'")) ||
        !query.next()) {
      *error = QStringLiteral("Les dossiers %1 sont illisibles : %2")
                   .arg(where, SqlError(query.lastError()));
      return false;
    }
    version = query.value(0).toInt();
  } else if (!tables.isEmpty()) {
    *error = QStringLiteral(
                 "%1 est une base de données d'un autre programme : elle est laissée telle quelle.")
                 .arg(where);
    return false;
  }
  if (version > kSchemaVersion) {
    *error = QStringLiteral(
                 "Les dossiers %1 ont été écrits par une version plus récente de la console "
                 "(schéma %2, celle-ci connaît le schéma %3) : ils ne sont pas modifiés. Installez "
                 "la dernière version de condora-console.")
                 .arg(where)
                 .arg(version)
                 .arg(kSchemaVersion);
    return false;
  }
  if (sqlite) {
    QSqlQuery wal(db);
    if (!wal.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !wal.next() ||
        wal.value(0).toString().toLower() != QStringLiteral("wal")) {
      *error = QStringLiteral("Les dossiers %1 ne peuvent pas passer en journal WAL : %2")
                   .arg(where, SqlError(wal.lastError()));
      return false;
    }
    // Each commit reaches the disk before it is reported done.
    if (!ExecText(db, QStringLiteral("PRAGMA synchronous=FULL"), &sqlError) ||
        !ExecText(db, QStringLiteral("PRAGMA foreign_keys=ON"), &sqlError)) {
      *error = QStringLiteral("Les dossiers %1 : %2").arg(where, sqlError);
      return false;
    }
    KeepSqliteFilesPrivate(target_.path);  // the -wal and -shm now exist
  }
  if (version == kSchemaVersion) {
    return true;
  }
  const QString idType = sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                : QStringLiteral("BIGSERIAL PRIMARY KEY");
  const QString blobType = sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
  const QString openedDate =
      sqlite ? QStringLiteral("date(opened_ms / 1000, 'unixepoch', 'localtime')")
             : QStringLiteral("to_char(to_timestamp(opened_ms / 1000.0), 'YYYY-MM-DD')");
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    if (!sqlite) {
      // Two consoles starting together on one shared database migrate one
      // after the other; the second finds the work done.
      if (!ExecText(db, QStringLiteral("SELECT pg_advisory_xact_lock(1233014)"), e)) {
        return false;
      }
      QSqlQuery exists(db);
      if (!exists.exec(QStringLiteral("SELECT to_regclass('condora_meta') IS NOT NULL")) ||
          !exists.next()) {
        *e = SqlError(exists.lastError());
        return false;
      }
      if (exists.value(0).toBool()) {
        QSqlQuery again(db);
        if (!again.exec(QStringLiteral("SELECT value FROM condora_meta WHERE key = 'schema'")) ||
            !again.next()) {
          *e = SqlError(again.lastError());
          return false;
        }
        version = again.value(0).toInt();
      }
      if (version >= kSchemaVersion) {
        return true;
      }
    }
    if (version == 0 &&
        !ExecText(
            db,
            QStringLiteral("CREATE TABLE condora_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
            e)) {
      return false;
    }
    for (int v = version + 1; v <= kSchemaVersion; ++v) {
      for (QString statement : SchemaSteps()[v - 1]) {
        statement.replace(QStringLiteral("%ID%"), idType)
            .replace(QStringLiteral("%BLOB%"), blobType)
            .replace(QStringLiteral("%OPENED_DATE%"), openedDate);
        if (!ExecText(db, statement, e)) {
          return false;
        }
      }
    }
    QSqlQuery set(db);
    set.prepare(version == 0
                    ? QStringLiteral("INSERT INTO condora_meta (key, value) VALUES ('schema', ?)")
                    : QStringLiteral("UPDATE condora_meta SET value = ? WHERE key = 'schema'"));
    set.addBindValue(QString::number(kSchemaVersion));
    return Exec(set, e);
  });
  if (!ok) {
    *error =
        QStringLiteral(
            "Le schéma des dossiers %1 n'a pas pu être mis en place : %2 ; rien n'a été modifié.")
            .arg(where, sqlError);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writes that must not be lost

WriteStatus Records::Submit(Pending write) {
  pending_.push_back(std::make_shared<Pending>(std::move(write)));
  return Retry() ? WriteStatus::kWritten : WriteStatus::kQueued;
}

bool Records::WritePending(const Pending& write) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString error;
  if (!db.isOpen() && !db.open()) {
    error = SqlError(db.lastError());
  } else if (InTransaction(db, &error, [&](QString* e) { return write.write(db, e); })) {
    return true;
  }
  lastError_ = QStringLiteral(
                   "%1 n'a pas pu être écrit dans les dossiers %2 (%3). La console le garde en "
                   "mémoire et réessaie ; %4 écriture(s) en attente.")
                   .arg(write.what, target_.Describe(), error)
                   .arg(pending_.size());
  return false;
}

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

WriteStatus Records::AppendRaw(const RawEntry& entry) {
  Pending write;
  write.what = QStringLiteral("Un message de la station « %1 »").arg(entry.stationName);
  write.write = [entry](QSqlDatabase& db, QString* e) {
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT INTO raw_log (station_name, station_address, session_id, direction, "
                       "at_ms, bytes) VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(Text(entry.stationName));
    q.addBindValue(Text(entry.stationAddress));
    q.addBindValue(entry.sessionId == 0 ? QVariant() : QVariant(entry.sessionId));
    q.addBindValue(int(entry.direction));
    q.addBindValue(qint64(entry.atMs));
    q.addBindValue(entry.bytes);
    return Exec(q, e);
  };
  return Submit(std::move(write));
}

namespace {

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
    out.push_back(std::move(e));
  }
  return out;
}

const QString kRawColumns = QStringLiteral(
    "SELECT id, station_name, station_address, session_id, direction, at_ms, bytes FROM raw_log ");

}  // namespace

std::vector<RawEntry> Records::RawLogOfSession(qint64 sessionId) const {
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(kRawColumns + QStringLiteral("WHERE session_id = ? ORDER BY id"));
  q.addBindValue(sessionId);
  q.exec();
  return ReadRaw(q);
}

std::vector<RawEntry> Records::RawLogOfStation(const QString& stationName, std::int64_t fromMs,
                                               std::int64_t toMs) const {
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(kRawColumns +
            QStringLiteral("WHERE station_name = ? AND at_ms >= ? AND at_ms <= ? ORDER BY id"));
  q.addBindValue(stationName);
  q.addBindValue(qint64(fromMs));
  q.addBindValue(qint64(toMs));
  q.exec();
  return ReadRaw(q);
}

// ---------------------------------------------------------------------------
// Candidates

namespace {

bool CheckCandidate(const Candidate& c, QString* error) {
  if (c.surname.trimmed().isEmpty() || c.firstName.trimmed().isEmpty()) {
    *error = QStringLiteral("Le nom et le prénom du candidat sont à remplir.");
    return false;
  }
  if (!c.birthDate.isValid()) {
    *error = QStringLiteral("La date de naissance du candidat n'est pas une date.");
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
  return QStringLiteral("Le candidat n'a pas pu être enregistré : %1").arg(sqlError);
}

}  // namespace

std::optional<qint64> Records::AddCandidate(const Candidate& candidate, QString* error) {
  if (!CheckCandidate(candidate, error)) {
    return std::nullopt;
  }
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("INSERT INTO candidate (surname, first_name, birth_date, file_number, "
                     "categories, created_ms) VALUES (?, ?, ?, ?, ?, ?) RETURNING id"));
  q.addBindValue(candidate.surname.trimmed());
  q.addBindValue(candidate.firstName.trimmed());
  q.addBindValue(candidate.birthDate.toString(Qt::ISODate));
  q.addBindValue(candidate.fileNumber.trimmed());
  q.addBindValue(QString::fromLatin1(CategoriesKey(candidate.categories)));
  q.addBindValue(qint64(candidate.createdAt.isNull() ? QDateTime::currentMSecsSinceEpoch()
                                                     : MsOf(candidate.createdAt)));
  QString sqlError;
  if (!Exec(q, &sqlError) || !q.next()) {
    *error = DuplicateOr(candidate.fileNumber.trimmed(),
                         sqlError.isEmpty() ? SqlError(q.lastError()) : sqlError);
    return std::nullopt;
  }
  return q.value(0).toLongLong();
}

bool Records::UpdateCandidate(const Candidate& candidate, QString* error) {
  if (!CheckCandidate(candidate, error)) {
    return false;
  }
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(
      QStringLiteral("UPDATE candidate SET surname = ?, first_name = ?, birth_date = ?, "
                     "file_number = ?, categories = ? WHERE id = ?"));
  q.addBindValue(candidate.surname.trimmed());
  q.addBindValue(candidate.firstName.trimmed());
  q.addBindValue(candidate.birthDate.toString(Qt::ISODate));
  q.addBindValue(candidate.fileNumber.trimmed());
  q.addBindValue(QString::fromLatin1(CategoriesKey(candidate.categories)));
  q.addBindValue(candidate.id);
  QString sqlError;
  if (!Exec(q, &sqlError)) {
    *error = DuplicateOr(candidate.fileNumber.trimmed(), sqlError);
    return false;
  }
  if (q.numRowsAffected() != 1) {
    *error = QStringLiteral("Ce candidat n'est plus dans les dossiers.");
    return false;
  }
  return true;
}

std::optional<Candidate> Records::FindCandidate(qint64 id) const {
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(kCandidateColumns + QStringLiteral("WHERE id = ?"));
  q.addBindValue(id);
  if (!q.exec() || !q.next()) {
    return std::nullopt;
  }
  return ReadCandidate(q);
}

std::vector<Candidate> Records::SearchCandidates(const QString& text) const {
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(kCandidateColumns + QStringLiteral("ORDER BY surname, first_name, id"));
  std::vector<Candidate> out;
  if (!q.exec()) {
    return out;
  }
  // Matched here rather than with LIKE, so that both databases compare the
  // same way, whatever their collation; a centre's candidates are few enough.
  const QString needle = text.trimmed();
  while (q.next()) {
    Candidate c = ReadCandidate(q);
    if (needle.isEmpty() || c.surname.contains(needle, Qt::CaseInsensitive) ||
        c.firstName.contains(needle, Qt::CaseInsensitive) ||
        c.fileNumber.contains(needle, Qt::CaseInsensitive)) {
      out.push_back(std::move(c));
    }
  }
  return out;
}

namespace {

// Deletes the sessions chosen by `where` (with its one bound value) and all
// that hangs on them; within the caller's transaction.
bool DeleteSessionsWhere(QSqlDatabase& db, const QString& where, const QVariant& value,
                         QString* error) {
  const QString sessions = QStringLiteral("SELECT id FROM session WHERE ") + where;
  return DeleteRunsWhere(
             db, QStringLiteral("SELECT id FROM test_run WHERE session_id IN (%1)").arg(sessions),
             {value}, error) &&
         ExecBound(db, QStringLiteral("DELETE FROM raw_log WHERE session_id IN (%1)").arg(sessions),
                   {value}, error) &&
         ExecBound(db, QStringLiteral("DELETE FROM session WHERE ") + where, {value}, error);
}

}  // namespace

bool Records::DeleteCandidate(qint64 id, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    if (!DeleteSessionsWhere(db, QStringLiteral("candidate_id = ?"), id, e)) {
      return false;
    }
    return ExecBound(db, QStringLiteral("DELETE FROM candidate WHERE id = ?"), {id}, e);
  });
  if (!ok) {
    *error = QStringLiteral("Le candidat n'a pas pu être supprimé : %1 ; rien n'a été supprimé.")
                 .arg(sqlError);
  }
  return ok;
}

// ---------------------------------------------------------------------------
// Sessions

namespace {

const QString kSessionColumns = QStringLiteral(
    "SELECT id, candidate_id, examiner, station_name, station_host, station_port, centre_name, "
    "centre_address, opened_ms, closed_ms, remarks FROM session ");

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
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

std::optional<qint64> Records::OpenSession(const Session& session, QString* error) {
  if (session.stationName.isEmpty()) {
    *error = QStringLiteral("Une séance se tient sur une station.");
    return std::nullopt;
  }
  if (!FindCandidate(session.candidateId)) {
    *error = QStringLiteral("Ce candidat n'est plus dans les dossiers.");
    return std::nullopt;
  }
  if (OpenSessionOnStation(session.stationName)) {
    *error =
        QStringLiteral("Une séance est déjà ouverte sur la station « %1 » : fermez-la d'abord.")
            .arg(session.stationName);
    return std::nullopt;
  }
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(
      QStringLiteral("INSERT INTO session (candidate_id, examiner, station_name, station_host, "
                     "station_port, centre_name, centre_address, opened_ms, closed_ms, remarks, "
                     "opened_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?) RETURNING id"));
  q.addBindValue(session.candidateId);
  q.addBindValue(Text(session.examiner));
  q.addBindValue(Text(session.stationName));
  q.addBindValue(Text(session.stationHost));
  q.addBindValue(session.stationPort);
  q.addBindValue(Text(session.centreName));
  q.addBindValue(Text(session.centreAddress));
  const qint64 openedMs =
      session.openedAt.isNull() ? QDateTime::currentMSecsSinceEpoch() : MsOf(session.openedAt);
  q.addBindValue(openedMs);
  q.addBindValue(Text(session.remarks));
  q.addBindValue(QDateTime::fromMSecsSinceEpoch(openedMs).date().toString(Qt::ISODate));
  QString sqlError;
  if (!Exec(q, &sqlError) || !q.next()) {
    *error = QStringLiteral("La séance n'a pas pu être ouverte : %1").arg(sqlError);
    return std::nullopt;
  }
  return q.value(0).toLongLong();
}

bool Records::CloseSession(qint64 id, const QDateTime& at, QString* error) {
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(QStringLiteral("UPDATE session SET closed_ms = ? WHERE id = ? AND closed_ms IS NULL"));
  q.addBindValue(qint64(MsOf(at)));
  q.addBindValue(id);
  QString sqlError;
  if (!Exec(q, &sqlError)) {
    *error = QStringLiteral("La séance n'a pas pu être fermée : %1").arg(sqlError);
    return false;
  }
  if (q.numRowsAffected() != 1) {
    *error = QStringLiteral("Cette séance est déjà fermée ou n'existe plus.");
    return false;
  }
  return true;
}

bool Records::SetRemarks(qint64 id, const QString& remarks, QString* error) {
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(QStringLiteral("UPDATE session SET remarks = ? WHERE id = ?"));
  q.addBindValue(Text(remarks));
  q.addBindValue(id);
  QString sqlError;
  if (!Exec(q, &sqlError) || q.numRowsAffected() != 1) {
    *error = QStringLiteral("Les remarques n'ont pas pu être enregistrées : %1")
                 .arg(sqlError.isEmpty() ? QStringLiteral("la séance n'existe plus") : sqlError);
    return false;
  }
  return true;
}

std::optional<Session> Records::FindSession(qint64 id) const {
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(kSessionColumns + QStringLiteral("WHERE id = ?"));
  q.addBindValue(id);
  q.exec();
  std::vector<Session> s = ReadSessions(q);
  if (s.empty()) {
    return std::nullopt;
  }
  return s.front();
}

std::vector<Session> Records::SessionsOfCandidate(qint64 candidateId) const {
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(kSessionColumns + QStringLiteral("WHERE candidate_id = ? ORDER BY opened_ms, id"));
  q.addBindValue(candidateId);
  q.exec();
  return ReadSessions(q);
}

std::vector<Session> Records::SessionsBetween(std::optional<QDate> from,
                                              std::optional<QDate> to) const {
  const qint64 fromMs =
      from ? from->startOfDay().toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
  const qint64 toMs =
      to ? to->addDays(1).startOfDay().toMSecsSinceEpoch() - 1 : std::numeric_limits<qint64>::max();
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(kSessionColumns +
            QStringLiteral("WHERE opened_ms >= ? AND opened_ms <= ? ORDER BY opened_ms, id"));
  q.addBindValue(fromMs);
  q.addBindValue(toMs);
  q.exec();
  return ReadSessions(q);
}

std::optional<Session> Records::OpenSessionOnStation(const QString& stationName) const {
  QSqlQuery q(QSqlDatabase::database(connectionName_));
  q.prepare(kSessionColumns +
            QStringLiteral("WHERE station_name = ? AND closed_ms IS NULL ORDER BY id DESC"));
  q.addBindValue(stationName);
  q.exec();
  std::vector<Session> s = ReadSessions(q);
  if (s.empty()) {
    return std::nullopt;
  }
  return s.front();
}

std::optional<int> Records::PurgeOlderThan(int days, const QDateTime& now, QString* error) {
  if (days <= 0) {
    *error = QStringLiteral("La durée de conservation doit être d'au moins un jour.");
    return std::nullopt;
  }
  const qint64 limit = now.toMSecsSinceEpoch() - qint64(days) * 24 * 3600 * 1000;
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  int count = 0;
  QString sqlError;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    QSqlQuery c(db);
    c.prepare(QStringLiteral("SELECT count(*) FROM session WHERE opened_ms < ?"));
    c.addBindValue(limit);
    if (!Exec(c, e) || !c.next()) {
      return false;
    }
    count = c.value(0).toInt();
    if (!DeleteSessionsWhere(db, QStringLiteral("opened_ms < ?"), limit, e)) {
      return false;
    }
    return ExecBound(db,
                     QStringLiteral("DELETE FROM raw_log WHERE session_id IS NULL AND at_ms < ?"),
                     {limit}, e);
  });
  if (!ok) {
    *error = QStringLiteral(
                 "Les anciennes séances n'ont pas pu être supprimées : %1 ; rien n'a été supprimé.")
                 .arg(sqlError);
    return std::nullopt;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Derived runs

namespace {

bool InsertRun(QSqlDatabase& db, qint64 sessionId, int number, const TestRun& run, QString* error) {
  if (!DeleteRunsWhere(
          db, QStringLiteral("SELECT id FROM test_run WHERE session_id = ? AND number = ?"),
          {sessionId, number}, error)) {
    return false;
  }
  const ChronoscopeFigures& c = run.chronoscope;
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO test_run (session_id, number, test, state, started_ms, last_message_ms, "
      "finished_ms, first_score, second_score, differences, chrono_mode, chrono_step_count, "
      "chrono_presented, chrono_finished_steps, chrono_mean, chrono_mean_text, chrono_deviation, "
      "chrono_additions, chrono_missed, chrono_total, vcm_errors, vcm_omissions, vcm_seconds, "
      "coordination_trial, coordination_mean_both_text, lahy_errors, lahy_error_time, "
      "lahy_mean_error_time, lahy_total_time, validity) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
  q.addBindValue(sessionId);
  q.addBindValue(number);
  q.addBindValue(QString::fromLatin1(TestKey(run.test)));
  q.addBindValue(QString::fromLatin1(RunStateKey(run.state)));
  q.addBindValue(qint64(run.startedMs));
  q.addBindValue(Nullable(run.lastMessageMs));
  q.addBindValue(Nullable(run.finishedMs));
  q.addBindValue(run.deposit ? QVariant(run.deposit->first) : QVariant());
  q.addBindValue(run.deposit ? QVariant(run.deposit->second) : QVariant());
  q.addBindValue(Text(run.differences.join(u'\n')));
  q.addBindValue(c.mode);
  q.addBindValue(c.stepCount);
  q.addBindValue(c.presented);
  q.addBindValue(c.finishedSteps);
  q.addBindValue(c.mean);
  q.addBindValue(Text(c.meanText));
  q.addBindValue(c.deviation);
  q.addBindValue(c.additions);
  q.addBindValue(c.missed);
  q.addBindValue(c.total);
  q.addBindValue(run.vcm.errors);
  q.addBindValue(run.vcm.omissions);
  q.addBindValue(run.vcm.seconds);
  q.addBindValue(run.coordination.trial ? 1 : 0);
  q.addBindValue(Text(run.coordination.lastMeanBothText));
  q.addBindValue(run.lahy.errors);
  q.addBindValue(run.lahy.errorTime);
  q.addBindValue(run.lahy.meanErrorTime);
  q.addBindValue(run.lahy.totalTime);
  q.addBindValue(Text(ValidityFlagsText(CheckValidity(run))));
  if (!Exec(q, error) || !q.next()) {
    if (error->isEmpty()) *error = SqlError(q.lastError());
    return false;
  }
  const qint64 runId = q.value(0).toLongLong();
  for (const ChronoscopeStep& step : c.steps) {
    QSqlQuery s(db);
    s.prepare(
        QStringLiteral("INSERT INTO chronoscope_step (run_id, number, outcome, reaction_ms, "
                       "recovered) VALUES (?, ?, ?, ?, ?)"));
    s.addBindValue(runId);
    s.addBindValue(step.number);
    s.addBindValue(QString::fromLatin1(StepOutcomeKey(step.outcome)));
    s.addBindValue(step.reactionMs ? QVariant(*step.reactionMs) : QVariant());
    s.addBindValue(step.recovered ? 1 : 0);
    if (!Exec(s, error)) {
      return false;
    }
  }
  for (const CoordinationReport& r : run.coordination.series) {
    QSqlQuery s(db);
    s.prepare(QStringLiteral(
        "INSERT INTO coordination_second (run_id, second, mean_car1, mean_car2, mean_both, "
        "exits_car1, exits_car2, exits_both, at_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    s.addBindValue(runId);
    s.addBindValue(r.second);
    s.addBindValue(r.meanCar1);
    s.addBindValue(r.meanCar2);
    s.addBindValue(r.meanBoth);
    s.addBindValue(r.exitsCar1);
    s.addBindValue(r.exitsCar2);
    s.addBindValue(r.exitsBoth);
    s.addBindValue(qint64(r.arrivalMs));
    if (!Exec(s, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

WriteStatus Records::SaveRun(qint64 sessionId, int number, const TestRun& run) {
  Pending write;
  write.what = QStringLiteral("Le test %1 de la séance %2").arg(TestName(run.test)).arg(sessionId);
  write.write = [sessionId, number, run](QSqlDatabase& db, QString* e) {
    return InsertRun(db, sessionId, number, run, e);
  };
  return Submit(std::move(write));
}

std::vector<StoredRun> Records::RunsOfSession(qint64 sessionId) const {
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "SELECT id, number, test, state, started_ms, last_message_ms, finished_ms, first_score, "
      "second_score, differences, chrono_mode, chrono_step_count, chrono_presented, "
      "chrono_finished_steps, chrono_mean, chrono_mean_text, chrono_deviation, chrono_additions, "
      "chrono_missed, chrono_total, vcm_errors, vcm_omissions, vcm_seconds, coordination_trial, "
      "coordination_mean_both_text, lahy_errors, lahy_error_time, lahy_mean_error_time, "
      "lahy_total_time, validity FROM test_run WHERE session_id = ? ORDER BY number"));
  q.addBindValue(sessionId);
  std::vector<StoredRun> out;
  if (!q.exec()) {
    return out;
  }
  while (q.next()) {
    StoredRun s;
    s.id = q.value(0).toLongLong();
    s.sessionId = sessionId;
    s.number = q.value(1).toInt();
    TestRun& r = s.run;
    r.test = TestFromKey(q.value(2).toByteArray()).value_or(TestId::kChronoscope);
    r.state = RunStateFromKey(q.value(3).toByteArray()).value_or(RunState::kAbandoned);
    r.startedMs = q.value(4).toLongLong();
    r.lastMessageMs = q.value(5).isNull() ? 0 : q.value(5).toLongLong();
    r.finishedMs = q.value(6).isNull() ? 0 : q.value(6).toLongLong();
    if (!q.value(7).isNull()) {
      r.deposit = Deposit{q.value(7).toInt(), q.value(8).toInt()};
    }
    const QString differences = q.value(9).toString();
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
    s.flags = ValidityFlagsFromText(q.value(29).toString());
    out.push_back(std::move(s));
  }
  for (StoredRun& s : out) {
    QSqlQuery steps(db);
    steps.prepare(
        QStringLiteral("SELECT number, outcome, reaction_ms, recovered FROM chronoscope_step WHERE "
                       "run_id = ? ORDER BY number"));
    steps.addBindValue(s.id);
    if (steps.exec()) {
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
    }
    QSqlQuery seconds(db);
    seconds.prepare(QStringLiteral(
        "SELECT second, mean_car1, mean_car2, mean_both, exits_car1, exits_car2, exits_both, at_ms "
        "FROM coordination_second WHERE run_id = ? ORDER BY second"));
    seconds.addBindValue(s.id);
    if (seconds.exec()) {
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
    }
  }
  return out;
}

SessionDerivation DeriveFromRawLog(const std::vector<RawEntry>& entries) {
  SessionDerivation derivation;
  MessageReader reader;
  for (const RawEntry& entry : entries) {
    if (entry.direction == RawEntry::Direction::kSent) {
      derivation.OnCommand(entry.bytes, entry.atMs);
      continue;
    }
    reader.Feed(entry.bytes, entry.atMs * 1000000);
    for (const LinkMessage& message : reader.Take()) {
      derivation.OnMessage(message, entry.atMs);
    }
  }
  return derivation;
}

std::optional<SessionDerivation> Records::RebuildSession(qint64 sessionId, QString* error) {
  SessionDerivation derivation = DeriveFromRawLog(RawLogOfSession(sessionId));
  QSqlDatabase db = QSqlDatabase::database(connectionName_);
  QString sqlError;
  const bool ok = InTransaction(db, &sqlError, [&](QString* e) {
    if (!DeleteRunsWhere(db, QStringLiteral("SELECT id FROM test_run WHERE session_id = ?"),
                         {sessionId}, e)) {
      return false;
    }
    for (int i = 0; i < int(derivation.runs().size()); ++i) {
      if (!InsertRun(db, sessionId, i + 1, derivation.runs()[i], e)) {
        return false;
      }
    }
    return true;
  });
  if (!ok) {
    *error = QStringLiteral("Les résultats de la séance %1 n'ont pas pu être refaits : %2")
                 .arg(sessionId)
                 .arg(sqlError);
    return std::nullopt;
  }
  derivation.TakeChanged();
  return derivation;
}

}  // namespace condora::console
