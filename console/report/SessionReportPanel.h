// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "console/Journal.h"
#include "console/Records.h"
#include "console/report/ReportData.h"

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace condora {
class Platform;
}
namespace condora::console {
class RecordsReader;
}

namespace condora::report {

// The report's part of a finished session's view: the plots, the timing
// note, the examiner's remarks (those the session closed with, and dated
// additions made since), and the buttons that print the report, export it
// as PDF and export the candidate's own data. The records are read (and
// the remarks added) on the reader's thread: the panel says what it waits
// for and keeps its buttons off meanwhile. A closed session's report is
// kept in the records as soon as its figures and notes are known, and
// printed from there: the first print is the original, later ones say
// they are duplicates.
class SessionReportPanel : public QWidget {
 public:
  SessionReportPanel(Platform& platform, console::RecordsReader& reader, qint64 sessionId,
                     QWidget* parent = nullptr);

  // Asks where to save a file, without a nested event loop; `done` receives
  // the path, and is not called when the examiner cancels. A file dialog by
  // default; tests put their own.
  using FileChooser = std::function<void(const QString& caption, const QString& suggested,
                                         const QString& filter, std::function<void(QString)> done)>;
  FileChooser chooseFile;

  // The centre as the settings name it now, for a session opened before it
  // was named; the wall clock, for the dates of remarks and print-outs.
  std::function<CentreInfo()> currentCentre = [] { return CentreInfo{}; };
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

  // The longest remark kept: the report keeps its one page.
  static constexpr int kRemarksMaxLength = 1200;

  QLabel* timing;
  QPlainTextEdit* remarks;   // the remarks so far, read-only
  QPlainTextEdit* addition;  // a remark to add, with today's date
  QPushButton* saveRemarks;
  QPushButton* printButton;
  QPushButton* pdfButton;
  QPushButton* candidateButton;
  QLabel* status;

  const std::optional<SessionData>& data() const { return data_; }
  // The closed session's report as kept in the records, once it is.
  const std::optional<console::StoredReport>& stored() const { return stored_; }
  // True while the panel waits on the records (loading, adding a remark,
  // exporting the candidate's data).
  bool busy() const { return busy_ > 0; }

  // The flags, ranks and history printed beside each verdict are worked out
  // elsewhere, off the window's thread: once told to wait for them, the
  // panel keeps its print and PDF buttons off until SetNotes brings them.
  void ExpectNotes();
  void SetNotes(const std::array<TestNotes, 4>& notes);

  void SaveRemarks();
  void ExportPdf();
  void Print();
  void ExportCandidate();

 private:
  // Says in the journal what was done with this session's report.
  void Journal(console::JournalAction action);
  struct Read {
    SessionData data;
    std::optional<console::StoredReport> stored;
  };
  void Load();
  void Loaded(SessionData data);
  // Keeps a closed session's report once its figures and notes are known,
  // then runs `then` (at once when it is kept already).
  void KeepReport(std::function<void()> then = {});
  // What to print now: the session as it stands while open; a closed one's
  // stored report, the original the first time; nothing (said) when the
  // stored report cannot be vouched for.
  std::optional<SessionData> ToPrint(bool* original, bool* asStored);
  void NoteIssued();
  void ShowCharts();
  void UpdateButtons();
  void ShowRemarks();
  // The session's data as the report prints it now.
  SessionData Printed() const;
  QString SuggestedName(const QString& what, const QString& extension) const;

  Platform& platform_;
  console::RecordsReader& reader_;
  qint64 sessionId_;
  QBoxLayout* charts_ = nullptr;
  std::optional<SessionData> data_;
  std::optional<console::StoredReport> stored_;
  bool keeping_ = false;
  std::optional<std::array<TestNotes, 4>> notes_;
  bool notesExpected_ = false;
  int busy_ = 0;
};

}  // namespace condora::report
