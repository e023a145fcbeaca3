// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The console's records and windows under load: starts the built
// condora-console (offscreen) against stand-in stations on 127.0.0.1 and
// compares it, in one run, with a bare durable writer of the same rows on
// the same disk. Prints one table; not one of the unit tests.
//
//   condora-console-bench [--console PATH] [--seconds N] [--flood-mb N] [--scale [--display :N]]
//
// With --scale: the console's window thread's lateness (a 5 ms timer in it,
// beside a bare Qt process's same timer in the same run) at 30, 100 and 200
// stations and under floods, and its resident set per station.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "console/Records.h"
#include "link/Messages.h"
#include "platform/LatenessProbe.h"

using namespace condora;

namespace {

// A stand-in station: listens on an ephemeral loopback port and keeps the
// console's connection.
struct StandIn {
  QString name;
  std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>();
  QTcpSocket* peer = nullptr;
};

// The processor time in a /proc stat file: a process's, or one thread's.
double CpuSecondsOf(const QString& statPath) {
  QFile stat(statPath);
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  // utime and stime are fields 14 and 15 of the whole line.
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double ProcessCpuSeconds(qint64 pid) {
  return CpuSecondsOf(QStringLiteral("/proc/%1/stat").arg(pid));
}

// The console's user-interface thread alone: its main thread, whose id is
// the process's.
double MainThreadCpuSeconds(qint64 pid) {
  return CpuSecondsOf(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
}

double PeakRssMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  }
  return 0;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
}

template <typename Done>
bool PumpUntil(Done done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
  }
  return done();
}

// The bare writer: the same schema, the same sync settings, prepared
// statements, nothing else.
struct BareWriter {
  QSqlDatabase db;
  explicit BareWriter(const QString& path) {
    {
      // The schema, and one run whose row each report brings up to date.
      QString error;
      std::unique_ptr<console::Records> records =
          console::Records::Open(console::DatabaseTarget::Sqlite(path), &error);
      console::Candidate c;
      c.surname = c.firstName = c.fileNumber = QStringLiteral("Banc");
      c.birthDate = QDate(1990, 1, 1);
      console::Session session;
      session.candidateId = records->AddCandidate(c, &error).value_or(0);
      session.stationName = QStringLiteral("S");
      const qint64 id = records->OpenSession(session, &error).value_or(0);
      console::TestRun run;
      run.test = console::TestId::kCoordination;
      records->SaveRun(id, 1, run);
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
    db.setDatabaseName(path);
    db.open();
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
  }
  // `count` chunks of `bytes`, `perTransaction` to a transaction, with
  // `paceMs` between two transactions (a writer's processor time per
  // transaction depends on its pace: back to back, each finds the caches and
  // the disk's queue warm from the one before, which a report a second from
  // each of 30 stations never does). With
  // `derived`, each chunk is a coordination report: the run's row is brought
  // up to date and its second added. `sameRows` writes those rows as the
  // console does (the chunk's key and session, every figure of the run);
  // without it, the run's row gets one column and the raw entry no key.
  void Write(int count, const QByteArray& bytes, int perTransaction, bool derived,
             bool sameRows = false, int paceMs = 0) {
    static int chunks = 0;
    QSqlQuery raw(db);
    raw.prepare(
        sameRows ? QStringLiteral("INSERT INTO raw_log (station_name, station_address, session_id, "
                                  "direction, at_ms, bytes, chunk_key) VALUES ('S', 'a', 1, 0, ?, "
                                  "?, ?) ON CONFLICT (chunk_key) DO NOTHING")
                 : QStringLiteral("INSERT INTO raw_log (station_name, station_address, session_id, "
                                  "direction, at_ms, bytes) VALUES ('S', 'a', NULL, 0, ?, ?)"));
    // Every figure column of the run's row, as the schema has them.
    QStringList columns;
    QStringList types;
    QSqlQuery info(db);
    info.exec(QStringLiteral("PRAGMA table_info(test_run)"));
    while (info.next()) {
      const QString name = info.value(1).toString();
      if (name != QStringLiteral("id") && name != QStringLiteral("session_id") &&
          name != QStringLiteral("number")) {
        columns << name;
        types << info.value(2).toString();
      }
    }
    QSqlQuery run(db);
    run.prepare(sameRows ? QStringLiteral("UPDATE test_run SET %1 = ? WHERE id = 1")
                               .arg(columns.join(QStringLiteral(" = ?, ")))
                         : QStringLiteral("UPDATE test_run SET last_message_ms = ? WHERE id = 1"));
    QSqlQuery second(db);
    second.prepare(
        QStringLiteral("INSERT INTO coordination_second (run_id, second, mean_car1, mean_car2, "
                       "mean_both, exits_car1, exits_car2, exits_both, at_ms) VALUES (1, ?, "
                       "12.5, 30.25, 21.4, 1, 2, 3, ?)"));
    static int seconds = 0;
    for (int i = 0; i < count; i += perTransaction) {
      db.transaction();
      for (int j = i; j < std::min(count, i + perTransaction); ++j) {
        raw.addBindValue(qint64(j));
        raw.addBindValue(bytes);
        if (sameRows) {
          raw.addBindValue(QStringLiteral("banc.%1").arg(++chunks));
        }
        raw.exec();
        if (derived) {
          if (sameRows) {
            for (int c = 0; c < columns.size(); ++c) {
              if (columns[c] == QStringLiteral("test")) {
                run.addBindValue(QStringLiteral("coordination"));
              } else if (columns[c] == QStringLiteral("state")) {
                run.addBindValue(QStringLiteral("running"));
              } else if (types[c].startsWith(QStringLiteral("TEXT"))) {
                run.addBindValue(QStringLiteral("21.40"));
              } else if (types[c].startsWith(QStringLiteral("DOUBLE"))) {
                run.addBindValue(0.0);
              } else {
                run.addBindValue(qint64(j));
              }
            }
          } else {
            run.addBindValue(qint64(j));
          }
          run.exec();
          second.addBindValue(++seconds);
          second.addBindValue(qint64(j));
          second.exec();
        }
      }
      db.commit();
      if (paceMs > 0) {
        QThread::msleep(paceMs);
      }
    }
  }
};

// The least a console must draw for each report, and nothing else: in the
// report's session window, its line of figures (a wrapped label in its
// test's box, as the console's windows have it), and in the station list,
// its station's time of last message; each repainted before the next report.
// No socket, no message read, no record.
struct BareDisplay {
  std::vector<std::unique_ptr<QWidget>> windows;
  std::vector<QLabel*> lines;
  QTableWidget list;

