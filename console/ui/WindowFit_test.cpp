// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "testsupport/WindowFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLegendMarker>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include "console/Records.h"
#include "console/RecordsReader.h"
#include "console/norms/NormsNotes.h"
#include "console/report/SessionReportPanel.h"
#include "console/tracking/SessionView.h"
#include "console/ui/CandidateDialog.h"
#include "console/ui/ConsoleProgram.h"
#include "console/ui/JournalWindow.h"
#include "console/ui/PastSessionsWindow.h"
#include "console/ui/RerunDialog.h"
#include "console/ui/SessionWindow.h"
#include "console/ui/SettingsDialog.h"
#include "console/ui/StationDialog.h"
#include "console/ui/StationListWindow.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/LinkRecordings.h"
#include "testsupport/Pump.h"

namespace condora::console {
namespace {

// A title bar, which the test's windows do not have.
constexpr int kTitleBar = 32;

// Every text on show fits its widget (a wrapped label as tall as its lines,
// a button as wide as its caption), every plot's legend has room for its
// names, and the window with its title bar fits the screen (each screen
// and scale this program runs on, in the size the scale leaves).
void ExpectFits(QWidget& window, const char* name) {
  SCOPED_TRACE(name);
  window.show();
  QApplication::processEvents();
  const QRect screen = window.screen()->availableGeometry();
  EXPECT_LE(window.width(), screen.width());
  EXPECT_LE(window.height() + kTitleBar, screen.height());
  EXPECT_GE(window.width(), window.minimumSizeHint().width());
  EXPECT_GE(window.height(), window.minimumSizeHint().height());
  testsupport::ExpectTextsFit(window);
  testsupport::ExpectWithinVisibleWidth(window);
  // A table's columns fit its width: a scroll bar would hide the last ones.
  for (const QTableView* table : window.findChildren<QTableView*>()) {
    if (table->isVisibleTo(&window)) {
      EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << name;
    }
  }
  for (const QChartView* view : window.findChildren<QChartView*>()) {
    const QChart* chart = view->chart();
    const QFontMetrics metrics(chart->legend()->font());
    int needed = 0;
    for (const QLegendMarker* marker : chart->legend()->markers()) {
      needed += metrics.horizontalAdvance(marker->label()) + 2 * metrics.height() + 8;
    }
    EXPECT_GE(view->width(), needed) << chart->title().toStdString();
  }
  // Pictures to look at, when asked for: the window's own, and under a
  // window manager the whole screen with its frame.
  const QString shots = qEnvironmentVariable("CONDORA_WINDOW_SHOTS");
  if (!shots.isEmpty()) {
    // One set of pictures per screen and scale.
    QByteArray stem = name;
    if (const QString size = qEnvironmentVariable("CONDORA_TEST_SCREEN"); !size.isEmpty()) {
      stem = (size + u'-' + QString::fromLatin1(name)).toLatin1();
    }
    name = stem.constData();
    window.grab().save(QDir(shots).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    int plot = 0;
    for (QChartView* view : window.findChildren<QChartView*>()) {
      view->grab().save(
          QDir(shots).filePath(QStringLiteral("%1-trace-%2.png").arg(name).arg(++plot)));
    }
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
      window.move(0, 0);
      window.raise();
      QElapsedTimer settle;
      settle.start();
      while (settle.elapsed() < 700) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
      }
      QProcess::execute(
          QStringLiteral("import"),
          {QStringLiteral("-window"), QStringLiteral("root"),
           QDir(shots).filePath(QString::fromLatin1(name) + QStringLiteral("-ecran.png"))});
    }
  }
}

class WindowFitTest : public ::testing::Test {
 protected:
  // The order is fixed by the ids: the candidate must be stored before the session that refers to
  // it, and the session before its raw entries. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    // The default locale belongs to the whole process, which is why TearDown() puts the C locale
    // back for other tests.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    ASSERT_TRUE(dir_.isValid());
    QString error;
    records_ =
        Records::Open(DatabaseTarget::Sqlite(dir_.filePath(QStringLiteral("r.sqlite"))), &error);
    ASSERT_TRUE(records_) << error.toStdString();
    // Long names with accents and a typographic apostrophe, to press on the widths being measured.
    candidate_.surname = QStringLiteral("de La Tour d’Auvergne-Lauraguais");
    candidate_.firstName = QStringLiteral("Marie-Élisabeth");
    candidate_.birthDate = QDate(1990, 5, 3);
    candidate_.fileNumber = QStringLiteral("PSY-2026-0815");
    candidate_.categories = Categories::kBoth;
    candidate_.id = *records_->AddCandidate(candidate_, &error);
    session_.candidateId = candidate_.id;
    session_.examiner = QStringLiteral("Mme Nguyễn-Delacroix");
    session_.stationName = QStringLiteral("Poste 1");
    session_.stationHost = QStringLiteral("127.0.0.21");
    session_.stationPort = 1233;
    session_.centreName = QStringLiteral("Centre de Lyon");
    session_.openedAt = QDateTime(QDate(2026, 12, 21), QTime(9, 14), Qt::UTC);
    session_.id = *records_->OpenSession(session_, &error);
    // A whole session, with a chronoscope run before the retained one.
    for (RawEntry entry :
         testsupport::RecordedSession({"chronoscope.link", "chronoscope.link", "vcm.link",
                                       "coordination.link", "lahy.link"})) {
      // The recordings come with their own station and session; they are moved to this one so that
      // RawLogOfSession() finds them.
      entry.stationName = session_.stationName;
      entry.sessionId = session_.id;
      ASSERT_EQ(records_->AppendRaw(entry), WriteStatus::kWritten);
    }
    // Comes after the loop, once the whole raw log is there to rebuild from.
    ASSERT_TRUE(records_->RebuildSession(session_.id, &error)) << error.toStdString();
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // Derives everything again from the raw log at each call, and takes `session_` as it stands
  // then, so a change to the session shows only after `session_` is updated.
  SessionView View(bool readOnly) {
    return BuildSessionView(session_, candidate_,
                            DeriveFromRawLog(records_->RawLogOfSession(session_.id)), false,
                            QString(), readOnly);
  }

