// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace condora {
class Dialogs;
class Platform;
}  // namespace condora

namespace condora::console {

class Records;

// "Séances passées": every session in the records, newest first, with its
// candidate; opens one read-only, or deletes a candidate with all their
// sessions.
class PastSessionsWindow : public QWidget {
 public:
  PastSessionsWindow(Records& records, Platform& platform, QWidget* parent = nullptr);

  // Reads the records again.
  void Refresh();

  std::function<void(qint64 sessionId)> onShowSession;
  // After a candidate was deleted (open windows of theirs must go).
  std::function<void(qint64 candidateId)> onCandidateDeleted;

  void ShowClick();
  void DeleteCandidateClick();

  QLineEdit* search;
  QTableWidget* table;
  QPushButton* showButton;
  QPushButton* deleteButton;

 private:
  qint64 SelectedSession() const;
  Records& records_;
  Platform& platform_;
  Dialogs& dialogs_;
};

}  // namespace condora::console
