// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/settings/ConsoleSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "testsupport/Files.h"

namespace condora::console {
namespace {

// Checks where the settings and records are placed, and how the settings file is saved, read back
// and refused. Table() stands in for the process environment, so the path tests depend on no real
// variable. The other tests work in a temporary folder and compare bytes on disk as well as loaded
// values, because a refused save or a damaged file must leave what was there unchanged. What POSIX
// alone offers, such as FIFOs, devices and permission bits, is skipped on Windows.
Environment Table(const std::map<std::string, QString>& values) {
  // The map is captured by copy: callers pass a temporary, which is gone before the returned
  // function is called.
  return [values](const char* name) {
    const auto it = values.find(name);
    return it == values.end() ? QString() : it->second;
  };
}

TEST(ConsoleSettings, FilesFollowTheUsersFolders) {
#ifdef Q_OS_WIN
  const Environment env = Table({{"APPDATA", "C:\\Users\\a\\AppData\\Roaming"},
                                 {"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"}});
  // The variables hold backslashes while the expected paths have forward slashes, the form Qt uses
  // on every platform.
  EXPECT_EQ(DefaultSettingsPath(env), "C:/Users/a/AppData/Roaming/Condora/console.json");
  EXPECT_EQ(DefaultDatabasePath(env), "C:/Users/a/AppData/Local/Condora/records.sqlite");
#else
  EXPECT_EQ(DefaultSettingsPath(Table({{"HOME", "/home/a"}})),
            QStringLiteral("/home/a/.config/condora/console.json"));
  EXPECT_EQ(DefaultDatabasePath(Table({{"HOME", "/home/a"}})),
            QStringLiteral("/home/a/.local/share/condora/records.sqlite"));
  const Environment xdg =
      Table({{"HOME", "/home/a"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}});
  // HOME is set as well, so this shows that an absolute XDG folder wins over the default below the
  // home folder.
  EXPECT_EQ(DefaultSettingsPath(xdg), QStringLiteral("/cfg/condora/console.json"));
  EXPECT_EQ(DefaultDatabasePath(xdg), QStringLiteral("/data/condora/records.sqlite"));
  // A relative XDG folder is ignored, as the XDG rules say.
  EXPECT_EQ(DefaultSettingsPath(Table({{"HOME", "/home/a"}, {"XDG_CONFIG_HOME", "cfg"}})),
            QStringLiteral("/home/a/.config/condora/console.json"));
  // With no HOME the console has no folder at all, never the root's.
  EXPECT_EQ(DefaultSettingsPath(Table({{"XDG_CONFIG_HOME", "cfg"}})), QString());
  EXPECT_EQ(DefaultDatabasePath(Table({})), QString());
  // An absolute XDG folder is enough by itself; HOME is needed only for the fallback.
  EXPECT_EQ(DefaultDatabasePath(Table({{"XDG_DATA_HOME", "/data"}})),
            QStringLiteral("/data/condora/records.sqlite"));
#endif
}

TEST(ConsoleSettings, SavedAndReadBack) {
  QTemporaryDir dir;
  // Neither "new" nor "folder" exists yet, so the first load meets a missing file and the save has
  // to create both levels.
  const QString path = dir.filePath(QStringLiteral("new/folder/console.json"));
  EXPECT_EQ(LoadConsoleSettings(path).settings, ConsoleSettings{}) << "missing: the defaults";
  EXPECT_TRUE(LoadConsoleSettings(path).error.isEmpty());
  ConsoleSettings s;
  // Values that test the JSON text itself: quotation marks outside ASCII, an address full of
  // colons and, below, a line break within a string.
  s.stations = {{QStringLiteral("Poste 1"), QStringLiteral("192.168.1.20"), 1233},
                {QStringLiteral("Salle B « 2 »"), QStringLiteral("fe80::1"), 4000}};
  s.centreName = QStringLiteral("Centre d'examen de Lyon");
  s.centreAddress = QStringLiteral("12 rue de la Gare\n69000 Lyon");
  s.purgeDays = 365;
  QString error;
  ASSERT_TRUE(SaveConsoleSettings(path, s, &error)) << error.toStdString();
  const LoadedSettings loaded = LoadConsoleSettings(path);
  EXPECT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
  // The defaulted operator== compares every field, so a setting given a value above must be both
  // written and read under the same key for this to hold.
  EXPECT_EQ(loaded.settings, s);
}

// A damaged file gives the defaults and says so; a refused save keeps the
// file that was there.
TEST(ConsoleSettings, BadFilesAndRefusedSaves) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("console.json"));
  ConsoleSettings good;
  good.centreName = QStringLiteral("Centre");
  QString error;
  ASSERT_TRUE(SaveConsoleSettings(path, good, &error));
  // Kept to show, after the three refused saves, that not one byte of the file has changed.
  const QByteArray before = testsupport::ReadBytes(path);

  ConsoleSettings bad = good;
  // Each station is valid alone; only the repeated name is at fault, and the message must quote
  // it.
  bad.stations = {{QStringLiteral("A"), QStringLiteral("h"), 1}, {QStringLiteral("A"), "k", 2}};
  EXPECT_FALSE(SaveConsoleSettings(path, bad, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("« A »"))) << error.toStdString();
  // 70000 lies above 65535, the highest port. The later cases clear the stations first, so that
  // the negative number of days is the only fault left.
  bad.stations = {{QStringLiteral("A"), QStringLiteral("h"), 70000}};
  EXPECT_FALSE(SaveConsoleSettings(path, bad, &error));
  bad.stations.clear();
  bad.purgeDays = -1;
  EXPECT_FALSE(SaveConsoleSettings(path, bad, &error));
  EXPECT_EQ(testsupport::ReadBytes(path), before);

