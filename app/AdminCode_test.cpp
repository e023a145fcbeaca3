// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "app/AdminCode.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSettings>
#include <QTemporaryDir>

#include <optional>

#include "testsupport/Files.h"
#include "testsupport/Pump.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace condora {
namespace {

TEST(AdminCodeTest, WithNoCodeStoredEveryEntryIsRefused) {
  QTemporaryDir dir;
  AdminCode code(dir.filePath(QStringLiteral("station.ini")));
  EXPECT_FALSE(code.IsSet());
  for (const char* typed : {"0", "", "0000", "1234"}) {
    EXPECT_FALSE(code.Matches(QString::fromLatin1(typed))) << typed;
  }
}

TEST(AdminCodeTest, MatchesExactlyAndIsNeverStoredInTheClear) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("condora/station.ini"));
  AdminCode code(path);
  ASSERT_TRUE(code.Store(QStringLiteral("4821")));
  EXPECT_TRUE(code.Matches(QStringLiteral("4821")));
  for (const char* typed : {" 4821", "4821 ", "482", "48210", "0", "1284"}) {
    EXPECT_FALSE(code.Matches(QString::fromLatin1(typed))) << typed;
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("4821"));
}

// The hash of four digits falls to an offline search in minutes: its folder
// and file are for their owner alone, whatever the umask, and a file left
// readable by an earlier version is closed again.
TEST(AdminCodeTest, FolderAndFileArePrivate) {
#ifdef Q_OS_UNIX
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("condora"));
  const QString path = folder + QStringLiteral("/station.ini");
  const mode_t before = ::umask(0);
  AdminCode code(path);
  const bool stored = code.Store(QStringLiteral("4821"));
  ::umask(before);
  ASSERT_TRUE(stored);
  const auto mode = [](const QString& p) {
    struct stat status {};
    ::stat(QFile::encodeName(p).constData(), &status);
    return status.st_mode & 07777;
  };
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(path), 0600u);

  ::chmod(QFile::encodeName(path).constData(), 0644);
  ::chmod(QFile::encodeName(folder).constData(), 0755);
  ASSERT_TRUE(code.Store(QStringLiteral("1357")));
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(path), 0600u);
#else
  GTEST_SKIP() << "the user's profile folder is private to the user already";
#endif
}

// An old file with lines the reader cannot make sense of: the new code is
// stored, and the store says so.
TEST(AdminCodeTest, StoreOverAMalformedFileSucceeds) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("station.ini"));
  testsupport::WriteBytes(path, "[admin\nhash=1\n");
  AdminCode code(path);
  EXPECT_TRUE(code.Store(QStringLiteral("4821")));
  EXPECT_TRUE(code.Matches(QStringLiteral("4821")));
}

// Only the iteration count and hash length this program writes are taken: a
// file asking for 24 million iterations would freeze every attempt.
TEST(AdminCodeTest, OnlyTheProgramsOwnParametersAreAccepted) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("station.ini"));
  AdminCode code(path);
  ASSERT_TRUE(code.Store(QStringLiteral("4821")));
  const QSettings settings(path, QSettings::IniFormat);
  const QString hash = settings.value(QStringLiteral("admin/hash")).toString();
  const QString iterations = settings.value(QStringLiteral("admin/iterations")).toString();
  const struct {
    const char* key;
    QString value;
  } changes[] = {
      {"admin/iterations", QStringLiteral("24000000")},
      {"admin/iterations", QStringLiteral("1")},
      {"admin/iterations", QStringLiteral("120000x")},
      {"admin/hash", hash.left(20)},
  };
  for (const auto& change : changes) {
    {
      QSettings edit(path, QSettings::IniFormat);
      edit.setValue(QStringLiteral("admin/hash"), hash);
      edit.setValue(QStringLiteral("admin/iterations"), iterations);
      edit.setValue(QString::fromLatin1(change.key), change.value);
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(code.Matches(QStringLiteral("4821")))
        << change.key << "=" << change.value.toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
  }
}

// The comparison runs beside the caller's thread: the call returns before
// the answer, which comes through the event loop.
TEST(AdminCodeTest, MatchesLaterAnswersThroughTheEventLoop) {
  QTemporaryDir dir;
  AdminCode code(dir.filePath(QStringLiteral("station.ini")));
  ASSERT_TRUE(code.Store(QStringLiteral("4821")));
  QObject context;
  for (const bool right : {true, false}) {
    std::optional<bool> answer;
    code.MatchesLater(right ? QStringLiteral("4821") : QStringLiteral("4822"), &context,
                      [&](bool matches) { answer = matches; });
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return answer.has_value(); }, 20000));
    EXPECT_EQ(*answer, right);
  }
}

// After three wrong codes in a row, each further attempt waits twice as long
// as the last: 2 s, 4 s, 8 s ... up to 5 minutes; a right code resets it.
TEST(AttemptThrottleTest, WaitsDoubleAfterThreeFailures) {
  AttemptThrottle throttle;
  std::int64_t now = 1000;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(throttle.RemainingMs(now), 0);
    throttle.Failed(now);
  }
  const std::int64_t expected[] = {2000,  4000,   8000,   16000,  32000,
                                   64000, 128000, 256000, 300000, 300000};
  for (const std::int64_t wait : expected) {
    EXPECT_EQ(throttle.RemainingMs(now), wait);
    EXPECT_EQ(throttle.RemainingMs(now + wait - 1), 1);
    now += wait;
    EXPECT_EQ(throttle.RemainingMs(now), 0);
    throttle.Failed(now);
  }
  throttle.Succeeded();
  EXPECT_EQ(throttle.RemainingMs(now), 0);
  throttle.Failed(now);
  EXPECT_EQ(throttle.RemainingMs(now), 0);
}

TEST(AdminCodeTest, OnlyFourDigitsAreWellFormed) {
  EXPECT_TRUE(AdminCode::IsWellFormed(QStringLiteral("0042")));
  for (const char* bad : {"", "123", "12345", "12a4", " 123", "１２３４"}) {
    EXPECT_FALSE(AdminCode::IsWellFormed(QString::fromUtf8(bad))) << bad;
  }
}

}  // namespace
}  // namespace condora
