// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/ConsoleProgram.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "console/records/RecordsWriter.h"
#include "console/ui/CandidateDialog.h"
#include "console/ui/RerunDialog.h"
#include "console/ui/SessionWindow.h"
#include "console/ui/SettingsDialog.h"
#include "console/ui/StationListWindow.h"
#include "link/ExaminerLink.h"
#include "link/LinkKey.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/Files.h"
#include "testsupport/Pump.h"
#include "testsupport/SmallDisk.h"

namespace condora::console {
namespace {

class ConsoleProgramTest : public ::testing::Test {
 protected:
  Environment Home() {
    const QString root = dir_.path();
    return [root](const char* name) {
      const QByteArray n(name);
      if (n == "XDG_CONFIG_HOME") {
        return root + QStringLiteral("/config");
      }
      if (n == "XDG_DATA_HOME") {
        return root + QStringLiteral("/data");
      }
      return n == "HOME" ? root : QString();
    };
  }

  std::unique_ptr<ConsoleProgram> Started(ConsoleOptions options = {}) {
    auto program = std::make_unique<ConsoleProgram>(platform_, std::move(options), Home());
    QString error;
    EXPECT_TRUE(program->Start(&error)) << error.toStdString();
    return program;
  }

  // A station stand-in on loopback that takes one console and keeps
  // everything it is sent.
  struct FakeStation {
    QTcpServer server;
    QTcpSocket* console = nullptr;
    QByteArray received;
    FakeStation() {
      EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
      QObject::connect(&server, &QTcpServer::newConnection, [this] {
        console = server.nextPendingConnection();
        QObject::connect(console, &QTcpSocket::readyRead,
                         [this] { received += console->readAll(); });
      });
    }
  };

  // Pumps the real sockets while the simulated clock moves on, until `done`.
  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::PumpUntil([&] {
      platform_.Advance(50);
      return done();
    });
  }

  // Waits until the console holds the station.
  bool Connected(const StationTracker& tracker) {
    return RunUntil(
        [&] { return tracker.connection().state() == StationConnection::State::kConnected; });
  }

  // Opens a session as the candidate dialog does, and waits for the
  // records' answer: whether it is open, with the reason when not.
  bool Open(ConsoleProgram& program, StationTracker& tracker, const CandidateFields& fields,
            QString* error) {
    auto opened = std::make_shared<std::optional<bool>>();
    auto why = std::make_shared<QString>();
    if (!program.OpenSession(tracker, 0, fields, error, [opened, why](bool ok, const QString& e) {
          *opened = ok;
          *why = e;
        })) {
      return false;
    }
    RunUntil([&] { return opened->has_value(); });
    *error = *why;
    return opened->value_or(false);
  }

  // What the station sent in the session, as the records hold it.
  static QByteArray ReceivedIn(Records& records, qint64 session) {
    QByteArray joined;
    for (const RawEntry& e : records.RawLogOfSession(session)) {
      if (e.direction == RawEntry::Direction::kReceived) {
        joined += e.bytes;
      }
    }
    return joined;
  }

  // A console on `database` with a station stand-in held and a session open
  // on it for a new candidate; `id` stays 0 when it could not be opened.
  struct Live {
    std::unique_ptr<ConsoleProgram> program;
    std::unique_ptr<FakeStation> station = std::make_unique<FakeStation>();
    StationTracker* tracker = nullptr;
    qint64 id = 0;
  };
  Live StartWithASession(const QString& database, const QString& fileNumber) {
    Live live;
    ConsoleOptions options;
    options.database = database;
    live.program = Started(options);
    live.tracker =
        &live.program->centre().Add({QStringLiteral("Poste 1"), QStringLiteral("127.0.0.1"),
                                     live.station->server.serverPort()});
    CandidateFields fields;
    fields.surname = QStringLiteral("Durand");
    fields.firstName = QStringLiteral("Paul");
    fields.birthDate = QDate(1985, 2, 1);
    fields.fileNumber = fileNumber;
    fields.light = true;
    fields.examiner = QStringLiteral("M. Martin");
    QString error;
    if (Connected(*live.tracker) && Open(*live.program, *live.tracker, fields, &error) &&
        RunUntil([&] { return live.station->console != nullptr; })) {
      live.id = live.tracker->session()->id;
    }
    EXPECT_NE(live.id, 0) << error.toStdString();
    return live;
  }

  // A light-vehicle candidate of the form, examined by M. Martin.
  static CandidateFields LightCandidate(const QString& surname, const QString& firstName,
                                        const QDate& birth, const QString& fileNumber) {
    CandidateFields fields;
    fields.surname = surname;
    fields.firstName = firstName;
    fields.birthDate = birth;
    fields.fileNumber = fileNumber;
    fields.light = true;
    fields.examiner = QStringLiteral("M. Martin");
    return fields;
  }

