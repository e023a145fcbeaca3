// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <optional>

namespace condora::console {

// Where the records are: a SQLite file (the default) or a PostgreSQL database
// that the consoles of a centre share.
struct DatabaseTarget {
  enum class Kind { kSqlite, kPostgres };
  Kind kind = Kind::kSqlite;
  QString path;  // SQLite
  // PostgreSQL: the password is never here; libpq takes it from the user's
  // password file (~/.pgpass, PGPASSFILE) or service file.
  QString host;
  int port = 0;  // 0: libpq's default
  QString databaseName;
  QString user;     // empty: libpq's default
  QString service;  // ?service=NAME, from the service file

  // Reads "--database": a postgresql:// (or postgres://) URL, or a file path.
  // A URL that carries a password is refused: it would sit on the command
  // line and in the process list.
  static std::optional<DatabaseTarget> Parse(const QString& text, QString* error);
  static DatabaseTarget Sqlite(const QString& path);
  // For messages and logs: the file, or "postgresql://user@host:port/base",
  // never a password.
  QString Describe() const;
};

}  // namespace condora::console
