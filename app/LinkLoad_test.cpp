// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The examiner link under load, on loopback: connections coming and going
// during a run, and a console that floods the station.

#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

#include "app/AdminCode.h"
#include "app/Main.h"
#include "app/Station.h"
#include "platform/RealPlatform.h"
#include "platform/SimulatedPlatform.h"
#include "tests/chronoscope/Chronoscope.h"
#include "testsupport/Pump.h"

namespace condora {
namespace {

using testsupport::PumpUntil;

// A station on the given platform whose link listens on a free port.
struct LinkedStation {
  explicit LinkedStation(Platform& platform)
      : adminCode(dir.filePath(QStringLiteral("station.ini"))) {
    options.settingsPath = dir.filePath(QStringLiteral("param.ini"));
    station = std::make_unique<Station>(platform, options, adminCode);
    EXPECT_TRUE(link().Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost)));
  }
  ExaminerLink& link() { return station->form1().ServerSocket; }

  std::unique_ptr<QTcpSocket> Connect() {
    auto socket = std::make_unique<QTcpSocket>();
    const int before = link().ClientCount();
    socket->connectToHost(QHostAddress::LocalHost, link().Port());
    EXPECT_TRUE(PumpUntil([&] { return link().ClientCount() == before + 1; }));
    return socket;
  }

  QTemporaryDir dir;
  AdminCode adminCode;
  StationOptions options;
  std::unique_ptr<Station> station;
};

// A whole chronoscope run started by a console, the candidate answering
// every light and sound 250 ms after it; `between` runs after every 100 ms of
// the run. Returns what the first console received.
QByteArray RunChronoscope(LinkedStation& s, SimulatedPlatform& platform,
                          const std::function<void(int)>& between) {
  auto console = s.Connect();
  console->write("gochronoscope1");
  const TForm4& window = s.station->form4();
  EXPECT_TRUE(PumpUntil([&] { return window.run().programme().stepCount == 17; }));
  QByteArray received;
  Ticks answered = 0;
  for (int slice = 0; slice < 640; ++slice) {  // 64 s: the run and both end steps
    platform.Advance(100);
    const ChronoscopeRun& run = window.run();
    if (run.AwaitingAnswer() && run.onsetTick() != answered &&
        TickDiff(platform.NowTicks(), run.onsetTick()) >= 250) {
      answered = run.onsetTick();
      platform.simKeys().Press(vk::P);
      platform.simKeys().Press(vk::A);
    } else {
      platform.simKeys().ReleaseAll();
    }
    between(slice);
    QCoreApplication::processEvents();
    received += console->readAll();
  }
  PumpUntil(
      [&] {
        received += console->readAll();
        return received.count("finishchrono1") == 2;
      },
      3000);
  return received;
}

TEST(LinkLoadTest, ConnectionsComingAndGoingLeaveARunAsItWas) {
  SimulatedPlatform quietPlatform;
  LinkedStation quiet(quietPlatform);
  const QByteArray quietStream = RunChronoscope(quiet, quietPlatform, [](int) {});
  const ChronoscopeStatistics expected = quiet.station->form4().run().statistics();

  SimulatedPlatform platform;
  LinkedStation busy(platform);
  int churned = 0;
  const QByteArray stream = RunChronoscope(busy, platform, [&](int slice) {
    // 200 other consoles try to connect during the first 40 s of the run;
    // each is turned away and the first console stays served.
    if (slice >= 400 || churned >= 200) {
      return;
    }
    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, busy.link().Port());
    EXPECT_TRUE(PumpUntil([&] { return extra.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(busy.link().ClientCount(), 1);
    EXPECT_TRUE(busy.link().ConsoleConnected());
    ++churned;
  });
  EXPECT_EQ(churned, 200);
  const ChronoscopeStatistics& got = busy.station->form4().run().statistics();
  EXPECT_EQ(got.mean, expected.mean);
  EXPECT_EQ(got.deviation, expected.deviation);
  EXPECT_EQ(got.total, expected.total);
  EXPECT_EQ(busy.station->results().ChronoscopeMean(), quiet.station->results().ChronoscopeMean());
  EXPECT_EQ(expected.total, 0);
  EXPECT_GE(expected.mean, 250.0);
  EXPECT_LT(expected.mean, 350.0);
  // The console served heard the whole run, as in the quiet one.
  EXPECT_EQ(quietStream.count("finishchrono1"), 2);
  EXPECT_EQ(stream, quietStream);
}

#ifdef Q_OS_LINUX
long ResidentKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) {
    return 0;
  }
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) {
      return line.mid(6).trimmed().split(' ').first().toLong();
    }
  }
  return 0;
}
#else
long ResidentKilobytes() { return 0; }
#endif

