// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "console/report/ReportData.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace condora {
class Dialogs;
class Platform;
class Timer;
}  // namespace condora

namespace condora::console {

class RecordsReader;
struct PastSessionRows;

// "Séances passées": every session in the records, newest first, with its
// candidate; opens one read-only, or deletes a candidate with all their
// sessions. The records are read and written on the reader's thread: the
// window says what it waits for, and keeps off what cannot be used meanwhile.
class PastSessionsWindow : public QWidget {
 public:
  PastSessionsWindow(RecordsReader& reader, Platform& platform, QWidget* parent = nullptr);
  ~PastSessionsWindow() override;

  // Reads the records again, for the text typed. While a search runs, the
  // newest asked is the one run after it; the older result is not shown.
  void Refresh();

  // How long a search may take before the window says the records are slow.
  static constexpr int kSlowMs = 2000;

  std::function<void(qint64 sessionId)> onShowSession;
  // After a candidate was deleted (open windows of theirs must go).
  std::function<void(qint64 candidateId)> onCandidateDeleted;
  // Each time the rows (or a read's error) have been shown, and after a
  // deletion's outcome: a test's point to look.
  std::function<void()> onSettled;

  void ShowClick();
  void DeleteCandidateClick();
  // Writes the selected candidate's own file into a folder the examiner
  // chooses (a right-of-access request).
  void CandidateFileClick();

  // Asks for a folder, without a nested event loop; a folder dialog by
  // default, tests put their own.
  std::function<void(std::function<void(QString)> done)> chooseFolder;
  // The centre as the settings name it now, for sessions opened before.
  std::function<report::CentreInfo()> currentCentre = [] { return report::CentreInfo{}; };
  // True while a search or a deletion waits on the records.
  bool busy() const { return searching_ || deleting_ || exporting_; }

  QLineEdit* search;
  QLabel* status;
  QTableWidget* table;
  QPushButton* showButton;
  QPushButton* deleteButton;
  QPushButton* candidateFileButton;

 private:
  void StartSearch();
  void ShowRows(const PastSessionRows& rows);
  void SearchFailed(const QString& error);
  void AskToDelete(qint64 candidateId);
  void Delete(qint64 candidateId);
  void UpdateState();
  void Settled();
  qint64 SelectedSession() const;

  RecordsReader& reader_;
  Platform& platform_;
  Dialogs& dialogs_;
  std::unique_ptr<Timer> slow_;
  // Each Refresh asks for a newer search; a result for an older one is
  // dropped and the newest run in its place.
  int asked_ = 0;
  int running_ = 0;
  bool searching_ = false;
  bool deleting_ = false;
  bool exporting_ = false;
  bool failed_ = false;  // the last search failed: its box is not shown again
  int waitedS_ = 0;
};

}  // namespace condora::console
