// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/Journal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "console/records/Records.h"
#include "console/records/TestDatabases.h"
#include "link/Messages.h"

namespace condora::console {
namespace {

// The journal on both kinds of records: a SQLite file in a temporary
// folder, or a database of its own on the test's PostgreSQL server.
class JournalTest : public ::testing::TestWithParam<DatabaseTarget::Kind> {
 protected:
  // Gives each test fresh records of the kind under test. On PostgreSQL it connects with the
  // server's own address first, creates a database there, then opens the records on it.
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    if (GetParam() == DatabaseTarget::Kind::kSqlite) {
      target_ = DatabaseTarget::Sqlite(folder_.filePath(QStringLiteral("records.sqlite")));
    } else {
      const QString server = qEnvironmentVariable("CONDORA_TEST_POSTGRES");
      // Skipping comes before anything is created. TearDown still runs after a skip and finds no
      // records and no database name, so it does nothing.
      if (server.isEmpty()) {
        GTEST_SKIP() << "CONDORA_TEST_POSTGRES is not set: no PostgreSQL server for this run "
                        "(scripts/test.sh starts one)";
      }
      QString error;
      std::optional<DatabaseTarget> admin = DatabaseTarget::Parse(server, &error);
      ASSERT_TRUE(admin) << error.toStdString();
      admin_ = *admin;
      // The random number keeps runs on a shared server apart. The name is set before the creation
      // is tried, so TearDown attempts the drop even if a later step of SetUp fails.
      database_ = QStringLiteral("condora_journal_%1").arg(QRandomGenerator::global()->generate());
      ASSERT_TRUE(AdminQuery(admin_, QStringLiteral("CREATE DATABASE ") + database_, &error))
          << error.toStdString();
      // Same server, port and user as the administrator's address; only the base differs.
      target_ = admin_;
      target_.databaseName = database_;
    }
    QString error;
    records_ = Records::Open(target_, &error);
    ASSERT_TRUE(records_) << error.toStdString();
    // The console, examiner and account that the tests expect to find in the journal. The actor is
    // deliberately not the examiner of the sessions, who is M. Durand.
    records_->SetConsoleId(QStringLiteral("console-A"));
    records_->SetJournalActor({QStringLiteral("Mme Roux"), {}, QStringLiteral("accueil")});
  }

  // The records are closed before their database is dropped, since PostgreSQL refuses to drop one
  // in use. FORCE ends any connection still left. The SQLite file goes with the temporary folder.
  void TearDown() override {
    records_.reset();
    if (!database_.isEmpty()) {
      AdminQuery(admin_, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database_));
    }
  }

  bool sqlite() const { return GetParam() == DatabaseTarget::Kind::kSqlite; }

  // Runs one statement on a connection of its own, as another client of the
  // records would; the database's words when it fails.
  QString OtherClient(const QString& statement) {
    QString error;
    {
      // The inner block ends the life of the query and the connection before removeDatabase is
      // called: Qt requires that nothing still uses a connection when its name is removed.
      QSqlDatabase db = QSqlDatabase::addDatabase(sqlite() ? "QSQLITE" : "QPSQL", "other");
      db.setDatabaseName(sqlite() ? target_.path : database_);
      db.setHostName(target_.host);
      db.setPort(target_.port);
      db.setUserName(target_.user);
      QSqlQuery q(db);
      if (!db.open()) {
        error = db.lastError().text();
      } else if (!q.exec(statement)) {
        error = q.lastError().text();
      }
    }
    QSqlDatabase::removeDatabase("other");
    // Empty when the statement went through.
    return error;
  }

  // Returns 0 after a recorded failure, so the test goes on and reports what follows from it. The
  // surname and the file number are the parts the tests look for later.
  qint64 Register(const QString& surname, const QString& fileNumber) {
    Candidate c;
    c.surname = surname;
    c.firstName = QStringLiteral("Anne");
    c.birthDate = QDate(1990, 4, 12);
    c.fileNumber = fileNumber;
    QString error;
    const std::optional<qint64> id = records_->AddCandidate(c, &error);
    EXPECT_TRUE(id) << error.toStdString();
    return id.value_or(0);
  }

  // The opening time is the caller's, which lets a test place a session in the past. The session's
  // examiner differs from the journal's actor, so a row shows which of the two was taken.
  qint64 Open(qint64 candidate, const QDateTime& at) {
    Session s;
    s.candidateId = candidate;
    s.examiner = QStringLiteral("M. Durand");
    s.stationName = QStringLiteral("Poste 1");
    s.stationHost = QStringLiteral("127.0.0.1");
    s.stationPort = 1233;
    s.openedAt = at;
    QString error;
    const std::optional<qint64> id = records_->OpenSession(s, &error);
    EXPECT_TRUE(id) << error.toStdString();
    return id.value_or(0);
  }

