// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/PastSessionsWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

#include "console/Records.h"
#include "console/RecordsReader.h"
#include "console/TestDatabases.h"
#include "console/norms/TestRecords.h"
#include "console/ui/JournalWindow.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/HungServer.h"
#include "testsupport/Pump.h"

namespace condora::console {
namespace {

class PastSessionsWindowTest : public ::testing::TestWithParam<DatabaseTarget::Kind> {
 protected:
  void SetUp() override {
    stored_ = TestRecords::Make(GetParam(), Server());
    if (!stored_) {
      GTEST_SKIP() << "CONDORA_TEST_POSTGRES is not set: no PostgreSQL server for this run";
    }
    reader_ = std::make_unique<RecordsReader>(records().target());
  }

  void TearDown() override {
    // The window refers to the reader, and the reader to the database, so each goes before what it
    // uses.
    window_.reset();
    reader_.reset();
    stored_.reset();
  }

  // The PostgreSQL server the records go to.
  virtual QString Server() const { return qEnvironmentVariable("CONDORA_TEST_POSTGRES"); }

  Records& records() { return stored_->records(); }

  // Stores one candidate with one session, opened at 09:00 UTC and closed 30 minutes later unless
  // `openSession` is true. Returns the candidate's id, not the session's.
  qint64 Candidate(const QString& surname, const QString& file, bool openSession) {
    // The method's own name hides the type inside this class, hence the qualifier.
    console::Candidate c;
    c.surname = surname;
    c.firstName = QStringLiteral("Marie");
    c.birthDate = QDate(1990, 5, 3);
    c.fileNumber = file;
    QString error;
    // A failed insert becomes 0, which the next line reports with the reason.
    const qint64 id = records().AddCandidate(c, &error).value_or(0);
    EXPECT_NE(id, 0) << error.toStdString();
    Session s;
    s.candidateId = id;
    s.examiner = QStringLiteral("M. Martin");
    s.stationName = QStringLiteral("Poste ") + file;
    s.openedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    const qint64 session = records().OpenSession(s, &error).value_or(0);
    EXPECT_NE(session, 0) << error.toStdString();
    if (!openSession) {
      EXPECT_TRUE(records().CloseSession(session, s.openedAt.addSecs(1800), &error))
          << error.toStdString();
    }
    return id;
  }

  PastSessionsWindow& Window() {
    window_ = std::make_unique<PastSessionsWindow>(*reader_, platform_);
    // Set after construction without missing a call, since the first answer waits for the event
    // loop, which has not run yet.
    window_->onSettled = [this] { ++settled_; };
    return *window_;
  }

  bool Settle() {
    // Gives up after 20 seconds and returns false, so a stuck read fails the test instead of
    // hanging it.
    return testsupport::PumpUntil([this] { return !window_->busy(); }, 20000);
  }

  QStringList Surnames() const {
    QStringList out;
    for (int row = 0; row < window_->table->rowCount(); ++row) {
      out << window_->table->item(row, 0)->text();
    }
    return out;
  }

  // A box that was closed is deleted later by the event loop and may still be among the children,
  // so only a visible one counts.
  static QMessageBox* Question(QWidget* parent) {
    for (QMessageBox* box : parent->findChildren<QMessageBox*>()) {
      if (box->isVisible()) {
        return box;
      }
    }
    return nullptr;
  }

  std::unique_ptr<TestRecords> stored_;
  std::unique_ptr<RecordsReader> reader_;
  SimulatedPlatform platform_;
  std::unique_ptr<PastSessionsWindow> window_;
  int settled_ = 0;
};

// The rows come through the reader: the window says it searches and keeps
// its buttons off meanwhile; letters typed while a search runs are not
// lost, and only the newest search is shown.
TEST_P(PastSessionsWindowTest, SearchesOffTheWindowsThreadAndTheNewestTypedWins) {
  Candidate(QStringLiteral("Dupont"), QStringLiteral("A-1"), false);
  Candidate(QStringLiteral("Durand"), QStringLiteral("A-2"), false);
  PastSessionsWindow& w = Window();
  // The constructor has asked for all sessions, and no answer can arrive before the loop is
  // pumped.
  EXPECT_TRUE(w.busy());
  EXPECT_EQ(w.status->text(), QStringLiteral("Recherche en cours…"));
  EXPECT_FALSE(w.showButton->isEnabled());
  EXPECT_FALSE(w.deleteButton->isEnabled());
  // Both edits fall during the first search: asked_ goes from 1 to 3 while running_ stays at 1, so
  // a single further search runs, for Durand.
  w.search->setText(QStringLiteral("Dupont"));
  w.search->setText(QStringLiteral("Durand"));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Surnames(), QStringList{QStringLiteral("DURAND Marie")});
  // Two searches were answered, but the first one's rows were dropped before Settled.
  EXPECT_EQ(settled_, 1) << "an older search's rows were shown";
  EXPECT_EQ(w.status->text(), QStringLiteral("1 séance."));
  EXPECT_TRUE(w.showButton->isEnabled());

