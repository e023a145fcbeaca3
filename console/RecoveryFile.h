// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "console/Records.h"

namespace condora::console {

// Where writes that the records could not take at close are kept until the
// next start: beside a SQLite file, or, for a shared PostgreSQL database, in
// the user's data folder under a name that tells one database from another.
QString RecoveryPath(const DatabaseTarget& target, const QString& dataFolder);

// Adds `writes` to the recovery file at `path` (made readable by its user
// only), durably: the file is replaced whole, so it holds everything or
// stays as it was. The raw log entries are kept as they came; a derived run
// is kept as the name of its session, whose runs the next start rebuilds
// from the raw log.
bool AppendToRecoveryFile(const QString& path, const std::vector<RecordWrite>& writes,
                          QString* error);

// What a replay put back.
struct Replayed {
  int rawEntries = 0;
  int sessionsRebuilt = 0;
};

// Writes what the recovery file at `path` holds into `records` (the raw log
// in one transaction, then the sessions it touches rebuilt), then removes
// the file. An entry whose key the raw log holds already (its write landed
// after all, after the close gave up on it) is not added again. Nothing when there is no file; an
// error leaves the file as it was, with the reason in French.
std::optional<Replayed> ReplayRecoveryFile(Records& records, const QString& path, QString* error);

}  // namespace condora::console