  // One content for each stage that can refuse a file: the parser, the test for an object at the
  // top, and the validation of a station with an empty name.
  for (const QByteArray& content :
       {QByteArray("not json"), QByteArray("[1, 2]"),
        QByteArray(R"({"stations": [{"name": "", "address": "h", "port": 1}]})")}) {
    testsupport::WriteBytes(path, content);
    const LoadedSettings loaded = LoadConsoleSettings(path);
    EXPECT_EQ(loaded.settings, ConsoleSettings{}) << content.data();
    EXPECT_TRUE(loaded.error.contains(QStringLiteral("défaut"))) << content.data();
    // Loading must not repair or replace the file; keeping a copy is a separate call to
    // KeepDamagedCopy().
    EXPECT_EQ(testsupport::ReadBytes(path), content) << "left as it is";
  }
}

// Only a regular file, or a link to one, is read, and never more than a
// mebibyte of it: a FIFO would block the start-up, /dev/zero would never end.
// Neither gives an error box nor a copy, only one line and the defaults.
TEST(ConsoleSettings, OnlyARegularFileOfBoundedSizeIsRead) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "FIFOs and devices are POSIX things";
#else
  QTemporaryDir dir;
  ConsoleSettings good;
  good.centreName = QStringLiteral("Centre");
  const QString real = dir.filePath(QStringLiteral("real.json"));
  QString error;
  ASSERT_TRUE(SaveConsoleSettings(real, good, &error));
  const QString linked = dir.filePath(QStringLiteral("linked.json"));
  ASSERT_TRUE(QFile::link(real, linked));
  // The link is followed to a regular file and read as usual, so it is what a link leads to that
  // decides, not the link.
  EXPECT_EQ(LoadConsoleSettings(linked).settings, good);

  const QString fifo = dir.filePath(QStringLiteral("fifo.json"));
  // Qt has no call that makes a FIFO, hence the command. Nothing ever opens the other end, so a
  // plain blocking open for reading would hang the test here.
  ASSERT_EQ(QProcess::execute(QStringLiteral("mkfifo"), {fifo}), 0);
  const QString zero = dir.filePath(QStringLiteral("zero.json"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
  const QString large = dir.filePath(QStringLiteral("large.json"));
  {
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte past the bound, the smallest size that must be refused.
    ASSERT_TRUE(file.resize(kMaxSettingsSize + 1));  // sparse: nothing read
  }
  for (const QString& path : {fifo, zero, large}) {
    SCOPED_TRACE(path.toStdString());
    const LoadedSettings loaded = LoadConsoleSettings(path);
    EXPECT_EQ(loaded.settings, ConsoleSettings{});
    // These files fill only `notice`: with no error and no bytes there is nothing to show in a box
    // and nothing to copy. The notice must also stay on one line, as it is meant for standard
    // error.
    EXPECT_TRUE(loaded.error.isEmpty());
    EXPECT_TRUE(loaded.damagedBytes.isEmpty());
    EXPECT_FALSE(loaded.notice.isEmpty());
    EXPECT_FALSE(loaded.notice.contains(u'\n'));
  }
#endif
}

// The settings file and the copy of a damaged one are their owner's alone,
// and the copy holds the bytes that were read.
TEST(ConsoleSettings, TheFileAndItsCopyArePrivate) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "permission bits are POSIX things";
#else
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("console.json"));
  QString error;
  ASSERT_TRUE(SaveConsoleSettings(path, ConsoleSettings{}, &error));
  const auto kOwner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // Covers the read, write and execute bits of all four of Qt's groups: owner, user, group and
  // others.
  const auto kAll = QFileDevice::Permissions(0x7777);
  // Qt reports the current user's rights beside the owner's. Those two bits are masked out, so
  // that any right left over for the group or for others makes the comparison fail.
  EXPECT_EQ(QFile(path).permissions() & kAll & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            kOwner);
  testsupport::WriteBytes(path, "not json");
  const LoadedSettings loaded = LoadConsoleSettings(path);
  EXPECT_EQ(loaded.damagedBytes, QByteArray("not json"));
  const QString copy = path + QStringLiteral(".illisible");
  const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
  // The link's target gets contents of its own, so that writing through the link would show.
  testsupport::WriteBytes(elsewhere, "untouched");
  ASSERT_TRUE(QFile::link(elsewhere, copy));  // a link in its place is replaced
  // Takes the bytes from the load above rather than the file, so the copy is exactly what was
  // judged damaged.
  ASSERT_TRUE(KeepDamagedCopy(copy, loaded.damagedBytes, &error)) << error.toStdString();
  EXPECT_EQ(testsupport::ReadBytes(copy), QByteArray("not json"));
  EXPECT_FALSE(QFileInfo(copy).isSymLink());
  // The copy is now a regular file and the old target keeps its text: the link was removed, not
  // written through.
  EXPECT_EQ(testsupport::ReadBytes(elsewhere), QByteArray("untouched"));
  EXPECT_EQ(QFile(copy).permissions() & kAll & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            kOwner);
#endif
}

}  // namespace
}  // namespace condora::console