  // An empty filter asks for the whole journal. A failed reading is recorded and gives an empty
  // list.
  std::vector<JournalRow> All() {
    QString error;
    std::optional<std::vector<JournalRow>> rows = records_->Journal({}, &error);
    EXPECT_TRUE(rows) << error.toStdString();
    return rows.value_or(std::vector<JournalRow>{});
  }

  // Declared first and so destroyed last: the records are closed before the folder holding their
  // file is deleted.
  QTemporaryDir folder_;
  DatabaseTarget target_;
  DatabaseTarget admin_;
  QString database_;
  std::unique_ptr<Records> records_;
};

// Takes one candidate through registration, a session, its purge and their erasure, then compares
// the journal with the list of steps. The two calls that must fail leave no row, which the exact
// count of rows proves.
TEST_P(JournalTest, EveryChangeIsJournaledWithWhoAndWhatNeverWhenItFails) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const qint64 anne = Register(QStringLiteral("Dupré"), QStringLiteral("F-1"));
  Candidate twin;
  twin.surname = QStringLiteral("Autre");
  twin.firstName = QStringLiteral("Paul");
  twin.birthDate = QDate(1990, 1, 1);
  twin.fileNumber = QStringLiteral("F-1");
  QString error;
  EXPECT_FALSE(records_->AddCandidate(twin, &error)) << "a file number taken";
  Candidate changed = *records_->FindCandidate(anne);
  changed.firstName = QStringLiteral("Annie");
  ASSERT_TRUE(records_->UpdateCandidate(changed, &error)) << error.toStdString();
  // Forty days back puts the session beyond the 30 days kept by the purge below.
  const qint64 session = Open(anne, now.addDays(-40));
  ASSERT_TRUE(records_->SetRemarks(session, QStringLiteral("calme"), &error));
  ASSERT_TRUE(records_->CloseSession(session, now.addDays(-40), &error));
  EXPECT_FALSE(records_->CloseSession(session, now, &error)) << "closed already";
  ASSERT_TRUE(records_->AddRemark(session, now, QStringLiteral("revu"), &error));
  // The entry gives candidate 0 and a session: the candidate's number expected further down can
  // only come from the session's row. It must therefore be recorded before the purge removes that
  // session.
  ASSERT_TRUE(records_->RecordAction(MakeJournalEntry(JournalAction::kReportReprinted, 0, session),
                                     &error));
  ASSERT_TRUE(records_->PurgeOlderThan(30, now, &error));
  ASSERT_TRUE(records_->DeleteCandidate(anne, &error)) << error.toStdString();

  struct Expected {
    JournalAction action;
    const char* examiner;
    qint64 session;
  };
  // In the order of writing. The rows about the session keep its number although the session
  // itself is gone by the time they are read.
  const std::vector<Expected> expected{
      {JournalAction::kCandidateRegistered, "Mme Roux", 0},
      {JournalAction::kCandidateChanged, "Mme Roux", 0},
      {JournalAction::kSessionOpened, "M. Durand", session},
      {JournalAction::kRemarksSaved, "M. Durand", session},
      {JournalAction::kSessionClosed, "M. Durand", session},
      {JournalAction::kRemarkAdded, "Mme Roux", session},
      {JournalAction::kReportReprinted, "Mme Roux", session},
      {JournalAction::kSessionsPurged, "Mme Roux", 0},
      {JournalAction::kCandidateDeleted, "Mme Roux", 0},
  };
  std::vector<JournalRow> rows = All();
  // Rows are listed by time: the session's own were dated 40 days ago.
  std::stable_sort(rows.begin(), rows.end(), [](const JournalRow& a, const JournalRow& b) {
    // Sorting by id brings back the order of writing, which is that of the expected list.
    return a.entry.id < b.entry.id;
  });
  // Stops the test on a difference, because the loop uses the same index in both lists.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const JournalEntry& e = rows[i].entry;
    SCOPED_TRACE(JournalActionText(expected[i].action).toStdString());
    EXPECT_EQ(e.action, expected[i].action);
    EXPECT_EQ(e.examiner, QString::fromUtf8(expected[i].examiner));
    EXPECT_EQ(e.sessionId, expected[i].session);
    EXPECT_EQ(e.consoleId, QStringLiteral("console-A"));
    EXPECT_EQ(e.account, QStringLiteral("accueil"));
    // Every row about the candidate names them by number alone, and keeps
    // its action and time once they are erased.
    EXPECT_EQ(e.candidateId, e.action == JournalAction::kSessionsPurged ? 0 : anne);
    // The candidate is deleted by now, so each row that carries a number is marked erased. The
    // purge carries none and is not.
    EXPECT_EQ(rows[i].erased, e.candidateId != 0);
    EXPECT_TRUE(rows[i].candidate.isEmpty());
    // Without its last letter, the surname is found however the accent is written.
    EXPECT_FALSE(e.detail.contains(QStringLiteral("Dupr"))) << e.detail.toStdString();
    EXPECT_TRUE(e.at.isValid());
  }

  // The filters: by examiner (case and accents aside) and by date.
  JournalFilter byExaminer;
  byExaminer.examiner = QStringLiteral("DURAND");
  // The three rows are the opening, the saved remarks and the closing, which bear the session's
  // examiner.
  EXPECT_EQ(records_->Journal(byExaminer, &error)->size(), 3u);
  JournalFilter today;
  // The filter works in local days, so the UTC time is converted before its date is taken. Of the
  // nine rows, the opening and the closing are dated 40 days ago, which leaves seven.
  today.from = now.toLocalTime().date();
  EXPECT_EQ(records_->Journal(today, &error)->size(), 7u);
}