  // Declared before `records_` and so destroyed after it: the database is closed before its folder
  // is deleted.
  QTemporaryDir dir_;
  SimulatedPlatform platform_;
  std::unique_ptr<Records> records_;
  Candidate candidate_;
  Session session_;
};

TEST_F(WindowFitTest, EverySessionWindowFitsTheSmallestScreen) {
  SessionWindow live(platform_, false);
  live.Show(View(false));
  ExpectFits(live, "seance-en-cours");
  // While the records store its close, the window says so beside its
  // buttons, which wait.
  live.SetSaving(QStringLiteral("Clôture de la séance : enregistrement en cours…"));
  // A text given to SetSaving() disables the close button and an empty one enables it again; both
  // ways are checked.
  EXPECT_FALSE(live.closeButton->isEnabled());
  ExpectFits(live, "seance-en-cours-enregistrement");
  live.SetSaving(QString());
  EXPECT_TRUE(live.closeButton->isEnabled());

  QString error;
  ASSERT_TRUE(records_->CloseSession(session_.id, session_.openedAt.addSecs(3600), &error));
  // Read back so that the finished view has the session as stored after closing, one hour after it
  // opened: 09:14 becomes 10:14 UTC.
  session_ = *records_->FindSession(session_.id);
  SessionWindow finished(platform_, true);
  finished.Show(View(true));
  RecordsReader reader(records_->target());
  finished.reportArea()->addWidget(
      new report::SessionReportPanel(platform_, reader, session_.id, &finished));
  // The panel gets its contents through the reader. Measured before the queue is empty, it could
  // pass while still unfilled; the wait gives up after 20 seconds.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return reader.waiting() == 0; }, 20000));
  // The notes beside each verdict: the recorded coordination and Lahy runs
  // carry flags in red, every score its local rank.
  finished.ShowNotes(NotesOfSession(*records_, session_.id));
  ExpectFits(finished, "seance-terminee");
}

TEST_F(WindowFitTest, TheListsAndDialogsFitTheSmallestScreen) {
  ConsoleProgram program(platform_, {}, [root = dir_.path()](const char* name) {
    const QByteArray n(name);
    return n == "XDG_CONFIG_HOME" ? root + QStringLiteral("/config")
           : n == "XDG_DATA_HOME" ? root + QStringLiteral("/data")
                                  : root;
  });
  QString error;
  ASSERT_TRUE(program.Start(&error)) << error.toStdString();
  for (int i = 1; i <= 8; ++i) {
    program.centre().Add(
        {QStringLiteral("Poste %1").arg(i), QStringLiteral("127.0.0.%1").arg(20 + i), 1});
  }
  ExpectFits(program.stationList(), "postes");

  RecordsReader reader(records_->target());
  PastSessionsWindow past(reader, platform_);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !past.busy(); }, 20000));
  ExpectFits(past, "seances-passees");

  // The journal, with the session's rows: its longest name and examiner.
  JournalWindow journal(reader, platform_);
  journal.from->setDate(session_.openedAt.date().addDays(-1));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return reader.waiting() == 0; }, 20000));
  ASSERT_GT(journal.table->rowCount(), 0);
  ExpectFits(journal, "journal");

  RerunDialog rerun(nullptr, TestId::kCoordination, [](const QString&) {});
  ExpectFits(rerun, "recommencer");

  CandidateDialog candidate(
      nullptr, QStringLiteral("Poste 1"), {{1, QStringLiteral("DUPONT Marie — dossier 2024-117")}},
      QStringLiteral("M. Martin"), [](const CandidateFields&) { return QString(); },
      [](qint64, const CandidateFields&, const auto&) {});
  ExpectFits(candidate, "nouvelle-seance");
  // While the registered candidates are read, and when they cannot be.
  candidate.ShowChoicesPending();
  ExpectFits(candidate, "nouvelle-seance-chargement");
  candidate.ShowChoicesError(QStringLiteral("le serveur ne répond plus"));
  ExpectFits(candidate, "nouvelle-seance-erreur");

  SettingsDialog settings(nullptr, program.settings(),
                          [](const ConsoleSettings&) { return QString(); });
  settings.SetIntro(QStringLiteral(
      "Indiquez le nom et l’adresse du centre : ils figurent en tête de chaque rapport."));
  ExpectFits(settings, "reglages");

  StationDialog station(
      nullptr, QStringLiteral("Ajouter un poste"),
      {QStringLiteral("Poste 9"), QStringLiteral("127.0.0.29"), 1233, false},
      [](const StationEntry&) { return QString(); }, [](const StationEntry&) {});
  ExpectFits(station, "poste");
}

}  // namespace
}  // namespace condora::console