  // A session opened for `fields` on the fake station, held by the program;
  // its live window.
  SessionWindow* OpenOnStation(ConsoleProgram& program, FakeStation& station,
                               StationTracker** tracker, const CandidateFields& fields) {
    *tracker = &program.centre().Add(
        {QStringLiteral("Poste 1"), QStringLiteral("127.0.0.1"), station.server.serverPort()});
    EXPECT_TRUE(Connected(**tracker));
    QString error;
    EXPECT_TRUE(Open(program, **tracker, fields, &error)) << error.toStdString();
    EXPECT_TRUE(RunUntil([&] { return station.received.endsWith("nouveaucandidat"); }));
    return program.LiveWindow(**tracker);
  }

  // The question box on show, if any.
  static QMessageBox* OpenQuestion() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
        return box;
      }
    }
    return nullptr;
  }

  QTemporaryDir dir_;
  SimulatedPlatform platform_;
};

// The stations the examiner adds are kept in the settings; those given on
// the command line are followed for this run only.
TEST_F(ConsoleProgramTest, KeepsTheStationsAddedAndNotThoseForThisRun) {
  ConsoleOptions options;
  options.stations.push_back({QStringLiteral("Essai"), QStringLiteral("127.0.0.9"), 1233});
  {
    auto program = Started(options);
    ASSERT_EQ(program->centre().count(), 1);
    program->centre().Add({QStringLiteral("Poste 1"), QStringLiteral("192.168.1.20"), 1233});
  }
  auto again = Started();
  ASSERT_EQ(again->centre().count(), 1);
  EXPECT_EQ(again->centre().at(0).entry().name, QStringLiteral("Poste 1"));
  EXPECT_EQ(again->centre().at(0).entry().host, QStringLiteral("192.168.1.20"));
}

// A station that refuses the console waits longer after each attempt; its
// row counts down to the next one second by second.
TEST_F(ConsoleProgramTest, AWaitingStationsRowCountsDownEachSecond) {
  auto program = Started();
  quint16 refusing = 0;
  {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    refusing = closed.serverPort();
  }
  StationTracker& tracker =
      program->centre().Add({QStringLiteral("Poste 1"), QStringLiteral("127.0.0.1"), refusing});
  ASSERT_TRUE(RunUntil([&] {
    return tracker.connection().state() == StationConnection::State::kWaiting &&
           tracker.connection().retryInMs() > 3500;
  }));
  const QTableWidget* table = program->stationList().table;
  const auto shown = [&] {
    return table->item(0, StationListWindow::kConnectionColumn)->text().toStdString();
  };
  platform_.Advance(100);  // the change of state shown
  const std::string before = shown();
  EXPECT_NE(before.find("nouvel essai dans"), std::string::npos) << before;
  // Two seconds on, with no other event: the clock alone has shown it again.
  platform_.Advance(2000);
  EXPECT_NE(shown(), before);
  EXPECT_NE(shown().find("nouvel essai dans"), std::string::npos) << shown();

  // Once the station answers, its shorter state gives the room back to the
  // columns after it.
  const int waitingWidth = table->columnWidth(StationListWindow::kConnectionColumn);
  QTcpServer station;
  ASSERT_TRUE(station.listen(QHostAddress::LocalHost, refusing));
  ASSERT_TRUE(Connected(tracker));
  platform_.Advance(100);
  EXPECT_LT(table->columnWidth(StationListWindow::kConnectionColumn), waitingWidth) << shown();
  EXPECT_GE(table->columnWidth(StationListWindow::kConnectionColumn),
            table->fontMetrics().horizontalAdvance(QString::fromStdString(shown())));
}

