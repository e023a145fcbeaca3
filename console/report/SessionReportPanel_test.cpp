// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/SessionReportPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>

#include "console/RecordsReader.h"
#include "console/report/CandidateFile.h"
#include "console/report/Csv.h"
#include "console/report/JournalExport.h"
#include "console/report/StoredSession.h"
#include "console/tracking/SessionView.h"
#include "console/ui/SessionWindow.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/Files.h"
#include "testsupport/Pump.h"

namespace condora::report {
namespace {

// Drives the session report panel through its own buttons, on the records that the StoredSession
// base prepares. A panel asks a RecordsReader for its data and is still waiting when its
// constructor returns, so the tests make a request, call Settle to pump events until the reader
// owes nothing, and then look at the widgets, the records and the files. File questions are
// answered at once by the chooser that Panel installs, and errors shown to the examiner are read
// back from the simulated platform's recorder. The reader is made on first use and shared by the
// panels of a test.
class ReportPanelTest : public StoredSession {
 protected:
  // The panel of the finished session, answering every file question with
  // `answer` (and recording the question).
  std::unique_ptr<SessionReportPanel> Panel(const QString& answer) {
    auto panel = std::make_unique<SessionReportPanel>(platform_, Reader(), sessionId_);
    // Calls done before returning, so a click on an export button has its path by the time click()
    // returns. Unlike a cancelled dialog it calls done even for an empty answer, so QString()
    // suits tests that do not export.
    panel->chooseFile = [this, answer](const QString&, const QString& suggested, const QString&,
                                       const std::function<void(QString)>& done) {
      suggested_ = suggested;
      done(answer);
    };
    Settle();
    return panel;
  }

  console::RecordsReader& Reader() {
    // Built from the target of the fixture's own records, so panels read what the test wrote
    // through records_.
    if (!reader_) {
      reader_ = std::make_unique<console::RecordsReader>(records_->target());
    }
    return *reader_;
  }

  // Until every read asked of the reader has been handed back.
  void Settle() {
    // An ASSERT in a helper returns from the helper alone: after 20 seconds without an answer the
    // test is marked failed, but its body goes on.
    ASSERT_TRUE(testsupport::PumpUntil([this] { return Reader().waiting() == 0; }, 20000));
  }

  // Runs after the test body, whose local panels hold references to the reader, so no panel is
  // left when the reader goes.
  void TearDown() override {
    reader_.reset();
    StoredSession::TearDown();  // the reader closes its connection first
  }

