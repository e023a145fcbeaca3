// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/connection/TcpLinkSocket.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

#include "testsupport/KeepAlive.h"
#include "testsupport/NetworkNamespace.h"
#include "testsupport/Pump.h"

namespace condora::console {
namespace {

// Short enough for a test: probes after 1 s idle, every second, two of them;
// sent data unacknowledged for 3 s ends the link.
constexpr DeadPeerTimes kShort{1, 1, 2, 3};

struct Link {
  Link(quint16 port, DeadPeerTimes times) : socket(times) {
    socket.SetEvents({[this] { connected = true; },
                      [this](const QString& why) { closed = why; },
                      [](const QByteArray&) {},
                      {}});
    socket.ConnectTo(QStringLiteral("127.0.0.1"), port);
  }
  TcpLinkSocket socket;
  bool connected = false;
  std::optional<QString> closed;
};

// Every link to a station is watched by keep-alive with the times it was
// given, the default ones within half a minute.
TEST(TcpLinkSocketTest, WatchesItsStationWithTheTimesGiven) {
#ifndef Q_OS_LINUX
  GTEST_SKIP() << "the socket options are read back on Linux only";
#endif
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  for (const DeadPeerTimes& times : {DeadPeerTimes{}, kShort}) {
    Link link(server.serverPort(), times);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return link.connected; }));
    const std::optional<testsupport::KeepAlive> options =
        testsupport::ReadKeepAlive(link.socket.descriptor());
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->enabled, 1);
    EXPECT_EQ(options->idleSeconds, times.idleSeconds);
    EXPECT_EQ(options->intervalSeconds, times.intervalSeconds);
    EXPECT_EQ(options->probes, times.probes);
    EXPECT_EQ(options->userTimeoutMs, times.boundSeconds * 1000);
    EXPECT_LE(times.idleSeconds + times.intervalSeconds * times.probes, times.boundSeconds);
    delete server.nextPendingConnection();
  }
}

// Inside a network namespace of its own: a station listens on loopback, the
// console connects, then loopback goes down under them as a pulled cable
// would take it. No end of connection can arrive; the console finds out.
void DropsAVanishedStation() {
  if (!testsupport::SetLoopback(true)) {
    GTEST_SKIP() << "loopback cannot be brought up in this namespace";
  }
  QTcpServer station;
  ASSERT_TRUE(station.listen(QHostAddress::LocalHost, 0));
  Link link(station.serverPort(), kShort);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return link.connected; }));
  ASSERT_TRUE(testsupport::SetLoopback(false));
  QElapsedTimer clock;
  clock.start();
  // A command word the station will never acknowledge.
  ASSERT_TRUE(link.socket.Send("chronoscope"));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return link.closed.has_value(); }, 30000))
      << "still connected after 30 s with a bound of 3 s";
  EXPECT_LE(clock.elapsed(), (kShort.boundSeconds + 5) * 1000);
}

TEST(TcpLinkSocketDeadStationTest, AVanishedStationIsDroppedWithinTheBound) {
  if (testsupport::InNetworkNamespace("CONDORA_DEAD_STATION_NAMESPACE")) {
    DropsAVanishedStation();
    return;
  }
  testsupport::RunInNetworkNamespace("CONDORA_DEAD_STATION_NAMESPACE",
                                     QStringLiteral("TcpLinkSocketDeadStationTest.*"), 60000);
}

}  // namespace
}  // namespace condora::console
