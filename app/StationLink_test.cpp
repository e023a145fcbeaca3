// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "app/StationLink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace condora {
namespace {

// Tests the link's start plan and the stored key path against real files in a temporary folder.
// Parsed puts a program name in front of each case's arguments and runs the real command line
// parser; the options then go to PlanExaminerLink. The fixture writes one generated key to a file
// before each test, so a plan can be compared with the key it should have read. If parsing fails,
// Parsed records the failure and carries on with default options.
StationOptions Parsed(QStringList args) {
  args.prepend(QStringLiteral("condora"));
  const ParsedCommandLine parsed = ParseCommandLine(args);
  EXPECT_TRUE(parsed.options) << parsed.output.toStdString();
  return parsed.options.value_or(StationOptions());
}

class StationLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so no test works with a missing
    // folder or key file.
    ASSERT_TRUE(dir_.isValid());
    keyFile_ = dir_.filePath(QStringLiteral("centre.key"));
    QString error;
    ASSERT_TRUE(WriteNewLinkKeyFile(keyFile_, key_, &error));
  }
  QTemporaryDir dir_;
  QString keyFile_;
  const LinkKey key_ = LinkKey::Generate();
};

// Beyond loopback the link needs the key, or the plain link asked for in so
// many words, which is then said at every start.
TEST_F(StationLinkTest, TheKeyOrPlainInSoManyWordsBeyondLoopback) {
  struct Case {
    QStringList args;
    QString stored;
    bool keyed;
    bool error;
    bool notice;
  };
  // Nothing creates this file. As the stored path beside a good --examiner-key it does no harm,
  // because the stored path is then not used; as the only path it must give an error.
  const QString other = dir_.filePath(QStringLiteral("missing.key"));
  const Case cases[] = {
      {{"--examiner-link"}, {}, false, false, false},
      {{"--examiner-link", "--examiner-key", keyFile_}, {}, true, false, false},
      {{"--examiner-link"}, keyFile_, true, false, false},
      {{"--examiner-link", "--examiner-key", keyFile_}, other, true, false, false},
      {{"--examiner-link", "--examiner-allow", "192.168.1.20"}, {}, false, true, false},
      {{"--examiner-link", "--examiner-allow", "0.0.0.0"}, {}, false, true, false},
      {{"--examiner-link", "--examiner-allow", "192.168.1.20", "--examiner-plain"},
       {},
       false,
       false,
       true},
      {{"--examiner-link", "--examiner-allow", "::", "--examiner-key", keyFile_},
       {},
       true,
       false,
       false},
      {{"--examiner-link", "--examiner-key", other}, {}, false, true, false},
      {{"--examiner-link"}, other, false, true, false},
      // The link off: nothing is read.
      {{"--examiner-key", other}, {}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString() + " / stored " + c.stored.toStdString());
    const LinkPlan plan = PlanExaminerLink(Parsed(c.args), c.stored);
    EXPECT_EQ(plan.key.has_value(), c.keyed);
    if (c.keyed) {
      EXPECT_EQ(*plan.key, key_);
    }
    EXPECT_EQ(!plan.error.isEmpty(), c.error) << plan.error.toStdString();
    EXPECT_EQ(!plan.notice.isEmpty(), c.notice) << plan.notice.toStdString();
    // main prints the error followed by one line end, so the text itself must hold none.
    EXPECT_FALSE(plan.error.contains(u'\n'));
  }
}

TEST_F(StationLinkTest, TheChosenKeyFileIsKeptBesideTheAdministratorCode) {
  const QString store = dir_.filePath(QStringLiteral("station.ini"));
  // The settings file does not exist yet, which must read as no choice.
  EXPECT_EQ(StoredLinkKeyFile(store), QString());
  ASSERT_TRUE(StoreLinkKeyFile(store, keyFile_));
  EXPECT_EQ(StoredLinkKeyFile(store), keyFile_);
  // Only its name: the key itself never goes into the settings.
  QFile file(store);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains(key_.secret().toHex()));
  file.close();
  // An empty path removes the entry, and the call still succeeds because a missing entry reads
  // back as empty.
  ASSERT_TRUE(StoreLinkKeyFile(store, QString()));
  EXPECT_EQ(StoredLinkKeyFile(store), QString());
  EXPECT_FALSE(StoreLinkKeyFile(dir_.filePath(QStringLiteral("no/folder/station.ini")), keyFile_));
}

}  // namespace
}  // namespace condora
