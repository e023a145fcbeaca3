// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "console/settings/ConsoleOptions.h"

namespace condora::console {

// The console's own settings, kept in one file of its user's configuration
// folder: the centre's stations, the centre's name and address for the
// reports, and how long sessions are kept.
struct ConsoleSettings {
  std::vector<StationAddress> stations;
  QString centreName;
  QString centreAddress;  // may hold several lines
  int purgeDays = 0;      // sessions older than this many days are purged; 0: kept for ever
  QString examiner;       // the last examiner's name, offered for the next session
  // The centre's examiner-link key file; empty: the plain link.
  QString examinerKeyFile;
  // This console instance, random, made once and kept: the owner of the
  // sessions it opens in records shared with other consoles.
  QString consoleId;
  friend bool operator==(const ConsoleSettings&, const ConsoleSettings&) = default;
};

// Where the console keeps its files. `environment` reads one variable
// (qEnvironmentVariable in the program, a table in tests).
using Environment = std::function<QString(const char* name)>;
Environment SystemEnvironment();

// The settings file: %APPDATA%\Condora\console.json on Windows,
// $XDG_CONFIG_HOME/condora/console.json (~/.config by default) elsewhere;
// empty when there is neither HOME nor an absolute XDG folder.
QString DefaultSettingsPath(const Environment& environment);
// The SQLite records: %LOCALAPPDATA%\Condora\records.sqlite on Windows,
// $XDG_DATA_HOME/condora/records.sqlite (~/.local/share by default) elsewhere;
// empty likewise.
QString DefaultDatabasePath(const Environment& environment);

// The outcome of reading the settings file.
struct LoadedSettings {
  ConsoleSettings settings;  // the defaults when the file is missing or unreadable
  QString error;             // in French; empty when the file was read or is missing
  // The bytes of a damaged file, for the copy kept aside; empty otherwise.
  QByteArray damagedBytes;
  // One line for standard error when the file was not read at all (not a
  // regular file, or larger than kMaxSettingsSize): the defaults hold.
  QString notice;
};

// A settings file larger than this is not read.
inline constexpr qint64 kMaxSettingsSize = 1024 * 1024;

// Why the console has nowhere to keep its files (no HOME and no absolute
// XDG folder, where the options need them), in French; empty when it has.
QString MissingFolders(const ConsoleOptions& options, const Environment& environment);

// Reads the settings file. A missing file gives the defaults and no error; a
// damaged one gives the defaults and says why (the file is left as it is).
// Only a regular file (or a link to one) is read, without blocking.
LoadedSettings LoadConsoleSettings(const QString& path);

// Keeps the bytes of a damaged settings file aside at `path`, readable by
// its owner alone.
bool KeepDamagedCopy(const QString& path, const QByteArray& bytes, QString* error);

// Writes the settings file by atomic replace (the old file stays whole until
// the new one is on disk), creating its folder; the reason in French on
// failure.
bool SaveConsoleSettings(const QString& path, const ConsoleSettings& settings, QString* error);

// Checks a settings value set by the examiner; the reason in French when it
// cannot be kept (an empty or doubled station name, a port out of range, a
// negative number of days).
bool ValidateConsoleSettings(const ConsoleSettings& settings, QString* error);

}  // namespace condora::console
