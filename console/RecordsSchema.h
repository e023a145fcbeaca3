// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace condora::console {

// The schema of the records this program writes. An older one is migrated
// forward in one transaction; a newer one is refused and left untouched.
constexpr int kRecordsSchemaVersion = 8;

// The key a candidate is found by in a search: their names and file number
// without accents or case, kept in the records beside them.
QString CandidateSearchKey(const QString& surname, const QString& firstName,
                           const QString& fileNumber);

// Reads the schema version of the records at `where` without writing
// anything: 0 for an empty database; nothing, with a French message, for a
// database of another program, one that cannot be read, or one written by a
// newer console.
std::optional<int> ReadSchemaVersion(QSqlDatabase& db, const QString& where, QString* error);

// Takes the records from schema `version` to kRecordsSchemaVersion in one
// transaction: all of it, or nothing with a French message. On PostgreSQL,
// two consoles starting together migrate one after the other.
bool MigrateSchema(QSqlDatabase& db, bool sqlite, int version, const QString& where,
                   QString* error);

}  // namespace condora::console
