// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/Records.h"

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

#include "console/RecordsWriter.h"
#include "console/RecoveryFile.h"
#include "console/TestDatabases.h"
#include "link/Messages.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/Files.h"
#include "testsupport/HungServer.h"
#include "testsupport/Pump.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/Unprivileged.h"

namespace condora::console {
namespace {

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

TEST_P(RecordsTest, CandidatesAndSessionsRoundTrip) {
  Records& r = Open();
  const qint64 id = AddCandidate(r, QStringLiteral("D-2026-001"));
  const std::optional<Candidate> c = r.FindCandidate(id);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->surname, QStringLiteral("Lefèvre"));
  EXPECT_EQ(c->birthDate, QDate(1990, 4, 12));
  EXPECT_EQ(c->categories, Categories::kBoth);

  QString error;
  Candidate twin = *c;
  twin.id = 0;
  EXPECT_FALSE(r.AddCandidate(twin, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("D-2026-001"))) << error.toStdString();
  EXPECT_EQ(r.SearchCandidates(QStringLiteral("lefè")).size(), 1u);
  EXPECT_EQ(r.SearchCandidates(QStringLiteral("2026-001")).size(), 1u);
  EXPECT_TRUE(r.SearchCandidates(QStringLiteral("Martin")).empty());

  const qint64 session = OpenSession(r, id, QStringLiteral("Poste 1"));
  EXPECT_FALSE(r.OpenSession(*r.FindSession(session), &error)) << "two open on one station";
  ASSERT_TRUE(r.SetRemarks(session, QStringLiteral("Candidat fatigué ; à revoir."), &error));
  ASSERT_TRUE(r.CloseSession(session, QDateTime::currentDateTimeUtc(), &error));
  const std::optional<Session> s = r.FindSession(session);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->open());
  EXPECT_EQ(s->remarks, QStringLiteral("Candidat fatigué ; à revoir."));
  EXPECT_EQ(s->centreAddress, QStringLiteral("12 rue de la Gare\n69000 Lyon"));
  EXPECT_EQ(s->examiner, QStringLiteral("M. Durand"));
  EXPECT_FALSE(r.OpenSessionOnStation(QStringLiteral("Poste 1")));
}

// Text that would be SQL in a naive query is only data.
TEST_P(RecordsTest, OutsideTextIsNeverSql) {
  Records& r = Open();
  const qint64 id = AddCandidate(r, QStringLiteral("x'); DROP TABLE candidate; --"));
  const qint64 session = OpenSession(r, id, QStringLiteral("Poste'; DELETE FROM session; --"));
  ASSERT_TRUE(r.FindSession(session));
  EXPECT_EQ(r.FindCandidate(id)->fileNumber, QStringLiteral("x'); DROP TABLE candidate; --"));
}

TEST_P(RecordsTest, RawLogRebuildsTheRuns) {
  Records& r = Open();
  const qint64 session = OpenSession(r, AddCandidate(r, QStringLiteral("A1")), "Poste 1");
  // A Lahy run and a VCM series, arriving in awkward pieces, with noise.
  const QByteArray stream =
      "xx" + VcmMessage(2, 1, 47) + LahyMessage(3, 1.2, 0.4, 61.3) + LahFinMessage();
  std::int64_t at = 1'700'000'000'000;
  for (qsizetype i = 0; i < stream.size(); i += 5) {
    ASSERT_EQ(r.AppendRaw(Received(session, stream.mid(i, 5), at += 10)), WriteStatus::kWritten);
  }
  // Unrelated bytes of another session and of no session stay out.
  ASSERT_EQ(r.AppendRaw(Received(0, VcmMessage(9, 9, 9), at)), WriteStatus::kWritten);

  const std::vector<RawEntry> raw = r.RawLogOfSession(session);
  QByteArray joined;
  for (const RawEntry& e : raw) joined += e.bytes;
  EXPECT_EQ(joined, stream);

  QString error;
  const std::optional<SessionDerivation> d = r.RebuildSession(session, &error);
  ASSERT_TRUE(d) << error.toStdString();
  const std::vector<StoredRun> runs = r.RunsOfSession(session);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].run.test, TestId::kVcm);
  EXPECT_EQ(runs[0].run.deposit->first, 3);
  EXPECT_EQ(runs[1].run.test, TestId::kLahy);
  EXPECT_EQ(runs[1].run.state, RunState::kComplete);
  EXPECT_EQ(runs[1].run.deposit->first, 61);
  EXPECT_EQ(runs[1].run.deposit->second, 3);
  EXPECT_DOUBLE_EQ(runs[1].run.lahy.errorTime, 1.2);
  // Rebuilding again gives the same rows, not twice as many.
  ASSERT_TRUE(r.RebuildSession(session, &error));
  EXPECT_EQ(r.RunsOfSession(session).size(), 2u);
}

TEST_P(RecordsTest, SavedRunKeepsStepsAndSeries) {
  Records& r = Open();
  const qint64 session = OpenSession(r, AddCandidate(r, QStringLiteral("A2")), "Poste 1");
  TestRun run;
  run.test = TestId::kChronoscope;
  run.state = RunState::kComplete;
  run.startedMs = 1000;
  run.finishedMs = 60000;
  run.chronoscope.mode = 1;
  run.chronoscope.mean = 299.99;
  run.chronoscope.meanText = "299.99";
  run.chronoscope.steps = {{1, StepOutcome::kCorrect, 301.5, true},
                           {2, StepOutcome::kWrongKey, std::nullopt, true},
                           {3, StepOutcome::kMissed, std::nullopt, true}};
  run.deposit = Deposit{299, 2};
  run.differences << QStringLiteral("première ligne") << QStringLiteral("seconde ligne");
  ASSERT_EQ(r.SaveRun(session, 1, run), WriteStatus::kWritten);
  TestRun coordination;
  coordination.test = TestId::kCoordination;
  coordination.coordination.trial = true;
  coordination.coordination.series = {{1, 250, 0, 250, 1, 0, 1, 5000},
                                      {2, 260.5, 10, 135.25, 1, 1, 2, 6000}};
  ASSERT_EQ(r.SaveRun(session, 2, coordination), WriteStatus::kWritten);
  run.chronoscope.steps.pop_back();
  ASSERT_EQ(r.SaveRun(session, 1, run),
            WriteStatus::kWritten);  // replaces run 1

  const std::vector<StoredRun> runs = r.RunsOfSession(session);
  ASSERT_EQ(runs.size(), 2u);
  const TestRun& c = runs[0].run;
  ASSERT_EQ(c.chronoscope.steps.size(), 2u);
  EXPECT_DOUBLE_EQ(*c.chronoscope.steps[0].reactionMs, 301.5);
  EXPECT_EQ(c.chronoscope.steps[1].outcome, StepOutcome::kWrongKey);
  EXPECT_FALSE(c.chronoscope.steps[1].reactionMs);
  EXPECT_EQ(c.deposit->first, 299);
  EXPECT_EQ(c.differences.size(), 2);
  EXPECT_EQ(c.chronoscope.meanText, "299.99");
  const TestRun& v = runs[1].run;
  EXPECT_TRUE(v.coordination.trial);
  ASSERT_EQ(v.coordination.series.size(), 2u);
  EXPECT_DOUBLE_EQ(v.coordination.series[1].meanBoth, 135.25);
  EXPECT_FALSE(v.deposit);
}

