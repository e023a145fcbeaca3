// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Saves the station settings over and over, alternating two sets of values,
// until it is killed: the other side of the kill-during-save test.
//   settings_save_kill_child FILE

#include <QCoreApplication>

#include <cstdio>

#include "settings/IniFile.h"
#include "settings/SaveKillValues.h"
#include "settings/StationSettings.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: settings_save_kill_child FILE\n");
    return 2;
  }
  condora::IniFile file(QString::fromLocal8Bit(argv[1]));
  std::puts("saving");
  std::fflush(stdout);
  for (long round = 0;; ++round) {
    condora::SaveStationSettings(file, condora::SaveKillValues(round % 2 == 0 ? 1 : 0));
  }
}
