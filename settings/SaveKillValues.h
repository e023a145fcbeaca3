// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include "settings/StationSettings.h"

namespace condora {

// The two sets of settings the kill-during-save test alternates between:
// every value differs between set 0 and set 1, and set 1 makes the file
// grow (longer values), so a torn write cannot pass for either. Keys read
// as integers hold integers in both.
inline StationSettingsTexts SaveKillValues(int set) {
  StationSettingsTexts texts;
  for (int i = 0; i < kSettingCount; ++i) {
    const bool integer = kStationSettings[std::size_t(i)].type == SettingKey::kInteger;
    if (set == 0) {
      texts[std::size_t(i)] = QString::number(i + 1);
    } else if (integer) {
      texts[std::size_t(i)] = QString::number(1000000 + i);
    } else {
      texts[std::size_t(i)] = QStringLiteral("%1-%2").arg(i + 1).arg(QString(40, u'x'));
    }
  }
  return texts;
}

}  // namespace condora