TEST_P(RecordsTest, DeleteAndPurgeTakeEverythingOfTheirSessions) {
  Records& r = Open();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const qint64 gone = AddCandidate(r, QStringLiteral("B1"));
  const qint64 kept = AddCandidate(r, QStringLiteral("B2"));
  const qint64 s1 = OpenSession(r, gone, "Poste 1", now.addDays(-1));
  QString error;
  ASSERT_TRUE(r.CloseSession(s1, now, &error));
  const qint64 s2 = OpenSession(r, kept, "Poste 1", now.addDays(-40));
  ASSERT_TRUE(r.CloseSession(s2, now, &error));
  const qint64 s3 = OpenSession(r, kept, "Poste 2", now.addDays(-2));
  for (qint64 s : {s1, s2, s3}) {
    ASSERT_EQ(r.AppendRaw(Received(s, VcmMessage(1, 0, 40), 1000)), WriteStatus::kWritten);
    ASSERT_TRUE(r.RebuildSession(s, &error));
  }
  ASSERT_TRUE(r.DeleteCandidate(gone, &error)) << error.toStdString();
  EXPECT_FALSE(r.FindCandidate(gone));
  EXPECT_FALSE(r.FindSession(s1));
  EXPECT_TRUE(r.RawLogOfSession(s1).empty());
  EXPECT_TRUE(r.RunsOfSession(s1).empty());

  EXPECT_FALSE(r.PurgeOlderThan(0, now, &error)) << "a purge of 0 days is refused";
  const std::optional<int> purged = r.PurgeOlderThan(30, now, &error);
  ASSERT_TRUE(purged) << error.toStdString();
  EXPECT_EQ(*purged, 1);
  EXPECT_FALSE(r.FindSession(s2));
  EXPECT_TRUE(r.RawLogOfSession(s2).empty());
  EXPECT_TRUE(r.FindSession(s3));
  EXPECT_EQ(r.RunsOfSession(s3).size(), 1u);
  EXPECT_TRUE(r.FindCandidate(kept)) << "a purge keeps the candidates";
}

// Remarks after a close are dated additions: the session's own stay as they
// were, and the additions go when the session goes. Records of the schema
// before take the additions' table when opened, their sessions kept.
// A closed session's report is kept once, as first stored, with its bytes
// whole; a deletion of the candidate takes it too.
TEST_P(RecordsTest, AStoredReportIsKeptOnceAndGoesWithItsCandidate) {
  Records& r = Open();
  const qint64 candidate = AddCandidate(r, QStringLiteral("S-1"));
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'797'000'000'000, Qt::UTC);
  const qint64 session = OpenSession(r, candidate, QStringLiteral("Poste 1"), at);
  StoredReport made;
  made.sessionId = session;
  made.madeAt = at.addSecs(3600);
  made.content = QStringLiteral("{\"rang\": \"73 % (n = 33)\"}").toUtf8();
  made.pdf = QByteArray("%PDF\0\xff\x01", 7);
  made.digest = StoredReport::DigestOf(made.content, made.pdf);
  QString error;
  EXPECT_FALSE(r.StoreReport(made, &error) && r.FindStoredReport(session))
      << "an open session has no report to keep";
  ASSERT_TRUE(r.CloseSession(session, made.madeAt, &error)) << error.toStdString();
  ASSERT_TRUE(r.StoreReport(made, &error)) << error.toStdString();
  StoredReport later = made;
  later.content = QByteArray("{}");
  later.digest = StoredReport::DigestOf(later.content, later.pdf);
  ASSERT_TRUE(r.StoreReport(later, &error)) << error.toStdString();

  std::optional<StoredReport> kept = r.FindStoredReport(session);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->content, made.content);
  EXPECT_EQ(kept->pdf, made.pdf);
  EXPECT_EQ(kept->madeAt, made.madeAt);
  EXPECT_TRUE(kept->intact());
  EXPECT_TRUE(kept->issuedAt.isNull());
  ASSERT_TRUE(r.MarkReportIssued(session, at.addDays(1), &error));
  ASSERT_TRUE(r.MarkReportIssued(session, at.addDays(2), &error));
  EXPECT_EQ(r.FindStoredReport(session)->issuedAt, at.addDays(1));

  ASSERT_TRUE(r.DeleteCandidate(candidate, &error)) << error.toStdString();
  EXPECT_FALSE(r.FindStoredReport(session));
  EXPECT_TRUE(r.TakeReadError().isEmpty());
}

// The search is made by the database on keys without accents or case, the
// same on both; a renamed candidate is found by their new name only.
TEST_P(RecordsTest, SearchIgnoresAccentsAndCaseAndFollowsARename) {
  Records& r = Open();
  const auto add = [&](const QString& surname, const QString& first, const QString& file) {
    Candidate c;
    c.surname = surname;
    c.firstName = first;
    c.birthDate = QDate(1990, 4, 12);
    c.fileNumber = file;
    QString error;
    const std::optional<qint64> id = r.AddCandidate(c, &error);
    EXPECT_TRUE(id) << error.toStdString();
    return id.value_or(0);
  };
  const qint64 dupre = add(QStringLiteral("DUPRÉ"), QStringLiteral("Jean"), QStringLiteral("A-1"));
  add(QStringLiteral("Martin"), QStringLiteral("ANDRÉ"), QStringLiteral("B_2"));
  add(QStringLiteral("Cœur"), QStringLiteral("Ève"), QStringLiteral("C%3"));
  const struct {
    const char* typed;
    std::vector<QString> found;  // file numbers
  } cases[] = {
      {"dupre", {"A-1"}},           {"Dupré", {"A-1"}}, {"ANDRE", {"B_2"}}, {"andré", {"B_2"}},
      {"coeur", {"C%3"}},           {"EVE", {"C%3"}},   {"_", {"B_2"}},     {"%", {"C%3"}},
      {"e", {"A-1", "B_2", "C%3"}}, {"zz", {}},
  };
  for (const auto& c : cases) {
    std::vector<QString> found;
    for (const Candidate& candidate : r.SearchCandidates(QString::fromUtf8(c.typed))) {
      found.push_back(candidate.fileNumber);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found) << c.typed;
  }
  Candidate renamed = *r.FindCandidate(dupre);
  renamed.surname = QStringLiteral("Lemaître");
  QString error;
  ASSERT_TRUE(r.UpdateCandidate(renamed, &error)) << error.toStdString();
  EXPECT_TRUE(r.SearchCandidates(QStringLiteral("dupre")).empty());
  EXPECT_EQ(r.SearchCandidates(QStringLiteral("LEMAITRE")).size(), 1u);
}

