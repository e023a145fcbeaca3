#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "console/report/ReportData.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace condora {
class Platform;
}
namespace condora::console {
class Records;
}

namespace condora::report {

// The report's part of a finished session's view: the plots, the timing
// note, the examiner's remarks, and the buttons that print the report,
// export it as PDF and export the candidate's own data.
class SessionReportPanel : public QWidget {
 public:
  SessionReportPanel(Platform& platform, console::Records& records, qint64 sessionId,
                     QWidget* parent = nullptr);

  // Asks where to save a file, without a nested event loop; `done` receives
  // the path, and is not called when the examiner cancels. A file dialog by
  // default; tests put their own.
  using FileChooser = std::function<void(const QString& caption, const QString& suggested,
                                         const QString& filter, std::function<void(QString)> done)>;
  FileChooser chooseFile;

  // The longest remark kept: the report keeps its one page.
  static constexpr int kRemarksMaxLength = 1200;

  QLabel* timing;
  QPlainTextEdit* remarks;
  QPushButton* saveRemarks;
  QPushButton* printButton;
  QPushButton* pdfButton;
  QPushButton* candidateButton;
  QLabel* status;

  const std::optional<SessionData>& data() const { return data_; }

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
  bool Reload();
  QString SuggestedName(const QString& what, const QString& extension) const;

  Platform& platform_;
  console::Records& records_;
  qint64 sessionId_;
  std::optional<SessionData> data_;
  std::optional<std::array<TestNotes, 4>> notes_;
};

}  // namespace condora::report
