// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

// Test support for the norms' tests: records on a SQLite file in a temporary
// folder, or on a fresh database of the PostgreSQL server named by
// CONDORA_TEST_POSTGRES, dropped afterwards.

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

#include "console/records/Records.h"
#include "console/records/TestDatabases.h"

namespace condora::console {

class TestRecords {
 public:
  // Empty when PostgreSQL was asked for and no server is named: the caller
  // skips. `server` names the PostgreSQL server ("postgresql://host:port/
  // postgres?user=..."); the shared test server's by default.
  static std::unique_ptr<TestRecords> Make(
      DatabaseTarget::Kind kind,
      const QString& server = qEnvironmentVariable("CONDORA_TEST_POSTGRES")) {
    auto out = std::unique_ptr<TestRecords>(new TestRecords);
    if (kind == DatabaseTarget::Kind::kSqlite) {
      out->target_ =
          DatabaseTarget::Sqlite(out->folder_.filePath(QStringLiteral("records.sqlite")));
    } else {
      if (server.isEmpty()) {
        return nullptr;
      }
      QString error;
      const std::optional<DatabaseTarget> admin = DatabaseTarget::Parse(server, &error);
      EXPECT_TRUE(admin) << error.toStdString();
      if (!admin) {
        return nullptr;
      }
      out->admin_ = *admin;
      out->database_ =
          QStringLiteral("condora_norms_%1").arg(QRandomGenerator::global()->generate());
      EXPECT_TRUE(out->AdminExec(QStringLiteral("CREATE DATABASE ") + out->database_));
      out->target_ = *admin;
      out->target_.databaseName = out->database_;
    }
    QString error;
    out->records_ = Records::Open(out->target_, &error);
    EXPECT_TRUE(out->records_) << error.toStdString();
    return out->records_ ? std::move(out) : nullptr;
  }

  ~TestRecords() {
    records_.reset();
    if (!database_.isEmpty()) {
      AdminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + database_);
    }
  }

  Records& records() { return *records_; }

  // Closes the records and opens them again, as a new program would.
  void Reopen() {
    records_.reset();
    QString error;
    records_ = Records::Open(target_, &error);
    ASSERT_TRUE(records_) << error.toStdString();
  }

 private:
  TestRecords() = default;

  bool AdminExec(const QString& statement) { return AdminQuery(admin_, statement); }

  QTemporaryDir folder_;
  DatabaseTarget target_;
  DatabaseTarget admin_;
  QString database_;
  std::unique_ptr<Records> records_;
};

}  // namespace condora::console