// A session from registration to its finished, read-only view, with the
// place for the report's actions handed out.
TEST_F(ConsoleProgramTest, OpensASessionForANewCandidateAndShowsItFinished) {
  auto program = Started();
  FakeStation station;
  StationTracker& tracker = program->centre().Add(
      {QStringLiteral("Poste 1"), QStringLiteral("127.0.0.1"), station.server.serverPort()});
  std::vector<qint64> reportsFor;
  program->onFinishedSessionShown = [&](SessionWindow& window, const Session& session) {
    EXPECT_NE(window.reportArea(), nullptr);
    reportsFor.push_back(session.id);
  };
  CandidateFields fields;
  fields.surname = QStringLiteral("Dupont");
  fields.firstName = QStringLiteral("Marie");
  fields.birthDate = QDate(1990, 5, 3);
  fields.fileNumber = QStringLiteral("2024-117");
  fields.heavy = true;
  fields.examiner = QStringLiteral("M. Martin");
  QString error;
  // Not before the station is held.
  EXPECT_FALSE(Open(*program, tracker, fields, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("pas connecté"))) << error.toStdString();
  ASSERT_TRUE(Connected(tracker));
  // Stored by the records' writer first: the station says so meanwhile,
  // and a second session cannot be asked for on it.
  std::optional<bool> opened;
  ASSERT_TRUE(program->OpenSession(tracker, 0, fields, &error, [&](bool ok, const QString& why) {
    opened = ok;
    error = why;
  })) << error.toStdString();
  if (!opened) {
    EXPECT_TRUE(tracker.WarningText().contains(QStringLiteral("enregistrement en cours")))
        << tracker.WarningText().toStdString();
    QString refused;
    EXPECT_FALSE(tracker.CanOpenSession(&refused));
    EXPECT_TRUE(refused.contains(QStringLiteral("en cours d’ouverture"))) << refused.toStdString();
  }
  ASSERT_TRUE(RunUntil([&] { return opened.has_value(); }));
  ASSERT_TRUE(*opened) << error.toStdString();
  ASSERT_TRUE(tracker.HasOpenSession());
  EXPECT_FALSE(tracker.WarningText().contains(QStringLiteral("enregistrement en cours")));
  // The station is made ready for this candidate.
  ASSERT_TRUE(RunUntil([&] { return station.received == "etatpostenouveaucandidat"; }))
      << station.received.toStdString();
  const qint64 id = tracker.session()->id;
  ASSERT_NE(program->LiveWindow(tracker), nullptr);
  EXPECT_EQ(program->records().SearchCandidates(QStringLiteral("2024-117")).size(), 1u);
  EXPECT_EQ(program->records().FindCandidate(tracker.session()->candidateId)->categories,
            Categories::kBoth);

  // Closed once the records' writer has stored it, the window saying so
  // meanwhile with its buttons waiting.
  std::optional<bool> closed;
  SessionWindow* live = program->LiveWindow(tracker);
  program->CloseSession(tracker, [&](bool ok, const QString& why) {
    closed = ok;
    error = why;
  });
  if (!closed) {
    EXPECT_FALSE(live->saving->isHidden());
    EXPECT_FALSE(live->closeButton->isEnabled());
  }
  ASSERT_TRUE(RunUntil([&] { return closed.has_value(); }));
  ASSERT_TRUE(*closed) << error.toStdString();
  EXPECT_FALSE(tracker.HasOpenSession());
  SessionWindow* finished = program->PastWindow(id);
  ASSERT_NE(finished, nullptr);
  EXPECT_TRUE(finished->panels[0].buttons.empty());
  // Filled once the reader has read the session back.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return !reportsFor.empty(); }));
  EXPECT_EQ(reportsFor, std::vector<qint64>{id});
  EXPECT_FALSE(program->records().FindSession(id)->open());

  // The same file number cannot be registered twice: refused by the
  // records, with why, and the station stays free.
  EXPECT_FALSE(Open(*program, tracker, fields, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("numéro de dossier"))) << error.toStdString();
  EXPECT_FALSE(tracker.HasOpenSession());
  EXPECT_TRUE(tracker.CanOpenSession(&error)) << error.toStdString();

  // The next session's dialog offers her, once the reader has listed the
  // registered candidates.
  program->stationList().onOpenSession(tracker);
  CandidateDialog* dialog = nullptr;
  for (QDialog* d : program->stationList().findChildren<QDialog*>()) {
    dialog = dialog != nullptr ? dialog : dynamic_cast<CandidateDialog*>(d);
  }
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->pickExisting->isEnabled());
  EXPECT_EQ(dialog->list->item(0)->text(), QStringLiteral("Chargement des candidats inscrits…"));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog->pickExisting->isEnabled(); }));
  ASSERT_EQ(dialog->list->count(), 1);
  EXPECT_TRUE(dialog->list->item(0)->text().startsWith(QStringLiteral("DUPONT Marie")));

  // Registering her again under the same file number is refused in the
  // dialog, which stays open with everything typed.
  dialog->registerNew->setChecked(true);
  dialog->surname->setText(QStringLiteral("Dupont"));
  dialog->firstName->setText(QStringLiteral("Marie"));
  dialog->birthDate->setText(QStringLiteral("03/05/1990"));
  dialog->fileNumber->setText(fields.fileNumber);
  dialog->examiner->setText(QStringLiteral("M. Martin"));
  dialog->OpenClick();
  ASSERT_TRUE(RunUntil([&] {
    return dialog->problem->text().contains(QStringLiteral("n’a pas été ouverte"));
  })) << dialog->problem->text().toStdString();
  EXPECT_TRUE(dialog->problem->text().contains(QStringLiteral("numéro de dossier")))
      << dialog->problem->text().toStdString();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->surname->text(), QStringLiteral("Dupont"));
  EXPECT_EQ(dialog->fileNumber->text(), fields.fileNumber);
  EXPECT_FALSE(tracker.HasOpenSession());
  EXPECT_TRUE(platform_.recorder().errors.empty()) << "said in the dialog, not in a box";
}

