// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

// The records' tests' fixture, on both databases.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>

#include "console/records/Records.h"
#include "console/records/RecordsWriter.h"
#include "console/records/RecoveryFile.h"
#include "console/records/TestDatabases.h"
#include "link/Messages.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/Files.h"
#include "testsupport/HungServer.h"
#include "testsupport/Pump.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/Unprivileged.h"

namespace condora::console {

// The records under test: a SQLite file in a temporary folder, or a fresh
// database on the PostgreSQL server named by CONDORA_TEST_POSTGRES
// ("postgresql://host:port/postgres?user=..."), made for the test and dropped
// after it.
class RecordsTest : public ::testing::TestWithParam<DatabaseTarget::Kind> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    if (GetParam() == DatabaseTarget::Kind::kSqlite) {
      target_ = DatabaseTarget::Sqlite(folder_.filePath(QStringLiteral("data/records.sqlite")));
      return;
    }
    const QString server = Server();
    if (server.isEmpty()) {
      GTEST_SKIP() << "CONDORA_TEST_POSTGRES is not set: no PostgreSQL server for this run "
                      "(scripts/test.sh starts one)";
    }
    QString error;
    std::optional<DatabaseTarget> admin = DatabaseTarget::Parse(server, &error);
    ASSERT_TRUE(admin) << error.toStdString();
    database_ = QStringLiteral("condora_test_%1").arg(QRandomGenerator::global()->generate());
    ASSERT_TRUE(AdminExec(*admin, QStringLiteral("CREATE DATABASE ") + database_));
    admin_ = *admin;
    target_ = *admin;
    target_.databaseName = database_;
  }

  void TearDown() override {
    records_.reset();
    if (!database_.isEmpty()) {
      // Forced: a writer left to a hung transaction keeps its connection.
      AdminExec(admin_, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database_));
    }
  }

  // The PostgreSQL server the records go to.
  virtual QString Server() const { return qEnvironmentVariable("CONDORA_TEST_POSTGRES"); }

  static bool AdminExec(const DatabaseTarget& admin, const QString& statement) {
    QString error;
    const bool ok = AdminQuery(admin, statement, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
  }

  // Runs one statement on a connection of its own, as another program would.
  bool OtherExec(const QString& statement) {
    bool ok = false;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(
          GetParam() == DatabaseTarget::Kind::kSqlite ? "QSQLITE" : "QPSQL", "other");
      db.setDatabaseName(GetParam() == DatabaseTarget::Kind::kSqlite ? target_.path : database_);
      db.setHostName(target_.host);
      db.setPort(target_.port);
      db.setUserName(target_.user);
      ok = db.open() && QSqlQuery(db).exec(statement);
    }
    QSqlDatabase::removeDatabase("other");
    return ok;
  }

  Records& Open() {
    QString error;
    records_ = Records::Open(target_, &error);
    EXPECT_TRUE(records_) << error.toStdString();
    return *records_;
  }

  qint64 AddCandidate(Records& r, const QString& fileNumber) {
    Candidate c;
    c.surname = QStringLiteral("Lefèvre");
    c.firstName = QStringLiteral("Zoé");
    c.birthDate = QDate(1990, 4, 12);
    c.fileNumber = fileNumber;
    c.categories = Categories::kBoth;
    QString error;
    const std::optional<qint64> id = r.AddCandidate(c, &error);
    EXPECT_TRUE(id) << error.toStdString();
    return id.value_or(0);
  }

  qint64 OpenSession(Records& r, qint64 candidate, const QString& station,
                     const QDateTime& at = QDateTime::currentDateTimeUtc()) {
    Session s;
    s.candidateId = candidate;
    s.examiner = QStringLiteral("M. Durand");
    s.stationName = station;
    s.stationHost = QStringLiteral("127.0.0.1");
    s.stationPort = 1233;
    s.centreName = QStringLiteral("Centre d'examen de Lyon");
    s.centreAddress = QStringLiteral("12 rue de la Gare\n69000 Lyon");
    s.openedAt = at;
    QString error;
    const std::optional<qint64> id = r.OpenSession(s, &error);
    EXPECT_TRUE(id) << error.toStdString();
    return id.value_or(0);
  }

  static RawEntry Received(qint64 session, const QByteArray& bytes, std::int64_t atMs) {
    RawEntry e;
    e.stationName = QStringLiteral("Poste 1");
    e.stationAddress = QStringLiteral("127.0.0.1:1233");
    e.sessionId = session;
    e.atMs = atMs;
    e.bytes = bytes;
    return e;
  }

  // Pumps the events as PumpUntil does, with the simulated clock kept in
  // step with real time: for a writer facing a real server.
  template <typename Predicate>
  bool PumpInRealTime(Predicate done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 moved = 0;
    return testsupport::PumpUntil(
        [&] {
          const qint64 now = clock.elapsed();
          platform_.Advance(int(now - moved));
          moved = now;
          return done();
        },
        limitMs);
  }

  // Another program's connection that holds the records locked (a whole
  // SQLite file, PostgreSQL's raw log) until Release: the writer's
  // transaction then waits on it as it would on records that hang.
  class Lock {
   public:
    Lock(const RecordsTest& test) {
      const bool sqlite = test.GetParam() == DatabaseTarget::Kind::kSqlite;
      QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? "QSQLITE" : "QPSQL", "locker");
      db.setDatabaseName(sqlite ? test.target_.path : test.database_);
      db.setHostName(test.target_.host);
      db.setPort(test.target_.port);
      db.setUserName(test.target_.user);
      QSqlQuery q(db);
      held_ = db.open() &&
              (sqlite ? q.exec("BEGIN EXCLUSIVE")
                      : q.exec("BEGIN") && q.exec("LOCK TABLE raw_log IN ACCESS EXCLUSIVE MODE"));
      EXPECT_TRUE(held_) << q.lastError().text().toStdString();
    }
    ~Lock() { Release(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void Release() {
      if (held_) {
        QSqlQuery(QSqlDatabase::database("locker")).exec("ROLLBACK");
        held_ = false;
      }
      QSqlDatabase::database("locker").close();
      QSqlDatabase::removeDatabase("locker");
    }

   private:
    bool held_ = false;
  };

  // How many times each chunk of `chunks` is in the session's raw log.
  std::vector<int> Landings(Records& r, qint64 session, const std::vector<QByteArray>& chunks) {
    std::vector<int> counts(chunks.size(), 0);
    for (const RawEntry& e : r.RawLogOfSession(session)) {
      for (size_t i = 0; i < chunks.size(); ++i) {
        counts[i] += e.bytes == chunks[i];
      }
    }
    return counts;
  }

  QTemporaryDir folder_;
  SimulatedPlatform platform_;
  DatabaseTarget target_;
  DatabaseTarget admin_;
  QString database_;
  std::unique_ptr<Records> records_;
};

}  // namespace condora::console
