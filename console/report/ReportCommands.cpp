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
#include "console/report/Csv.h"
#include "console/report/ReportPrinter.h"
#include "console/report/SessionSource.h"

namespace condora::report {

namespace {

int Fail(const QString& message) {
  std::fprintf(stderr, "condora-console : %s\n", message.toLocal8Bit().constData());
  return 1;
}

std::unique_ptr<console::Records> OpenRecords(const console::ConsoleOptions& options,
                                              QString* error) {
  console::DatabaseTarget target =
      console::DatabaseTarget::Sqlite(console::DefaultDatabasePath(console::SystemEnvironment()));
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
  if (!options.exportCsvDir.isEmpty()) {
    const DateRange range{options.from, options.to};
    const std::vector<SessionData> sessions = LoadSessions(*records, range, &error);
    if (!error.isEmpty()) {
      return Fail(error + QStringLiteral(" : rien n’est exporté."));
    }
    if (!WriteCsvExport(options.exportCsvDir, sessions, range,
                        options.csvPoint ? CsvDialect::kPoint : CsvDialect::kFrench, &error)) {
      return Fail(error);
    }
    const QDir dir(options.exportCsvDir);
    std::printf("%s\n%s\n",
                QDir::toNativeSeparators(dir.filePath(kResultsFile)).toLocal8Bit().constData(),
                QDir::toNativeSeparators(dir.filePath(kStepsFile)).toLocal8Bit().constData());
  }
  if (options.reportSession) {
    std::optional<SessionData> session = LoadSession(*records, *options.reportSession, &error);
    if (!session) {
      return Fail(error);
    }
    session->notes = console::NotesOfSession(*records, *options.reportSession);
    // A session opened before the centre was named takes its name now.
    const console::ConsoleSettings settings =
        console::LoadConsoleSettings(console::DefaultSettingsPath(console::SystemEnvironment()))
            .settings;
    UseCentreWhenNone(*session, {settings.centreName, settings.centreAddress});
    if (!WriteSessionReport(*records, *session, options.reportFile, QDateTime::currentDateTimeUtc(),
                            &error)) {
      return Fail(error);
    }
    std::printf("%s\n", QDir::toNativeSeparators(options.reportFile).toLocal8Bit().constData());
  }
  return 0;
}

}  // namespace

std::optional<int> RunReportCommand(const console::ConsoleOptions& options) {
  if (options.exportCsvDir.isEmpty() && !options.reportSession) {
    return std::nullopt;
  }
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
  // The plots are drawn by widgets' machinery, which needs an application
  // but no screen: none is asked for, so that a centre's scripts run
  // anywhere.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
#endif
  int argc = 1;
  char name[] = "condora-console";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("condora-console"));
  return Run(options);
}

}  // namespace condora::report
