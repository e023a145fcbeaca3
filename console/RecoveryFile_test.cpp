// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/RecoveryFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "console/norms/TestRecords.h"

namespace condora::console {
namespace {

// Records on a SQLite file, with one open session, and the recovery file
// beside them.
class RecoveryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    stored_ = TestRecords::Make(DatabaseTarget::Kind::kSqlite);
    ASSERT_TRUE(stored_);
    records_ = &stored_->records();
    path_ = RecoveryPath(records_->target(), folder_.path());
    QString error;
    Candidate c;
    c.surname = QStringLiteral("Moreau");
    c.firstName = QStringLiteral("Léa");
    c.birthDate = QDate(1988, 2, 3);
    c.fileNumber = QStringLiteral("R-1");
    const std::optional<qint64> candidate = records_->AddCandidate(c, &error);
    ASSERT_TRUE(candidate) << error.toStdString();
    Session s;
    s.candidateId = *candidate;
    s.examiner = QStringLiteral("M. Durand");
    s.stationName = QStringLiteral("Poste 1");
    s.openedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    const std::optional<qint64> session = records_->OpenSession(s, &error);
    ASSERT_TRUE(session) << error.toStdString();
    session_ = *session;
  }

  RecordWrite Raw(RawEntry::Direction direction, const QByteArray& bytes, std::int64_t atMs,
                  const QString& key = QString()) const {
    RecordWrite w;
    w.kind = RecordWrite::Kind::kRaw;
    w.raw.stationName = QStringLiteral("Poste 1");
    w.raw.stationAddress = QStringLiteral("192.168.1.20:1233");
    w.raw.sessionId = session_;
    w.raw.direction = direction;
    w.raw.atMs = atMs;
    w.raw.bytes = bytes;
    w.raw.key = key;
    return w;
  }

  QTemporaryDir folder_;
  std::unique_ptr<TestRecords> stored_;
  Records* records_ = nullptr;
  QString path_;
  qint64 session_ = 0;
};

// Every field of every kind of write comes back as it was kept: the
// command words the console sent stay sent, the station's bytes received,
// with their stations, times and sessions; the remarks and the close land
// in their place; the session is rebuilt once; the file goes.
TEST_F(RecoveryFileTest, AReplayPutsBackEachWriteAsItWasKept) {
  RecordWrite remarks;
  remarks.kind = RecordWrite::Kind::kRemarks;
  remarks.sessionId = session_;
  remarks.remarks = QStringLiteral("Lunettes portées ; « calme »");
  RecordWrite close;
  close.kind = RecordWrite::Kind::kClose;
  close.sessionId = session_;
  close.atMs = QDateTime(QDate(2026, 12, 1), QTime(9, 40), Qt::UTC).toMSecsSinceEpoch();
  RecordWrite run;
  run.kind = RecordWrite::Kind::kRun;
  run.sessionId = session_;
  run.number = 1;
  QString error;
  // Kept over two closes: the second adds to the first.
  ASSERT_TRUE(AppendToRecoveryFile(
      path_,
      {Raw(RawEntry::Direction::kSent, "gochronoscope1", 1000, QStringLiteral("k.1")),
       Raw(RawEntry::Direction::kReceived, "chrononext;1/17;Voyant;", 1250)},
      &error))
      << error.toStdString();
  ASSERT_TRUE(AppendToRecoveryFile(
      path_,
      {Raw(RawEntry::Direction::kReceived, QByteArray("\0\xff;", 3), 1300), run, remarks, close},
      &error))
      << error.toStdString();

  const std::optional<Replayed> replayed = ReplayRecoveryFile(*records_, path_, &error);
  ASSERT_TRUE(replayed) << error.toStdString();
  EXPECT_EQ(replayed->rawEntries, 3);
  EXPECT_EQ(replayed->sessionsRebuilt, 1);
  EXPECT_FALSE(QFile::exists(path_));

  const std::vector<RawEntry> log = records_->RawLogOfSession(session_);
  ASSERT_EQ(log.size(), 3u);
  const RawEntry::Direction directions[] = {
      RawEntry::Direction::kSent, RawEntry::Direction::kReceived, RawEntry::Direction::kReceived};
  const QByteArray bytes[] = {"gochronoscope1", "chrononext;1/17;Voyant;",
                              QByteArray("\0\xff;", 3)};
  const std::int64_t times[] = {1000, 1250, 1300};
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].direction, directions[i]);
    EXPECT_EQ(log[i].bytes, bytes[i]);
    EXPECT_EQ(log[i].atMs, times[i]);
    EXPECT_EQ(log[i].stationName, QStringLiteral("Poste 1"));
    EXPECT_EQ(log[i].stationAddress, QStringLiteral("192.168.1.20:1233"));
    EXPECT_EQ(log[i].sessionId, session_);
  }
  const std::optional<Session> session = records_->FindSession(session_);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->remarks, remarks.remarks);
  EXPECT_EQ(session->closedAt.toMSecsSinceEpoch(), close.atMs);

  // No file: nothing to do.
  const std::optional<Replayed> again = ReplayRecoveryFile(*records_, path_, &error);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rawEntries, 0);
}

// A file that is not one, or one cut short, is left as it was with the
// reason, and nothing of it lands.
TEST_F(RecoveryFileTest, ADamagedFileIsLeftAsItWas) {
  QString error;
  ASSERT_TRUE(
      AppendToRecoveryFile(path_, {Raw(RawEntry::Direction::kReceived, "vcm;1;", 5)}, &error));
  QFile file(path_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  file.close();
  for (const QByteArray& content : {whole.left(whole.size() - 3), QByteArray("autre chose")}) {
    SCOPED_TRACE(content.toStdString());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    error.clear();
    EXPECT_FALSE(ReplayRecoveryFile(*records_, path_, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("laissé tel quel"))) << error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    file.close();
    EXPECT_TRUE(records_->RawLogOfSession(session_).empty());
  }
}

}  // namespace
}  // namespace condora::console
