// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <array>

namespace condora {

class IniFile;

// The station settings: nineteen keys of the settings file, read and written
// in this order. Row k is the settings window's edit box Edit<k>.
struct SettingKey {
  enum Type { kText, kInteger };
  const char* section;
  const char* key;
  Type type;
  const char* defaultValue;  // as text; the integer keys' default is its number
};

inline constexpr int kSettingCount = 19;

// The address of the server pair's default: a private-network address.
inline constexpr char kDefaultServerAddress[] = "192.168.0.10";

// clang-format off
inline constexpr std::array<SettingKey, kSettingCount> kStationSettings = {{
    {"Serveur", "IP",      SettingKey::kText,    kDefaultServerAddress},
    {"Serveur", "port",    SettingKey::kInteger, "1855"},
    {"USB",     "COMPORT", SettingKey::kText,    "6"},
    {"POTAR",   "M1",      SettingKey::kInteger, "1"},
    {"POTAR",   "M2",      SettingKey::kText,    "2"},
    {"POTAR",   "V1",      SettingKey::kInteger, "3"},
    {"POTAR",   "V2",      SettingKey::kText,    "4"},
    {"BTN",     "P",       SettingKey::kInteger, "5"},
    {"BTN",     "M",       SettingKey::kText,    "6"},
    {"M1",      "Min",     SettingKey::kText,    "0"},
    {"M1",      "Max",     SettingKey::kText,    "0"},
    {"M2",      "Min",     SettingKey::kText,    "0"},
    {"M2",      "Max",     SettingKey::kText,    "0"},
    {"V1",      "Min",     SettingKey::kText,    "0"},
    {"V1",      "Max",     SettingKey::kText,    "0"},
    {"V2",      "Min",     SettingKey::kText,    "0"},
    {"V2",      "Max",     SettingKey::kText,    "0"},
    {"COEFF",   "L",       SettingKey::kText,    "0"},
    {"COEFF",   "V",       SettingKey::kText,    "0"},
}};
// clang-format on

// The settings as texts, one per key, in the order above.
using StationSettingsTexts = std::array<QString, kSettingCount>;

// Reads the nineteen keys, each with its type and default, from one reading
// of the file; an integer key comes back as decimal text (a stored 0x0A as
// "10", a non-integer as its default).
StationSettingsTexts LoadStationSettings(const IniFile& file);

// Writes the nineteen texts, each exactly as given, with one replacement of
// the file. A save that cannot be made throws IniFileError and writes
// nothing: a value the file cannot hold (a line break, a character outside
// its encoding, too long) is found first, with a message naming the field
// and the character; a refusal by the system says "Unable to write to".
void SaveStationSettings(IniFile& file, const StationSettingsTexts& texts);

}  // namespace condora
