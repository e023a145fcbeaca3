// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/RecordsWriter.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "console/norms/TestRecords.h"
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

}  // namespace
}  // namespace condora::console