// A first start asks for the centre; the examiner's name is offered again
// at the next start; closing with tests not taken names them first, and the
// remarks typed go with the session.
TEST_F(ConsoleProgramTest, AsksForTheCentreRemembersTheExaminerAndNamesTestsNotTaken) {
  qint64 id = 0;
  {
    auto program = Started();
    SettingsDialog* settings = program->stationList().findChild<SettingsDialog*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(settings->intro->text().contains(QStringLiteral("nom et l’adresse du centre")));
    settings->centreName->setText(QStringLiteral("Centre de Blois"));
    settings->SaveClick();

    FakeStation station;
    StationTracker& tracker = program->centre().Add(
        {QStringLiteral("Poste 1"), QStringLiteral("127.0.0.1"), station.server.serverPort()});
    ASSERT_TRUE(Connected(tracker));
    CandidateFields fields;
    fields.surname = QStringLiteral("Dupont");
    fields.firstName = QStringLiteral("Marie");
    fields.birthDate = QDate(1990, 5, 3);
    fields.fileNumber = QStringLiteral("2024-118");
    fields.examiner = QStringLiteral("Mme Roux");
    QString error;
    ASSERT_TRUE(Open(*program, tracker, fields, &error)) << error.toStdString();
    id = tracker.session()->id;
    EXPECT_EQ(tracker.session()->centreName, QStringLiteral("Centre de Blois"));
    SessionWindow* window = program->LiveWindow(tracker);
    ASSERT_NE(window, nullptr);
    window->remarks->setPlainText(QStringLiteral("Lunettes portées."));
    window->closeButton->click();
    QMessageBox* ask = window->findChild<QMessageBox*>();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->text().startsWith(
        QStringLiteral("Tests non passés : Chronoscope, VCM, Coordination, Lahy.")))
        << ask->text().toStdString();
    EXPECT_TRUE(tracker.HasOpenSession());
    ask->button(QMessageBox::Yes)->click();
    EXPECT_TRUE(RunUntil([&] { return !tracker.HasOpenSession(); }));
    EXPECT_EQ(program->records().FindSession(id)->remarks, QStringLiteral("Lunettes portées."));
  }
  auto again = Started();
  EXPECT_EQ(again->stationList().findChild<SettingsDialog*>(), nullptr);
  EXPECT_EQ(again->settings().examiner, QStringLiteral("Mme Roux"));
}

// Two sessions open side by side: each window inside the screen's free area,
// the second a step away from the first, not over it.
TEST_F(ConsoleProgramTest, SessionWindowsOpenInsideTheScreenOneAfterTheOther) {
  auto program = Started();
  std::vector<SessionWindow*> windows;
  FakeStation stations[2];
  for (int i = 1; i <= 2; ++i) {
    StationTracker& tracker =
        program->centre().Add({QStringLiteral("Poste %1").arg(i), QStringLiteral("127.0.0.1"),
                               stations[i - 1].server.serverPort()});
    ASSERT_TRUE(Connected(tracker));
    CandidateFields fields;
    fields.surname = QStringLiteral("Durand");
    fields.firstName = QStringLiteral("Paul");
    fields.birthDate = QDate(1985, 1, 9);
    fields.fileNumber = QStringLiteral("D-%1").arg(i);
    fields.examiner = QStringLiteral("M. Martin");
    QString error;
    ASSERT_TRUE(Open(*program, tracker, fields, &error)) << error.toStdString();
    windows.push_back(program->LiveWindow(tracker));
  }
  const QRect free = windows[0]->screen()->availableGeometry();
  for (SessionWindow* w : windows) {
    EXPECT_TRUE(free.contains(QRect(w->pos(), w->size()))) << w->windowTitle().toStdString();
  }
  EXPECT_NE(windows[0]->pos(), windows[1]->pos());
}

// What a handler of the station list throws reaches the error box, and the
// console carries on.
TEST_F(ConsoleProgramTest, AnExceptionInAButtonsHandlerReachesTheErrorBox) {
  auto program = Started();
  int runs = 0;
  program->stationList().onPastSessions = [&] {
    ++runs;
    throw std::runtime_error("Les dossiers sont illisibles");
  };
  program->stationList().pastSessionsButton->click();
  program->stationList().pastSessionsButton->click();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(platform_.recorder().errors,
            (std::vector<QString>{QStringLiteral("Les dossiers sont illisibles"),
                                  QStringLiteral("Les dossiers sont illisibles")}));
}

// Qt's own dialogs speak French, whatever the system's language.
TEST(ConsoleTranslationsTest, QtsOwnButtonsAndDialogsAreInFrench) {
  ASSERT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  ASSERT_TRUE(InstallQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates)))
      << "qt6-translations-l10n is not installed";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"),
            QStringLiteral("Enregistrer sous"));
  // What the catalogue lacks: the file dialog's type of a folder.
  EXPECT_EQ(
      QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
      QStringLiteral("Dossier"));
  QTemporaryDir folder;
  QFileSystemModel model;
  model.setRootPath(folder.path());
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sous-dossier")));
  EXPECT_EQ(model.type(model.index(folder.filePath(QStringLiteral("sous-dossier")))),
            QStringLiteral("Dossier"));
}