TEST_P(RecordsTest, RemarksAfterTheCloseAreDatedAdditionsFromAnOlderSchemaToo) {
  {
    Records& r = Open();
    AddCandidate(r, QStringLiteral("R0"));
    records_.reset();
  }
  // Back to version 2: the additions' table goes, and what came after it.
  for (const char* statement :
       {"DROP TABLE remark_addition", "DROP INDEX test_run_retained",
        "DROP INDEX session_candidate_latest", "ALTER TABLE test_run DROP COLUMN validity",
        "ALTER TABLE session DROP COLUMN opened_date", "DROP INDEX raw_log_chunk",
        "ALTER TABLE raw_log DROP COLUMN chunk_key", "DROP TABLE journal",
        "ALTER TABLE raw_log DROP COLUMN note", "ALTER TABLE test_run DROP COLUMN start_note",
        "DROP TABLE norm_member", "DROP TABLE norm_left_out", "DROP TABLE norm_count",
        "DROP TABLE session_report", "ALTER TABLE candidate DROP COLUMN search_key",
        "UPDATE condora_meta SET value = '2' WHERE key = 'schema'"}) {
    ASSERT_TRUE(OtherExec(statement)) << statement;
  }
  Records& r = Open();
  const qint64 candidate = AddCandidate(r, QStringLiteral("R1"));
  EXPECT_EQ(r.SearchCandidates(QString()).size(), 2u);
  // The candidate stored before the upgrade is found by a search key made
  // at the upgrade.
  ASSERT_EQ(r.SearchCandidates(QStringLiteral("r0")).size(), 1u);
  EXPECT_EQ(r.SearchCandidates(QStringLiteral("LEFEVRE")).size(), 2u);
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'797'000'000'000, Qt::UTC);
  const qint64 id = OpenSession(r, candidate, "Poste 1", now);
  QString error;
  ASSERT_TRUE(r.SetRemarks(id, QStringLiteral("Lunettes portées."), &error)) << error.toStdString();
  EXPECT_FALSE(r.AddRemark(id, now, QStringLiteral("Trop tôt"), &error)) << "the session is open";
  ASSERT_TRUE(r.CloseSession(id, now.addSecs(3600), &error));
  EXPECT_FALSE(r.SetRemarks(id, QStringLiteral("Réécrit"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("close"))) << error.toStdString();
  ASSERT_TRUE(r.AddRemark(id, now.addDays(1), QStringLiteral("Revu ; « apte »"), &error))
      << error.toStdString();
  ASSERT_TRUE(
      r.AddRemark(id, now.addDays(2), QStringLiteral("'); DROP TABLE session; --"), &error));
  EXPECT_EQ(r.FindSession(id)->remarks, QStringLiteral("Lunettes portées."));
  const std::vector<RemarkAdded> added = r.RemarksAdded(id);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].at, now.addDays(1));
  EXPECT_EQ(added[0].text, QStringLiteral("Revu ; « apte »"));
  EXPECT_EQ(added[1].text, QStringLiteral("'); DROP TABLE session; --"));

  ASSERT_TRUE(r.DeleteCandidate(candidate, &error)) << error.toStdString();
  EXPECT_TRUE(r.RemarksAdded(id).empty());
}

// A schema newer than the program is refused and left untouched; reopening
// the current one changes nothing.
TEST_P(RecordsTest, NewerSchemaIsRefusedAndNeverWritten) {
  {
    Records& r = Open();
    AddCandidate(r, QStringLiteral("C1"));
    records_.reset();
  }
  {
    Records& again = Open();
    EXPECT_EQ(again.SearchCandidates(QString()).size(), 1u);
    records_.reset();
  }
  ASSERT_TRUE(OtherExec("UPDATE condora_meta SET value = '99' WHERE key = 'schema'"));
  QString error;
  EXPECT_FALSE(Records::Open(target_, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("plus récente"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("99"))) << error.toStdString();
}

// A write the database refuses is kept in memory, in order, and written
// when the database takes it again; nothing is dropped.
TEST_P(RecordsTest, RefusedWritesAreKeptAndRetriedInOrder) {
  Records& r = Open();
  const qint64 session = OpenSession(r, AddCandidate(r, QStringLiteral("R1")), "Poste 1");
  ASSERT_EQ(r.AppendRaw(Received(session, "vcm;1;", 1)), WriteStatus::kWritten);
  // Another program takes the table away.
  ASSERT_TRUE(OtherExec("ALTER TABLE raw_log RENAME TO raw_log_away"));
  EXPECT_EQ(r.AppendRaw(Received(session, "0;", 2)), WriteStatus::kQueued);
  TestRun run;
  run.test = TestId::kVcm;
  EXPECT_EQ(r.SaveRun(session, 1, run), WriteStatus::kQueued) << "waits behind the raw log";
  EXPECT_EQ(r.AppendRaw(Received(session, "40;", 3)), WriteStatus::kQueued);
  EXPECT_EQ(r.pendingWrites(), 3);
  EXPECT_TRUE(r.lastError().contains(QStringLiteral("réessaie"))) << r.lastError().toStdString();
  EXPECT_TRUE(r.lastError().contains(QStringLiteral("Poste 1")));
  EXPECT_FALSE(r.Retry());
  EXPECT_EQ(r.pendingWrites(), 3);
  ASSERT_TRUE(OtherExec("ALTER TABLE raw_log_away RENAME TO raw_log"));
  EXPECT_TRUE(r.Retry());
  EXPECT_EQ(r.pendingWrites(), 0);
  EXPECT_TRUE(r.lastError().isEmpty());
  QByteArray joined;
  for (const RawEntry& e : r.RawLogOfSession(session)) joined += e.bytes;
  EXPECT_EQ(joined, "vcm;1;0;40;");
  EXPECT_EQ(r.RunsOfSession(session).size(), 1u);
}

// The SQLite file: its user's only, in WAL mode, and bad files left alone.
class SqliteFileTest : public ::testing::Test {
 protected:
  QString Path(const char* name) { return folder_.filePath(QString::fromLatin1(name)); }
  QTemporaryDir folder_;
};

TEST_F(SqliteFileTest, CreatedForItsUserOnlyInWalMode) {
  const QString path = Path("records.sqlite");
  QString error;
  std::unique_ptr<Records> r = Records::Open(DatabaseTarget::Sqlite(path), &error);
  ASSERT_TRUE(r) << error.toStdString();
  RawEntry e;
  e.stationName = QStringLiteral("Poste 1");
  e.bytes = "vtrfin";
  ASSERT_EQ(r->AppendRaw(e), WriteStatus::kWritten);
#ifdef Q_OS_UNIX
  for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner)
        << file.toStdString() << " is readable by others";
  }
#endif
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "look");
  db.setDatabaseName(path);
  ASSERT_TRUE(db.open());
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec("PRAGMA journal_mode") && q.next());
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase("look");
}

TEST_F(SqliteFileTest, FilesThatAreNotTheConsolesRecordsAreLeftAlone) {
  struct Case {
    const char* name;
    QByteArray content;
    const char* mentions;
  };
  // A SQLite database of another program.
  const QString foreign = Path("foreign.sqlite");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
    db.setDatabaseName(foreign);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(QSqlQuery(db).exec("CREATE TABLE notes (text TEXT)"));
  }
  QSqlDatabase::removeDatabase("foreign");
  const std::vector<Case> cases{
      {"text.sqlite", "Ceci n'est pas une base de données.\n", "n’est pas une base"},
      {"zeros.sqlite", QByteArray(4096, '\x55'), "n’est pas une base"},
      {"foreign.sqlite", testsupport::ReadBytes(foreign), "autre programme"},
  };
  for (const Case& c : cases) {
    const QString path = Path(c.name);
    if (!QFileInfo::exists(path)) testsupport::WriteBytes(path, c.content);
    QString error;
    EXPECT_FALSE(Records::Open(DatabaseTarget::Sqlite(path), &error)) << c.name;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.mentions))) << error.toStdString();
    EXPECT_EQ(testsupport::ReadBytes(path), c.content) << c.name << " was changed";
  }
}