// Tries to alter the journal from a second connection that does not go through Records, so the
// refusal has to come from the database itself.
TEST_P(JournalTest, TheRecordsRefuseAnyChangeToTheJournalFromAnyClient) {
  const qint64 anne = Register(QStringLiteral("Dupré"), QStringLiteral("F-1"));
  ASSERT_EQ(All().size(), 1u);
  std::vector<QString> attempts{QStringLiteral("UPDATE journal SET examiner = 'x'"),
                                QStringLiteral("DELETE FROM journal")};
  // SQLite has no TRUNCATE statement. In PostgreSQL it empties a table without a DELETE, so it is
  // tried separately.
  if (!sqlite()) {
    attempts.push_back(QStringLiteral("TRUNCATE journal"));
  }
  for (const QString& attempt : attempts) {
    const QString refused = OtherClient(attempt);
    // An empty answer would mean that the statement was carried out, and fails here.
    EXPECT_TRUE(refused.contains(QStringLiteral("journal")))
        << attempt.toStdString() << ": " << refused.toStdString();
  }
  // The refusals alone are not enough: the row must still be there with its first contents. The
  // candidate is not erased in this test, so the row also shows their name and file number.
  const std::vector<JournalRow> rows = All();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().entry.examiner, QStringLiteral("Mme Roux"));
  EXPECT_EQ(rows.front().entry.candidateId, anne);
  EXPECT_EQ(rows.front().candidate, QStringLiteral("Dupré Anne (dossier F-1)"));
}

// The bytes of the files that hold the records: the SQLite file with its
// write-ahead log, or the PostgreSQL tables (with their indexes and
// out-of-line values) once the server has written its pages out.
QByteArray RecordsFileBytes(const DatabaseTarget& target, const DatabaseTarget& admin,
                            const QString& database) {
  QByteArray bytes;
  QStringList files;
  if (target.kind == DatabaseTarget::Kind::kSqlite) {
    // Recent changes may still be in the log and not in the main file. A file that is absent is
    // passed over when it comes to reading.
    files = {target.path, target.path + QStringLiteral("-wal"), target.path + "-shm"};
  } else {
    QString dataDirectory;
    // Recent changes may be only in the server's memory until a checkpoint writes them to its
    // files.
    EXPECT_TRUE(AdminQuery(admin, QStringLiteral("CHECKPOINT")));
    // The files are opened directly, so the server must run on this machine and its data folder
    // must be readable by the test.
    EXPECT_TRUE(AdminQuery(admin, QStringLiteral("SHOW data_directory"), nullptr,
                           [&](QSqlQuery& q) { dataDirectory = q.value(0).toString(); }));
    // pg_class lists the relations of the connected database, so the query has to run on the
    // test's own and not on the administrator's.
    DatabaseTarget in = admin;
    in.databaseName = database;
    // The paths come back relative to the data folder. The kinds are ordinary tables, indexes and
    // the TOAST tables that hold long values; relations whose relfilenode is 0 are left out.
    EXPECT_TRUE(AdminQuery(
        in,
        // Every table of the database, the server's own catalogue (its
        // planner's statistics) included.
        QStringLiteral("SELECT pg_relation_filepath(c.oid) FROM pg_class c "
                       "WHERE c.relkind IN ('r', 'i', 't') AND c.relfilenode <> 0"),
        nullptr,
        [&](QSqlQuery& q) { files << QDir(dataDirectory).filePath(q.value(0).toString()); }));
    // Guards against a search that finds no trace because it read hardly any file.
    EXPECT_GT(files.size(), 10);
  }
  for (const QString& path : files) {
    // A relation's file and its further segments.
    for (const QString& part : {path, path + QStringLiteral(".1")}) {
      QFile f(part);
      if (f.open(QIODevice::ReadOnly)) {
        bytes += f.readAll();
      }
    }
  }
  return bytes;
}