// Starting again a test completed in this session asks first; nothing is
// sent until the examiner agrees, and a first start is sent at once.
TEST_F(ConsoleProgramTest, StartingACompletedTestAgainAsksFirst) {
  auto program = Started();
  FakeStation station;
  StationTracker& tracker = program->centre().Add(
      {QStringLiteral("Poste 1"), QStringLiteral("127.0.0.1"), station.server.serverPort()});
  ASSERT_TRUE(Connected(tracker));
  CandidateFields fields;
  fields.surname = QStringLiteral("Durand");
  fields.firstName = QStringLiteral("Luc");
  fields.birthDate = QDate(1988, 1, 9);
  fields.fileNumber = QStringLiteral("2024-118");
  fields.light = true;
  fields.examiner = QStringLiteral("M. Martin");
  QString error;
  ASSERT_TRUE(Open(*program, tracker, fields, &error)) << error.toStdString();
  SessionWindow* window = program->LiveWindow(tracker);
  ASSERT_NE(window, nullptr);
  const auto button = [&](TestId test, Command command) -> QPushButton* {
    const std::vector<CommandButton>& all = ButtonsOf(test);
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].command == command) {
        return window->panels[size_t(test)].buttons[i];
      }
    }
    return nullptr;
  };
  const auto openQuestion = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
        return box;
      }
    }
    return static_cast<QMessageBox*>(nullptr);
  };
  ASSERT_TRUE(RunUntil([&] { return station.received == "etatpostenouveaucandidat"; }));

  // The first scored Lahy run: sent at once.
  button(TestId::kLahy, Command::kGoLahy)->click();
  ASSERT_TRUE(RunUntil([&] { return station.received.endsWith("golahy"); }));
  EXPECT_EQ(openQuestion(), nullptr);
  station.console->write("lahy;3;1.20;0.40;61.30;lahfin;");
  ASSERT_TRUE(
      RunUntil([&] { return tracker.derivation().LatestComplete(TestId::kLahy).has_value(); }));

  // Again: asked, with why, and nothing goes before the answer.
  EXPECT_EQ(openQuestion(), nullptr);
  button(TestId::kLahy, Command::kGoLahy)->click();
  RerunDialog* box = window->findChild<RerunDialog*>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(box->findChild<QLabel*>()->text().contains(QStringLiteral("Lahy")));
  EXPECT_FALSE(box->againButton->isEnabled()) << "a reason is asked for";
  box->reasons.back()->setChecked(true);  // "Autre" needs a few words
  EXPECT_FALSE(box->againButton->isEnabled());
  box->other->setText(QStringLiteral("  le candidat   a toussé "));
  EXPECT_TRUE(box->againButton->isEnabled());
  // A word clicked meanwhile goes out, and before it nothing else did.
  button(TestId::kChronoscope, Command::kChronoscope)->click();
  ASSERT_TRUE(RunUntil([&] { return station.received.endsWith("chronoscope"); }));
  EXPECT_EQ(station.received, QByteArray("etatpostenouveaucandidatgolahychronoscope"));
  box->againButton->click();
  ASSERT_TRUE(RunUntil([&] { return station.received.endsWith("golahy"); }));
  EXPECT_EQ(station.received, QByteArray("etatpostenouveaucandidatgolahychronoscopegolahy"));

  // The reason goes with the word and the run it starts, to the view, the
  // stored run and the journal (its kind only).
  const QString said = QStringLiteral("reprise — autre : le candidat a toussé");
  ASSERT_TRUE(RunUntil([&] {
    return window->panels[size_t(TestId::kLahy)].start->text() ==
           QStringLiteral("Passage n° 2 : ") + said;
  })) << window->panels[size_t(TestId::kLahy)].start->text().toStdString();
  station.console->write("lahy;2;0.80;0.40;55.10;lahfin;");
  const qint64 session = tracker.session()->id;
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<StoredRun> runs = program->records().RunsOfSession(session);
    return runs.size() == 2 && runs[1].run.state == RunState::kComplete;
  }));
  const std::vector<StoredRun> runs = program->records().RunsOfSession(session);
  EXPECT_EQ(runs[0].run.start, QString());
  EXPECT_EQ(runs[1].run.start, said);
  EXPECT_EQ(DeriveFromRawLog(program->records().RawLogOfSession(session)).runs()[1].start, said);
  QString error2;
  JournalFilter filter;
  const std::vector<JournalRow> rows = *program->records().Journal(filter, &error2);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().entry.action, JournalAction::kRerunStarted);
  EXPECT_EQ(rows.back().entry.detail, QStringLiteral("golahy : autre"));
  EXPECT_EQ(rows.back().entry.examiner, QStringLiteral("M. Martin"));
}

// A test run again: once the new run is scored, its panel shows that run's
// flags and ranks, never the run before's, though the records' writer holds
// a scored run back a little.
TEST_F(ConsoleProgramTest, AReRunShowsItsOwnFlagsAndRanks) {
  auto program = Started();
  FakeStation station;
  StationTracker* t = nullptr;
  SessionWindow* window =
      OpenOnStation(*program, station, &t,
                    LightCandidate(QStringLiteral("Roux"), QStringLiteral("Anne"),
                                   QDate(1985, 7, 2), QStringLiteral("2024-119")));
  ASSERT_NE(window, nullptr);
  QLabel* notes = window->panels[size_t(TestId::kLahy)].norms;
  const QString fast = QStringLiteral("plus court chemin");

  // Faster than the contour allows: flagged.
  station.console->write("lahy;3;1.20;0.40;10.00;lahfin;");
  // The writer's worker holds a run back for up to a second of real time:
  // the simulated clock keeps to the real one, or the writer would seem to
  // hang.
  const auto settle = [&](const std::function<bool()>& done) {
    QElapsedTimer real;
    real.start();
    std::int64_t advanced = 0;
    return testsupport::PumpUntil([&] {
      platform_.Advance(int(real.elapsed() - advanced));
      advanced = real.elapsed();
      return done();
    });
  };
  ASSERT_TRUE(settle([&] { return notes->text().contains(fast); })) << notes->text().toStdString();
  EXPECT_TRUE(notes->text().contains(QStringLiteral("(10)"))) << notes->text().toStdString();

  // Again, at a sound pace: from the moment the new run is shown, the old
  // run's notes are not, and the new run's come.
  QLabel* scores = window->panels[size_t(TestId::kLahy)].scores;
  const QString before = scores->text();
  station.console->write("lahy;3;1.20;0.40;61.30;lahfin;");
  ASSERT_TRUE(settle([&] { return scores->text() != before; })) << before.toStdString();
  EXPECT_FALSE(notes->text().contains(fast)) << notes->text().toStdString();
  EXPECT_FALSE(notes->text().contains(QStringLiteral("(10)"))) << notes->text().toStdString();
  ASSERT_TRUE(settle([&] { return notes->text().contains(QStringLiteral("(61)")); }))
      << notes->text().toStdString();
}

