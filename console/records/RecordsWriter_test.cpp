// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/RecordsWriter.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "console/norms/TestRecords.h"
#include "console/records/RecordsFixture.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/Pump.h"

namespace condora::console {
namespace {

// A writer on its worker thread over records on a SQLite file.
class RecordsWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stored_ = TestRecords::Make(DatabaseTarget::Kind::kSqlite);
    ASSERT_TRUE(stored_);
    QString error;
    ASSERT_TRUE(writer().Start(platform_, &error)) << error.toStdString();
  }

  RecordsWriter& writer() { return stored_->records().writer(); }

  RecordsWriter::Ticket Append(const QByteArray& bytes) {
    RawEntry e;
    e.stationName = QStringLiteral("Poste 1");
    e.stationAddress = QStringLiteral("127.0.0.1:1233");
    e.bytes = bytes;
    return writer().AppendRaw(e);
  }

  QByteArray Stored() const {
    QByteArray joined;
    for (const RawEntry& e : stored_->records().RawLogOfStation(QStringLiteral("Poste 1"), 0, 1)) {
      joined += e.bytes;
    }
    return joined;
  }

  SimulatedPlatform platform_;
  std::unique_ptr<TestRecords> stored_;
};

// A task (a session opened, remarks, a close) runs in a transaction of its
// own, in its place: after the writes queued before it are committed, before
// those queued after it, never sharing a batch with them, whose writes would
// then be said committed and not be.
TEST_F(RecordsWriterTest, ATaskRunsAloneInItsPlaceAmongTheWrites) {
  QObject scope;
  // Holds the worker while the writes below queue up behind it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool holding = false;
  writer().Perform(
      [released](Records&, QString*) {
        released.wait();
        return true;
      },
      &scope, [&](bool, const QString&) { holding = true; });
  ASSERT_TRUE(testsupport::PumpUntil([&] { return writer().Committing(); }, 5000));
  const std::uint64_t before = writer().transactions();

  Append("avant;");
  QByteArray seen;
  bool done = false;
  writer().Perform(
      [&](Records& r, QString*) {
        for (const RawEntry& e : r.RawLogOfStation(QStringLiteral("Poste 1"), 0, 1)) {
          seen += e.bytes;
        }
        return true;
      },
      &scope, [&](bool ok, const QString&) { done = ok; });
  const RecordsWriter::Ticket last = Append("après;");
  release.set_value();

  ASSERT_TRUE(testsupport::PumpUntil([&] { return done && writer().Settled(last); }, 10000));
  EXPECT_TRUE(holding);
  EXPECT_EQ(seen, "avant;") << "the task saw what was queued before it, and only that";
  EXPECT_EQ(Stored(), "avant;après;");
  EXPECT_EQ(writer().transactions() - before, 3u) << "before, the task, after";
  EXPECT_EQ(writer().waiting(), 0);
}

// The writer on both kinds of records.
class WriterOnRecordsTest : public RecordsTest {};

// The writer on its own thread: writes land in order, several per
// transaction when they queue up; a run saved again before it was written is
// written once, as it stands last; a coordination run's seconds are added to
// what is stored. A ticket is settled only once its row can be read.
TEST_P(WriterOnRecordsTest, WriterThreadStoresInOrderAndCoalescesRuns) {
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

// A derived run waits for the next chunk and shares its transaction: at a
// report a second from each station, one commit a report, not two. Alone,
// it is still written.
TEST_P(WriterOnRecordsTest, ARunGoesWithTheNextChunkOrOnItsOwn) {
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
TEST_P(WriterOnRecordsTest, WriterKeepsRefusedWritesThenTheRecoveryFileTakesThem) {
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
TEST_P(WriterOnRecordsTest, AStalledTransactionIsSaidOnThePlatformsClock) {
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
TEST_P(WriterOnRecordsTest, FinishIsBoundedOnHungRecordsAndTheReplayLandsEachChunkOnce) {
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

INSTANTIATE_TEST_SUITE_P(Databases, HungRecordsTest,
                         ::testing::Values(DatabaseTarget::Kind::kPostgres), DatabaseKindName);

INSTANTIATE_TEST_SUITE_P(Databases, WriterOnRecordsTest,
                         ::testing::Values(DatabaseTarget::Kind::kSqlite,
                                           DatabaseTarget::Kind::kPostgres),
                         DatabaseKindName);

}  // namespace
}  // namespace condora::console