  w.search->setText(QStringLiteral("personne"));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Surnames().isEmpty());
  EXPECT_EQ(w.status->text(), QStringLiteral("Aucune séance trouvée."));
}

// A click on a column's title sorts the rows by what the column holds, a
// time by its value (a text sort would put 02/01/2027 before 21/12/2026), a
// second click the other way; a new search keeps the order asked for.
TEST_P(PastSessionsWindowTest, AColumnsTitleSortsTimesByTheirValueNotTheirText) {
  // The window formats its times with the default locale, so the test fixes it to get known texts.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  // Checks the premise first: if the locale data wrote dates another way, the sorting checks would
  // prove nothing.
  ASSERT_EQ(QLocale().toString(QDate(2027, 1, 2), QLocale::ShortFormat),
            QStringLiteral("02/01/2027"));
  // By time the order is Camus, Albert, Bernard. By text it would be Bernard (02/01), Albert
  // (21/12), Camus (30/11), and by name Albert, Bernard, Camus, so each way of sorting gives its
  // own result.
  const QDateTime times[] = {QDateTime(QDate(2026, 12, 21), QTime(9, 0), Qt::UTC),
                             QDateTime(QDate(2027, 1, 2), QTime(9, 0), Qt::UTC),
                             QDateTime(QDate(2026, 11, 30), QTime(9, 0), Qt::UTC)};
  const QString surnames[] = {QStringLiteral("Albert"), QStringLiteral("Bernard"),
                              QStringLiteral("Camus")};
  for (int i = 0; i < 3; ++i) {
    console::Candidate c;
    c.surname = surnames[i];
    c.firstName = QStringLiteral("Marie");
    c.birthDate = QDate(1990, 5, 3);
    c.fileNumber = QStringLiteral("T-%1").arg(i);
    QString error;
    Session s;
    s.candidateId = records().AddCandidate(c, &error).value_or(0);
    s.stationName = QStringLiteral("Poste 1");
    s.openedAt = times[i];
    const qint64 id = records().OpenSession(s, &error).value_or(0);
    ASSERT_TRUE(records().CloseSession(id, times[i].addSecs(1800), &error)) << error.toStdString();
  }
  PastSessionsWindow& w = Window();
  ASSERT_TRUE(Settle());
  const QStringList byName{QStringLiteral("ALBERT Marie"), QStringLiteral("BERNARD Marie"),
                           QStringLiteral("CAMUS Marie")};
  EXPECT_EQ(Surnames(), byName) << "the records' order until a title is clicked";

  // Column 4 is "Ouverte". The signal is emitted directly in place of a mouse click.
  emit w.table->horizontalHeader()->sectionClicked(4);
  const QStringList byTime{QStringLiteral("CAMUS Marie"), QStringLiteral("ALBERT Marie"),
                           QStringLiteral("BERNARD Marie")};
  EXPECT_EQ(Surnames(), byTime);
  emit w.table->horizontalHeader()->sectionClicked(4);
  EXPECT_EQ(Surnames(), (QStringList{byTime[2], byTime[1], byTime[0]})) << "a second click";

  // All three are called Marie, so the new search finds the same rows, and only the remembered
  // order can put them this way.
  w.search->setText(QStringLiteral("Marie"));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Surnames(), (QStringList{byTime[2], byTime[1], byTime[0]}));
  // The default locale belongs to the whole process, so French is not left to the tests that
  // follow.
  QLocale::setDefault(QLocale::c());
}