TEST_F(SqliteFileTest, AReadOnlyFolderSaysSo) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "a Windows folder is made read-only through its access list, not its mode";
#endif
  const QString folder = Path("locked");
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther);
  QFile::setPermissions(folder,
                        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
  const QString path = folder + QStringLiteral("/records.sqlite");
  QString error;
  {
    const testsupport::Unprivileged asUser;
    EXPECT_FALSE(Records::Open(DatabaseTarget::Sqlite(path), &error));
  }
  EXPECT_TRUE(error.contains(QStringLiteral("records.sqlite"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("créé"))) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(path));
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Records with a candidate, a session and some raw log, closed.
qint64 StoreASession(const QString& path) {
  QString error;
  std::unique_ptr<Records> r = Records::Open(DatabaseTarget::Sqlite(path), &error);
  EXPECT_TRUE(r) << error.toStdString();
  Candidate c;
  c.surname = QStringLiteral("Roux");
  c.firstName = QStringLiteral("Léa");
  c.birthDate = QDate(1999, 4, 1);
  c.fileNumber = QStringLiteral("R-1");
  Session s;
  s.candidateId = r->AddCandidate(c, &error).value_or(0);
  s.stationName = QStringLiteral("Poste 1");
  s.openedAt = QDateTime::currentDateTimeUtc();
  const qint64 id = r->OpenSession(s, &error).value_or(0);
  for (int i = 0; i < 10; ++i) {
    RawEntry e;
    e.stationName = s.stationName;
    e.sessionId = id;
    e.atMs = 1000 + i;
    for (int k = 0; k < 40; ++k) e.bytes += VoitureMessage(k, 0, k, 1, 0, 1);
    EXPECT_EQ(r->AppendRaw(e), WriteStatus::kWritten);
  }
  return id;
}

// A damaged file is refused at once with a message that says so, and left
// exactly as it was.
TEST_F(SqliteFileTest, ADamagedFileIsRefusedAndLeftUntouched) {
  const QString path = Path("records.sqlite");
  StoreASession(path);
  QByteArray bytes = testsupport::ReadBytes(path);
  ASSERT_GT(bytes.size(), 5 * 4096);
  // Garbage over the pages after the schema's: the tables' pages.
  for (qsizetype i = 2 * 4096; i < bytes.size(); i += 7) bytes[i] = char(0xA5);
  testsupport::WriteBytes(path, bytes);
  QString error;
  EXPECT_FALSE(Records::Open(DatabaseTarget::Sqlite(path), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("endommagé"))) << error.toStdString();
  EXPECT_EQ(testsupport::ReadBytes(path), bytes);
  EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
}

// A file the console may read but not write is said to be read-only.
TEST_F(SqliteFileTest, AReadOnlyFileSaysSo) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "a Windows file is made read-only through its access list, not its mode";
#endif
  const QString path = Path("records.sqlite");
  StoreASession(path);
  const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
  QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther);
  QFile::setPermissions(path, readable | QFile::WriteOwner);
  QString error;
  {
    const testsupport::Unprivileged asUser;
    EXPECT_FALSE(Records::Open(DatabaseTarget::Sqlite(path), &error));
  }
  EXPECT_TRUE(error.contains(QStringLiteral("lecture seule"))) << error.toStdString();
}

// A read that fails is never an empty answer: the records say so.
TEST_F(SqliteFileTest, AFailedReadIsAnError) {
  const QString path = Path("records.sqlite");
  const qint64 id = StoreASession(path);
  QString error;
  std::unique_ptr<Records> r = Records::Open(DatabaseTarget::Sqlite(path), &error);
  ASSERT_TRUE(r) << error.toStdString();
  EXPECT_EQ(r->RawLogOfSession(id).size(), 10u);
  EXPECT_TRUE(r->TakeReadError().isEmpty());
  {
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
    other.setDatabaseName(path);
    ASSERT_TRUE(other.open());
    QSqlQuery drop(other);
    ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE raw_log")))
        << drop.lastError().text().toStdString();
    other.close();
  }
  QSqlDatabase::removeDatabase("other");
  EXPECT_TRUE(r->RawLogOfSession(id).empty());
  const QString failure = r->TakeReadError();
  EXPECT_TRUE(failure.contains(QStringLiteral("n'ont pas pu être lus"))) << failure.toStdString();
  EXPECT_TRUE(r->TakeReadError().isEmpty()) << "taken once";
}

// Records of schema 1 (no session owners) are taken forward: their sessions
// have no owner, and any console may follow and write them as before.
TEST_F(SqliteFileTest, SessionsOfTheFirstSchemaHaveNoOwner) {
  const QString path = Path("records.sqlite");
  const qint64 id = StoreASession(path);
  {
    QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "old");
    old.setDatabaseName(path);
    ASSERT_TRUE(old.open());
    QSqlQuery q(old);
    // Back to the first schema: what the later versions added goes.
    for (const char* statement :
         {"ALTER TABLE session DROP COLUMN owner", "DROP TABLE remark_addition",
          "DROP INDEX test_run_retained", "DROP INDEX session_candidate_latest",
          "ALTER TABLE test_run DROP COLUMN validity",
          "ALTER TABLE session DROP COLUMN opened_date", "DROP INDEX raw_log_chunk",
          "ALTER TABLE raw_log DROP COLUMN chunk_key", "DROP TABLE journal",
          "ALTER TABLE raw_log DROP COLUMN note", "ALTER TABLE test_run DROP COLUMN start_note",
          "DROP TABLE norm_member", "DROP TABLE norm_left_out", "DROP TABLE norm_count",
          "DROP TABLE session_report", "ALTER TABLE candidate DROP COLUMN search_key"}) {
      ASSERT_TRUE(q.exec(QString::fromLatin1(statement))) << q.lastError().text().toStdString();
    }
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE condora_meta SET value = '1' WHERE key = 'schema'")));
    old.close();
  }
  QSqlDatabase::removeDatabase("old");
  QString error;
  std::unique_ptr<Records> r = Records::Open(DatabaseTarget::Sqlite(path), &error);
  ASSERT_TRUE(r) << error.toStdString();
  r->SetConsoleId(QStringLiteral("console-a"));
  const std::optional<Session> s = r->FindSession(id);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->owner, QString());
  EXPECT_TRUE(r->Owns(*s));
  EXPECT_EQ(r->RawLogOfSession(id).size(), 10u);
}

