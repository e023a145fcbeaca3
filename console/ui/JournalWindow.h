// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "console/records/Journal.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace condora {
class Platform;
}  // namespace condora

namespace condora::console {

class RecordsReader;

// "Journal": what was done to the candidates' records, by whom and when,
// newest last, with a filter by candidate, examiner and dates; and its
// export as CSV. Read on the reader's thread: the window says what it
// waits for.
class JournalWindow : public QWidget {
 public:
  JournalWindow(RecordsReader& reader, Platform& platform, QWidget* parent = nullptr);

  // Reads the journal again, for the filter shown. The newest asked wins.
  void Refresh();
  void ExportClick();

  // Asks where to save the export, without a nested event loop; a file
  // dialog by default, tests put their own.
  std::function<void(std::function<void(QString)> done)> chooseFile;
  // After each read's rows (or its error) are shown: a test's point to look.
  std::function<void()> onSettled;

  QLineEdit* candidate;
  QLineEdit* examiner;
  QDateEdit* from;
  QDateEdit* to;
  QLabel* status;
  QTableWidget* table;
  QPushButton* exportButton;

 private:
  JournalFilter Filter() const;
  void Show(const std::vector<JournalRow>& rows);

  RecordsReader& reader_;
  Platform& platform_;
  int asked_ = 0;
};

// One row's cells as the window shows them: date and time (in French),
// action, candidate, session, examiner, detail.
QStringList JournalCells(const JournalRow& row);

}  // namespace condora::console
