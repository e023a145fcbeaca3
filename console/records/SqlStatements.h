// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// The few shapes every statement of the records takes: prepare, bind the
// values in order, run, and check what came back. Values are always bound,
// never spliced into the text.
namespace condora::console::sql {

// The database's own words for an error, or the driver's.
QString ErrorText(const QSqlError& error);

// Runs a prepared query; false, with the database's message, on failure.
bool Exec(QSqlQuery& query, QString* error);
// Runs a statement that takes no value.
bool ExecText(QSqlDatabase& db, const QString& text, QString* error);
// Prepares `statement`, binds `values` in order and runs it; the query,
// before its first row, or nothing with the message in `error`.
std::optional<QSqlQuery> Run(QSqlDatabase& db, const QString& statement, const QVariantList& values,
                             QString* error);
// Runs a query with its values bound in order; its first row, empty when it
// gave none, or nothing with the message in `error`.
std::optional<QVariantList> FirstRow(QSqlDatabase& db, const QString& statement,
                                     const QVariantList& values, QString* error);
// Runs one statement with its values bound in order.
bool ExecBound(QSqlDatabase& db, const QString& statement, const QVariantList& values,
               QString* error);
// Runs one statement with its values bound in order; how many rows it
// changed, or nothing with the message in `error`.
std::optional<int> ExecCounted(QSqlDatabase& db, const QString& statement,
                               const QVariantList& values, QString* error);
// Runs an UPDATE or DELETE that must change exactly one row. `changed` tells
// a statement that ran but matched no row (false) from one that failed.
bool ExecOneRow(QSqlDatabase& db, const QString& statement, const QVariantList& values,
                QString* error, bool* changed = nullptr);
// Runs an INSERT ... RETURNING id; the new row's id.
std::optional<qint64> InsertReturningId(QSqlDatabase& db, const QString& statement,
                                        const QVariantList& values, QString* error);
// Statements prepared once on one connection and run again and again: the
// records' writer runs the same few for every report of every station, and
// preparing them anew each time was a quarter of its work. Only used while
// a `CachedStatements` scope is open on the thread, around one transaction,
// and every statement is reset when the scope ends, so that no read stays
// open (an SQLite read left open would keep its snapshot).
class StatementCache {
 public:
  explicit StatementCache(QString connectionName) : connection_(std::move(connectionName)) {}
  // Drops every statement; before the connection is closed.
  void Clear() { prepared_.clear(); }
  const QString& connection() const { return connection_; }
  // The statement prepared for `text`, prepared now if it was not.
  QSqlQuery* Prepared(QSqlDatabase& db, const QString& text, QString* error);
  void ResetAll();

 private:
  QString connection_;
  std::map<QString, QSqlQuery> prepared_;
};

// While it lives, `sql::Run` and what calls it take their statements on the
// cache's connection from the cache.
class CachedStatements {
 public:
  explicit CachedStatements(StatementCache& cache);
  ~CachedStatements();
  CachedStatements(const CachedStatements&) = delete;
  CachedStatements& operator=(const CachedStatements&) = delete;

 private:
  StatementCache* previous_;
};

// Runs `body` in one transaction: all of it is written, or none.
bool InTransaction(QSqlDatabase& db, QString* error, const std::function<bool(QString*)>& body);

// The pattern of `LIKE ? ESCAPE '\\'` that finds `text` anywhere, its own
// %, _ and \\ taken as they are.
QString ContainsPattern(const QString& text);

// A text column never holds NULL: Qt binds a null QString as NULL.
QString Text(const QString& s);
QString Text(const QByteArray& s);
// A time column that is NULL while the time is not known (0).
QVariant Nullable(std::int64_t ms);
std::int64_t MsOf(const QDateTime& t);
QDateTime TimeOf(const QVariant& v);

}  // namespace condora::console::sql
