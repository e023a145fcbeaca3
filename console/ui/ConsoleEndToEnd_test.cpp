// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The console against the real station over loopback: the station under
// Xvfb, the console (its program, driven line by line) headless.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "console/Records.h"
#include "console/RecordsWriter.h"
#include "console/TestDatabases.h"
#include "console/connection/StationConnection.h"
#include "link/LinkKey.h"
#include "link/MessageReader.h"
#include "testsupport/HungServer.h"
#include "testsupport/Pump.h"
#include "testsupport/XSession.h"

#ifdef Q_OS_LINUX
#include <signal.h>
#endif

namespace condora::console {
namespace {

// Reads a process's standard output as lines, as they come.
class Lines {
 public:
  explicit Lines(QProcess& process) : process_(process) {}

  // Takes what has arrived; the lines so far, the last partial one held.
  void Poll() {
    partial_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
      all_.push_back(QString::fromUtf8(partial_.left(end)));
      partial_.remove(0, end + 1);
    }
  }
  // Waits for a line from `from` on that starts with `prefix`; its index or -1.
  int WaitFor(const QString& prefix, int limitMs, int from = 0) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      Poll();
      for (int i = from; i < int(all_.size()); ++i) {
        if (all_[size_t(i)].startsWith(prefix)) {
          return i;
        }
      }
      if (clock.elapsed() > limitMs || process_.state() == QProcess::NotRunning) {
        return -1;
      }
      process_.waitForReadyRead(50);
    }
  }
  const std::vector<QString>& all() {
    Poll();
    return all_;
  }
  int size() { return int(all().size()); }

 private:
  QProcess& process_;
  QByteArray partial_;
  std::vector<QString> all_;
};

class ConsoleEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::XSession::ToolsInstalled()) {
      GTEST_SKIP() << "needs Xvfb, xdotool, xprop and ImageMagick (scripts/install-deps.sh)";
    }
    QString error;
    ASSERT_TRUE(x_.Start(&error)) << error.toStdString();
    database_ = home_.filePath(QStringLiteral("records.sqlite"));
  }

  void TearDown() override {
    for (auto& p : stations_) {
      Stop(*p);
    }
    for (auto& p : drivers_) {
      Stop(*p);
    }
  }

  static void Stop(QProcess& p) {
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(5000);
    }
  }

  // Starts a station on `port` (0: a free one), with `more` options; its
  // port, or 0.
  quint16 StartStation(quint16 port = 0, const QStringList& more = {}) {
    auto station = std::make_unique<QProcess>();
    QString error;
    const quint16 found = x_.StartStation(
        *station, QStringLiteral(CONDORA_STATION), QStringLiteral(CONDORA_BINARY_DIR),
        home_.filePath(QStringLiteral("station%1").arg(stations_.size())), &error, port, more);
    EXPECT_NE(found, 0) << error.toStdString();
    stations_.push_back(std::move(station));
    return found;
  }

  // Starts the console with these stations for the run, on the test's
  // records or on others; its process.
  QProcess& StartConsole(const QStringList& stations, const QString& database = QString(),
                         const QStringList& more = {}) {
    auto driver = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString desk = database.isEmpty() ? QStringLiteral("console") : QStringLiteral("desk2");
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(desk));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(desk + QStringLiteral("-data")));
    driver->setProcessEnvironment(env);
    driver->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{QStringLiteral("--database"), database.isEmpty() ? database_ : database};
    for (const QString& s : stations) {
      args << QStringLiteral("--station") << s;
    }
    args << more;
    driver->start(QStringLiteral(CONDORA_CONSOLE_DRIVER), args);
    EXPECT_TRUE(driver->waitForStarted(5000));
    drivers_.push_back(std::move(driver));
    return *drivers_.back();
  }

  static void Tell(QProcess& driver, const QString& line) {
    driver.write((line + u'\n').toUtf8());
    driver.waitForBytesWritten(2000);
  }

  std::unique_ptr<Records> OpenRecords(const QString& database = QString()) {
    QString error;
    std::unique_ptr<Records> records =
        Records::Open(DatabaseTarget::Sqlite(database.isEmpty() ? database_ : database), &error);
    EXPECT_TRUE(records) << error.toStdString();
    return records;
  }

  // The bytes of every "arrived" line of one station, in order.
  static std::vector<QByteArray> Arrived(const std::vector<QString>& lines,
                                         const QString& station) {
    std::vector<QByteArray> chunks;
    const QString head = QStringLiteral("arrived\t") + station + u'\t';
    for (const QString& line : lines) {
      if (line.startsWith(head)) {
        chunks.push_back(QByteArray::fromHex(line.mid(head.size()).toLatin1()));
      }
    }
    return chunks;
  }

  static std::vector<QByteArray> Received(const std::vector<RawEntry>& log) {
    std::vector<QByteArray> chunks;
    for (const RawEntry& e : log) {
      if (e.direction == RawEntry::Direction::kReceived) {
        chunks.push_back(e.bytes);
      }
    }
    return chunks;
  }

  static int MessageCount(const std::vector<QByteArray>& chunks) {
    MessageReader reader;
    for (const QByteArray& c : chunks) {
      reader.Feed(c, {});
    }
    return int(reader.Take().size());
  }

  testsupport::XSession x_;
  QTemporaryDir home_;
  QString database_;
  std::vector<std::unique_ptr<QProcess>> stations_;
  std::vector<std::unique_ptr<QProcess>> drivers_;
};

