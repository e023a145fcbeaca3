// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>
#include <set>

#include "platform/Platform.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace condora::console {

class Centre;
class StationTracker;

// The console's main window: the centre's stations, one row each, with
// their connection, the test in progress and the time of the last message.
class StationListWindow : public QMainWindow {
 public:
  enum Column {
    kNameColumn,
    kAddressColumn,
    kPortColumn,
    kConnectionColumn,
    kProgressColumn,
    kLastMessageColumn,
    kSessionColumn,
    kColumnCount
  };

  StationListWindow(Platform& platform, Centre& centre);
  ~StationListWindow() override;

  // The row chosen, or -1.
  int SelectedRow() const;
  void SelectRow(int row);

  // What the buttons do, for the windows above this one to fill in.
  std::function<void(StationTracker&)> onOpenSession;
  std::function<void(StationTracker&)> onShowSession;
  std::function<void()> onPastSessions;
  std::function<void()> onJournal;
  std::function<void()> onSettings;

  // The buttons' handlers.
  void AddClick();
  void EditClick();
  void RemoveClick();
  void ReconnectClick();
  void OpenSessionClick();

  QTableWidget* table;
  QPushButton* addButton;
  QPushButton* editButton;
  QPushButton* removeButton;
  QPushButton* reconnectButton;
  QPushButton* openSessionButton;
  QPushButton* pastSessionsButton;
  QPushButton* journalButton;
  QPushButton* settingsButton;
  QLabel* statusLabel;

  // Rewrites every row from the trackers.
  void Refresh();
  // Rewrites the rows whose station changed since the last repaint; they are
  // gathered and rewritten at the screen's pace, not once per message.
  void RefreshChanged();

  // How often changed rows are rewritten, at most.
  static constexpr int kRepaintMs = 50;

 private:
  void RefreshRow(int row);
  void FitColumn(int column);
  void UpdateButtons();

  Platform& platform_;
  Centre& centre_;
  std::unique_ptr<Timer> clockTimer_;
  std::unique_ptr<Timer> repaintTimer_;
  std::set<int> changedRows_;
};

}  // namespace condora::console