// Writes a candidate's name in several places, erases the candidate, then searches the raw files
// for what is left. A second candidate goes through the same steps and must survive.
TEST_P(JournalTest, AnErasedCandidateLeavesNoByteOfTheirNameOrFileNumber) {
  // An unusual name and number, so that a match in the files can hardly come from anything else.
  const QString name = QStringLiteral("Xylophéane");
  const QString fileNumber = QStringLiteral("ZQ-987654");
  const qint64 kept = Register(QStringLiteral("Martin"), QStringLiteral("K-1"));
  const qint64 gone = Register(name, fileNumber);
  // An earlier spelling, overwritten in place, is a trace too.
  Candidate renamed = *records_->FindCandidate(gone);
  // The new surname still contains the old one, so a single search covers both spellings.
  renamed.surname = name + QStringLiteral("-Dubois");
  QString error;
  ASSERT_TRUE(records_->UpdateCandidate(renamed, &error));
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Both candidates get the same writes, which makes the kept one a fair comparison: what is
  // missing afterwards is missing because of the erasure.
  for (qint64 candidate : {kept, gone}) {
    const qint64 session = Open(candidate, now);
    RawEntry raw;
    raw.stationName = QStringLiteral("Poste 1");
    raw.stationAddress = QStringLiteral("127.0.0.1:1233");
    raw.sessionId = session;
    raw.atMs = now.toMSecsSinceEpoch();
    raw.bytes = VcmMessage(1, 0, 40);
    ASSERT_EQ(records_->AppendRaw(raw), WriteStatus::kWritten);
    // The erased candidate's name in their own sessions' remarks.
    const QString said = candidate == gone ? name : QStringLiteral("Martin");
    ASSERT_TRUE(records_->SetRemarks(session, QStringLiteral("vu ") + said, &error));
    ASSERT_TRUE(records_->CloseSession(session, now, &error));
    ASSERT_TRUE(records_->AddRemark(session, now, said + QStringLiteral(" rappelé"), &error));
    ASSERT_TRUE(records_->RebuildSession(session, &error));
  }
  // ANALYZE can copy sample values of a column into the planner's statistics, a further place
  // where the name may remain. This is why the search reads the server's catalogue too.
  if (!sqlite()) {
    // As the server's own maintenance would, at any time.
    ASSERT_TRUE(OtherClient(QStringLiteral("ANALYZE")).isEmpty());
  }
  // Taken before the erasure: if the name could not be found now, its absence later would prove
  // nothing.
  const QByteArray before = RecordsFileBytes(target_, admin_, database_);
  ASSERT_TRUE(before.contains(name.toUtf8())) << "the search finds what is there";
  ASSERT_TRUE(before.contains(fileNumber.toUtf8()));

  ASSERT_TRUE(records_->DeleteCandidate(gone, &error)) << error.toStdString();
  // Deleting a row may leave its bytes in freed space or in the log, so this second step has to
  // follow the deletion before the files are read again.
  ASSERT_TRUE(records_->EraseFreedTraces(&error)) << error.toStdString();

  const QByteArray after = RecordsFileBytes(target_, admin_, database_);
  EXPECT_FALSE(after.contains(name.toUtf8()));
  EXPECT_FALSE(after.contains(fileNumber.toUtf8()));
  EXPECT_TRUE(after.contains(QByteArrayLiteral("Martin"))) << "the others stay";
  ASSERT_TRUE(records_->FindCandidate(kept));
  EXPECT_EQ(records_->SessionsOfCandidate(kept).size(), 1u);
  // The journal keeps that the erased candidate's records were handled.
  JournalFilter theirs;
  // The search goes by number, since no name is left to search by.
  theirs.candidateId = gone;
  const std::optional<std::vector<JournalRow>> rows = records_->Journal(theirs, &error);
  ASSERT_TRUE(rows);
  ASSERT_FALSE(rows->empty());
  // Rows come in order of time, so the deletion, done last, closes the list.
  EXPECT_EQ(rows->back().entry.action, JournalAction::kCandidateDeleted);
  EXPECT_TRUE(rows->back().erased);
}

// Runs each test once for each kind of database; the PostgreSQL runs are skipped when no server is
// named.
INSTANTIATE_TEST_SUITE_P(Databases, JournalTest,
                         ::testing::Values(DatabaseTarget::Kind::kSqlite,
                                           DatabaseTarget::Kind::kPostgres),
                         DatabaseKindName);

}  // namespace
}  // namespace condora::console
