// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace condora {

// The station's command-line options.
struct StationOptions {
  QString settingsPath;         // the station settings file
  bool examinerLink = false;    // listen for an examiner console
  quint16 examinerPort = 1233;  // 0: a free port, printed on standard error
  // Console addresses accepted: the machine itself unless told otherwise.
  std::vector<QHostAddress> examinerAllow{QHostAddress(QHostAddress::LocalHost),
                                          QHostAddress(QHostAddress::LocalHostIPv6)};
  // The centre's key file (--examiner-key); empty: the one of the station's
  // own settings, if any.
  QString examinerKeyFile;
  // Listen beyond loopback without a key, everything in clear.
  bool examinerPlain = false;
  bool setAdminCode = false;   // read a new administrator code from stdin
  bool timingPriority = true;  // ask the system for timing priority during runs
};

// Whether the user's configuration folder is known (on POSIX systems, from
// HOME or XDG_CONFIG_HOME); the station's own files live there.
bool HasConfigurationFolder();

// The settings file used when --settings is not given.
QString DefaultSettingsPath();

// What parsing the command line decided.
struct ParsedCommandLine {
  std::optional<StationOptions> options;  // set: start the station
  int exitCode = 0;                       // otherwise: exit with this code
  QString output;                         // ... after printing this
  bool outputIsError = false;             // on standard error (else out)
};

ParsedCommandLine ParseCommandLine(const QStringList& arguments);

// The text of --help.
QString HelpText();

}  // namespace condora