const QString kConnected = QStringLiteral("Connecté");

// A whole chronoscope run driven from the console, which is killed with
// SIGKILL five times during it and started again: every chunk it had taken
// as received (stored, then read) before each kill is in the records, and
// the run's scores are derived.
TEST_F(ConsoleEndToEndTest, KeepsEveryMessageReceivedThroughKillsAndStoresTheRunsResults) {
  const quint16 port = StartStation();
  ASSERT_NE(port, 0) << "the station did not open its examiner link";
  const QStringList stations{QStringLiteral("Poste 1=127.0.0.1:%1").arg(port)};

  QProcess* console = &StartConsole(stations);
  auto lines = std::make_unique<Lines>(*console);
  ASSERT_GE(lines->WaitFor(QStringLiteral("state\tPoste 1\t") + kConnected, 15000), 0);
  Tell(*console, QStringLiteral("open\tPoste 1\tDupont\tMarie\t2024-117\tM. Martin"));
  const int opened = lines->WaitFor(QStringLiteral("opened\tPoste 1\t"), 5000);
  ASSERT_GE(opened, 0) << lines->all().back().toStdString();
  const qint64 sessionId = lines->all()[size_t(opened)].section(u'\t', 2).toLongLong();
  Tell(*console, QStringLiteral("send\tPoste 1\tchronoscope"));
  Tell(*console, QStringLiteral("send\tPoste 1\tgochronoscope1"));
  ASSERT_GE(lines->WaitFor(QStringLiteral("sent\tPoste 1\tgochronoscope1"), 5000), 0);

  // The run lasts about 57 s; the kills fall in its first 40.
  std::vector<QByteArray> arrived;
  const int kills = 5;
  for (int kill = 0; kill < kills; ++kill) {
    const int waitMs = 3000 + int(QRandomGenerator::global()->bounded(4000));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs) {
      console->waitForReadyRead(50);
      lines->Poll();
    }
    console->kill();  // SIGKILL
    ASSERT_TRUE(console->waitForFinished(5000));
    const std::vector<QByteArray> before = Arrived(lines->all(), QStringLiteral("Poste 1"));
    arrived.insert(arrived.end(), before.begin(), before.end());

    console = &StartConsole(stations);
    lines = std::make_unique<Lines>(*console);
    ASSERT_GE(lines->WaitFor(QStringLiteral("state\tPoste 1\t") + kConnected, 15000), 0)
        << "restart " << kill + 1;
  }
  // The rest of the run reaches the last console.
  QElapsedTimer clock;
  clock.start();
  bool finished = false;
  while (!finished && clock.elapsed() < 60000) {
    console->waitForReadyRead(100);
    for (const QByteArray& c : Arrived(lines->all(), QStringLiteral("Poste 1"))) {
      finished = finished || c.contains("finishchrono1");
    }
  }
  ASSERT_TRUE(finished) << "the run's end never came";
  Tell(*console, QStringLiteral("close\tPoste 1"));
  ASSERT_GE(lines->WaitFor(QStringLiteral("closed\tPoste 1"), 5000), 0);
  const std::vector<QByteArray> last = Arrived(lines->all(), QStringLiteral("Poste 1"));
  arrived.insert(arrived.end(), last.begin(), last.end());
  console->terminate();
  console->waitForFinished(5000);

  // Every chunk taken as received, across every life of the console, is in the raw log,
  // in order.
  std::unique_ptr<Records> records = OpenRecords();
  ASSERT_TRUE(records);
  // The station's raw log: its answer to the first console's question on
  // connecting came before the session opened, and is no session's.
  const std::vector<QByteArray> stored = Received(records->RawLogOfStation(
      QStringLiteral("Poste 1"), 0, std::numeric_limits<std::int64_t>::max()));
  size_t s = 0;
  int lost = 0;
  for (const QByteArray& chunk : arrived) {
    size_t found = s;
    while (found < stored.size() && stored[found] != chunk) {
      ++found;
    }
    if (found == stored.size()) {
      ++lost;
    } else {
      s = found + 1;
    }
  }
  const int messages = MessageCount(arrived);
  std::printf("SIGKILL: %d kills, %zu chunks and %d messages received, %d chunks lost\n", kills,
              arrived.size(), messages, lost);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(MessageCount(stored), messages);

  // The run's results, derived from the records: no key was pressed, so
  // every one of the 17 stimuli was missed.
  QString error;
  const std::optional<SessionDerivation> rebuilt = records->RebuildSession(sessionId, &error);
  ASSERT_TRUE(rebuilt) << error.toStdString();
  const std::optional<int> run = rebuilt->LatestComplete(TestId::kChronoscope);
  ASSERT_TRUE(run);
  ASSERT_TRUE(rebuilt->runs()[size_t(*run)].deposit);
  EXPECT_EQ(rebuilt->runs()[size_t(*run)].deposit->second, 17);
  EXPECT_FALSE(rebuilt->Interpret().verdicts[size_t(TestId::kChronoscope)].isEmpty());
  const std::optional<Session> session = records->FindSession(sessionId);
  ASSERT_TRUE(session);
  EXPECT_FALSE(session->open());
  EXPECT_FALSE(records->RunsOfSession(sessionId).empty());
  records.reset();

  // And the chain ends with the candidate's report, from the console's
  // command line with no display: the run just taken is on its one page.
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    GTEST_SKIP() << "the report's text needs poppler-utils (scripts/install-deps.sh)";
  }
  const QString pdf = home_.filePath(QStringLiteral("rapport.pdf"));
  QProcess report;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("console")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
  report.setProcessEnvironment(env);
  report.start(QStringLiteral(CONDORA_CONSOLE),
               {QStringLiteral("--database"), database_, QStringLiteral("--report"),
                QString::number(sessionId), pdf});
  ASSERT_TRUE(report.waitForFinished(60000));
  ASSERT_EQ(report.exitCode(), 0) << report.readAllStandardError().toStdString();
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(15000));
  const QString page =
      QString::fromUtf8(text.readAllStandardOutput())
          .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
  for (const QString& expected :
       {QStringLiteral("Dupont"), QStringLiteral("2024-117"), QStringLiteral("M. Martin"),
        QStringLiteral("Vos reflexes"), QStringLiteral("Temps de réaction par stimulus")}) {
    EXPECT_TRUE(page.contains(expected)) << expected.toStdString() << "\n" << page.toStdString();
  }
  EXPECT_EQ(page.count(QStringLiteral("Non passé")), 3);  // all but the chronoscope
}