// A candidate whose session is still open stays, on the window and in the
// records; another is deleted after the examiner agrees, on the reader's
// connection, and the windows of theirs are told.
TEST_P(PastSessionsWindowTest, DeletesACandidateOnlyOnceEverySessionIsClosed) {
  const qint64 open = Candidate(QStringLiteral("Arnaud"), QStringLiteral("B-1"), true);
  const qint64 closed = Candidate(QStringLiteral("Bernard"), QStringLiteral("B-2"), false);
  QString error;
  // The records refuse by themselves, whatever the window checks beforehand.
  EXPECT_FALSE(records().DeleteCandidate(open, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("en cours"))) << error.toStdString();

  PastSessionsWindow& w = Window();
  std::vector<qint64> deleted;
  w.onCandidateDeleted = [&](qint64 id) { deleted.push_back(id); };
  ASSERT_TRUE(Settle());
  // The selections below go by row number, so the order is made sure of first.
  ASSERT_EQ(Surnames(),
            (QStringList{QStringLiteral("ARNAUD Marie"), QStringLiteral("BERNARD Marie")}));

  w.table->selectRow(0);
  w.deleteButton->click();
  EXPECT_TRUE(w.busy());
  ASSERT_TRUE(Settle());
  ASSERT_EQ(platform_.recorder().messages.size(), 1u);
  EXPECT_TRUE(platform_.recorder().messages[0].contains(QStringLiteral("en cours")));
  // The open session is found before anything is asked, so no box appears.
  EXPECT_EQ(Question(&w), nullptr);

  w.table->selectRow(1);
  w.deleteButton->click();
  // The window is no longer busy once the question is up: the check has been answered and the
  // deletion has not begun.
  ASSERT_TRUE(Settle());
  QMessageBox* ask = Question(&w);
  ASSERT_NE(ask, nullptr);
  EXPECT_TRUE(ask->text().contains(QStringLiteral("BERNARD Marie (dossier B-2)")));
  ask->button(QMessageBox::Yes)->click();
  // Covers both the deletion and the search after it. The callback that clears deleting_ also
  // calls Refresh, so busy() is not seen false between the two.
  ASSERT_TRUE(Settle());
  EXPECT_EQ(deleted, std::vector<qint64>{closed});
  EXPECT_EQ(Surnames(), QStringList{QStringLiteral("ARNAUD Marie")});
  EXPECT_FALSE(records().FindCandidate(closed));
  EXPECT_TRUE(records().FindCandidate(open));
  EXPECT_TRUE(platform_.recorder().errors.empty());
}

// Records that cannot be read are said, once, in a box and on the window,
// never shown as a search that found nothing.
TEST_P(PastSessionsWindowTest, AFailedSearchIsSaidNotShownAsNothingFound) {
  Candidate(QStringLiteral("Dupont"), QStringLiteral("C-1"), false);
  PastSessionsWindow& w = Window();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(w.table->rowCount(), 1);
  // With its table renamed, the next read fails in the query while the connection stays open.
  QSqlQuery(QSqlDatabase::database(records().connectionName()))
      .exec(QStringLiteral("ALTER TABLE session RENAME TO ailleurs"));
  w.search->setText(QStringLiteral("Dup"));
  ASSERT_TRUE(Settle());
  // This second failure finds failed_ already set, so it changes the status line and opens no box,
  // which is why one error is expected below.
  w.search->setText(QStringLiteral("Dupo"));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(w.table->rowCount(), 0);
  EXPECT_TRUE(w.status->text().startsWith(QStringLiteral("La recherche n’a pas pu être faite")))
      << w.status->text().toStdString();
  ASSERT_EQ(platform_.recorder().errors.size(), 1u);
  EXPECT_TRUE(platform_.recorder().errors[0].startsWith(
      QStringLiteral("Les dossiers n’ont pas pu être lus")));
}

// A window closed and gone before its search answers is left alone: the
// next read, which comes after it, is answered and nothing else happens.
TEST_P(PastSessionsWindowTest, AWindowGoneBeforeItsAnswerIsLeftAlone) {
  Candidate(QStringLiteral("Dupont"), QStringLiteral("D-1"), false);
  // The search is still unanswered when the window is destroyed two lines below.
  Window().search->setText(QStringLiteral("Dup"));
  window_->close();
  window_.reset();
  QObject later;
  bool answered = false;
  reader_->Read(
      &later, [](Records&, QString*) { return true; }, [&](bool) { answered = true; },
      [](const QString&) {});
  ASSERT_TRUE(testsupport::PumpUntil([&] { return answered; }, 20000));
  // The window's answer has had its turn by now, and delivering it would have raised the count.
  EXPECT_EQ(settled_, 0);
}