TEST(DatabaseTarget, ReadsTheDatabaseOption) {
  QString error;
  const std::optional<DatabaseTarget> pg = DatabaseTarget::Parse(
      QStringLiteral("postgresql://db.centre:5433/condora?user=examen"), &error);
  ASSERT_TRUE(pg) << error.toStdString();
  EXPECT_EQ(pg->kind, DatabaseTarget::Kind::kPostgres);
  EXPECT_EQ(pg->host, QStringLiteral("db.centre"));
  EXPECT_EQ(pg->port, 5433);
  EXPECT_EQ(pg->databaseName, QStringLiteral("condora"));
  EXPECT_EQ(pg->user, QStringLiteral("examen"));
  EXPECT_EQ(pg->Describe(), QStringLiteral("postgresql://examen@db.centre:5433/condora"));
  const std::optional<DatabaseTarget> service =
      DatabaseTarget::Parse(QStringLiteral("postgres:///condora?service=centre"), &error);
  ASSERT_TRUE(service) << error.toStdString();
  EXPECT_EQ(service->service, QStringLiteral("centre"));
  const std::optional<DatabaseTarget> file =
      DatabaseTarget::Parse(QStringLiteral("/var/lib/condora/dossiers.sqlite"), &error);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, DatabaseTarget::Kind::kSqlite);
  for (const char* anyCase : {"PostgreSQL://db/condora", "POSTGRES://db/condora"}) {
    const std::optional<DatabaseTarget> t =
        DatabaseTarget::Parse(QString::fromLatin1(anyCase), &error);
    ASSERT_TRUE(t) << anyCase << ": " << error.toStdString();
    EXPECT_EQ(t->kind, DatabaseTarget::Kind::kPostgres) << anyCase;
  }

  // A misspelt or foreign address is never taken for a file name, and its
  // password is never repeated.
  for (const char* bad :
       {"postgresql://examen:secret@db/condora", "postgresql://db/condora?password=secret",
        "postgresql://db/", "postgresql://db/condora?sslmode=disable", "postgresql://db/a/b", "",
        "postgresq://u:secret@db/condora", "mysql://u:secret@db/condora",
        "file:///var/lib/secret.sqlite"}) {
    error.clear();
    EXPECT_FALSE(DatabaseTarget::Parse(QString::fromLatin1(bad), &error)) << bad;
    EXPECT_FALSE(error.isEmpty()) << bad;
    EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << "the password is never repeated";
  }
  // An address that is no URL says what is wrong with it, quoted without
  // its password.
  const struct {
    const char* text;
    const char* quoted;
    const char* why;
  } malformed[] = {
      {"postgresql://h:99999/x", "« postgresql://h:99999/x »", "port « 99999 »"},
      {"postgresql://examen:secret@h:99999/x", "« postgresql://examen:***@h:99999/x »",
       "port « 99999 »"},
      {"postgresql://h:0/x", "« postgresql://h:0/x »", "port « 0 »"},
      {"postgresql://h:54a/x", "« postgresql://h:54a/x »", "port « 54a »"},
      {"postgresql://[::1/x", "« postgresql://[::1/x »", "crochet"},
      {"postgresql://u:secret@[::1/x", "« postgresql://u:***@[::1/x »", "crochet"},
      {"postgresql://[zz::1]:5432/x", "« postgresql://[zz::1]:5432/x »", "IPv6"},
      {"postgresql://db/condora#a", "« postgresql://db/condora#a »", "« # »"},
  };
  for (const auto& m : malformed) {
    error.clear();
    EXPECT_FALSE(DatabaseTarget::Parse(QString::fromLatin1(m.text), &error)) << m.text;
    EXPECT_TRUE(error.contains(QString::fromUtf8(m.quoted))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(m.why))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("secret"))) << error.toStdString();
  }
}

// The writer on its own thread: writes land in order, several per
// transaction when they queue up; a run saved again before it was written is
// written once, as it stands last; a coordination run's seconds are added to
// what is stored. A ticket is settled only once its row can be read.
TEST_P(RecordsTest, WriterThreadStoresInOrderAndCoalescesRuns) {
  Records& r = Open();
  const qint64 session = OpenSession(r, AddCandidate(r, QStringLiteral("W1")), "Poste 1");
  RecordsWriter& writer = r.writer();
  QString error;
  ASSERT_TRUE(writer.Start(platform_, &error)) << error.toStdString();
  ASSERT_TRUE(writer.threaded());

  const RecordsWriter::Ticket first = writer.AppendRaw(Received(session, "first;", 1));
  // Said settled once stored: checked below, after the flush, on what the
  // records hold; the handler lives no longer than this test.
  bool seenStored = false;
  QObject scope;
  QObject::connect(&writer, &RecordsWriter::settled, &scope,
                   [&](quint64 upTo) { seenStored = seenStored || upTo >= first; });
  TestRun run;
  run.test = TestId::kCoordination;
  run.startedMs = 5;
  QByteArray expected = "first;";
  constexpr int kChunks = 2000;
  for (int i = 0; i < kChunks; ++i) {
    const QByteArray chunk = QByteArray::number(i) + ';';
    expected += chunk;
    writer.AppendRaw(Received(session, chunk, 10 + i));
    if (i % 10 == 0) {
      CoordinationReport report;
      report.second = i / 10;
      report.arrivalMs = 10 + i;
      run.coordination.series.push_back(report);
    }
    run.lastMessageMs = 10 + i;
    writer.SaveRun(session, 1, run);
  }
  ASSERT_TRUE(writer.Flush(60000)) << writer.lastError().toStdString();
  EXPECT_TRUE(writer.Settled(first));
  EXPECT_TRUE(seenStored);
  EXPECT_EQ(writer.waiting(), 0);
  QByteArray joined;
  for (const RawEntry& e : r.RawLogOfSession(session)) joined += e.bytes;
  EXPECT_EQ(joined, expected);
  const std::vector<StoredRun> runs = r.RunsOfSession(session);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].run.lastMessageMs, 10 + kChunks - 1);
  ASSERT_EQ(runs[0].run.coordination.series.size(), run.coordination.series.size());
  EXPECT_EQ(runs[0].run.coordination.series.back().second, (kChunks - 1) / 10);

  // A series that no longer extends what is stored is written again whole.
  run.coordination.series.resize(3);
  writer.SaveRun(session, 1, run);
  ASSERT_TRUE(writer.Flush(10000));
  EXPECT_EQ(r.RunsOfSession(session)[0].run.coordination.series.size(), 3u);
}

