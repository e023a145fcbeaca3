// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "console/records/Records.h"

namespace condora::console {

// Where writes that the records could not take at close are kept until the
// next start: beside a SQLite file, or, for a shared PostgreSQL database, in
// the user's data folder under a name that tells one database from another.
QString RecoveryPath(const DatabaseTarget& target, const QString& dataFolder);

// Every place a recovery file of `target` may be, the first one first: the
// one above, then, for when its disk is full or cannot be written, one in
// the data folder (for a SQLite file) and one in the system's temporary
// folder, under names made from the records' address.
QStringList RecoveryPlaces(const DatabaseTarget& target, const QString& dataFolder,
                           const QString& tempFolder);

// The largest recovery file that is read: far more than one close can
// leave (the writer holds at most a few tens of MiB), so a larger one is
// not this console's.
constexpr std::int64_t kMaxRecoveryFileBytes = std::int64_t{256} * 1024 * 1024;

// Keeps `writes` in a recovery file of its own at `place`, readable by its
// user only, durably: written whole under a passing name, then given its
// own. A file already there is never added to nor replaced: the new one is
// "place" when that name is free, else "place.N", numbered after every one
// there, so that they replay in the order they were written. The raw log
// entries are kept as they came; a derived run is kept as the name of its
// session, whose runs the next start rebuilds from the raw log. The file
// written in `written`; false with the reason when it could not be.
bool KeepInRecoveryFile(const QString& place, const std::vector<RecordWrite>& writes,
                        QString* written, QString* error);

// What a replay did.
struct Replayed {
  int files = 0;
  int rawEntries = 0;
  int sessionsRebuilt = 0;
  // What was not replayed, one French sentence per file saying why and
  // where it is now; empty when everything there was replayed.
  QStringList notReplayed;
  // Of those, the files still waiting under their name, to be replayed by
  // a later start (the records refused them, or they are not private).
  int filesWaiting = 0;
};

// Writes the recovery files at `place` ("place", then "place.N" in order)
// into `records`, each in one transaction with the sessions it touches
// rebuilt, then removes it. An entry whose key the raw log holds already
// (its write landed after all, after the close gave up on it) is not added
// again. A file is read only when it is a regular file (a link to one is
// followed) of at most kMaxRecoveryFileBytes, owned by the user, readable
// by them alone, and read in pieces. A damaged one is put aside under
// ".illisible" and said; one the records refuse is kept, with those after
// it, for the next start.
Replayed ReplayRecoveryFiles(Records& records, const QString& place);
// The same at each of `places`, in order, added up.
Replayed ReplayRecoveryFiles(Records& records, const QStringList& places);

// For a command without windows (an export, a report): replays the
// recovery files of `records` first, as a start with windows does, so that
// what waits in them is counted. False when one could not be, with what
// waits and why in `error`: the command then gives no result.
bool ReplayBeforeCommand(Records& records, const QString& dataFolder, QString* error);

}  // namespace condora::console
