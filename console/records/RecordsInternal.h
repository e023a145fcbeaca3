// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

// What the parts of the records' implementation share; nothing outside
// console/records/Records*.cpp includes it.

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

#include "console/records/Records.h"
#include "console/records/SqlStatements.h"

namespace condora::console {

// One write kept until the database takes it.
struct Records::Pending {
  QString what;  // for the error message
  std::function<bool(QSqlDatabase&, QString*)> write;
};

namespace records_internal {

using sql::Exec;
using sql::ExecBound;
using sql::InTransaction;
using sql::MsOf;
using sql::Nullable;
using sql::Text;
using sql::TimeOf;

inline QAtomicInt connectionCounter;

bool InsertRaw(QSqlDatabase& db, const RawEntry& entry, QString* error);

// A read: the rows of `statement` with `values` bound, before the first; no
// row when it fails, the failure kept in `failure` (the first one only).
inline QSqlQuery Select(const QString& connection, QString* failure, const QString& statement,
                        const QVariantList& values) {
  QSqlDatabase db = QSqlDatabase::database(connection);
  QString error;
  std::optional<QSqlQuery> q = sql::Run(db, statement, values, &error);
  if (!q) {
    if (failure->isEmpty()) {
      *failure = QStringLiteral("Les dossiers n'ont pas pu être lus : %1").arg(error);
    }
    return QSqlQuery(db);
  }
  return std::move(*q);
}

// Deletes the runs whose ids `runIds` selects (with `values` bound in it),
// with their steps and seconds.
inline bool DeleteRunsWhere(QSqlDatabase& db, const QString& runIds, const QVariantList& values,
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

// Rewrites the local norms' rows of the candidates of those of `sessions`
// that are closed (an open session's runs count in no group yet), within
// the caller's transaction; candidates in order, so that two consoles
// writing the same ones never wait on each other in a circle.
inline bool RefreshNormsOfClosed(QSqlDatabase& db, const std::set<qint64>& sessions,
                                 QString* error) {
  std::set<qint64> candidates;
  for (qint64 id : sessions) {
    const std::optional<QVariantList> row = sql::FirstRow(
        db,
        QStringLiteral("SELECT candidate_id FROM session WHERE id = ? AND closed_ms IS NOT NULL"),
        {id}, error);
    if (!row) {
      return false;
    }
    if (!row->isEmpty()) {
      candidates.insert(row->value(0).toLongLong());
    }
  }
  return RefreshNormMembers(db, candidates, error);
}

bool DeleteSessionsWhere(QSqlDatabase& db, const QString& where, const QVariant& value,
                         QString* error);

}  // namespace records_internal

// The names the records' sections share, in the files of the records alone.
using records_internal::connectionCounter;
using records_internal::DeleteRunsWhere;
using records_internal::DeleteSessionsWhere;
using records_internal::InsertRaw;
using records_internal::RefreshNormsOfClosed;
using records_internal::Select;
using sql::Exec;
using sql::ExecBound;
using sql::InTransaction;
using sql::MsOf;
using sql::Nullable;
using sql::Text;
using sql::TimeOf;

}  // namespace condora::console