// The writer stores a report of a run under way without reading the run
// back: what it committed before stands for what is there. A row that went
// away meanwhile, or writes rolled back, never leave the run short.
TEST_P(RecordsTest, AReportIsStoredWholeWhenWhatTheWriterKnewNoLongerHolds) {
  Records& r = Open();
  const qint64 session = OpenSession(r, AddCandidate(r, QStringLiteral("K1")), "Poste 1");
  TestRun run;
  run.test = TestId::kCoordination;
  run.startedMs = 5;
  const auto report = [&run](int second) {
    CoordinationReport c;
    c.second = second;
    c.meanBoth = 100 + second;
    c.arrivalMs = 1000 * second;
    run.coordination.series.push_back(c);
    run.lastMessageMs = c.arrivalMs;
  };
  const auto save = [&](const std::vector<RecordWrite>& writes) {
    QString error;
    return r.Commit(writes, &error);
  };
  const auto runWrite = [](qint64 id, const TestRun& t) {
    RecordWrite w;
    w.kind = RecordWrite::Kind::kRun;
    w.sessionId = id;
    w.number = 1;
    w.run = t;
    return w;
  };
  const auto storedSeconds = [&] {
    const std::vector<StoredRun> runs = r.RunsOfSession(session);
    std::vector<int> seconds;
    for (const CoordinationReport& c :
         runs.empty() ? std::vector<CoordinationReport>() : runs[0].run.coordination.series) {
      seconds.push_back(c.second);
    }
    return seconds;
  };
  report(1);
  report(2);
  ASSERT_TRUE(save({runWrite(session, run)}));
  report(3);
  ASSERT_TRUE(save({runWrite(session, run)}));
  EXPECT_EQ(storedSeconds(), (std::vector<int>{1, 2, 3}));

  // The session's runs are rebuilt from its raw log, which holds none.
  QString error;
  ASSERT_TRUE(r.RebuildSession(session, &error)) << error.toStdString();
  ASSERT_TRUE(r.RunsOfSession(session).empty());
  report(4);
  ASSERT_TRUE(save({runWrite(session, run)}));
  EXPECT_EQ(storedSeconds(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(r.RunsOfSession(session)[0].run.lastMessageMs, 4000);

  // A transaction that fails after the run's new second is rolled back with
  // it: the next report stores that second too.
  report(5);
  ASSERT_FALSE(save({runWrite(session, run), runWrite(session + 1000, run)}));
  EXPECT_EQ(storedSeconds(), (std::vector<int>{1, 2, 3, 4}));
  report(6);
  ASSERT_TRUE(save({runWrite(session, run)}));
  EXPECT_EQ(storedSeconds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// A derived run waits for the next chunk and shares its transaction: at a
// report a second from each station, one commit a report, not two. Alone,
// it is still written.
TEST_P(RecordsTest, ARunGoesWithTheNextChunkOrOnItsOwn) {
  Records& r = Open();
  const qint64 session = OpenSession(r, AddCandidate(r, QStringLiteral("W2")), "Poste 1");
  RecordsWriter& writer = r.writer();
  QString error;
  ASSERT_TRUE(writer.Start(platform_, &error)) << error.toStdString();
  auto settle = [&](RecordsWriter::Ticket ticket) {
    QElapsedTimer clock;
    clock.start();
    while (!writer.Settled(ticket) && clock.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return writer.Settled(ticket);
  };
  ASSERT_TRUE(settle(writer.AppendRaw(Received(session, "a;", 1))));
  TestRun run;
  run.test = TestId::kCoordination;
  run.startedMs = 1;
  run.lastMessageMs = 1;

  const std::uint64_t before = writer.transactions();
  writer.SaveRun(session, 1, run);
  const RecordsWriter::Ticket chunk = writer.AppendRaw(Received(session, "b;", 2));
  ASSERT_TRUE(settle(chunk));
  EXPECT_EQ(writer.transactions() - before, 1u);
  ASSERT_EQ(r.RunsOfSession(session).size(), 1u);

  // Alone, it waits its delay on the platform's clock, then goes.
  run.lastMessageMs = 7;
  const RecordsWriter::Ticket alone = writer.SaveRun(session, 1, run);
  platform_.Advance(RecordsWriter::kRunDelayMs - 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(writer.Settled(alone));
  platform_.Advance(1);
  ASSERT_TRUE(settle(alone));
  EXPECT_EQ(r.RunsOfSession(session)[0].run.lastMessageMs, 7);
}

// Refused writes are settled at once (shown, said to wait), kept in order
// and tried again until the records take them; at close what still waits
// goes to a private recovery file that the next start replays, rebuilding
// the sessions it touches, and then removes.
TEST_P(RecordsTest, WriterKeepsRefusedWritesThenTheRecoveryFileTakesThem) {
  const QString recovery = folder_.filePath(QStringLiteral("data/reprise"));
  qint64 session = 0;
  {
    Records& r = Open();
    session = OpenSession(r, AddCandidate(r, QStringLiteral("W2")), "Poste 1");
    RecordsWriter& writer = r.writer();
    QString error;
    ASSERT_TRUE(writer.Start(platform_, &error)) << error.toStdString();
    writer.AppendRaw(Received(session, "vcm;1;", 1));
    ASSERT_TRUE(writer.Flush(10000));
    ASSERT_TRUE(OtherExec("ALTER TABLE raw_log RENAME TO raw_log_away"));
    const RecordsWriter::Ticket refused = writer.AppendRaw(Received(session, "0;", 2));
    EXPECT_FALSE(writer.Flush(10000));
    EXPECT_TRUE(writer.Settled(refused));
    EXPECT_FALSE(writer.lastError().isEmpty());
    // Behind a refused write, new ones are settled as they come.
    EXPECT_TRUE(writer.Settled(writer.AppendRaw(Received(session, "40;", 3))));
    EXPECT_EQ(writer.waiting(), 2);

    // Back: the worker lands them in order on its own, once its retry is
    // due on the platform's clock.
    ASSERT_TRUE(OtherExec("ALTER TABLE raw_log_away RENAME TO raw_log"));
    const std::uint64_t tried = writer.transactions();
    platform_.Advance(RecordsWriter::kRetryMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(writer.transactions(), tried);
    platform_.Advance(1);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return writer.waiting() == 0; }, 10000));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return writer.lastError().isEmpty(); }, 1000));

    ASSERT_TRUE(OtherExec("ALTER TABLE raw_log RENAME TO raw_log_away"));
    writer.AppendRaw(Received(session, "vcm;2;0;", 4));
    TestRun run;
    run.test = TestId::kVcm;
    writer.SaveRun(session, 1, run);
    const std::vector<RecordWrite> left = writer.Finish(0);
    ASSERT_EQ(left.size(), 2u);
    QString written;
    ASSERT_TRUE(KeepInRecoveryFile(recovery, left, &written, &error)) << error.toStdString();
    EXPECT_EQ(written, recovery);
    ASSERT_TRUE(KeepInRecoveryFile(recovery, {left[0]}, &written, &error)) << error.toStdString();
    EXPECT_EQ(written, recovery + QStringLiteral(".2"));
#ifndef Q_OS_WIN
    // Windows keeps a file private through the access list of its folder
    // (the user's own), not through a mode that Qt reports here.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(recovery).permissions() & others, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(written).permissions() & others, QFileDevice::Permissions());
#endif
    records_.reset();
  }
  ASSERT_TRUE(OtherExec("ALTER TABLE raw_log_away RENAME TO raw_log"));
  Records& r = Open();
  QString error;
  const Replayed replayed = ReplayRecoveryFiles(r, recovery);
  EXPECT_EQ(replayed.notReplayed, QStringList());
  EXPECT_EQ(replayed.files, 2);
  EXPECT_EQ(replayed.rawEntries, 2);
  EXPECT_EQ(replayed.sessionsRebuilt, 1);
  EXPECT_FALSE(QFile::exists(recovery));
  EXPECT_FALSE(QFile::exists(recovery + QStringLiteral(".2")));
  // The entry kept twice in the file lands once: its key is in the raw log.
  QByteArray joined;
  for (const RawEntry& e : r.RawLogOfSession(session)) joined += e.bytes;
  EXPECT_EQ(joined, "vcm;1;0;40;vcm;2;0;");
  EXPECT_FALSE(r.RunsOfSession(session).empty());
  // No file: nothing to do.
  EXPECT_EQ(ReplayRecoveryFiles(r, recovery).files, 0);
}

// The stall watch runs on the platform's clock: a transaction left
// unanswered (here: another program holds the records locked) is said, and
// its writes settled as waiting, once kStallMs have passed on it and not
// before; they land when the records answer again.
TEST_P(RecordsTest, AStalledTransactionIsSaidOnThePlatformsClock) {
  Records& r = Open();
  const qint64 session = OpenSession(r, AddCandidate(r, QStringLiteral("S1")), "Poste 1");
  RecordsWriter& writer = r.writer();
  QString error;
  ASSERT_TRUE(writer.Start(platform_, &error)) << error.toStdString();
  {
    Lock lock(*this);
    const RecordsWriter::Ticket ticket = writer.AppendRaw(Received(session, "bloqué;", 1));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return writer.Committing(); }, 5000));
    platform_.Advance(RecordsWriter::kStallMs - 1000);
    EXPECT_TRUE(writer.lastError().isEmpty()) << writer.lastError().toStdString();
    EXPECT_FALSE(writer.Settled(ticket));
    platform_.Advance(2000);
    EXPECT_FALSE(writer.lastError().isEmpty());
    EXPECT_TRUE(writer.Settled(ticket));
    EXPECT_EQ(writer.waiting(), 1);
  }
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return writer.waiting() == 0 && writer.lastError().isEmpty(); }, 15000))
      << writer.lastError().toStdString();
  ASSERT_EQ(r.RawLogOfSession(session).size(), 1u);
  EXPECT_EQ(r.RawLogOfSession(session)[0].bytes, QByteArray("bloqué;"));
}