// One console follows two stations on distinct addresses at once (the
// station's link listens on both loopbacks, 127.0.0.1 and ::1); each session
// keeps its own station's messages.
TEST_F(ConsoleEndToEndTest, FollowsTwoStationsAtOnceAndKeepsEachSessionApart) {
  const quint16 portA = StartStation();
  const quint16 portB = StartStation();
  ASSERT_NE(portA, 0);
  ASSERT_NE(portB, 0);
  QString addressB = QStringLiteral("[::1]");
  if (QTcpServer probe; !probe.listen(QHostAddress::LocalHostIPv6, 0)) {
    std::printf("no IPv6 loopback here: both stations on 127.0.0.1\n");
    addressB = QStringLiteral("127.0.0.1");
  }
  QProcess& console = StartConsole({QStringLiteral("A=127.0.0.1:%1").arg(portA),
                                    QStringLiteral("B=%1:%2").arg(addressB).arg(portB)});
  Lines lines(console);
  ASSERT_GE(lines.WaitFor(QStringLiteral("state\tA\t") + kConnected, 15000), 0);
  ASSERT_GE(lines.WaitFor(QStringLiteral("state\tB\t") + kConnected, 15000), 0);
  Tell(console, QStringLiteral("open\tA\tDupont\tMarie\tA-1\tM. Martin"));
  Tell(console, QStringLiteral("open\tB\tDurand\tPaul\tB-2\tM. Martin"));
  const int a = lines.WaitFor(QStringLiteral("opened\tA\t"), 5000);
  const int b = lines.WaitFor(QStringLiteral("opened\tB\t"), 5000);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const qint64 sessionA = lines.all()[size_t(a)].section(u'\t', 2).toLongLong();
  const qint64 sessionB = lines.all()[size_t(b)].section(u'\t', 2).toLongLong();

  for (const char* line : {"send\tA\tchronoscope", "send\tA\tgochronoscope1", "send\tB\tvoiture",
                           "send\tB\ttestvoiture"}) {
    Tell(console, QString::fromLatin1(line));
  }
  // Both runs under way: a few seconds of each.
  QElapsedTimer clock;
  clock.start();
  auto count = [&](const QString& station, const char* head) {
    int n = 0;
    for (const QByteArray& c : Arrived(lines.all(), station)) {
      n += int(c.count(head));
    }
    return n;
  };
  while ((count(QStringLiteral("A"), "chronoscope1;") < 2 ||
          count(QStringLiteral("B"), "voiture;") < 3) &&
         clock.elapsed() < 20000) {
    console.waitForReadyRead(100);
  }
  Tell(console, QStringLiteral("send\tA\tclosechronoscope"));
  Tell(console, QStringLiteral("send\tB\tclosevoiture"));
  Tell(console, QStringLiteral("close\tA"));
  Tell(console, QStringLiteral("close\tB"));
  ASSERT_GE(lines.WaitFor(QStringLiteral("closed\tB"), 5000), 0);
  console.terminate();
  console.waitForFinished(5000);

  std::unique_ptr<Records> records = OpenRecords();
  ASSERT_TRUE(records);
  const std::vector<RawEntry> logA = records->RawLogOfSession(sessionA);
  const std::vector<RawEntry> logB = records->RawLogOfSession(sessionB);
  QByteArray fromA, fromB;
  for (const RawEntry& e : logA) {
    EXPECT_EQ(e.stationName, QStringLiteral("A"));
    if (e.direction == RawEntry::Direction::kReceived) {
      fromA += e.bytes;
    }
  }
  for (const RawEntry& e : logB) {
    EXPECT_EQ(e.stationName, QStringLiteral("B"));
    if (e.direction == RawEntry::Direction::kReceived) {
      fromB += e.bytes;
    }
  }
  EXPECT_GE(fromA.count("chronoscope1;"), 2);
  EXPECT_EQ(fromA.count("voiture;"), 0);
  EXPECT_GE(fromB.count("voiture;"), 3);
  EXPECT_EQ(fromB.count("chrono"), 0);
}