// A session is neither closed nor opened over a run under way without the
// examiner's word: the console names the test and offers to wait, or to
// interrupt it with the words that stop it.
TEST_F(ConsoleProgramTest, ClosingOrOpeningOverARunUnderWayAsksFirst) {
  auto program = Started();
  FakeStation station;
  StationTracker* t = nullptr;
  SessionWindow* window =
      OpenOnStation(*program, station, &t,
                    LightCandidate(QStringLiteral("Blanc"), QStringLiteral("Paul"),
                                   QDate(1979, 11, 20), QStringLiteral("2024-120")));
  ASSERT_NE(window, nullptr);
  StationTracker& tracker = *t;
  const qint64 session = tracker.session()->id;
  ASSERT_TRUE(tracker.Send(Command::kGoVoiture));
  ASSERT_TRUE(RunUntil([&] { return station.received.endsWith("govoiture"); }));
  station.console->write("voiture;0.00;0.00;0.00;0;0;0;");
  ASSERT_TRUE(RunUntil([&] { return tracker.RunUnderWay() == TestId::kCoordination; }));

  // Asked; waiting leaves all as it was.
  window->closeButton->click();
  QMessageBox* box = OpenQuestion();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().contains(QStringLiteral("Coordination"))) << box->text().toStdString();
  EXPECT_TRUE(box->text().contains(QStringLiteral("« closevoiture »")));
  EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("Attendre"));
  box->button(QMessageBox::No)->click();
  ASSERT_TRUE(RunUntil([&] { return OpenQuestion() == nullptr; }));
  EXPECT_TRUE(station.received.endsWith("govoiture"));
  EXPECT_TRUE(tracker.HasOpenSession());

  // Interrupted: the close word goes, then the session closes with the run
  // stopped and unscored.
  window->closeButton->click();
  box = OpenQuestion();
  ASSERT_NE(box, nullptr);
  box->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(RunUntil([&] { return station.received.endsWith("closevoiture"); }));
  ASSERT_TRUE(RunUntil([&] {
    QMessageBox* close = OpenQuestion();
    return close != nullptr && close->windowTitle() == QStringLiteral("Clore la séance");
  }));
  OpenQuestion()->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(RunUntil([&] { return !tracker.HasOpenSession(); }));
  // The close stores what was under way as interrupted at once; the close
  // word read meanwhile says it was stopped, and that is what stays.
  EXPECT_TRUE(RunUntil([&] {
    const std::vector<StoredRun> runs = program->records().RunsOfSession(session);
    return runs.size() == 1 && runs[0].run.state == RunState::kAbandoned;
  }));
  EXPECT_EQ(program->records().RunsOfSession(session).size(), 1u);

  // A run started at the station with no session open: asked before a
  // session is opened over it.
  station.console->write("voiture;0.00;0.00;0.00;0;0;0;");
  ASSERT_TRUE(RunUntil([&] { return tracker.RunUnderWay() == TestId::kCoordination; }));
  program->stationList().onOpenSession(tracker);
  box = OpenQuestion();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().contains(QStringLiteral("ouvrir une séance")))
      << box->text().toStdString();
  const QByteArray before = station.received;
  box->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(RunUntil([&] { return station.received == before + "closevoiture"; }));
  CandidateDialog* dialog = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    for (QDialog* d : program->stationList().findChildren<QDialog*>()) {
      dialog = dialog != nullptr ? dialog : dynamic_cast<CandidateDialog*>(d);
    }
    return dialog != nullptr;
  }));
  // The stopped run is shown stopped once its word is read.
  EXPECT_TRUE(RunUntil([&] { return !tracker.RunUnderWay(); }));
}

