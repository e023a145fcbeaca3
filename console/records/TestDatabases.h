// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

// Test support for the suites run on both kinds of records: the names of
// their cases, and the throw-away PostgreSQL server's administrative
// connection (to create, watch and drop the tests' own databases).

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <string>

#include "console/records/DatabaseTarget.h"

namespace condora::console {

// "SQLite" or "PostgreSQL", after the suite's name.
inline std::string DatabaseKindName(const ::testing::TestParamInfo<DatabaseTarget::Kind>& info) {
  return info.param == DatabaseTarget::Kind::kSqlite ? "SQLite" : "PostgreSQL";
}

// Runs `statement` on the server `admin` names, on a connection of its own
// closed afterwards; `row` is given each row it returns. False, with the
// server's words in `error` when given, if it could not connect or run.
inline bool AdminQuery(const DatabaseTarget& admin, const QString& statement,
                       QString* error = nullptr,
                       const std::function<void(QSqlQuery&)>& row = nullptr) {
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
    db.setHostName(admin.host);
    db.setPort(admin.port);
    db.setDatabaseName(admin.databaseName);
    db.setUserName(admin.user);
    QSqlQuery q(db);
    ok = db.open() && q.exec(statement);
    if (!ok && error != nullptr) {
      *error = db.isOpen() ? q.lastError().text() : db.lastError().text();
    }
    while (ok && row && q.next()) {
      row(q);
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("admin"));
  return ok;
}

}  // namespace condora::console
