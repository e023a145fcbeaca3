// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/ReportCommands.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "console/ConsoleSettings.h"
#include "console/Records.h"
#include "console/RecoveryFile.h"
#include "console/norms/NormsNotes.h"
#include "console/report/CandidateFile.h"
#include "console/report/Csv.h"
#include "console/report/JournalExport.h"
#include "console/report/ReportPrinter.h"
#include "console/report/SessionSource.h"

namespace condora::report {

namespace {

// Runs the console's batch commands, from the options to an exit status, without opening a window.
// RunReportCommand sets up the Qt application, then Run opens the records, replays what was kept
// for them, names the actor for the journal and picks the command. The journal export, the
// candidate's file and the erasure each end the command, while a CSV export and a session report
// can both run in one call. Failures pass back a French message through an error string, which
// Fail prints to stderr before giving status 1; the paths of written files go to stdout for
// scripts to read.
int Fail(const QString& message) {
  std::fprintf(stderr, "condora-console : %s\n", message.toLocal8Bit().constData());
  return 1;
}

std::unique_ptr<console::Records> OpenRecords(const console::ConsoleOptions& options,
                                              QString* error) {
  console::DatabaseTarget target =
      console::DatabaseTarget::Sqlite(console::DefaultDatabasePath(console::SystemEnvironment()));
  // A target that does not parse ends the command instead of falling back on the default database,
  // so a mistyped option cannot export from or erase in other records than those meant.
  if (!options.database.isEmpty()) {
    std::optional<console::DatabaseTarget> given =
        console::DatabaseTarget::Parse(options.database, error);
    if (!given) {
      return nullptr;
    }
    target = *given;
  }
  return console::Records::Open(target, error);
}

// The candidate with this file number, or nothing with the reason.
std::optional<console::Candidate> CandidateByFileNumber(const console::Records& records,
                                                        const QString& fileNumber, QString* error) {
  // Whatever the search returns, a candidate counts when the whole file number is equal, case
  // included. EraseCandidate deletes what is found here, so a near match must not pass.
  for (const console::Candidate& c : records.SearchCandidates(fileNumber)) {
    if (c.fileNumber == fileNumber) {
      return c;
    }
  }
  // A failed read and an unknown number both end the loop without a match. The read error is asked
  // for here, and takes precedence, so that a database failure is not reported as a missing
  // candidate.
  const QString failed = records.TakeReadError();
  *error = failed.isEmpty()
               ? QStringLiteral("aucun candidat n’a le numéro de dossier « %1 »").arg(fileNumber)
               : failed;
  return std::nullopt;
}

void Print(const QString& path) {
  std::printf("%s\n", QDir::toNativeSeparators(path).toLocal8Bit().constData());
}

int ExportJournal(console::Records& records, const console::ConsoleOptions& options) {
  QString error;
  console::JournalFilter filter;
  filter.from = options.from;
  filter.to = options.to;
  // The rows are read before the export is recorded, so the file does not hold the entry of its
  // own export.
  std::optional<std::vector<console::JournalRow>> rows = records.Journal(filter, &error);
  if (!rows) {
    return Fail(error);
  }
  // The entry comes first and the || stops at the first failure: if it cannot be recorded, no file
  // is written. If the writing then fails, nothing here takes the entry back.
  if (!records.RecordAction(
          console::MakeJournalEntry(console::JournalAction::kJournalExported, 0, 0,
                                    QStringLiteral("%1 ligne(s)").arg(rows->size())),
          &error) ||
      !WritePrivateFile(options.exportJournalFile, JournalCsv(*rows), &error)) {
    return Fail(error);
  }
  Print(options.exportJournalFile);
  return 0;
}

int ExportCandidateFile(console::Records& records, const console::ConsoleOptions& options,
                        const CentreInfo& centre) {
  QString error;
  // Each of the three steps runs if the one before gave a value, so the first failure leaves its
  // reason in error and the single test below reports it.
  const std::optional<console::Candidate> candidate =
      CandidateByFileNumber(records, options.exportCandidateNumber, &error);
  std::optional<CandidateFile> started =
      candidate ? StartCandidateFile(records, candidate->id, options.exportCandidateDir, &error)
                : std::nullopt;
  // The started file is moved into the finishing step and must not be used after this line.
  const std::optional<QStringList> written =
      started ? FinishCandidateFile(std::move(*started), centre, &error) : std::nullopt;
  if (!written) {
    return Fail(error);
  }
  for (const QString& path : *written) {
    Print(path);
  }
  return 0;
}

int EraseCandidate(console::Records& records, const console::ConsoleOptions& options) {
  QString error;
  const std::optional<console::Candidate> candidate =
      CandidateByFileNumber(records, options.eraseCandidateNumber, &error);
  // The || keeps candidate->id from being read when no candidate was found; either failure has put
  // its reason in error.
  if (!candidate || !records.DeleteCandidate(candidate->id, &error)) {
    return Fail(error);
  }
  if (!records.EraseFreedTraces(&error)) {
    // The rows are gone; what remains is said, and the command fails so
    // that a script does not take the erasure for complete.
    return Fail(QStringLiteral("le candidat est effacé des dossiers, mais : ") + error);
  }
  std::printf("%s\n", QStringLiteral("Candidat au dossier « %1 » effacé, avec ses séances.")
                          .arg(candidate->fileNumber)
                          .toLocal8Bit()
                          .constData());
  return 0;
}

int Run(const console::ConsoleOptions& options) {
  QString error;
  const std::unique_ptr<console::Records> records = OpenRecords(options, &error);
  // What an earlier console kept for its next start counts too.
  if (!records ||
      !console::ReplayBeforeCommand(
          *records,
          QFileInfo(console::DefaultDatabasePath(console::SystemEnvironment())).absolutePath(),
          &error)) {
    return Fail(error);
  }
  const console::ConsoleSettings settings =
      console::LoadConsoleSettings(console::DefaultSettingsPath(console::SystemEnvironment()))
          .settings;
  records->SetConsoleId(settings.consoleId);
  // The entries made below name no examiner themselves, so the actor must be set before the first
  // RecordAction.
  records->SetJournalActor({settings.examiner, settings.consoleId, {}});
  const CentreInfo centre{settings.centreName, settings.centreAddress};
  // With several of these first three options set, the earliest in this order is carried out and
  // the others are not looked at.
  if (!options.exportJournalFile.isEmpty()) {
    return ExportJournal(*records, options);
  }
  if (!options.exportCandidateNumber.isEmpty()) {
    return ExportCandidateFile(*records, options, centre);
  }
  if (!options.eraseCandidateNumber.isEmpty()) {
    return EraseCandidate(*records, options);
  }
  if (!options.exportCsvDir.isEmpty()) {
    const DateRange range{options.from, options.to};
    // An empty list is a valid result for a range without sessions, so a failed read is told by
    // the error text. It stops the command before the journal entry and the files, rather than
    // exporting part of the sessions.
    const std::vector<SessionData> sessions = LoadSessions(*records, range, &error);
    if (!error.isEmpty()) {
      return Fail(error + QStringLiteral(" : rien n’est exporté."));
    }
    if (!records->RecordAction(
            console::MakeJournalEntry(console::JournalAction::kResultsExported, 0, 0,
                                      QStringLiteral("%1 séance(s)").arg(sessions.size())),
            &error) ||
        !WriteCsvExport(options.exportCsvDir, sessions, range,
                        options.csvPoint ? CsvDialect::kPoint : CsvDialect::kFrench, &error)) {
      return Fail(error);
    }
    const QDir dir(options.exportCsvDir);
    std::printf("%s\n%s\n",
                QDir::toNativeSeparators(dir.filePath(kResultsFile)).toLocal8Bit().constData(),
                QDir::toNativeSeparators(dir.filePath(kStepsFile)).toLocal8Bit().constData());
  }
  // The CSV branch does not return, so a report asked for in the same call is still written. If it
  // fails, the status is 1 although the CSV files are already there.
  if (options.reportSession) {
    std::optional<SessionData> session = LoadSession(*records, *options.reportSession, &error);
    if (!session) {
      return Fail(error);
    }
    session->notes = console::NotesOfSession(*records, *options.reportSession);
    // A session opened before the centre was named takes its name now.
    UseCentreWhenNone(*session, centre);
    // A closed session's report is the one stored at its close, reprinted.
    const console::JournalAction action = session->closedAt.isValid()
                                              ? console::JournalAction::kReportReprinted
                                              : console::JournalAction::kReportSavedPdf;
    // As with the exports, the action is recorded before the file is written, and a failure to
    // record it prevents the report.
    if (!records->RecordAction(console::MakeJournalEntry(action, 0, *options.reportSession),
                               &error) ||
        !WriteSessionReport(*records, *session, options.reportFile, QDateTime::currentDateTimeUtc(),
                            &error)) {
      return Fail(error);
    }
    std::printf("%s\n", QDir::toNativeSeparators(options.reportFile).toLocal8Bit().constData());
  }
  return 0;
}

}  // namespace

// Returns nothing when the options ask for no command, which lets the caller tell that case from a
// command's exit status.
std::optional<int> RunReportCommand(const console::ConsoleOptions& options) {
  if (!options.batch()) {
    return std::nullopt;
  }
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
  // The plots are drawn by widgets' machinery, which needs an application
  // but no screen: none is asked for, so that a centre's scripts run
  // anywhere.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // This must happen before the QApplication is built, since Qt chooses its platform plugin
    // there. A value already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
#endif
  // QApplication keeps references to argc and argv, so they are declared before it and outlive it.
  // They hold just the program's name: Qt does not see the real command line.
  int argc = 1;
  char name[] = "condora-console";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("condora-console"));
  return Run(options);
}

}  // namespace condora::report