// Records that are not a database: the console says so and leaves the file
// as it was.
TEST_F(ConsoleProgramTest, RefusesADatabaseFileThatIsNotOneAndLeavesItAlone) {
  const QString path = dir_.filePath(QStringLiteral("notes.sqlite"));
  const QByteArray text = "Ceci n'est pas une base de données.\n";
  testsupport::WriteBytes(path, text);
  ConsoleOptions options;
  options.database = path;
  ConsoleProgram program(platform_, options, Home());
  QString error;
  EXPECT_FALSE(program.Start(&error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(testsupport::ReadBytes(path), text);
}

// The records file removed, or another centre's put in its place, while a
// session is open: seen within seconds and said on screen; nothing is
// written into what is now at the path; every byte of the session is kept
// in a copy beside it, where the console goes on writing.
TEST_F(ConsoleProgramTest, ARecordsFileRemovedOrReplacedUnderTheConsoleLosesNothing) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows keeps a file the console holds open from being removed or replaced";
#endif
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    const QString folder = dir_.filePath(replaced ? QStringLiteral("b") : QStringLiteral("a"));
    Live live =
        StartWithASession(folder + QStringLiteral("/records.sqlite"), QStringLiteral("D-7"));
    ASSERT_NE(live.id, 0);
    std::unique_ptr<ConsoleProgram>& program = live.program;
    FakeStation& station = *live.station;
    StationTracker& tracker = *live.tracker;
    const auto stored = [id = live.id](Records& records) { return ReceivedIn(records, id); };
    QString error;
    station.console->write("vcm;2;");
    ASSERT_TRUE(RunUntil([&] { return stored(program->records()) == "vcm;2;"; }));

    const QString path = folder + QStringLiteral("/records.sqlite");
    QByteArray other;
    if (replaced) {
      const QString elsewhere = dir_.filePath(QStringLiteral("autre.sqlite"));
      {
        std::unique_ptr<Records> theirs = Records::Open(DatabaseTarget::Sqlite(elsewhere), &error);
        ASSERT_TRUE(theirs) << error.toStdString();
        Candidate c;
        c.surname = QStringLiteral("Autre");
        c.firstName = QStringLiteral("Centre");
        c.birthDate = QDate(1970, 1, 1);
        c.fileNumber = QStringLiteral("X-1");
        ASSERT_TRUE(theirs->AddCandidate(c, &error)) << error.toStdString();
      }
      other = testsupport::ReadBytes(elsewhere);
      ASSERT_FALSE(QFile::exists(elsewhere + QStringLiteral("-wal")));
      ASSERT_TRUE(::rename(QFile::encodeName(elsewhere), QFile::encodeName(path)) == 0);
    } else {
      for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(path + QString::fromLatin1(suffix));
      }
    }
    station.console->write("1;47;");
    RecordsWriter& writer = program->records().writer();
    ASSERT_TRUE(RunUntil([&] { return !writer.notice().isEmpty(); }));
    const QString copy = writer.copyPath();
    ASSERT_TRUE(RunUntil([&] { return program->records().target().path == copy; }))
        << writer.notice().toStdString();
    EXPECT_TRUE(copy.startsWith(folder + QStringLiteral("/records.copie-"))) << copy.toStdString();
    ASSERT_TRUE(RunUntil([&] { return stored(program->records()) == "vcm;2;1;47;"; }))
        << stored(program->records()).toStdString();
    // Said in a box, in the session's window and on its station's row.
    const std::vector<QString>& boxes = platform_.recorder().errors;
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const QString& b) {
      return b.contains(QDir::toNativeSeparators(copy));
    }));
    EXPECT_TRUE(tracker.WarningText().contains(QDir::toNativeSeparators(copy)))
        << tracker.WarningText().toStdString();
    station.console->write("vcm;3;");
    ASSERT_TRUE(RunUntil([&] { return stored(program->records()).endsWith("vcm;3;"); }));
    program.reset();

    if (replaced) {
      EXPECT_TRUE(testsupport::ReadBytes(path) == other) << "the other centre's file is intact";
      EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
      std::unique_ptr<Records> theirs = Records::Open(DatabaseTarget::Sqlite(path), &error);
      ASSERT_TRUE(theirs) << error.toStdString();
      EXPECT_EQ(theirs->SearchCandidates(QStringLiteral("X-1")).size(), 1u);
      EXPECT_TRUE(theirs->SearchCandidates(QStringLiteral("D-7")).empty());
    } else {
      EXPECT_FALSE(QFile::exists(path));
    }
    std::unique_ptr<Records> kept = Records::Open(DatabaseTarget::Sqlite(copy), &error);
    ASSERT_TRUE(kept) << error.toStdString();
    EXPECT_EQ(stored(*kept), QByteArray("vcm;2;1;47;vcm;3;"));
    EXPECT_EQ(kept->SearchCandidates(QStringLiteral("D-7")).size(), 1u);
  }
}