  explicit BareDisplay(int stations) : list(stations, 7) {
    for (int i = 0; i < stations; ++i) {
      auto window = std::make_unique<QWidget>();
      auto* layout = new QVBoxLayout(window.get());
      auto* box = new QGroupBox(QStringLiteral("Coordination bimanuelle"));
      auto* inner = new QVBoxLayout(box);
      auto* line = new QLabel;
      line->setWordWrap(true);
      line->setTextFormat(Qt::PlainText);
      inner->addWidget(line);
      inner->addStretch(1);
      layout->addWidget(box);
      window->resize(1280, 680);
      window->show();
      lines.push_back(line);
      windows.push_back(std::move(window));
      for (int c = 0; c < 7; ++c) {
        list.setItem(i, c, new QTableWidgetItem(QStringLiteral("Connecté")));
      }
    }
    list.resize(1060, 420);
    list.show();
    QCoreApplication::processEvents();
  }

  // The processor time of `count` reports, one station after the other.
  double Show(int count) {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < count; ++i) {
      const int station = i % int(lines.size());
      const int second = i / int(lines.size()) + 1;
      lines[size_t(station)]->setText(
          QStringLiteral("Parcours : %1 s · sorties voiture 1 : 1, voiture 2 : 2, ensemble : 3 · "
                         "temps moyen hors route : 21,4 ms")
              .arg(second));
      list.item(station, 5)
          ->setText(QTime(9, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss")));
      QCoreApplication::processEvents();
    }
    return ThreadCpuSeconds() - start;
  }
};

// The steady clock's nanoseconds, as the lateness probes write them.
qint64 SteadyNs() {
  return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count());
}

// One probe's ticks: (steady clock ns, lateness µs).
std::vector<std::pair<qint64, qint64>> ProbeTicks(const QString& path) {
  std::vector<std::pair<qint64, qint64>> ticks;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return ticks;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> f = line.split(' ');
    if (f.size() == 2) ticks.emplace_back(f[0].toLongLong(), f[1].toLongLong());
  }
  return ticks;
}