// A station that goes away and comes back on its port is reconnected by
// itself.
TEST_F(ConsoleEndToEndTest, ReconnectsToAStationThatComesBack) {
  const quint16 port = StartStation();
  ASSERT_NE(port, 0);
  QProcess& console = StartConsole({QStringLiteral("Poste 1=127.0.0.1:%1").arg(port)});
  Lines lines(console);
  ASSERT_GE(lines.WaitFor(QStringLiteral("state\tPoste 1\t") + kConnected, 15000), 0);
  Stop(*stations_.back());
  const int lost = lines.WaitFor(QStringLiteral("state\tPoste 1\tDéconnecté"), 10000);
  ASSERT_GE(lost, 0);
  ASSERT_EQ(StartStation(port), port);
  EXPECT_GE(lines.WaitFor(QStringLiteral("state\tPoste 1\t") + kConnected, 45000, lost), 0);
}

// SIGTERM closes the console cleanly (exit status 0). What the records could
// not take by then is kept in a recovery file beside them, its user's only,
// which the next start writes into the raw log first and then removes.
TEST_F(ConsoleEndToEndTest, ATerminatedConsoleKeepsWhatTheRecordsRefusedForItsNextStart) {
  QTcpServer station;
  ASSERT_TRUE(station.listen(QHostAddress::LocalHost, 0));
  const QString entry = QStringLiteral("Poste 1=127.0.0.1:%1").arg(station.serverPort());
  QProcess& console = StartConsole({entry});
  Lines lines(console);
  ASSERT_GE(lines.WaitFor(QStringLiteral("ready"), 15000), 0);
  ASSERT_TRUE(station.waitForNewConnection(15000));
  QTcpSocket* peer = station.nextPendingConnection();
  const QString arrived = QStringLiteral("arrived\tPoste 1\t");
  auto stored = [&] {
    std::unique_ptr<Records> records = OpenRecords();
    QByteArray joined;
    for (const RawEntry& e : records->RawLogOfStation(QStringLiteral("Poste 1"), 0,
                                                      std::numeric_limits<std::int64_t>::max())) {
      if (e.direction == RawEntry::Direction::kReceived) {  // not the console's question
        joined += e.bytes;
      }
    }
    return joined;
  };
  peer->write("vcm;1;0;40;");
  ASSERT_TRUE(peer->waitForBytesWritten(2000));
  const int first = lines.WaitFor(arrived, 10000);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return stored() == "vcm;1;0;40;"; }, 10000));

  // Another program takes the raw log away: the next bytes cannot be stored.
  auto rename = [&](const char* from, const char* to) {
    bool ok = false;
    {
      QSqlDatabase db =
          QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("away"));
      db.setDatabaseName(database_);
      ok = db.open() && QSqlQuery(db).exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                                               .arg(QLatin1String(from), QLatin1String(to)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("away"));
    return ok;
  };
  ASSERT_TRUE(rename("raw_log", "raw_log_away"));
  peer->write("vcm;2;0;41;");
  ASSERT_TRUE(peer->waitForBytesWritten(2000));
  ASSERT_GE(lines.WaitFor(arrived, 10000, first + 1), 0);

  console.terminate();  // SIGTERM
  ASSERT_TRUE(console.waitForFinished(30000));
  EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(console.exitCode(), 0) << console.readAllStandardError().toStdString();
  const QString recovery = database_ + QStringLiteral(".reprise");
  ASSERT_TRUE(QFile::exists(recovery));
  EXPECT_EQ(QFileInfo(recovery).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());

  ASSERT_TRUE(rename("raw_log_away", "raw_log"));
  QProcess& again = StartConsole({entry});
  Lines next(again);
  ASSERT_GE(next.WaitFor(QStringLiteral("ready"), 15000), 0);
  EXPECT_FALSE(QFile::exists(recovery));
  EXPECT_EQ(stored(), "vcm;1;0;40;vcm;2;0;41;");
}