#ifdef Q_OS_LINUX
// The processes serving the connections to one test database.
std::vector<pid_t> ServerProcessesOf(const DatabaseTarget& target) {
  std::vector<pid_t> out;
  {
    // The connection and the query live in this inner block because removeDatabase needs every
    // object that uses the connection to be gone.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("look"));
    db.setHostName(target.host);
    db.setPort(target.port);
    db.setUserName(target.user);
    db.setDatabaseName(target.databaseName);
    if (db.open()) {
      QSqlQuery q(db);
      // Leaves out the process serving this very lookup, whose connection closes before the list
      // is used. If opening or asking fails, the list stays empty and the caller's size check
      // reports it.
      q.prepare(QStringLiteral(
          "SELECT pid FROM pg_stat_activity WHERE datname = ? AND pid <> pg_backend_pid()"));
      q.addBindValue(target.databaseName);
      if (q.exec()) {
        while (q.next()) out.push_back(pid_t(q.value(0).toLongLong()));
      }
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("look"));
  return out;
}
#endif

// A server that hangs holds the search, never the window: typing returns at
// once, the window's own timer still fires and says how long the records
// have not answered, and the rows come once the server goes on.
// On PostgreSQL alone, on the server the tests may hang.
class PastSessionsOnAHungServerTest : public PastSessionsWindowTest {
 protected:
  QString Server() const override { return testsupport::HungServerUrl(); }
};

TEST_P(PastSessionsOnAHungServerTest, AHungServerHoldsTheSearchNotTheWindow) {
#ifndef Q_OS_LINUX
  GTEST_SKIP() << "stopping the server's processes needs Linux's /proc and signals";
#else
  const pid_t server = testsupport::HungServerPid();
  if (server == 0) {
    GTEST_SKIP() << "CONDORA_TEST_POSTGRES_PID is not set: the test server's process is unknown";
  }
  Candidate(QStringLiteral("Dupont"), QStringLiteral("E-1"), false);
  PastSessionsWindow& w = Window();
  ASSERT_TRUE(Settle());  // the reader's connection is open
  const std::vector<pid_t> backends = ServerProcessesOf(records().target());
  ASSERT_GE(backends.size(), 2u) << "the records' and the reader's connections";
  {
    testsupport::HungServer hung(server, backends);
    if (!hung.stopped()) {
      GTEST_SKIP() << "the test server's processes cannot be signalled (not their owner)";
    }
    QElapsedTimer clock;
    clock.start();
    w.search->setText(QStringLiteral("Dup"));
    w.search->setText(QStringLiteral("Dupont"));
    EXPECT_LT(clock.elapsed(), 500) << "the window waited on the hung server";
    EXPECT_TRUE(w.busy());
    EXPECT_EQ(w.status->text(), QStringLiteral("Recherche en cours…"));
    platform_.Advance(PastSessionsWindow::kSlowMs + 1000);
    EXPECT_TRUE(w.status->text().contains(QStringLiteral("ne répondent pas depuis 3 s")))
        << w.status->text().toStdString();
    EXPECT_FALSE(w.deleteButton->isEnabled());
    EXPECT_TRUE(w.busy());
  }  // the server goes on
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Surnames(), QStringList{QStringLiteral("DUPONT Marie")});
  EXPECT_EQ(w.status->text(), QStringLiteral("1 séance."));
  EXPECT_TRUE(platform_.recorder().errors.empty());
#endif
}