TEST(LinkLoadTest, AFloodingConsoleNeitherStallsTheTicksNorGrowsTheStation) {
  RealPlatform platform;
  LinkedStation s(platform);
  const quint16 port = s.link().Port();

  // A 10-ms tick like the coordination test's, timing its own lateness and
  // counting its ticks: a worst lateness of 0 says nothing unless it fired.
  auto probe = platform.CreateTimer();
  std::int64_t worstLateMicros = 0;
  int ticks = 0;
  probe->SetInterval(10);
  probe->SetHandler([&] {
    ASSERT_TRUE(platform.firingDueMicros.has_value());
    const std::int64_t late = platform.NowMicros() - *platform.firingDueMicros;
    worstLateMicros = std::max(worstLateMicros, late);
    ++ticks;
  });

  constexpr qint64 kRandomBytes = 10 * 1024 * 1024;
  constexpr int kWords = 100000;
  std::atomic<qint64> sent{0};
  std::atomic<bool> done{false};
  QThread* flooder = QThread::create([&] {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) {
      done = true;
      return;
    }
    QRandomGenerator random(1233);
    QByteArray chunk(64 * 1024, '\0');
    while (sent < kRandomBytes) {
      random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
      socket.write(chunk);
      socket.waitForBytesWritten(5000);
      sent += chunk.size();
    }
    QByteArray words;
    for (int i = 0; i < kWords; ++i) {
      words += "vcm";
      if (words.size() >= 30000 || i == kWords - 1) {
        socket.write(words);
        socket.waitForBytesWritten(5000);
        sent += words.size();
        words.clear();
      }
    }
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
    }
    socket.disconnectFromHost();
    done = true;
  });

  // The same tick with no console first: the lateness of the machine's own
  // timers (Wine's are coarser than Windows', a loaded machine's later),
  // which the flood must not add to by as much as 50 ms.
  probe->Start();
  PumpUntil([] { return false; }, 300);
  probe->Stop();
  const std::int64_t quietWorstMicros = worstLateMicros;
  const int quietTicks = ticks;
  EXPECT_GE(quietTicks, 5) << "the probe hardly fired on a quiet station";
  worstLateMicros = 0;
  ticks = 0;

  const long before = ResidentKilobytes();
  const std::int64_t startedMicros = platform.NowMicros();
  probe->Start();
  flooder->start();
  // On a quiet machine the station reads the whole flood in about 10 ms,
  // less than one tick: the probe runs on for a while after it, so that it
  // fires whatever the machine's pace and its ticks cover the whole
  // handling, and the last messages' too.
  ASSERT_TRUE(PumpUntil(
      [&] {
        return done.load() && s.link().ClientCount() == 0 &&
               platform.NowMicros() - startedMicros >= 300000;
      },
      60000));
  probe->Stop();
  const std::int64_t floodMicros = platform.NowMicros() - startedMicros;
  flooder->wait();
  delete flooder;
  const long after = ResidentKilobytes();

  EXPECT_EQ(sent.load(), kRandomBytes + 3 * kWords);
  EXPECT_LT(worstLateMicros - quietWorstMicros, 50000)
      << "a tick was late by " << worstLateMicros << " us, against " << quietWorstMicros
      << " us with no console";
  // With no tick later than 50 ms, one came at least every 60 ms of the
  // flood (an overdue tick is skipped, never fired in a burst).
  EXPECT_GE(ticks, std::max<std::int64_t>(1, floodMicros / 60000))
      << ticks << " ticks in " << floodMicros / 1000 << " ms";
  EXPECT_LE(s.station->form1().Memo1->blockCount(), 2000);
  if (before > 0) {
    EXPECT_LT(after - before, 64 * 1024) << "the station grew by " << (after - before) << " kB";
  }
  RecordProperty("quiet_worst_tick_late_us", int(quietWorstMicros));
  RecordProperty("quiet_ticks", quietTicks);
  RecordProperty("worst_tick_late_us", int(worstLateMicros));
  RecordProperty("ticks", ticks);
  RecordProperty("flood_ms", int(floodMicros / 1000));
  RecordProperty("rss_growth_kb", int(after - before));
}

}  // namespace
}  // namespace condora