// The disk of the records fills while a session is open and the console
// ends before space comes back: what waits cannot go beside the records,
// so it goes to the data folder, and the next start puts it in.
TEST_F(ConsoleProgramTest, WritesWaitingOnAFullDiskAreKeptElsewhereAtTheClose) {
  testsupport::SmallDisk disk(dir_.filePath(QStringLiteral("disk")), 1024);
  if (!disk.mounted()) {
    GTEST_SKIP() << "mounting a small filesystem needs an administrator";
  }
  Live live = StartWithASession(dir_.filePath(QStringLiteral("disk/records.sqlite")),
                                QStringLiteral("P-1"));
  ASSERT_NE(live.id, 0);
  std::unique_ptr<ConsoleProgram>& program = live.program;
  FakeStation& station = *live.station;
  StationTracker& tracker = *live.tracker;
  const auto stored = [id = live.id](Records& records) { return ReceivedIn(records, id); };
  QString error;
  station.console->write("vcm;2;");
  ASSERT_TRUE(RunUntil([&] { return stored(program->records()) == "vcm;2;"; }));
  const QString filler = disk.Fill();
  const QByteArray more(64 * 1024, 'v');
  station.console->write(more);
  RecordsWriter& writer = program->records().writer();
  ASSERT_TRUE(RunUntil([&] { return !writer.lastError().isEmpty(); }));
  EXPECT_TRUE(tracker.WarningText().contains(QStringLiteral("en attente")))
      << tracker.WarningText().toStdString();
  ASSERT_TRUE(program->Shutdown(&error)) << error.toStdString();
  const QStringList kept = QDir(dir_.filePath(QStringLiteral("data/condora")))
                               .entryList({QStringLiteral("reprise-*")}, QDir::Files);
  ASSERT_EQ(kept.size(), 1) << "in the data folder";
  EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral("disk")))
                  .entryList({QStringLiteral("records.sqlite.reprise*")}, QDir::AllEntries)
                  .isEmpty())
      << "nothing left half-written beside the records";
  program.reset();

  ASSERT_TRUE(QFile::remove(filler));
  ConsoleOptions options;
  options.database = dir_.filePath(QStringLiteral("disk/records.sqlite"));
  program = Started(options);
  EXPECT_TRUE(stored(program->records()) == QByteArray("vcm;2;") + more);
  EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral("data/condora")))
                  .entryList({QStringLiteral("reprise-*")}, QDir::Files)
                  .isEmpty());
}

// The key made in "Réglages" secures the link: the station that holds it
// is followed, one with another key is shown not recognised and takes no
// session; the key itself is shown nowhere. A key file that cannot be read
// stops the console rather than leave it in clear.
TEST_F(ConsoleProgramTest, TheKeyMadeInTheSettingsLetsOnlyTheCentresStationsIn) {
  auto program = Started();
  SettingsDialog* settings = program->stationList().findChild<SettingsDialog*>();
  ASSERT_NE(settings, nullptr);
  settings->centreName->setText(QStringLiteral("Centre de Blois"));
  settings->NewKeyClick();
  const QString keyFile = settings->keyFile->text();
  ASSERT_FALSE(keyFile.isEmpty()) << settings->problem->text().toStdString();
  KeyFileError why = KeyFileError::kNone;
  const std::optional<LinkKey> key = ReadLinkKeyFile(keyFile, &why);
  ASSERT_TRUE(key.has_value()) << int(why);
  EXPECT_TRUE(settings->keyStatus->text().contains(key->Fingerprint()));
  EXPECT_TRUE(settings->keyStatus->text().contains(QStringLiteral("--examiner-key")));
  EXPECT_FALSE(settings->keyStatus->text().contains(QString::fromLatin1(key->secret().toHex())));
  // A second key never replaces the first in its file.
  settings->NewKeyClick();
  EXPECT_FALSE(settings->problem->text().isEmpty());
  EXPECT_EQ(ReadLinkKeyFile(keyFile, &why), key);
  settings->SaveClick();
  EXPECT_EQ(program->settings().examinerKeyFile, keyFile);

  ExaminerLink centres(platform_.clock());
  centres.SetKey(key);
  ExaminerLink stranger(platform_.clock());
  stranger.SetKey(LinkKey::Generate());
  stranger.SetRefusalLog([](const QString&) {});
  for (ExaminerLink* station : {&centres, &stranger}) {
    ASSERT_TRUE(station->Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost)));
  }
  StationTracker& ours = program->centre().Add(
      {QStringLiteral("Poste 1"), QStringLiteral("127.0.0.1"), centres.Port()});
  StationTracker& theirs = program->centre().Add(
      {QStringLiteral("Poste 2"), QStringLiteral("127.0.0.1"), stranger.Port()});
  ASSERT_TRUE(Connected(ours));
  EXPECT_TRUE(centres.ConsoleConnected());
  ASSERT_TRUE(RunUntil([&] { return theirs.connection().unrecognised(); }));
  EXPECT_TRUE(
      theirs.ConnectionText().startsWith(QStringLiteral("Poste non reconnu (clé de la liaison)")))
      << theirs.ConnectionText().toStdString();
  QString error;
  EXPECT_FALSE(theirs.CanOpenSession(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("Poste non reconnu (clé de la liaison)")));
  EXPECT_FALSE(stranger.ConsoleConnected());
  EXPECT_TRUE(ours.CanOpenSession(&error)) << error.toStdString();
  program.reset();

  ConsoleOptions missing;
  missing.examinerKeyFile = dir_.filePath(QStringLiteral("no-such.key"));
  ConsoleProgram without(platform_, missing, Home());
  EXPECT_FALSE(without.Start(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("clé de la liaison"))) << error.toStdString();
}

}  // namespace
}  // namespace condora::console