  SimulatedPlatform platform_;
  // The name proposed at the latest file question, whichever panel from Panel() asked it.
  QString suggested_;
  std::unique_ptr<console::RecordsReader> reader_;
};

TEST_F(ReportPanelTest, AddsDatedRemarksAndPutsThemOnTheExportedReport) {
  Chronoscope(4, 20);
  OtherTests();
  QString error;
  ASSERT_TRUE(records_->RebuildSession(sessionId_, &error));
  const QDateTime closed = QDateTime::fromMSecsSinceEpoch(t_, Qt::UTC);
  ASSERT_TRUE(records_->CloseSession(sessionId_, closed, &error));
  // Given without an extension: the panel is expected to add it, hence "choisi.pdf" in the status
  // and in the file read back below.
  const QString pdf = folder_.filePath(QStringLiteral("choisi"));
  auto panel = Panel(pdf);
  // A fixed clock one day after closing, so the date of the added remark and the date of issue can
  // be compared exactly.
  panel->now = [closed] { return closed.addDays(1); };
  EXPECT_EQ(panel->remarks->toPlainText(), QStringLiteral("RAS"));
  EXPECT_TRUE(panel->remarks->isReadOnly());
  EXPECT_TRUE(panel->timing->text().contains(QStringLiteral("au stimulus 4")));

  panel->addition->setPlainText(QStringLiteral("Très concentré, « bon » candidat"));
  panel->saveRemarks->click();
  // Checked before Settle, while the click's request is still with the reader.
  EXPECT_FALSE(panel->saveRemarks->isEnabled()) << "waits on the records";
  Settle();
  // The remarks the session closed with stay; the addition is dated.
  EXPECT_EQ(records_->FindSession(sessionId_)->remarks, QStringLiteral("RAS"));
  // Asserted rather than expected, because the next check indexes the first element.
  ASSERT_EQ(records_->RemarksAdded(sessionId_).size(), 1u);
  EXPECT_EQ(records_->RemarksAdded(sessionId_)[0].at, closed.addDays(1));
  EXPECT_TRUE(panel->addition->toPlainText().isEmpty());
  EXPECT_TRUE(panel->remarks->toPlainText().startsWith(QStringLiteral("RAS\n\nAjout du ")));
  // The export finishes inside click(): the suggested name, the status and the file are read with
  // no Settle between.
  panel->pdfButton->click();
  EXPECT_TRUE(suggested_.endsWith(QStringLiteral("rapport-F-77-seance-%1.pdf").arg(sessionId_)));
  EXPECT_TRUE(panel->status->text().contains(QStringLiteral("choisi.pdf")));
  EXPECT_TRUE(platform_.recorder().errors.empty());
#ifdef Q_OS_WIN
  // The skip leaves the test here, so on Windows the checks above still run and those on the
  // page's text and on the duplicate do not.
  GTEST_SKIP() << "reads the page back with pdftotext (poppler-utils), which Windows lacks";
#endif
  QProcess text;
  // The "-" sends the extracted text to standard output, from where it is read back.
  text.start(QStringLiteral("pdftotext"), {pdf + QStringLiteral(".pdf"), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(20000));
  const QString page = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(page.contains(QStringLiteral("« bon » candidat")));
  EXPECT_TRUE(page.contains(QStringLiteral("après la clôture")));
  // The session is closed, so its report is not provisional; further down, the first copy must not
  // call itself a duplicate either.
  EXPECT_FALSE(page.contains(QStringLiteral("PROVISOIRE")));
  EXPECT_TRUE(page.contains(QStringLiteral("Moreau")));
  EXPECT_FALSE(page.contains(QStringLiteral("DUPLICATA")));
  EXPECT_TRUE(platform_.recorder().errors.empty());

  // Kept in the records as the panel first showed it; given out once, every
  // later export says it is a duplicate.
  Settle();
  const std::optional<console::StoredReport> stored = records_->FindStoredReport(sessionId_);
  ASSERT_TRUE(stored);
  // The date of issue is the panel's clock at the first export, not the time of closing.
  EXPECT_EQ(stored->issuedAt, closed.addDays(1));
  // The chooser gives the same path again, so the second export replaces the first file and the
  // text read next is the second's.
  panel->pdfButton->click();
  Settle();
  text.start(QStringLiteral("pdftotext"), {pdf + QStringLiteral(".pdf"), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(20000));
  const QString again = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(again.contains(QStringLiteral("DUPLICATA du rapport établi le")))
      << again.toStdString();
  EXPECT_TRUE(again.contains(QStringLiteral("« bon » candidat")));
  EXPECT_TRUE(platform_.recorder().errors.empty());
}

// The panel waits for the reader with its buttons off; a session that
// cannot be read is said, never shown as an empty report; a panel gone before
// its answer is left alone.
TEST_F(ReportPanelTest, SaysWhatItWaitsForAndWhatCouldNotBeRead) {
  // Destroyed with its request still pending. The Settle below delivers or drops that answer, and
  // getting through it without touching the dead panel is part of the test.
  auto gone = std::make_unique<SessionReportPanel>(platform_, Reader(), sessionId_);
  gone.reset();
  // An id that the records do not hold, so the load ends with a reason instead of data.
  SessionReportPanel waiting(platform_, Reader(), sessionId_ + 1000);
  EXPECT_TRUE(waiting.busy());
  EXPECT_EQ(waiting.status->text(), QStringLiteral("Chargement du dossier…"));
  for (QPushButton* b :
       {waiting.saveRemarks, waiting.printButton, waiting.pdfButton, waiting.candidateButton}) {
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  }
  Settle();
  EXPECT_FALSE(waiting.data());
  EXPECT_FALSE(waiting.pdfButton->isEnabled());
  // Exactly one error: the missing session's. The panel destroyed above must not add its own.
  ASSERT_EQ(platform_.recorder().errors.size(), 1u);
  EXPECT_EQ(platform_.recorder().errors[0],
            QStringLiteral("Aucune séance n° %1 dans les dossiers.").arg(sessionId_ + 1000));
}

// The cut is made as the text goes in, before any save: 1250 characters are set and 1200 remain.
TEST_F(ReportPanelTest, RemarksAreCutAtTheLengthThePageHolds) {
  auto panel = Panel(QString());
  panel->addition->setPlainText(
      QString(SessionReportPanel::kRemarksMaxLength + 50, QLatin1Char('x')));
  EXPECT_EQ(panel->addition->toPlainText().size(), SessionReportPanel::kRemarksMaxLength);
}

TEST_F(ReportPanelTest, ExportsTheCandidatesDataAndSaysWhenAFileCannotBeWritten) {
  Chronoscope(0, 0);
  QString error;
  ASSERT_TRUE(records_->RebuildSession(sessionId_, &error));
  // Names a folder rather than a file; the panel is expected to create it and put the candidate's
  // files inside.
  const QString chosen = folder_.filePath(QStringLiteral("candidat-F-77"));
  auto panel = Panel(chosen);
  panel->candidateButton->click();
  Settle();
  EXPECT_TRUE(suggested_.endsWith(QStringLiteral("candidat-F-77-seance-%1").arg(sessionId_)));
  QFile file(QDir(chosen).filePath(kCandidateFile));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("F-77;Moreau;Théo"));
  const QString report = QStringLiteral("rapport-seance-%1.pdf").arg(sessionId_);
  for (const QString& name : {kResultsFile, kJournalFile, report, kReadMeFile}) {
    const QFileInfo written(QDir(chosen).filePath(name));
    EXPECT_TRUE(written.exists()) << name.toStdString();
#ifndef Q_OS_WIN
    // The files hold personal data, so neither the group nor other accounts may read them. Windows
    // is left out, as it has no such permission bits.
    EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0)
        << name.toStdString();
#endif
  }
  QFile readMe(QDir(chosen).filePath(kReadMeFile));
  ASSERT_TRUE(readMe.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(readMe.readAll());
  // The read-me must introduce each of the other files by name, followed by a colon; it is not
  // asked to list itself.
  for (const QString& name : {kCandidateFile, kResultsFile, kJournalFile, report}) {
    EXPECT_TRUE(text.contains(name + QStringLiteral(" : "))) << name.toStdString();
  }
  // The export is in the journal, and so in the journal's copy it holds.
  QFile journal(QDir(chosen).filePath(kJournalFile));
  ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
  EXPECT_TRUE(journal.readAll().contains("Dossier du candidat remis"));

  // The folder "absent" does not exist, so the PDF cannot be created there. A count of one error
  // also shows that the export above raised none.
  auto refused = Panel(folder_.filePath(QStringLiteral("absent/r.pdf")));
  refused->pdfButton->click();
  ASSERT_EQ(platform_.recorder().errors.size(), 1u);
  EXPECT_TRUE(
      platform_.recorder().errors.front().startsWith(QStringLiteral("Impossible d’écrire")));
}

TEST_F(ReportPanelTest, PrintingOpensThePrintDialogWithoutWaitingForIt) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows' print dialog is the system's own, which Qt runs modally; its loop "
                  "still delivers the program's messages, so the stations' links keep flowing";
#endif
  auto panel = Panel(QString());
  panel->printButton->click();  // returns at once: the dialog is open, not run
  // The open dialog is a child of the panel, which lets the test find it by type and answer it in
  // the examiner's place.
  QPrintDialog* dialog = panel->findChild<QPrintDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  dialog->reject();
  EXPECT_EQ(panel->status->text(), QStringLiteral("Impression annulée."));

  // Printed to a file, the report is the console's own private PDF.
  panel->printButton->click();
  dialog = panel->findChild<QPrintDialog*>();
  ASSERT_NE(dialog, nullptr);
  const QString pdf = folder_.filePath(QStringLiteral("imprime.pdf"));
  // Turning the dialog's printer into a PDF writer lets the accepted path run on a machine with no
  // printer.
  dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
  dialog->printer()->setOutputFileName(pdf);
  dialog->done(QDialog::Accepted);
  EXPECT_EQ(panel->status->text(), QStringLiteral("Rapport envoyé à l’imprimante."));
  ASSERT_TRUE(QFileInfo::exists(pdf));
  // Compared with an empty set of flags: not one of the four group and other bits may be set.
  EXPECT_EQ(QFileInfo(pdf).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  // A PDF file begins with this signature, so the file holds a real document and not just a name.
  EXPECT_TRUE(testsupport::ReadBytes(pdf).startsWith("%PDF"));
}

// The panel in its place in the finished session's window; a picture of it
// when CONDORA_REPORT_SHOTS names a folder.
TEST_F(ReportPanelTest, SitsInTheFinishedSessionsWindowWithNothingCut) {
  Chronoscope(0, 0);
  OtherTests();
  QString error;
  ASSERT_TRUE(records_->RebuildSession(sessionId_, &error));
  console::SessionWindow window(platform_, true);
  const console::Session session = *records_->FindSession(sessionId_);
  window.Show(console::BuildSessionView(
      session, records_->FindCandidate(session.candidateId),
      console::DeriveFromRawLog(records_->RawLogOfSession(sessionId_)), false, QString(), true));
  // The window is its parent and deletes it at the end of the test body, before TearDown resets
  // the reader.
  auto* panel = new SessionReportPanel(platform_, Reader(), sessionId_, &window);
  window.reportArea()->addWidget(panel);
  Settle();
  window.resize(1280, 1000);
  window.show();
  // Lets the pending show and layout events run, so the widths compared below are those of the
  // laid-out window.
  QApplication::processEvents();
  for (QPushButton* b :
       {panel->printButton, panel->pdfButton, panel->candidateButton, panel->saveRemarks}) {
    EXPECT_TRUE(b->isVisible());
    // A button narrower than its size hint would have its label cut.
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
  }
  const QString shots = qEnvironmentVariable("CONDORA_REPORT_SHOTS");
  // The picture is for people to look at; none of the checks depends on it.
  if (!shots.isEmpty()) {
    window.grab().save(QDir(shots).filePath(QStringLiteral("seance-terminee.png")));
  }
}

}  // namespace
}  // namespace condora::report
