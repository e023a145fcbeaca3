// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/SqlStatements.h"

#include <QSqlRecord>

namespace condora::console::sql {

// Runs SQL text with bound values on a Qt connection and reports a failure as text in `error`.
// ExecBound, ExecCounted and FirstRow go through Ran, which reuses a prepared statement while a
// CachedStatements is open on this thread for the same connection. Run prepares afresh each time,
// because its caller receives the query itself; ExecOneRow and InsertReturningId build on it. The
// remaining helpers wrap work in a transaction and convert text and times to and from column
// values.
QString ErrorText(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  if (text.isEmpty()) {
    text = error.driverText().trimmed();
  }
  return text;
}

bool Exec(QSqlQuery& query, QString* error) {
  if (!query.exec()) {
    *error = ErrorText(query.lastError());
    return false;
  }
  return true;
}

bool ExecText(QSqlDatabase& db, const QString& text, QString* error) {
  QSqlQuery query(db);
  if (!query.exec(text)) {
    *error = ErrorText(query.lastError());
    return false;
  }
  return true;
}

namespace {

// Null while no CachedStatements is alive on this thread; Ran then prepares its caller's own
// query.
thread_local StatementCache* currentCache = nullptr;

}  // namespace

// The cache keeps ownership, and the same text yields the same query again, so a result must be
// read before that text is next run. A statement that fails to prepare is not stored and is tried
// afresh next time.
QSqlQuery* StatementCache::Prepared(QSqlDatabase& db, const QString& text, QString* error) {
  auto found = prepared_.find(text);
  if (found == prepared_.end()) {
    QSqlQuery query(db);
    if (!query.prepare(text)) {
      *error = ErrorText(query.lastError());
      return nullptr;
    }
    found = prepared_.emplace(text, std::move(query)).first;
  }
  return &found->second;
}

void StatementCache::ResetAll() {
  for (auto& [text, query] : prepared_) {
    // Frees the result set but keeps the statement prepared, so it can run again without another
    // prepare.
    query.finish();
  }
}

// Remembering the cache it replaces lets scopes nest. They must end in reverse order, on the
// thread that opened them, since the destructor resets whichever cache is current.
CachedStatements::CachedStatements(StatementCache& cache) : previous_(currentCache) {
  currentCache = &cache;
}

CachedStatements::~CachedStatements() {
  currentCache->ResetAll();
  currentCache = previous_;
}

namespace {

// The statement of `text` run with `values` bound in order: the cache's when
// a cache is open on this connection, else `own`. Nothing, with the message
// in `error`, when it could not be prepared or run.
QSqlQuery* Ran(QSqlDatabase& db, const QString& text, const QVariantList& values, QSqlQuery& own,
               QString* error) {
  QSqlQuery* query = &own;
  // A prepared statement belongs to its connection, so a query on another one bypasses the cache.
  if (currentCache != nullptr && currentCache->connection() == db.connectionName()) {
    query = currentCache->Prepared(db, text, error);
    if (query == nullptr) {
      return nullptr;
    }
  } else if (!own.prepare(text)) {
    *error = ErrorText(own.lastError());
    return nullptr;
  }
  // Binding by position overwrites the values a cached statement kept from its previous run.
  for (int i = 0; i < int(values.size()); ++i) {
    query->bindValue(i, values[i]);
  }
  return Exec(*query, error) ? query : nullptr;
}

}  // namespace

std::optional<QSqlQuery> Run(QSqlDatabase& db, const QString& statement, const QVariantList& values,
                             QString* error) {
  QSqlQuery query(db);
  if (!query.prepare(statement)) {
    *error = ErrorText(query.lastError());
    return std::nullopt;
  }
  for (const QVariant& value : values) {
    query.addBindValue(value);
  }
  if (!Exec(query, error)) {
    return std::nullopt;
  }
  return query;
}

bool ExecBound(QSqlDatabase& db, const QString& statement, const QVariantList& values,
               QString* error) {
  QSqlQuery own(db);
  return Ran(db, statement, values, own, error) != nullptr;
}

std::optional<int> ExecCounted(QSqlDatabase& db, const QString& statement,
                               const QVariantList& values, QString* error) {
  QSqlQuery own(db);
  QSqlQuery* query = Ran(db, statement, values, own, error);
  if (query == nullptr) {
    return std::nullopt;
  }
  // Zero means the statement ran and matched nothing, unlike the empty optional of a failure; Qt
  // gives -1 when the count is unknown.
  return query->numRowsAffected();
}

// An empty list means no row was found; an empty optional means the statement failed.
std::optional<QVariantList> FirstRow(QSqlDatabase& db, const QString& statement,
                                     const QVariantList& values, QString* error) {
  QSqlQuery own(db);
  QSqlQuery* query = Ran(db, statement, values, own, error);
  if (query == nullptr) {
    return std::nullopt;
  }
  QVariantList row;
  if (query->next()) {
    for (int i = 0; i < query->record().count(); ++i) {
      row << query->value(i);
    }
  }
  // A cached query outlives this call, and on SQLite an unfinished SELECT can hold its read lock.
  // The values are already copied into `row`.
  query->finish();
  return row;
}

// When the statement runs but touches 0 or 2 rows, this returns false and leaves `error` alone.
// Those changes stay unless the caller rolls back.
bool ExecOneRow(QSqlDatabase& db, const QString& statement, const QVariantList& values,
                QString* error, bool* changed) {
  if (changed != nullptr) {
    *changed = false;
  }
  const std::optional<QSqlQuery> query = Run(db, statement, values, error);
  if (!query) {
    return false;
  }
  const bool one = query->numRowsAffected() == 1;
  if (changed != nullptr) {
    *changed = one;
  }
  return one;
}

// The statement must itself return the id as its first column, as INSERT ... RETURNING does.
std::optional<qint64> InsertReturningId(QSqlDatabase& db, const QString& statement,
                                        const QVariantList& values, QString* error) {
  std::optional<QSqlQuery> query = Run(db, statement, values, error);
  if (!query) {
    return std::nullopt;
  }
  if (!query->next()) {
    *error = ErrorText(query->lastError());
    return std::nullopt;
  }
  return query->value(0).toLongLong();
}

bool InTransaction(QSqlDatabase& db, QString* error, const std::function<bool(QString*)>& body) {
  if (!db.transaction()) {
    *error = ErrorText(db.lastError());
    return false;
  }
  if (!body(error) || !db.commit()) {
    // The body's own message wins. A commit failure is read before the rollback, which could
    // replace the connection's last error, and only if `error` is still empty.
    if (error->isEmpty()) {
      *error = ErrorText(db.lastError());
    }
    db.rollback();
    return false;
  }
  return true;
}

QString ContainsPattern(const QString& text) {
  QString escaped = text;
  // Backslashes go first, or those added before % and _ would be doubled. For example, 5%_a
  // becomes %5\%\_a%. SQLite honours these escapes only with an ESCAPE clause in the LIKE.
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('%'), QStringLiteral("\\%"))
      .replace(QLatin1Char('_'), QStringLiteral("\\_"));
  return QStringLiteral("%") + escaped + QStringLiteral("%");
}

// Qt binds a null QString as NULL, so it is turned into an empty string for the column.
QString Text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }
QString Text(const QByteArray& s) { return Text(QString::fromLatin1(s)); }

// Zero stands for no time: MsOf gives 0 for a null date, this stores NULL, and TimeOf reads it
// back as a null date.
QVariant Nullable(std::int64_t ms) { return ms == 0 ? QVariant() : QVariant(qint64(ms)); }

std::int64_t MsOf(const QDateTime& t) { return t.isNull() ? 0 : t.toMSecsSinceEpoch(); }

QDateTime TimeOf(const QVariant& v) {
  return v.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}

}  // namespace condora::console::sql