// Lateness over a phase: p99 and worst, and the range of each second's worst.
struct Lateness {
  double p99Ms = 0;
  double worstMs = 0;
  double secondWorstLowMs = 0;
  double secondWorstHighMs = 0;
  size_t ticks = 0;
};

Lateness LatenessOf(const QString& path, qint64 fromNs, qint64 toNs) {
  std::vector<qint64> late;
  std::map<qint64, qint64> worstBySecond;
  for (const auto& [at, us] : ProbeTicks(path)) {
    if (at < fromNs || at > toNs) continue;
    late.push_back(us);
    qint64& w = worstBySecond[(at - fromNs) / 1'000'000'000];
    w = std::max(w, us);
  }
  Lateness out;
  out.ticks = late.size();
  if (late.empty()) return out;
  std::sort(late.begin(), late.end());
  out.p99Ms = double(late[std::min(late.size() - 1, late.size() * 99 / 100)]) / 1000;
  out.worstMs = double(late.back()) / 1000;
  out.secondWorstLowMs = 1e9;
  for (const auto& [second, w] : worstBySecond) {
    out.secondWorstLowMs = std::min(out.secondWorstLowMs, double(w) / 1000);
    out.secondWorstHighMs = std::max(out.secondWorstHighMs, double(w) / 1000);
  }
  return out;
}

QString Describe(const Lateness& l) {
  return QStringLiteral("p99 %1 ms, worst %2 ms (each second's worst %3–%4 ms; %5 ticks)")
      .arg(l.p99Ms, 0, 'f', 1)
      .arg(l.worstMs, 0, 'f', 1)
      .arg(l.secondWorstLowMs, 0, 'f', 1)
      .arg(l.secondWorstHighMs, 0, 'f', 1)
      .arg(l.ticks);
}

double ResidentMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  }
  return 0;
}

// A bare Qt process that runs the same probe and nothing else.
int RunBareProbe(const QString& path) {
  LatenessProbe probe(path);
  return probe.ok() ? QCoreApplication::exec() : 1;
}

// What one console run at a centre of `count` stations measured.
struct ScaleRun {
  int stations = 0;
  double idleMiB = 0;
  double dayMiB = 0;
  Lateness day, bareDay;
  Lateness sessionFlood, bareSessionFlood;
  std::vector<double> quietMs;  // the quiet station's bytes to the raw log
  Lateness bigFlood, bareBigFlood;
  double bigSeconds = 0;
};

