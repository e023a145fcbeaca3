// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace condora::console {

// A station as the console reaches it: its name in the centre, its address
// (a host name or an IPv4 or IPv6 address) and its examiner-link port.
struct StationAddress {
  QString name;
  QString host;
  int port = 0;
  friend bool operator==(const StationAddress&, const StationAddress&) = default;
};

// Reads "NAME=HOST:PORT" ("Poste 1=192.168.1.20:1233", "B=[::1]:1233");
// nothing, with the reason in French in `error`, when it is not one.
std::optional<StationAddress> ParseStationOption(const QString& text, QString* error);

// The command line of condora-console.
struct ConsoleOptions {
  std::vector<StationAddress> stations;  // --station, in order, added for this run
  QString database;                      // --database: a SQLite file or a postgresql:// URL
  bool help = false;                     // --help
  // --export-csv DIR [--from DATE --to DATE]: writes the records as CSV files
  // and ends.
  QString exportCsvDir;
  std::optional<QDate> from, to;
  // --export-norms FILE.csv: writes the quantiles of the centre's local norms
  // and ends.
  QString exportNormsFile;
  // --csv-point: the CSV files with commas and a decimal point, for
  // scripts, instead of the semicolons and decimal commas a French
  // spreadsheet opens.
  bool csvPoint = false;
  // --report SESSION FILE.pdf: writes a session's report and ends.
  std::optional<qint64> reportSession;
  QString reportFile;
  // --examiner-key FILE: the centre's examiner-link key for this run.
  QString examinerKeyFile;
  // --new-examiner-key FILE: writes a new key there and ends.
  QString newExaminerKeyFile;
  // --export-journal FILE.csv [--from DATE --to DATE]: writes the journal of
  // what was done to the records, and ends.
  QString exportJournalFile;
  // --export-candidate FILE_NUMBER DIR: writes everything the centre holds
  // on one candidate into DIR, and ends.
  QString exportCandidateNumber;
  QString exportCandidateDir;
  // --erase-candidate FILE_NUMBER --yes: erases one candidate and all that
  // is held on them, and ends; --yes says it was meant.
  QString eraseCandidateNumber;
  bool yes = false;
  // Whether the options ask for one batch command, run without windows.
  bool batch() const {
    return !exportCsvDir.isEmpty() || reportSession.has_value() || !exportJournalFile.isEmpty() ||
           !exportCandidateNumber.isEmpty() || !eraseCandidateNumber.isEmpty();
  }
};

// The outcome of reading the command line: the options, or the one line that
// tells what is wrong (the program then ends with exit status 2).
struct ParsedOptions {
  std::optional<ConsoleOptions> options;
  QString error;
};

// Reads the arguments after the program's name.
ParsedOptions ParseConsoleOptions(const QStringList& arguments);

// The text of --help, listing every option.
QString ConsoleHelpText();

// The exit status for a bad command line.
inline constexpr int kBadOptionsExitStatus = 2;

}  // namespace condora::console