#ifdef Q_OS_LINUX
// A fresh database on the PostgreSQL server `server` names
// ("postgresql://host:port/postgres?user=..."), dropped when it goes;
// invalid() when there is none.
class TestDatabase {
 public:
  explicit TestDatabase(const QString& server) {
    QString error;
    const std::optional<DatabaseTarget> admin = DatabaseTarget::Parse(server, &error);
    if (server.isEmpty() || !admin) {
      return;
    }
    admin_ = *admin;
    const QString name =
        QStringLiteral("condora_close_%1").arg(QRandomGenerator::global()->generate());
    if (!Admin(QStringLiteral("CREATE DATABASE ") + name)) {
      return;
    }
    name_ = name;
    target_ = admin_;
    target_.databaseName = name_;
    url_ = server;
    url_.replace(QStringLiteral("/") + admin_.databaseName + u'?', u'/' + name_ + u'?');
  }
  ~TestDatabase() {
    if (!name_.isEmpty()) {
      Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    }
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;
  bool valid() const { return !name_.isEmpty() && url_.contains(name_); }
  const QString& url() const { return url_; }
  const DatabaseTarget& target() const { return target_; }

  // The server processes serving this database's connections, and of them
  // those busy with a statement or a transaction.
  std::vector<pid_t> Backends(bool busyOnly) {
    std::vector<pid_t> pids;
    Query(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = '%1' AND pid <> "
                         "pg_backend_pid()%2")
              .arg(name_, busyOnly ? QStringLiteral(" AND state <> 'idle'") : QString()),
          [&](QSqlQuery& q) { pids.push_back(pid_t(q.value(0).toLongLong())); });
    return pids;
  }

 private:
  bool Admin(const QString& statement) { return AdminQuery(admin_, statement); }
  bool Query(const QString& statement, const std::function<void(QSqlQuery&)>& row) {
    return AdminQuery(admin_, statement, nullptr, row);
  }

  DatabaseTarget admin_;
  DatabaseTarget target_;
  QString name_;
  QString url_;
};
#endif