// Starts the console with `count` stations, each with a session open, plus
// a station with a session open that floods, one with no session that
// floods, and a quiet one. With `floods`, also measures both floods.
// Without `sessions`, no station has a session open.
std::optional<ScaleRun> RunAtScale(const QString& consolePath, const QString& self, int count,
                                   int seconds, bool floods, int bigFloodMb, const QString& display,
                                   bool sessions = true) {
  ScaleRun out;
  out.stations = count;
  QTemporaryDir home;
  const QString dbPath = home.filePath(QStringLiteral(".local/share/condora/records.sqlite"));
  const QString consoleProbe = home.filePath(QStringLiteral("console.probe"));
  const QString bareProbe = home.filePath(QStringLiteral("bare.probe"));
  std::vector<std::unique_ptr<StandIn>> stations;
  QStringList consoleArgs;
  const int flooding = count;
  const int big = count + 1;
  const int quiet = count + 2;
  {
    QString error;
    std::unique_ptr<console::Records> records =
        console::Records::Open(console::DatabaseTarget::Sqlite(dbPath), &error);
    if (!records) {
      std::fprintf(stderr, "bench: %s\n", qPrintable(error));
      return std::nullopt;
    }
    for (int i = 0; i < count + 3; ++i) {
      auto s = std::make_unique<StandIn>();
      s->name = i < count       ? QStringLiteral("S%1").arg(i + 1)
                : i == flooding ? QStringLiteral("Flot")
                : i == big      ? QStringLiteral("Gros")
                                : QStringLiteral("Calme");
      s->server->listen(QHostAddress::LocalHost, 0);
      StandIn* raw = s.get();
      QObject::connect(s->server.get(), &QTcpServer::newConnection,
                       [raw] { raw->peer = raw->server->nextPendingConnection(); });
      consoleArgs << QStringLiteral("--station")
                  << QStringLiteral("%1=127.0.0.1:%2").arg(s->name).arg(s->server->serverPort());
      if (sessions && i <= flooding) {
        console::Candidate c;
        c.surname = QStringLiteral("Banc");
        c.firstName = s->name;
        c.birthDate = QDate(1990, 1, 1);
        c.fileNumber = s->name;
        console::Session session;
        session.candidateId = records->AddCandidate(c, &error).value_or(0);
        session.examiner = QStringLiteral("Banc");
        session.stationName = s->name;
        session.stationHost = QStringLiteral("127.0.0.1");
        session.stationPort = s->server->serverPort();
        records->OpenSession(session, &error);
      }
      stations.push_back(std::move(s));
    }
  }
  QProcess bare;
  bare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  bare.start(self, {QStringLiteral("--probe"), bareProbe});
  QProcess consoleProcess;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.remove(QStringLiteral("XDG_DATA_HOME"));
  env.remove(QStringLiteral("XDG_CONFIG_HOME"));
  // On an X display when one is named (--display), as an examiner's
  // screen has it; off screen otherwise.
  if (display.isEmpty()) {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  } else {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
  }
  env.insert(QStringLiteral("CONDORA_LATENESS_PROBE"), consoleProbe);
  consoleProcess.setProcessEnvironment(env);
  consoleProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  consoleProcess.start(consolePath, consoleArgs);
  if (!consoleProcess.waitForStarted(10000) || !bare.waitForStarted(10000)) {
    std::fprintf(stderr, "bench: %s does not start\n", qPrintable(consolePath));
    return std::nullopt;
  }
  const qint64 pid = consoleProcess.processId();
  const auto stop = [&] {
    for (QProcess* p : {&consoleProcess, &bare}) {
      p->terminate();
      if (!p->waitForFinished(30000)) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
  };
  if (!PumpUntil(
          [&] {
            return std::all_of(stations.begin(), stations.end(),
                               [](const auto& s) { return s->peer != nullptr; });
          },
          30000)) {
    std::fprintf(stderr, "bench: the console did not reach every station\n");
    stop();
    return std::nullopt;
  }
  Pump(3000);
  out.idleMiB = ResidentMiB(pid);

  // The day's pace: one coordination report a second from each station.
  const QByteArray report = VoitureMessage(12.5, 30.25, 21.4, 1, 2, 3);
  qint64 from = SteadyNs();
  for (int second = 0; second < seconds; ++second) {
    QElapsedTimer tick;
    tick.start();
    for (int i = 0; i < count; ++i) {
      stations[size_t(i)]->peer->write(report);
      stations[size_t(i)]->peer->flush();
      Pump(std::max(0, int((i + 1) * 1000 / count - tick.elapsed())));
    }
  }
  qint64 to = SteadyNs();
  Pump(1000);
  out.dayMiB = ResidentMiB(pid);
  // Each phase's window, read from the probes once they have ended.
  std::vector<std::tuple<qint64, qint64, Lateness*, Lateness*>> phases{
      {from, to, &out.day, &out.bareDay}};

  if (floods) {
    QSqlDatabase watch =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scale%1").arg(count));
    watch.setDatabaseName(dbPath);
    watch.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
    watch.open();
    const auto stored = [&](const QString& station) {
      QSqlQuery q(watch);
      q.prepare(
          QStringLiteral("SELECT count(*), coalesce(sum(length(bytes)), 0) FROM raw_log "
                         "WHERE station_name = ?"));
      q.addBindValue(station);
      q.exec();
      q.next();
      return std::pair<qint64, qint64>{q.value(0).toLongLong(), q.value(1).toLongLong()};
    };
    // A station with a session open floods 0.25 MB of VCM results; the
    // quiet one sends one message every 100 ms, timed to its raw log row.
    const QByteArray vcm = QByteArray(VcmMessage(2, 1, 40)).repeated(256 * 1024 / 11);
    StandIn& flood = *stations[size_t(flooding)];
    StandIn& calm = *stations[size_t(quiet)];
    from = SteadyNs();
    flood.peer->write(vcm);
    for (int i = 0; i < 10; ++i) {
      const qint64 before = stored(calm.name).first;
      calm.peer->write(LinkTestMessage());
      calm.peer->flush();
      QElapsedTimer sentAt;
      sentAt.start();
      PumpUntil([&] { return stored(calm.name).first > before; }, 20000);
      out.quietMs.push_back(double(sentAt.nsecsElapsed()) / 1e6);
      Pump(std::max(0, 100 - int(sentAt.elapsed())));
    }
    PumpUntil([&] { return stored(flood.name).second >= vcm.size(); }, 120000);
    Pump(2000);
    to = SteadyNs();
    phases.emplace_back(from, to, &out.sessionFlood, &out.bareSessionFlood);

    // A station with no session floods `bigFloodMb` MB.
    const QByteArray block = QByteArray(VcmMessage(2, 1, 40)).repeated(1024 * 1024 / 11);
    StandIn& gros = *stations[size_t(big)];
    const qint64 goal = qint64(bigFloodMb) * 1024 * 1024;
    qint64 written = 0;
    QElapsedTimer clock;
    clock.start();
    from = SteadyNs();
    while (written < goal && clock.elapsed() < 600000) {
      if (gros.peer->bytesToWrite() < 8 * 1024 * 1024) {
        gros.peer->write(block);
        written += block.size();
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    PumpUntil([&] { return stored(gros.name).second >= written; }, 600000);
    out.bigSeconds = double(clock.elapsed()) / 1000;
    // And while what was stored is read and shown.
    Pump(3000);
    to = SteadyNs();
    phases.emplace_back(from, to, &out.bigFlood, &out.bareBigFlood);
  }
  stop();
  for (const auto& [phaseFrom, phaseTo, console, bareOne] : phases) {
    *console = LatenessOf(consoleProbe, phaseFrom, phaseTo);
    *bareOne = LatenessOf(bareProbe, phaseFrom, phaseTo);
  }
  return out;
}

int RunScaleBench(const QString& consolePath, const QString& self, int seconds, int bigFloodMb,
                  const QString& display) {
  std::vector<ScaleRun> runs;
  for (const int count : {30, 100, 200}) {
    std::optional<ScaleRun> run =
        RunAtScale(consolePath, self, count, seconds, count == 30, bigFloodMb, display);
    if (!run) return 1;
    runs.push_back(*run);
  }
  // The same stations with no session open: what a session costs apart.
  std::vector<ScaleRun> bare;
  for (const int count : {30, 200}) {
    std::optional<ScaleRun> run =
        RunAtScale(consolePath, self, count, 0, false, bigFloodMb, display, false);
    if (!run) return 1;
    bare.push_back(*run);
  }
  std::printf("| Measure | Console | Bare Qt process, same run |\n|---|---|---|\n");
  for (const ScaleRun& r : runs) {
    std::printf(
        "| %d stations with a session open, one report a second each for %d s: window thread's "
        "lateness | %s | %s |\n",
        r.stations, seconds, qPrintable(Describe(r.day)), qPrintable(Describe(r.bareDay)));
  }
  const ScaleRun& first = runs.front();
  std::vector<double> quiet = first.quietMs;
  std::sort(quiet.begin(), quiet.end());
  std::printf(
      "| A station with a session open floods 0.25 MB of VCM results: another station's bytes "
      "to the raw log, median (worst of %zu) | %.1f ms (%.1f ms) | — |\n",
      quiet.size(), quiet[quiet.size() / 2], quiet.back());
  std::printf("| Same: window thread's lateness | %s | %s |\n",
              qPrintable(Describe(first.sessionFlood)),
              qPrintable(Describe(first.bareSessionFlood)));
  std::printf(
      "| A station with no session floods %d MB (stored in %.1f s), until 3 s after: "
      "window thread's lateness | %s | %s |\n",
      bigFloodMb, first.bigSeconds, qPrintable(Describe(first.bigFlood)),
      qPrintable(Describe(first.bareBigFlood)));
  for (const ScaleRun& r : runs) {
    std::printf(
        "| Resident set, %d stations: connected and idle / after the day's pace | "
        "%.1f MiB / %.1f MiB | — |\n",
        r.stations, r.idleMiB, r.dayMiB);
  }
  const ScaleRun& last = runs.back();
  std::printf(
      "| Resident set per followed station, %d → %d stations (idle / after the day's pace) | "
      "%.2f MiB / %.2f MiB | — |\n",
      first.stations, last.stations,
      (last.idleMiB - first.idleMiB) / (last.stations - first.stations),
      (last.dayMiB - first.dayMiB) / (last.stations - first.stations));
  std::printf(
      "| Same with no session open: resident set at %d / %d stations, per station | %.1f MiB / "
      "%.1f MiB, %.2f MiB | — |\n",
      bare.front().stations, bare.back().stations, bare.front().idleMiB, bare.back().idleMiB,
      (bare.back().idleMiB - bare.front().idleMiB) /
          (bare.back().stations - bare.front().stations));
  return 0;
}

}  // namespace

// The offscreen platform's notes on what it cannot do (raise a window, size
// it from its hints) say nothing of the measures.
void QuietOffscreen(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (!message.startsWith(QStringLiteral("This plugin does not support"))) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
  if (type == QtFatalMsg) {
    std::abort();
  }
}

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietOffscreen);
  // The bench's own windows (the bare display) are drawn off screen, as the
  // console it starts is.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--probe") {
    return RunBareProbe(QString::fromLocal8Bit(argv[2]));
  }
  QString consolePath = QCoreApplication::applicationDirPath() + QStringLiteral("/condora-console");
  int seconds = 20;
  int floodMb = 300;
  QString display;  // the console's X display, for --scale
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QStringLiteral("--console"))
      consolePath = args[++i];
    else if (args[i] == QStringLiteral("--seconds"))
      seconds = args[++i].toInt();
    else if (args[i] == QStringLiteral("--flood-mb"))
      floodMb = args[++i].toInt();
    else if (args[i] == QStringLiteral("--display"))
      display = args[++i];
  }
  if (args.contains(QStringLiteral("--scale"))) {
    return RunScaleBench(consolePath, QCoreApplication::applicationFilePath(), seconds, floodMb,
                         display);
  }
  QTemporaryDir home;
  const QString dbPath = home.filePath(QStringLiteral(".local/share/condora/records.sqlite"));

  // 30 stations, each with a session open on it (the console takes them up
  // at start), plus a flooding one and a quiet one.
  constexpr int kStations = 30;
  std::vector<std::unique_ptr<StandIn>> stations;
  QStringList consoleArgs;
  {
    QString error;
    std::unique_ptr<console::Records> records =
        console::Records::Open(console::DatabaseTarget::Sqlite(dbPath), &error);
    if (!records) {
      std::fprintf(stderr, "bench: %s\n", qPrintable(error));
      return 1;
    }
    for (int i = 0; i < kStations + 2; ++i) {
      auto s = std::make_unique<StandIn>();
      s->name = i < kStations ? QStringLiteral("S%1").arg(i + 1)
                              : (i == kStations ? QStringLiteral("Flot") : QStringLiteral("Calme"));
      s->server->listen(QHostAddress::LocalHost, 0);
      StandIn* raw = s.get();
      QObject::connect(s->server.get(), &QTcpServer::newConnection,
                       [raw] { raw->peer = raw->server->nextPendingConnection(); });
      consoleArgs << QStringLiteral("--station")
                  << QStringLiteral("%1=127.0.0.1:%2").arg(s->name).arg(s->server->serverPort());
      if (i < kStations) {
        console::Candidate c;
        c.surname = QStringLiteral("Banc");
        c.firstName = s->name;
        c.birthDate = QDate(1990, 1, 1);
        c.fileNumber = s->name;
        const std::optional<qint64> id = records->AddCandidate(c, &error);
        console::Session session;
        session.candidateId = id.value_or(0);
        session.examiner = QStringLiteral("Banc");
        session.stationName = s->name;
        session.stationHost = QStringLiteral("127.0.0.1");
        session.stationPort = s->server->serverPort();
        records->OpenSession(session, &error);
      }
      stations.push_back(std::move(s));
    }
  }

  QProcess consoleProcess;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.remove(QStringLiteral("XDG_DATA_HOME"));
  env.remove(QStringLiteral("XDG_CONFIG_HOME"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  consoleProcess.setProcessEnvironment(env);
  consoleProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  consoleProcess.start(consolePath, consoleArgs);
  if (!consoleProcess.waitForStarted(10000)) {
    std::fprintf(stderr, "bench: %s does not start\n", qPrintable(consolePath));
    return 1;
  }
  const qint64 pid = consoleProcess.processId();
  if (!PumpUntil(
          [&] {
            return std::all_of(stations.begin(), stations.end(),
                               [](const auto& s) { return s->peer != nullptr; });
          },
          20000)) {
    std::fprintf(stderr, "bench: the console did not reach every station\n");
    return 1;
  }
  QSqlDatabase watch =
      QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("watch"));
  watch.setDatabaseName(dbPath);
  watch.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
  watch.open();
  auto count = [&](const QString& station) {
    QSqlQuery q(watch);
    q.prepare(
        QStringLiteral("SELECT count(*), coalesce(sum(length(bytes)), 0) FROM raw_log "
                       "WHERE station_name = ?"));
    q.addBindValue(station);
    q.exec();
    q.next();
    return std::pair<qint64, qint64>{q.value(0).toLongLong(), q.value(1).toLongLong()};
  };
  Pump(1000);

  // 1. A centre's normal day: each of 30 stations sends one coordination
  // report a second.
  const QByteArray report = VoitureMessage(12.5, 30.25, 21.4, 1, 2, 3);
  const double cpu0 = ProcessCpuSeconds(pid);
  const double ui0 = MainThreadCpuSeconds(pid);
  QElapsedTimer day;
  day.start();
  int sent = 0;
  for (int second = 0; second < seconds; ++second) {
    for (int i = 0; i < kStations; ++i) {
      stations[size_t(i)]->peer->write(report);
      stations[size_t(i)]->peer->flush();
      ++sent;
      Pump(1000 / kStations);
    }
  }
  Pump(1000);
  const double dayMs = double(day.elapsed());
  const double consoleCpu = ProcessCpuSeconds(pid) - cpu0;
  const double uiCpu = MainThreadCpuSeconds(pid) - ui0;
  BareWriter bare(home.filePath(QStringLiteral("bare.sqlite")));
  double bare0 = ThreadCpuSeconds();
  bare.Write(sent, report, 1, true);
  const double bareCpu = ThreadCpuSeconds() - bare0;
  bare0 = ThreadCpuSeconds();
  bare.Write(sent, report, 1, true, true);
  const double sameRowsCpu = ThreadCpuSeconds() - bare0;
  // The same rows at the day's pace: one transaction every 1000 / 30 ms.
  bare0 = ThreadCpuSeconds();
  bare.Write(sent, report, 1, true, true, 1000 / kStations);
  const double pacedCpu = ThreadCpuSeconds() - bare0;
  const double displayCpu = BareDisplay(kStations).Show(sent);

  // 2. One station floods 24 000 short messages; another sends one every
  // 100 ms, each timed from its send to its row in the raw log.
  QByteArray flood;
  constexpr int kFloodMessages = 24000;
  for (int i = 0; i < kFloodMessages; ++i) flood += VcmMessage(2, 1, 40);
  StandIn& flooding = *stations[kStations];
  StandIn& quiet = *stations[kStations + 1];
  QElapsedTimer ingest;
  ingest.start();
  flooding.peer->write(flood);
  std::vector<double> latencies;
  double ingestMs = 0;
  for (int i = 0; i < 40 && (ingestMs == 0 || i < 10); ++i) {
    const qint64 before = count(quiet.name).first;
    quiet.peer->write(LinkTestMessage());
    quiet.peer->flush();
    QElapsedTimer sentAt;
    sentAt.start();
    PumpUntil([&] { return count(quiet.name).first > before; }, 5000);
    latencies.push_back(double(sentAt.nsecsElapsed()) / 1e6);
    if (ingestMs == 0 && count(flooding.name).second >= flood.size()) {
      ingestMs = double(ingest.nsecsElapsed()) / 1e6;
    }
    Pump(std::max(0, 100 - int(sentAt.elapsed())));
  }
  if (ingestMs == 0) {
    PumpUntil([&] { return count(flooding.name).second >= flood.size(); }, 120000);
    ingestMs = double(ingest.nsecsElapsed()) / 1e6;
  }
  std::sort(latencies.begin(), latencies.end());
  QElapsedTimer loop;
  loop.start();
  bare.Write(4000, VcmMessage(2, 1, 40), 1, false);
  const double onePerTx = 4000.0 / (double(loop.nsecsElapsed()) / 1e9);
  loop.restart();
  bare.Write(kFloodMessages, VcmMessage(2, 1, 40), 512, false);
  const double batched = kFloodMessages / (double(loop.nsecsElapsed()) / 1e9);

  // 3. A large flood: the console's peak resident set before and after.
  const double rssBefore = PeakRssMiB(pid);
  const QByteArray block = QByteArray(VcmMessage(2, 1, 40)).repeated(1024 * 1024 / 12);
  const qint64 floodBytes = qint64(floodMb) * 1024 * 1024;
  const qint64 stored0 = count(flooding.name).second;
  qint64 written = 0;
  QElapsedTimer big;
  big.start();
  while (written < floodBytes && big.elapsed() < 600000) {
    if (flooding.peer->bytesToWrite() < 8 * 1024 * 1024) {
      flooding.peer->write(block);
      written += block.size();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  PumpUntil([&] { return count(flooding.name).second - stored0 >= written; }, 600000);
  const double bigSeconds = double(big.elapsed()) / 1000;
  const double rssAfter = PeakRssMiB(pid);

  consoleProcess.terminate();
  if (!consoleProcess.waitForFinished(30000)) {
    consoleProcess.kill();
    consoleProcess.waitForFinished(5000);
  }

  std::printf("| Measure | Console | Bare writer | Ratio |\n|---|---|---|---|\n");
  std::printf(
      "| %d stations, one report a second for %d s: processor time per message, against a bare "
      "writer of the same rows at the same pace (one transaction every %d ms) | %.2f ms | "
      "%.2f ms | %.1f× |\n",
      kStations, seconds, 1000 / kStations, consoleCpu * 1000 / sent, pacedCpu * 1000 / sent,
      consoleCpu / std::max(pacedCpu, 1e-9));
  std::printf(
      "| Same, of which the user-interface thread / the records' writer and the rest | %.2f ms / "
      "%.2f ms | — | — |\n",
      uiCpu * 1000 / sent, (consoleCpu - uiCpu) * 1000 / sent);
  std::printf(
      "| Same, against the least a console must do: that writer, and the report's line of "
      "figures and its station's row drawn again (no socket, no message read) | — | %.2f ms + "
      "%.2f ms | %.1f× (the least itself: %.1f× the bare writer) |\n",
      pacedCpu * 1000 / sent, displayCpu * 1000 / sent,
      consoleCpu / std::max(pacedCpu + displayCpu, 1e-9),
      (pacedCpu + displayCpu) / std::max(pacedCpu, 1e-9));
  std::printf(
      "| Same, against the bare writer back to back, of the same rows / of a one-column run "
      "and no key | — | %.2f ms / %.2f ms | %.1f× / %.1f× |\n",
      sameRowsCpu * 1000 / sent, bareCpu * 1000 / sent, consoleCpu / std::max(sameRowsCpu, 1e-9),
      consoleCpu / std::max(bareCpu, 1e-9));
  std::printf("| Same, share of one core | %.1f %% | — | — |\n", consoleCpu * 100 / (dayMs / 1000));
  std::printf(
      "| While one station floods %d messages: another's bytes to the raw log, median "
      "(worst of %zu) | %.1f ms (%.1f ms) | — | — |\n",
      kFloodMessages, latencies.size(), latencies[latencies.size() / 2], latencies.back());
  // The console stores the bytes as they arrive: a chunk of the flood holds
  // many messages, so it may well be faster than the loop of one row each.
  const double ingestRate = kFloodMessages / (ingestMs / 1000);
  const QString versus =
      ingestRate >= batched
          ? QStringLiteral("faster than batched (a chunk holds many messages)")
          : QStringLiteral("%1× slower than batched").arg(batched / ingestRate, 0, 'f', 1);
  std::printf(
      "| Ingest of the flood, messages per second | %.0f | %.0f (one transaction per "
      "message), %.0f (512 per transaction) | %s |\n",
      ingestRate, onePerTx, batched, qPrintable(versus));
  std::printf("| %d MB flood: stored in (MB/s) | %.1f s (%.1f) | — | — |\n", floodMb, bigSeconds,
              double(written) / 1048576 / std::max(bigSeconds, 1e-3));
  std::printf(
      "| Peak resident set before / after the %d MB flood | %.1f MiB / %.1f MiB | — | — |\n",
      floodMb, rssBefore, rssAfter);
  return 0;
}