// The candidate's own file from the selected row: the tables and the
// reports, drawn on the window's thread once the reader has read them.
TEST_P(PastSessionsWindowTest, WritesTheSelectedCandidatesOwnFile) {
  Candidate(QStringLiteral("Dupré"), QStringLiteral("D-1"), false);
  PastSessionsWindow& w = Window();
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString folder = out.filePath(QStringLiteral("dossier"));
  w.chooseFolder = [&](const std::function<void(QString)>& done) { done(folder); };
  ASSERT_TRUE(Settle());
  w.table->selectRow(0);
  w.candidateFileButton->click();
  EXPECT_TRUE(w.busy());
  EXPECT_EQ(w.status->text(), QStringLiteral("Export du dossier du candidat…"));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(platform_.recorder().errors.empty());
  const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
  EXPECT_TRUE(files.contains(QStringLiteral("LISEZMOI.txt")));
  EXPECT_TRUE(files.contains(QStringLiteral("journal.csv")));
  EXPECT_EQ(files.filter(QStringLiteral("rapport-seance-")).size(), 1);
  EXPECT_TRUE(w.status->text().contains(QStringLiteral("enregistré")));
}

// The journal's window lists what was done, by whom, with the candidate's
// name while they are in the records; filters by candidate (accents and case
// aside), examiner and date; and its export is itself journaled.
class JournalWindowTest : public PastSessionsWindowTest {};

TEST_P(JournalWindowTest, ListsFiltersAndExportsWhatWasDone) {
  records().SetJournalActor({QStringLiteral("Mme Roux"), QStringLiteral("console-A"), {}});
  Candidate(QStringLiteral("Dupré"), QStringLiteral("D-1"), false);
  Candidate(QStringLiteral("Martin"), QStringLiteral("D-2"), false);
  JournalWindow w(*reader_, platform_);
  int settled = 0;
  w.onSettled = [&] { ++settled; };
  const auto settle = [&](int count) {
    return testsupport::PumpUntil([&] { return settled >= count; }, 20000);
  };
  w.from->setDate(QDate(2026, 11, 1));
  ASSERT_TRUE(settle(2));  // the first read, and one for the date
  const auto column = [&](int c) {
    QStringList out;
    for (int row = 0; row < w.table->rowCount(); ++row) {
      out << w.table->item(row, c)->text();
    }
    return out;
  };
  EXPECT_EQ(column(1).count(QStringLiteral("Séance ouverte")), 2);
  EXPECT_EQ(column(1).count(QStringLiteral("Candidat inscrit")), 2);
  EXPECT_TRUE(column(2).contains(QStringLiteral("Dupré Marie (dossier D-1)")));
  // Dates and times as a French reader writes them.
  EXPECT_EQ(column(0)
                .filter(QRegularExpression(
                    QStringLiteral("^\\d\\d/\\d\\d/20\\d\\d \\d\\d:\\d\\d:\\d\\d$")))
                .size(),
            w.table->rowCount());
  w.candidate->setText(QStringLiteral("DUPRE"));
  ASSERT_TRUE(settle(settled + 1));
  EXPECT_EQ(column(2).count(QStringLiteral("Dupré Marie (dossier D-1)")), w.table->rowCount());
  EXPECT_EQ(w.table->rowCount(), 3);  // registered, opened, closed
  w.examiner->setText(QStringLiteral("martin"));
  ASSERT_TRUE(settle(settled + 1));
  EXPECT_EQ(column(1),
            (QStringList{QStringLiteral("Séance ouverte"), QStringLiteral("Séance close")}));

  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString path = out.filePath(QStringLiteral("journal"));
  w.chooseFile = [&](const std::function<void(QString)>& done) { done(path); };
  const int before = settled;
  w.exportButton->click();
  ASSERT_TRUE(settle(before + 1));
  QFile file(path + QStringLiteral(".csv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().count("Séance "), 2);
  JournalFilter exports;
  QString error;
  const std::vector<JournalRow> rows = *records().Journal(exports, &error);
  EXPECT_EQ(rows.back().entry.action, JournalAction::kJournalExported);
}

INSTANTIATE_TEST_SUITE_P(Databases, JournalWindowTest,
                         ::testing::Values(DatabaseTarget::Kind::kSqlite,
                                           DatabaseTarget::Kind::kPostgres),
                         DatabaseKindName);

INSTANTIATE_TEST_SUITE_P(Databases, PastSessionsWindowTest,
                         ::testing::Values(DatabaseTarget::Kind::kSqlite,
                                           DatabaseTarget::Kind::kPostgres),
                         DatabaseKindName);
INSTANTIATE_TEST_SUITE_P(Databases, PastSessionsOnAHungServerTest,
                         ::testing::Values(DatabaseTarget::Kind::kPostgres), DatabaseKindName);

}  // namespace
}  // namespace condora::console