// Closing the console while its PostgreSQL server hangs (its processes
// stopped, the system still acknowledging every packet): the console ends
// within seconds, cleanly, with what the server never confirmed in its
// recovery file; once the server goes on, the next start replays it and the
// raw log holds every chunk once.
TEST_F(ConsoleEndToEndTest, AConsoleClosedOnAHungServerEndsAndItsNextStartLandsEachChunkOnce) {
#ifndef Q_OS_LINUX
  GTEST_SKIP() << "stopping the server's processes needs Linux's signals";
#else
  const pid_t server = testsupport::HungServerPid();
  TestDatabase database(testsupport::HungServerUrl());
  if (server == 0 || !database.valid()) {
    GTEST_SKIP() << "CONDORA_TEST_POSTGRES and CONDORA_TEST_POSTGRES_PID name no server "
                    "(scripts/test.sh starts one)";
  }
  QTcpServer station;
  ASSERT_TRUE(station.listen(QHostAddress::LocalHost, 0));
  const QString entry = QStringLiteral("Poste 1=127.0.0.1:%1").arg(station.serverPort());
  QProcess& console = StartConsole({entry}, database.url());
  Lines lines(console);
  ASSERT_GE(lines.WaitFor(QStringLiteral("ready"), 15000), 0)
      << console.readAllStandardError().toStdString();
  ASSERT_TRUE(station.waitForNewConnection(15000));
  QTcpSocket* peer = station.nextPendingConnection();
  const std::vector<QByteArray> chunks{"avant;", "pendant1;", "pendant2;", "pendant3;"};
  auto send = [&](const QByteArray& chunk, int limitMs) {
    const int before = int(Arrived(lines.all(), QStringLiteral("Poste 1")).size());
    peer->write(chunk);
    return peer->waitForBytesWritten(2000) &&
           testsupport::PumpUntil(
               [&] { return int(Arrived(lines.all(), QStringLiteral("Poste 1")).size()) > before; },
               limitMs);
  };
  ASSERT_TRUE(send(chunks[0], 10000));

  std::vector<pid_t> stopped;
  for (const pid_t p : database.Backends(false)) {
    if (testsupport::ParentOf(p) == server && ::kill(p, SIGSTOP) == 0) {
      stopped.push_back(p);
    }
  }
  auto resume = [&] {
    for (const pid_t p : stopped) ::kill(p, SIGCONT);
    stopped.clear();
  };
  if (stopped.size() < 2) {
    resume();
    GTEST_SKIP() << "the server's processes cannot be signalled (not their owner)";
  }
  // The first chunk after is shown once the writer has found the server
  // hung; the others at once, waiting behind it.
  EXPECT_TRUE(send(chunks[1], RecordsWriter::kStallMs + 5000));
  EXPECT_TRUE(send(chunks[2], 5000));
  EXPECT_TRUE(send(chunks[3], 5000));

  QElapsedTimer clock;
  clock.start();
  console.terminate();  // SIGTERM
  const bool ended = console.waitForFinished(30000);
  const qint64 took = clock.elapsed();
  resume();
  ASSERT_TRUE(ended) << "the console waited on the hung server";
  std::printf("closed on a hung server in %lld ms\n", static_cast<long long>(took));
  // The writer had found the server hung: the close waits only the grace
  // given to the transaction in flight.
  EXPECT_LT(took, RecordsWriter::kFinishGraceMs + 1500);
  EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
  const QString said = QString::fromUtf8(console.readAllStandardError());
  EXPECT_EQ(console.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("reprise"))) << said.toStdString();
  const QString dataFolder = home_.filePath(QStringLiteral("desk2-data/condora"));
  EXPECT_EQ(QDir(dataFolder).entryList({QStringLiteral("reprise-*")}, QDir::Files).size(), 1);

  // The server goes on and ends what the console left.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return database.Backends(true).empty(); }, 20000));
  QProcess& again = StartConsole({entry}, database.url());
  Lines next(again);
  ASSERT_GE(next.WaitFor(QStringLiteral("ready"), 15000), 0)
      << again.readAllStandardError().toStdString();
  EXPECT_TRUE(QDir(dataFolder).entryList({QStringLiteral("reprise-*")}, QDir::Files).isEmpty());
  QString error;
  std::unique_ptr<Records> records = Records::Open(database.target(), &error);
  ASSERT_TRUE(records) << error.toStdString();
  const std::vector<QByteArray> stored = Received(records->RawLogOfStation(
      QStringLiteral("Poste 1"), 0, std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(stored, chunks);
  records.reset();
  Stop(again);
#endif
}

// With the centre's key, the console follows the station that holds it and
// shows the one with another key "Poste non reconnu (clé de la liaison)",
// where no session opens.
TEST_F(ConsoleEndToEndTest, WithTheCentresKeyOnlyItsStationsAreFollowed) {
  QString error;
  const QString centre = home_.filePath(QStringLiteral("centre.key"));
  const QString other = home_.filePath(QStringLiteral("other.key"));
  ASSERT_TRUE(WriteNewLinkKeyFile(centre, LinkKey::Generate(), &error));
  ASSERT_TRUE(WriteNewLinkKeyFile(other, LinkKey::Generate(), &error));
  const quint16 ours = StartStation(0, {QStringLiteral("--examiner-key"), centre});
  const quint16 theirs = StartStation(0, {QStringLiteral("--examiner-key"), other});
  ASSERT_NE(ours, 0);
  ASSERT_NE(theirs, 0);
  QProcess& console = StartConsole({QStringLiteral("Poste 1=127.0.0.1:%1").arg(ours),
                                    QStringLiteral("Poste 2=127.0.0.1:%1").arg(theirs)},
                                   QString(), {QStringLiteral("--examiner-key"), centre});
  Lines lines(console);
  ASSERT_GE(lines.WaitFor(QStringLiteral("state\tPoste 1\t") + kConnected, 15000), 0);
  ASSERT_GE(
      lines.WaitFor(QStringLiteral("state\tPoste 2\tPoste non reconnu (clé de la liaison)"), 15000),
      0);
  Tell(console, QStringLiteral("open\tPoste 2\tDupont\tMarie\tA-1\tM. Martin"));
  const int refused = lines.WaitFor(QStringLiteral("error\t"), 5000);
  ASSERT_GE(refused, 0);
  EXPECT_TRUE(lines.all()[size_t(refused)].contains(QStringLiteral("Poste non reconnu")))
      << lines.all()[size_t(refused)].toStdString();
  Tell(console, QStringLiteral("open\tPoste 1\tDupont\tMarie\tA-1\tM. Martin"));
  EXPECT_GE(lines.WaitFor(QStringLiteral("opened\tPoste 1\t"), 5000), 0);
}

// Two desks, one station: the station serves the console that holds it and
// turns the other away, which says so, opens no session there and tries
// again; once the first has left, the second holds the station and every
// message of the run it starts reaches its own session, none the first's.
TEST_F(ConsoleEndToEndTest, OneStationServesOneConsoleAndTheOtherWaitsItsTurn) {
  const quint16 port = StartStation();
  ASSERT_NE(port, 0);
  const QStringList stations{QStringLiteral("Poste 1=127.0.0.1:%1").arg(port)};
  QProcess& first = StartConsole(stations);
  Lines firstLines(first);
  ASSERT_GE(firstLines.WaitFor(QStringLiteral("state\tPoste 1\t") + kConnected, 15000), 0);
  Tell(first, QStringLiteral("open\tPoste 1\tDupont\tMarie\tA-1\tM. Martin"));
  const int openedA = firstLines.WaitFor(QStringLiteral("opened\tPoste 1\t"), 5000);
  ASSERT_GE(openedA, 0);
  const qint64 sessionA = firstLines.all()[size_t(openedA)].section(u'\t', 2).toLongLong();

  const QString otherDatabase = home_.filePath(QStringLiteral("desk2.sqlite"));
  QProcess& second = StartConsole(stations, otherDatabase);
  Lines secondLines(second);
  const QString busy = QStringLiteral("state\tPoste 1\tPoste occupé par une autre console");
  const int turnedAway = secondLines.WaitFor(busy, 15000);
  ASSERT_GE(turnedAway, 0);
  Tell(second, QStringLiteral("open\tPoste 1\tDurand\tPaul\tB-2\tMme Leroy"));
  const int refused = secondLines.WaitFor(QStringLiteral("error\t"), 5000, turnedAway);
  ASSERT_GE(refused, 0);
  EXPECT_TRUE(secondLines.all()[size_t(refused)].contains(QStringLiteral("Poste occupé")));
  // It keeps trying: turned away again after its next attempt.
  const int retried =
      secondLines.WaitFor(QStringLiteral("state\tPoste 1\tPoste occupé par une autre console, "
                                         "nouvel essai en cours"),
                          15000, refused);
  ASSERT_GE(retried, 0);

  // The first desk's run is heard by the first desk only.
  Tell(first, QStringLiteral("send\tPoste 1\tchronoscope"));
  Tell(first, QStringLiteral("send\tPoste 1\tgochronoscope1"));
  const auto heard = [](Lines& lines, QProcess& desk, const char* what) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
      for (const QByteArray& c : Arrived(lines.all(), QStringLiteral("Poste 1"))) {
        if (c.contains(what)) {
          return true;
        }
      }
      desk.waitForReadyRead(100);
    }
    return false;
  };
  ASSERT_TRUE(heard(firstLines, first, "chronoscope1;"));
  // The station has no sound here (no audio device under the test): it
  // says so to the desk that asked for a new candidate.
  EXPECT_TRUE(heard(firstLines, first, "sansson;"));
  Tell(first, QStringLiteral("send\tPoste 1\tclosechronoscope"));
  Tell(first, QStringLiteral("close\tPoste 1"));
  ASSERT_GE(firstLines.WaitFor(QStringLiteral("closed\tPoste 1"), 5000), 0);
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(5000));

  // The second desk holds the station within one retry.
  ASSERT_GE(secondLines.WaitFor(QStringLiteral("state\tPoste 1\t") + kConnected,
                                StationConnection::kBusyRetryMs + 10000, retried),
            0);
  EXPECT_TRUE(Arrived(secondLines.all(), QStringLiteral("Poste 1")).empty())
      << "nothing reached the desk the station turned away";
  Tell(second, QStringLiteral("open\tPoste 1\tDurand\tPaul\tB-2\tMme Leroy"));
  const int openedB = secondLines.WaitFor(QStringLiteral("opened\tPoste 1\t"), 5000);
  ASSERT_GE(openedB, 0);
  const qint64 sessionB = secondLines.all()[size_t(openedB)].section(u'\t', 2).toLongLong();
  ASSERT_GE(secondLines.WaitFor(QStringLiteral("sent\tPoste 1\tnouveaucandidat"), 5000), 0);
  Tell(second, QStringLiteral("send\tPoste 1\tchronoscope"));
  Tell(second, QStringLiteral("send\tPoste 1\tgochronoscope1"));
  EXPECT_TRUE(heard(secondLines, second, "chronoscope1;"))
      << "the second desk's run never reached it";
  Tell(second, QStringLiteral("send\tPoste 1\tclosechronoscope"));
  Tell(second, QStringLiteral("close\tPoste 1"));
  ASSERT_GE(secondLines.WaitFor(QStringLiteral("closed\tPoste 1"), 5000), 0);
  second.terminate();
  second.waitForFinished(5000);

  // Each desk's records hold its own candidate's run, and only that.
  std::unique_ptr<Records> recordsA = OpenRecords();
  std::unique_ptr<Records> recordsB = OpenRecords(otherDatabase);
  ASSERT_TRUE(recordsA && recordsB);
  QByteArray heardA, heardB;
  for (const QByteArray& c : Received(recordsA->RawLogOfSession(sessionA))) heardA += c;
  for (const QByteArray& c : Received(recordsB->RawLogOfSession(sessionB))) heardB += c;
  EXPECT_EQ(heardA.count("chrononext;1/17;"), 2) << heardA.toStdString();
  EXPECT_TRUE(heardA.contains("chronoscope1;"));
  EXPECT_EQ(heardB.count("chrononext;1/17;"), 2) << heardB.toStdString();
  EXPECT_TRUE(heardB.contains("chronoscope1;"));
  QString error;
  const std::optional<SessionDerivation> runsB = recordsB->RebuildSession(sessionB, &error);
  ASSERT_TRUE(runsB) << error.toStdString();
  ASSERT_FALSE(runsB->runs().empty());
  EXPECT_EQ(runsB->runs().front().test, TestId::kChronoscope);

  // The station noted the desk it turned away once, however often it tried.
  QProcess& station = *stations_.back();
  QString noted;
  QElapsedTimer reading;
  reading.start();
  while (!noted.contains(QStringLiteral("another console is served")) && reading.elapsed() < 5000) {
    station.waitForReadyRead(100);
    noted += QString::fromLocal8Bit(station.readAllStandardError());
  }
  EXPECT_EQ(noted.count(QStringLiteral("another console is served")), 1) << noted.toStdString();
}

}  // namespace
}  // namespace condora::console