// Records that hang while the writer commits: Finish still returns within
// its bound, handing back the writes in flight with those queued behind
// them. The transaction it gave up on lands after all once the records
// answer, so the recovery file holds chunks the raw log has too: its
// replay at the next start lands each chunk once.
TEST_P(RecordsTest, FinishIsBoundedOnHungRecordsAndTheReplayLandsEachChunkOnce) {
  const QString recovery = folder_.filePath(QStringLiteral("data/reprise"));
  Records& r = Open();
  const qint64 session = OpenSession(r, AddCandidate(r, QStringLiteral("F1")), "Poste 1");
  RecordsWriter& writer = r.writer();
  QString error;
  ASSERT_TRUE(writer.Start(platform_, &error)) << error.toStdString();
  std::vector<QByteArray> chunks{"avant;"};
  writer.AppendRaw(Received(session, chunks[0], 1));
  ASSERT_TRUE(writer.Flush(10000)) << writer.lastError().toStdString();
  RecordWrite closing;
  {
    Lock lock(*this);
    for (int i = 0; i < 3; ++i) {
      chunks.push_back(QByteArray::number(i) + ';');
      writer.AppendRaw(Received(session, chunks.back(), 10 + i));
    }
    ASSERT_TRUE(testsupport::PumpUntil([&] { return writer.Committing(); }, 5000));
    chunks.push_back("après;");
    writer.AppendRaw(Received(session, chunks.back(), 20));
    TestRun run;
    run.test = TestId::kVcm;
    writer.SaveRun(session, 1, run);
    // The examiner's remarks and close, asked behind them: kept too.
    QObject scope;
    bool told = false;
    RecordWrite remarks;
    remarks.kind = RecordWrite::Kind::kRemarks;
    remarks.sessionId = session;
    remarks.remarks = QStringLiteral("Lunettes portées.");
    writer.Perform([&](Records& records,
                       QString* e) { return records.SetRemarks(session, remarks.remarks, e); },
                   &scope, [&](bool, const QString&) { told = true; }, remarks);
    closing.kind = RecordWrite::Kind::kClose;
    closing.sessionId = session;
    closing.atMs = 1'797'000'000'000;
    writer.Perform(
        [&](Records& records, QString* e) {
          return records.CloseSession(session, QDateTime::fromMSecsSinceEpoch(closing.atMs), e);
        },
        &scope, [&](bool, const QString&) { told = true; }, closing);

    QElapsedTimer clock;
    clock.start();
    const std::vector<RecordWrite> left = writer.Finish(500);
    EXPECT_LT(clock.elapsed(), 500 + RecordsWriter::kFinishGraceMs + 500);
    EXPECT_TRUE(writer.abandoned());
    EXPECT_EQ(left.size(), chunks.size() + 2)
        << "every chunk but the first, the run, the remarks and the close";
    EXPECT_FALSE(told);
    QString written;
    ASSERT_TRUE(KeepInRecoveryFile(recovery, left, &written, &error)) << error.toStdString();
  }
  // The lock is gone: the transaction given up on goes on, and lands.
  ASSERT_TRUE(
      testsupport::PumpUntil([&] { return Landings(r, session, {chunks[1]})[0] == 1; }, 15000));

  records_.reset();
  Records& again = Open();
  const Replayed replayed = ReplayRecoveryFiles(again, recovery);
  EXPECT_EQ(replayed.notReplayed, QStringList());
  EXPECT_EQ(replayed.sessionsRebuilt, 1);
  EXPECT_EQ(Landings(again, session, chunks), std::vector<int>(chunks.size(), 1));
  const std::optional<Session> stored = again.FindSession(session);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->remarks, QStringLiteral("Lunettes portées."));
  EXPECT_EQ(stored->closedAt, QDateTime::fromMSecsSinceEpoch(closing.atMs, Qt::UTC));
}

// A session belongs to the console that opened it: another console on the
// same records may neither close it nor change its remarks, and is told why;
// the owner still can. A session from before owners were kept is anyone's.
TEST_P(RecordsTest, OnlyTheOwningConsoleClosesOrRemarksASession) {
  Records& mine = Open();
  mine.SetConsoleId(QStringLiteral("console-a"));
  const qint64 session = OpenSession(mine, AddCandidate(mine, QStringLiteral("O1")), "Poste 1");
  QString error;
  std::unique_ptr<Records> other = Records::Open(target_, &error);
  ASSERT_TRUE(other) << error.toStdString();
  other->SetConsoleId(QStringLiteral("console-b"));

  const QDateTime at = QDateTime::currentDateTimeUtc();
  EXPECT_FALSE(other->SetRemarks(session, QStringLiteral("d'ailleurs"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("autre console"))) << error.toStdString();
  error.clear();
  EXPECT_FALSE(other->CloseSession(session, at, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("autre console"))) << error.toStdString();
  std::optional<Session> stored = mine.FindSession(session);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->remarks.isEmpty());
  EXPECT_FALSE(stored->closedAt.isValid());

  ASSERT_TRUE(mine.SetRemarks(session, QStringLiteral("calme"), &error)) << error.toStdString();
  ASSERT_TRUE(mine.CloseSession(session, at, &error)) << error.toStdString();
  stored = other->FindSession(session);
  EXPECT_EQ(stored->remarks, QStringLiteral("calme"));
  EXPECT_TRUE(stored->closedAt.isValid());
  // Closed: the owner is told so, not that it is another's.
  EXPECT_FALSE(mine.CloseSession(session, at, &error));
  EXPECT_FALSE(error.contains(QStringLiteral("autre console"))) << error.toStdString();

  ASSERT_TRUE(OtherExec("UPDATE session SET owner = '', closed_ms = NULL"));
  EXPECT_TRUE(other->CloseSession(session, at, &error)) << error.toStdString();
}

// A server that hangs (the processes serving the records stopped) is found within the writer's
// timeouts and nothing is lost: the caller's writes return at once, the
// writer says the records cannot be reached and how many writes wait, every
// write is settled as waiting, and once the server goes on they all land in
// order.
// On PostgreSQL alone, on the server the tests may hang.
class HungRecordsTest : public RecordsTest {
 protected:
  QString Server() const override { return testsupport::HungServerUrl(); }
};

