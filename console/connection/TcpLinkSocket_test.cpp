// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/connection/TcpLinkSocket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

#include "testsupport/Pump.h"

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace condora::console {
namespace {

// Short enough for a test: probes after 1 s idle, every second, two of them;
// sent data unacknowledged for 3 s ends the link.
constexpr DeadPeerTimes kShort{1, 1, 2, 3};

struct Link {
  Link(quint16 port, DeadPeerTimes times) : socket(times) {
    socket.SetEvents({[this] { connected = true; }, [this](const QString& why) { closed = why; },
                      [](const QByteArray&) {}});
    socket.ConnectTo(QStringLiteral("127.0.0.1"), port);
  }
  TcpLinkSocket socket;
  bool connected = false;
  std::optional<QString> closed;
};

// Every link to a station is watched by keep-alive with the times it was
// given, the default ones within half a minute.
TEST(TcpLinkSocketTest, WatchesItsStationWithTheTimesGiven) {
#ifdef Q_OS_LINUX
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  for (const DeadPeerTimes& times : {DeadPeerTimes{}, kShort}) {
    Link link(server.serverPort(), times);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return link.connected; }));
    const int fd = int(link.socket.descriptor());
    const auto option = [fd](int level, int name) {
      int value = 0;
      socklen_t size = sizeof value;
      EXPECT_EQ(::getsockopt(fd, level, name, &value, &size), 0);
      return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), times.idleSeconds);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), times.intervalSeconds);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), times.probes);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), times.boundSeconds * 1000);
    EXPECT_LE(times.idleSeconds + times.intervalSeconds * times.probes, times.boundSeconds);
    delete server.nextPendingConnection();
  }
#else
  GTEST_SKIP() << "the socket options are read back on Linux only";
#endif
}

// Inside a network namespace of its own: a station listens on loopback, the
// console connects, then loopback goes down under them as a pulled cable
// would take it. No end of connection can arrive; the console finds out.
void DropsAVanishedStation() {
  QProcess up;
  up.start(QStringLiteral("ip"), {"link", "set", "lo", "up"});
  if (!up.waitForFinished(5000) || up.exitCode() != 0) {
    GTEST_SKIP() << "loopback cannot be brought up in this namespace";
  }
  QTcpServer station;
  ASSERT_TRUE(station.listen(QHostAddress::LocalHost, 0));
  Link link(station.serverPort(), kShort);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return link.connected; }));
  QProcess down;
  down.start(QStringLiteral("ip"), {"link", "set", "lo", "down"});
  ASSERT_TRUE(down.waitForFinished(5000));
  ASSERT_EQ(down.exitCode(), 0);
  QElapsedTimer clock;
  clock.start();
  // A command word the station will never acknowledge.
  ASSERT_TRUE(link.socket.Send("chronoscope"));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return link.closed.has_value(); }, 30000))
      << "still connected after 30 s with a bound of 3 s";
  EXPECT_LE(clock.elapsed(), (kShort.boundSeconds + 5) * 1000);
}

TEST(TcpLinkSocketDeadStationTest, AVanishedStationIsDroppedWithinTheBound) {
  if (qEnvironmentVariableIsSet("CONDORA_DEAD_STATION_NAMESPACE")) {
    DropsAVanishedStation();
    return;
  }
#ifdef Q_OS_LINUX
  if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
    GTEST_SKIP() << "needs unshare and ip to make a network namespace";
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("CONDORA_DEAD_STATION_NAMESPACE"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QStringLiteral("unshare"),
              {QStringLiteral("-n"), QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=TcpLinkSocketDeadStationTest.*")});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  if (output.contains(QStringLiteral("unshare failed")) ||
      output.contains(QStringLiteral("[  SKIPPED ]"))) {
    GTEST_SKIP() << "no network namespace can be made here (an administrator's right): "
                 << output.trimmed().section(u'\n', 0, 0).toStdString();
  }
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
#else
  GTEST_SKIP() << "network namespaces are a Linux thing";
#endif
}

}  // namespace
}  // namespace condora::console
