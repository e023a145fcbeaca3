// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/records/RecordsReader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

#include "console/records/Records.h"
#include "testsupport/Pump.h"

namespace condora::console {
namespace {

class RecordsReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QString error;
    records_ = Records::Open(
        DatabaseTarget::Sqlite(folder_.filePath(QStringLiteral("records.sqlite"))), &error);
    ASSERT_TRUE(records_) << error.toStdString();
    Candidate c;
    c.surname = QStringLiteral("Dupont");
    c.firstName = QStringLiteral("Marie");
    c.birthDate = QDate(1990, 5, 3);
    c.fileNumber = QStringLiteral("2024-117");
    ASSERT_TRUE(records_->AddCandidate(c, &error)) << error.toStdString();
  }

  bool Settle(RecordsReader& reader) {
    return testsupport::PumpUntil([&] { return reader.waiting() == 0; }, 20000);
  }

  QTemporaryDir folder_;
  std::unique_ptr<Records> records_;
};

// Reads run on the reader's own thread, one after the other in the order
// asked, and each hands its answer back on the thread that asked.
TEST_F(RecordsReaderTest, ReadsRunInOrderOffTheAskingThreadAndAnswerOnIt) {
  RecordsReader reader(records_->target());
  QObject receiver;
  std::vector<int> order;
  bool offThread = true;
  bool answeredHere = true;
  QThread* const here = QThread::currentThread();
  for (int i = 0; i < 5; ++i) {
    reader.Read(
        &receiver,
        [&offThread, here, i](Records& records, QString*) {
          offThread = offThread && QThread::currentThread() != here;
          return std::make_pair(i, records.SearchCandidates(QStringLiteral("Dup")).size());
        },
        [&](const std::pair<int, size_t>& got) {
          answeredHere = answeredHere && QThread::currentThread() == here;
          EXPECT_EQ(got.second, 1u);
          order.push_back(got.first);
        },
        [](const QString& error) { ADD_FAILURE() << error.toStdString(); });
  }
  EXPECT_EQ(reader.waiting(), 5);
  ASSERT_TRUE(Settle(reader));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(offThread);
  EXPECT_TRUE(answeredHere);
}

// A read that fails is its message, never an empty answer: records that
// cannot be opened, a statement that fails, or the read's own refusal.
TEST_F(RecordsReaderTest, AFailedReadIsAnErrorNeverAnEmptyAnswer) {
  struct Outcome {
    bool done = false;
    QString error;
  };
  const auto ask = [](RecordsReader& reader, QObject* receiver, Outcome* out,
                      std::function<bool(Records&, QString*)> read) {
    reader.Read(
        receiver, std::move(read), [out](bool) { out->done = true; },
        [out](const QString& error) { out->error = error; });
  };
  QObject receiver;

  // Not a database at all: a folder stands where the file should be.
  const QString folder = folder_.filePath(QStringLiteral("un-dossier"));
  ASSERT_TRUE(QDir().mkpath(folder));
  RecordsReader unopenable(DatabaseTarget::Sqlite(folder));
  Outcome notOpened;
  ask(unopenable, &receiver, &notOpened, [](Records&, QString*) { return true; });
  ASSERT_TRUE(Settle(unopenable));
  EXPECT_FALSE(notOpened.done);
  EXPECT_FALSE(notOpened.error.isEmpty());

  RecordsReader reader(records_->target());
  Outcome refused;
  ask(reader, &receiver, &refused, [](Records&, QString* error) {
    *error = QStringLiteral("refusé");
    return false;
  });
  // The statement fails once its table is gone.
  Outcome lost;
  ask(reader, &receiver, &lost, [](Records& records, QString*) {
    QSqlQuery(QSqlDatabase::database(records.connectionName()))
        .exec(QStringLiteral("ALTER TABLE candidate RENAME TO ailleurs"));
    return records.SearchCandidates(QString()).empty();
  });
  ASSERT_TRUE(Settle(reader));
  EXPECT_EQ(refused.error, QStringLiteral("refusé"));
  EXPECT_FALSE(lost.done);
  EXPECT_FALSE(lost.error.isEmpty());
}

// A receiver destroyed before its answer comes gets nothing, and a later
// read, which must come after, still does.
TEST_F(RecordsReaderTest, AnAnswerNeverReachesAReceiverAlreadyGone) {
  RecordsReader reader(records_->target());
  bool gone = false;
  auto receiver = std::make_unique<QObject>();
  reader.Read(
      receiver.get(), [](Records& records, QString*) { return records.SearchCandidates({}); },
      [&gone](const std::vector<Candidate>&) { gone = true; },
      [&gone](const QString&) { gone = true; });
  receiver.reset();
  QObject later;
  bool answered = false;
  reader.Read(
      &later, [](Records&, QString*) { return 1; }, [&answered](int) { answered = true; },
      [](const QString&) {});
  ASSERT_TRUE(testsupport::PumpUntil([&] { return answered; }, 20000));
  EXPECT_FALSE(gone);
}

// A read that never returns (a hung server) does not hold the close: the
// reader waits for it a bounded time, and its answer then goes nowhere.
TEST_F(RecordsReaderTest, ItsCloseWaitsABoundedTimeForAReadThatHangs) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto started = std::make_shared<std::atomic<bool>>(false);
  QObject receiver;
  bool answered = false;
  QElapsedTimer clock;
  {
    RecordsReader reader(records_->target());
    reader.Read(
        &receiver,
        [release, started](Records&, QString*) {
          *started = true;
          QElapsedTimer held;
          held.start();
          while (!*release && held.elapsed() < 30000) {
            QThread::msleep(5);  // the blocked database client
          }
          return true;
        },
        [&answered](bool) { answered = true; }, [](const QString&) {});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return started->load(); }, 20000));
    clock.start();
  }
  EXPECT_LT(clock.elapsed(), RecordsReader::kCloseWaitMs + 1000);
  EXPECT_GE(clock.elapsed(), RecordsReader::kCloseWaitMs - 100);
  *release = true;  // the server goes on: the left thread parks, answering nothing
  QCoreApplication::processEvents();
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace condora::console
