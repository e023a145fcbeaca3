// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "console/ConsoleOptions.h"
#include "console/ConsoleSettings.h"
#include "console/Records.h"
#include "console/tracking/Centre.h"
#include "link/LinkKey.h"
#include "platform/Platform.h"
#include "widgetkit/QtTranslations.h"

namespace condora::console {

class JournalWindow;
class PastSessionsWindow;
class RecordsReader;
class SessionWindow;
class SettingsDialog;
class StationListWindow;
struct CandidateFields;

// The examiner console put together: its settings, its records, the
// stations it follows and its windows.
class ConsoleProgram {
 public:
  ConsoleProgram(Platform& platform, ConsoleOptions options, Environment environment);
  ~ConsoleProgram();

  // Reads the settings, opens the records, starts following the stations
  // and shows the station list; false with a French message when the
  // records cannot be used.
  bool Start(QString* error);

  // Ends the records' writer: what still waits is committed, or, when the
  // records cannot take it, kept in the recovery file that the next start
  // replays first. False with the reason when even that failed. Called once
  // the event loop has ended, whatever ended it (the list closed, a signal).
  bool Shutdown(QString* error);
  // Where the recovery files go, the first that takes them: beside the
  // records, then in the data folder, then in the temporary folder.
  const QStringList& recoveryPlaces() const { return recoveryPlaces_; }

  Records& records() { return *records_; }
  // Where the windows read the records, off the user-interface thread.
  RecordsReader& reader() { return *reader_; }
  Centre& centre() { return *centre_; }
  StationListWindow& stationList() { return *list_; }
  const QString& settingsPath() const { return settingsPath_; }
  const ConsoleSettings& settings() const { return settings_; }
  // The settings dialog; `intro` says why when the console opens it itself.
  SettingsDialog& OpenSettings(const QString& intro = QString());
  // The journal's window, opened (or raised) from the station list.
  JournalWindow& ShowJournal();
  // The window of the session open on this station, if shown.
  SessionWindow* LiveWindow(StationTracker& tracker);
  // The read-only window of a past session, if shown.
  SessionWindow* PastWindow(qint64 sessionId);

  // Opens a session on the station for a candidate already registered
  // (`candidateId`), or registers the fields as a new one first, through
  // the records' writer; once stored, shows its window and tells `done`
  // (with the reason when it could not be). False at once, with the reason,
  // when it cannot be asked now.
  using Done = std::function<void(bool ok, const QString& error)>;
  bool OpenSession(StationTracker& tracker, qint64 candidateId, const CandidateFields& fields,
                   QString* error, Done done = {});
  // Shows the open session of the station.
  // `minimized`: put in the task bar rather than brought to the front.
  SessionWindow& ShowLiveSession(StationTracker& tracker, bool minimized = false);
  // Shows a session read-only, rebuilt from its raw log: the window opens at
  // once and says it loads until the records have been read.
  SessionWindow* ShowPastSession(qint64 sessionId);
  // Closes the session open on the station (the window then shows it
  // finished, read-only) once the records' writer has stored it; `done` is
  // told whether it is closed, with the reason when not (it stays open).
  void CloseSession(StationTracker& tracker, Done done);

  // Called for each window that shows a finished session, with the
  // session: the place to add its report actions and plots
  // (SessionWindow::reportArea()).
  std::function<void(SessionWindow& window, const Session& session)> onFinishedSessionShown;

 private:
  bool LoadSettings();
  // Reads the key file the options or the settings name; false, with the
  // reason in French, when one is named and cannot be used.
  bool LoadLinkKey(const QString& keyFile, QString* error);
  bool OpenRecords(bool settingsMayBeSaved, QString* error);
  void MakeCentre();
  void WireStationList();
  void SaveStations();
  void RefreshLive(StationTracker* tracker);
  // Fills the window's flags, ranks and history, worked out off this thread.
  void LoadSessionNotes(SessionWindow& window, qint64 sessionId);
  // Stores the remarks through the records' writer, the window saying so
  // meanwhile; `then` runs once they are stored (a failure is said in a
  // box, the window keeping what was typed).
  void SaveRemarks(StationTracker& tracker, SessionWindow& window, const QString& remarks,
                   std::function<void()> then = {});
  // The live windows whose station changed, rewritten at the screen's pace.
  void RefreshChangedLive();
  void ShowError(const QString& message);
  // With a run under way on the station, asks first whether to wait for its
  // end (nothing done) or to interrupt it, unscored, before `then`, which
  // `action` names ("clore la séance"); with none, `then` at once.
  void AskOverRunUnderWay(StationTracker& tracker, QWidget* parent, const QString& action,
                          std::function<void()> then);
  // The candidate dialog of a new session on the station.
  void AskForCandidate(StationTracker& tracker);
  // Asks to close the station's session (naming the tests not taken), then
  // closes it.
  void AskToClose(StationTracker& tracker, SessionWindow& window);
  void WireStationListWindows();
  // Who the journal names for what this console does from now on: the
  // examiner it last named, this console, its system account.
  void ShareJournalActor();
  SessionWindow* MakePastWindow(qint64 sessionId);
  void PlaceSessionWindow(SessionWindow& window);

  Platform& platform_;
  ConsoleOptions options_;
  Environment environment_;
  QString settingsPath_;
  QStringList recoveryPlaces_;
  ConsoleSettings settings_;
  // The centre's examiner-link key, when one is set: every station must
  // prove it holds it.
  std::optional<LinkKey> linkKey_;
  std::unique_ptr<Records> records_;
  std::unique_ptr<RecordsReader> reader_;
  std::unique_ptr<Centre> centre_;
  std::unique_ptr<StationListWindow> list_;
  std::unique_ptr<PastSessionsWindow> past_;
  std::unique_ptr<JournalWindow> journal_;
  std::map<StationTracker*, QPointer<SessionWindow>> live_;
  std::set<StationTracker*> changedLive_;
  std::unique_ptr<Timer> liveTimer_;
  std::map<qint64, QPointer<SessionWindow>> pastWindows_;
  QString lastExaminer_;
};

// Work the command line asks for without a window (--export-csv, --report):
// its exit status, or nothing when the options ask for none. Runs before
// any application object exists.
using BatchRunner = std::function<std::optional<int>(const ConsoleOptions& options)>;

// The program's entry, shared with the tests' driver: reads the command line
// (a bad one: one line, exit status 2), hands batch work to `batch`, or runs
// the console until its station list is closed. `ready` runs once the
// console has started.
// --new-examiner-key FILE: writes a new key, says how to give it to the
// stations; the program's exit status.
int NewExaminerKeyCommand(const QString& path);

int RunConsole(int argc, char** argv,
               const std::function<void(ConsoleProgram& program)>& ready = {},
               const BatchRunner& batch = {});

}  // namespace condora::console