TEST_P(HungRecordsTest, HungServerIsFoundWithinSecondsAndLosesNothing) {
#ifndef Q_OS_LINUX
  GTEST_SKIP() << "stopping the server's processes needs Linux's /proc and signals";
#else
  const pid_t server = testsupport::HungServerPid();
  if (server == 0) {
    GTEST_SKIP() << "CONDORA_TEST_POSTGRES_PID is not set: the test server's process is unknown "
                    "(scripts/test.sh sets it)";
  }
  Records& r = Open();
  // The connection options take: a server that runs ends a statement at the
  // statement timeout.
  bool shown = false;
  for (const QString& name : QSqlDatabase::connectionNames()) {
    if (!name.startsWith(QStringLiteral("condora-records-"))) continue;
    // Only this test's own: an earlier test's writer left to a hung
    // transaction keeps its connection on its thread.
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isValid() || db.databaseName() != database_) continue;
    shown = true;
    QSqlQuery show(db);
    ASSERT_TRUE(show.exec(QStringLiteral("SHOW statement_timeout")) && show.next());
    EXPECT_EQ(show.value(0).toString(),
              QStringLiteral("%1s").arg(Records::kPostgresStatementTimeoutMs / 1000));
  }
  EXPECT_TRUE(shown);
  const qint64 session = OpenSession(r, AddCandidate(r, QStringLiteral("H1")), "Poste 1");
  RecordsWriter& writer = r.writer();
  QString error;
  ASSERT_TRUE(writer.Start(platform_, &error)) << error.toStdString();
  writer.AppendRaw(Received(session, "avant;", 1));
  ASSERT_TRUE(writer.Flush(10000)) << writer.lastError().toStdString();

  // The server processes of this test's own database: the records' and the
  // writer's connections.
  std::vector<pid_t> backends;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "other");
    db.setHostName(target_.host);
    db.setPort(target_.port);
    db.setUserName(target_.user);
    db.setDatabaseName(database_);
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = '%1' AND "
                                      "pid <> pg_backend_pid()")
                           .arg(database_)));
    while (q.next()) backends.push_back(pid_t(q.value(0).toLongLong()));
  }
  QSqlDatabase::removeDatabase("other");
  ASSERT_GE(backends.size(), 2u) << "the records' and the writer's connections";

  QByteArray expected = "avant;";
  {
    testsupport::HungServer hung(server, backends);
    if (!hung.stopped()) {
      GTEST_SKIP() << "the test server's processes cannot be signalled (not their owner), or "
                      "CONDORA_TEST_POSTGRES_PID is not this server's";
    }
    QElapsedTimer clock;
    clock.start();
    constexpr int kWrites = 200;
    RecordsWriter::Ticket last = 0;
    for (int i = 0; i < kWrites; ++i) {
      const QByteArray chunk = QByteArray::number(i) + ';';
      expected += chunk;
      last = writer.AppendRaw(Received(session, chunk, 10 + i));
      EXPECT_GE(writer.waiting(), 1);
    }
    EXPECT_LT(clock.elapsed(), 500) << "the caller waited on the hung server";

    clock.restart();
    ASSERT_TRUE(PumpInRealTime([&] { return !writer.lastError().isEmpty(); },
                               RecordsWriter::kStallMs + 5000))
        << "a hung server is never said";
    EXPECT_GE(clock.elapsed(), RecordsWriter::kStallMs - 1000) << "said before its timeout";
    EXPECT_TRUE(PumpInRealTime([&] { return writer.Settled(last); }, 2000));
    EXPECT_EQ(writer.waiting(), kWrites);
    // Behind it, a new write is settled as it comes, and the caller never
    // waits, Flush included.
    clock.restart();
    const QByteArray more = "pendant;";
    expected += more;
    EXPECT_TRUE(writer.Settled(writer.AppendRaw(Received(session, more, 500))));
    EXPECT_FALSE(writer.Flush(10000));
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(writer.waiting(), kWrites + 1);
  }  // the server goes on

  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return writer.waiting() == 0 && writer.lastError().isEmpty(); }, 30000))
      << writer.waiting() << " " << writer.lastError().toStdString();
  QByteArray joined;
  for (const RawEntry& e : r.RawLogOfSession(session)) joined += e.bytes;
  EXPECT_EQ(joined, expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(Databases, RecordsTest,
                         ::testing::Values(DatabaseTarget::Kind::kSqlite,
                                           DatabaseTarget::Kind::kPostgres),
                         DatabaseKindName);
INSTANTIATE_TEST_SUITE_P(Databases, HungRecordsTest,
                         ::testing::Values(DatabaseTarget::Kind::kPostgres), DatabaseKindName);

// The disk fills while a session is open, then space comes back: every
// write that waited (raw log entries, and the run derived from them) lands
// within seconds, in order, each once.
TEST_F(SqliteFileTest, WritesWaitingOnAFullDiskLandOnceSpaceComesBack) {
  testsupport::SmallDisk disk(Path("disk"), 2048);
  if (!disk.mounted()) {
    GTEST_SKIP() << "mounting a small filesystem needs an administrator";
  }
  QString error;
  std::unique_ptr<Records> r =
      Records::Open(DatabaseTarget::Sqlite(Path("disk/records.sqlite")), &error);
  ASSERT_TRUE(r) << error.toStdString();
  Candidate c;
  c.surname = QStringLiteral("Plein");
  c.firstName = QStringLiteral("Disque");
  c.birthDate = QDate(1990, 1, 1);
  c.fileNumber = QStringLiteral("D-1");
  Session s;
  s.candidateId = r->AddCandidate(c, &error).value_or(0);
  s.stationName = QStringLiteral("Poste 1");
  s.openedAt = QDateTime::currentDateTimeUtc();
  const qint64 session = r->OpenSession(s, &error).value_or(0);
  ASSERT_NE(session, 0) << error.toStdString();
  SimulatedPlatform platform;
  RecordsWriter& writer = r->writer();
  ASSERT_TRUE(writer.Start(platform, &error)) << error.toStdString();
  QByteArray expected;
  int n = 0;
  TestRun run;
  run.test = TestId::kCoordination;
  run.startedMs = 1;
  const auto send = [&](int count) {
    for (int i = 0; i < count; ++i, ++n) {
      CoordinationReport report;
      report.second = n + 1;
      report.meanBoth = 100;
      report.arrivalMs = n;
      run.coordination.series.push_back(report);
      run.lastMessageMs = n;
      writer.SaveRun(session, 1, run);
      RawEntry e;
      e.sessionId = session;
      e.stationName = QStringLiteral("Poste 1");
      e.atMs = n;
      e.bytes = QByteArray::number(n) + ';' + QByteArray(200, 'v') + ';';
      expected += e.bytes;
      writer.AppendRaw(e);
    }
  };
  send(50);
  ASSERT_TRUE(writer.Flush(10000)) << writer.lastError().toStdString();
  const QString filler = disk.Fill();
  send(2000);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !writer.lastError().isEmpty(); }, 10000));
  send(200);
  ASSERT_TRUE(QFile::remove(filler));
  // The writer tries again on the platform's clock, kept in step with real
  // time here: within seconds of space coming back, all have landed.
  QElapsedTimer clock;
  clock.start();
  qint64 moved = 0;
  EXPECT_TRUE(testsupport::PumpUntil(
      [&] {
        platform.Advance(int(clock.elapsed() - moved));
        moved = clock.elapsed();
        return writer.waiting() == 0;
      },
      10000))
      << writer.waiting() << " still waiting: " << writer.lastError().toStdString();
  EXPECT_LT(clock.elapsed(), RecordsWriter::kRetryMs + 3000);
  EXPECT_TRUE(writer.lastError().isEmpty()) << writer.lastError().toStdString();
  writer.Finish(1000);
  QByteArray stored;
  for (const RawEntry& e :
       r->RawLogOfStation(QStringLiteral("Poste 1"), 0, std::numeric_limits<std::int64_t>::max())) {
    stored += e.bytes;
  }
  EXPECT_EQ(stored.size(), expected.size());
  EXPECT_TRUE(stored == expected) << "in order, each once";
  const std::vector<StoredRun> runs = r->RunsOfSession(session);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].run.coordination.series.size(), size_t(n));
}

}  // namespace
}  // namespace condora::console
