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
// Runs one statement with its values bound in order.
bool ExecBound(QSqlDatabase& db, const QString& statement, const QVariantList& values,
               QString* error);
// Runs an UPDATE or DELETE that must change exactly one row. `changed` tells
// a statement that ran but matched no row (false) from one that failed.
bool ExecOneRow(QSqlDatabase& db, const QString& statement, const QVariantList& values,
                QString* error, bool* changed = nullptr);
// Runs an INSERT ... RETURNING id; the new row's id.
std::optional<qint64> InsertReturningId(QSqlDatabase& db, const QString& statement,
                                        const QVariantList& values, QString* error);
// Runs `body` in one transaction: all of it is written, or none.
bool InTransaction(QSqlDatabase& db, QString* error, const std::function<bool(QString*)>& body);

// A text column never holds NULL: Qt binds a null QString as NULL.
QString Text(const QString& s);
QString Text(const QByteArray& s);
// A time column that is NULL while the time is not known (0).
QVariant Nullable(std::int64_t ms);
std::int64_t MsOf(const QDateTime& t);
QDateTime TimeOf(const QVariant& v);

}  // namespace condora::console::sql
