// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The station killed while it saves its settings, a hundred times: the file
// is always whole, each key either its old or its new value, written in
// order.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include "settings/IniFile.h"
#include "settings/SaveKillValues.h"
#include "settings/StationSettings.h"

namespace condora {
namespace {

TEST(SaveKillTest, AKilledSaveLeavesTheOldOrTheNewValueOfEveryKey) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("param.ini"));
  QRandomGenerator random(20261220);
  const StationSettingsTexts sets[2] = {SaveKillValues(0), SaveKillValues(1)};
  int torn = 0;  // kills that landed between two keys of one save
  for (int kill = 0; kill < 100; ++kill) {
    {
      IniFile whole(path);
      SaveStationSettings(whole, sets[0]);  // each round starts from a whole save
    }
    // That save removed what the killed one left: the folder holds the
    // settings file alone.
    ASSERT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("param.ini")})
        << "after kill " << kill - 1;
    QProcess child;
    child.start(QStringLiteral(CONDORA_SAVE_KILL_CHILD), {path});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(child.waitForReadyRead(5000));
    QThread::usleep(random.bounded(200, 20000));  // let it save for a while
    child.kill();
    ASSERT_TRUE(child.waitForFinished(5000));

    const StationSettingsTexts read = LoadStationSettings(IniFile(path));
    // The file holds the keys of one set up to some key and of the other
    // after it: a save that stopped between two keys, never inside one.
    const int firstSet = read[0] == sets[0][0] ? 0 : 1;
    ASSERT_EQ(read[0], sets[firstSet][0]) << "kill " << kill;
    int i = 0;
    while (i < kSettingCount && read[std::size_t(i)] == sets[firstSet][std::size_t(i)]) {
      ++i;
    }
    torn += i < kSettingCount;
    for (; i < kSettingCount; ++i) {
      ASSERT_EQ(read[std::size_t(i)], sets[1 - firstSet][std::size_t(i)])
          << "kill " << kill << ", key " << i;
    }
  }
  RecordProperty("torn_saves", torn);
}

}  // namespace
}  // namespace condora
