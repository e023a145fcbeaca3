#include "app/AdminCode.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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

TEST(AdminCodeTest, OnlyFourDigitsAreWellFormed) {
  EXPECT_TRUE(AdminCode::IsWellFormed(QStringLiteral("0042")));
  for (const char* bad : {"", "123", "12345", "12a4", " 123", "１２３４"}) {
    EXPECT_FALSE(AdminCode::IsWellFormed(QString::fromUtf8(bad))) << bad;
  }
}

}  // namespace
}  // namespace condora
