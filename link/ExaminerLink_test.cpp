// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The examiner link over real loopback sockets.

#include "link/ExaminerLink.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

#include "platform/DeadPeer.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/KeepAlive.h"
#include "testsupport/NetworkNamespace.h"
#include "testsupport/Pump.h"

namespace condora {
namespace {

using testsupport::PumpUntil;

class ExaminerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(link_.Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost)));
  }

  // A console connected from 127.0.0.1, once the station has taken it.
  std::unique_ptr<QTcpSocket> Connect() {
    auto socket = std::make_unique<QTcpSocket>();
    const int before = link_.ClientCount();
    socket->connectToHost(QHostAddress::LocalHost, link_.Port());
    EXPECT_TRUE(PumpUntil([&] { return link_.ClientCount() == before + 1; }));
    return socket;
  }

  static QByteArray ReadSome(QTcpSocket& socket, int limitMs = 3000) {
    PumpUntil([&] { return socket.bytesAvailable() > 0; }, limitMs);
    return socket.readAll();
  }

  // Everything a console holds once at least `size` bytes have come.
  static QByteArray ReadAtLeast(QTcpSocket& socket, qint64 size) {
    PumpUntil([&] { return socket.bytesAvailable() >= size; });
    return socket.readAll();
  }

  SimulatedPlatform platform_;
  ExaminerLink link_{platform_.clock()};
};

TEST(ExaminerLinkOffTest, NothingListensUntilSwitchedOn) {
  SimulatedPlatform platform;
  ExaminerLink link(platform.clock());
  EXPECT_FALSE(link.IsListening());
  EXPECT_TRUE(link.ListeningAddresses().empty());
  for (const QTcpServer* server : link.findChildren<QTcpServer*>()) {
    EXPECT_FALSE(server->isListening());
  }
  link.SendToExaminer("vtrfin");  // dropped, no harm
  EXPECT_FALSE(link.ConsoleConnected());
  // Switched on, the same link is reached, and the checks above would see it.
  ASSERT_TRUE(link.Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost)));
  EXPECT_TRUE(link.IsListening());
  QTcpSocket console;
  console.connectToHost(QHostAddress::LocalHost, link.Port());
  EXPECT_TRUE(PumpUntil([&] { return link.ClientCount() == 1; }));
}

// A second console is turned away at once, with nothing sent and one line on
// standard error however often it tries; the first gets every message.
TEST_F(ExaminerLinkTest, ServesOneConsoleAndTurnsAwayTheOthers) {
  std::vector<QString> lines;
  link_.SetRefusalLog([&](const QString& line) { lines.push_back(line); });
  std::vector<QByteArray> received;
  link_.SetReadHandler([&](const QByteArray& text) { received.push_back(text); });
  auto a = Connect();
  for (int attempt = 0; attempt < 3; ++attempt) {
    QTcpSocket b;
    b.connectToHost(QHostAddress::LocalHost, link_.Port());
    ASSERT_TRUE(PumpUntil([&] { return b.state() == QAbstractSocket::UnconnectedState; }))
        << attempt;
    EXPECT_EQ(b.readAll(), QByteArray()) << attempt;
  }
  EXPECT_EQ(link_.ClientCount(), 1);
  EXPECT_EQ(lines, std::vector<QString>{QStringLiteral(
                       "condora: examiner connection from 127.0.0.1 closed: another console is "
                       "served")});
  EXPECT_TRUE(link_.ConsoleConnected());
  link_.SendToExaminer("chrononext;1/17;Voyant;");
  EXPECT_EQ(ReadSome(*a), QByteArray("chrononext;1/17;Voyant;"));
  a->write("vcm");
  ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<QByteArray>{"vcm"});
}

// Once the console served has left, the next one is served and receives
// every message, and a console turned away later is noted again.
TEST_F(ExaminerLinkTest, TheNextConsoleIsServedOnceTheFirstHasLeft) {
  std::vector<QString> lines;
  link_.SetRefusalLog([&](const QString& line) { lines.push_back(line); });
  auto a = Connect();
  const std::int64_t first = link_.ConnectionSerial();
  {
    QTcpSocket turnedAway;
    turnedAway.connectToHost(QHostAddress::LocalHost, link_.Port());
    ASSERT_TRUE(PumpUntil([&] { return turnedAway.state() == QAbstractSocket::UnconnectedState; }));
  }
  a->disconnectFromHost();
  ASSERT_TRUE(PumpUntil([&] { return link_.ClientCount() == 0; }));
  EXPECT_FALSE(link_.ConsoleConnected());
  link_.SendToExaminer("vtrfin");  // nobody to send to
  auto b = Connect();
  EXPECT_TRUE(link_.ConsoleConnected());
  EXPECT_GT(link_.ConnectionSerial(), first);
  link_.SendToExaminer("vcm;2;1;47;");
  link_.SendToExaminer("lahfin;");
  EXPECT_EQ(ReadAtLeast(*b, 18), QByteArray("vcm;2;1;47;lahfin;"));
  QTcpSocket c;
  c.connectToHost(QHostAddress::LocalHost, link_.Port());
  ASSERT_TRUE(PumpUntil([&] { return c.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(lines.size(), 2u);
  link_.SendToOldest("Ha que");
  EXPECT_EQ(ReadAtLeast(*b, 6), QByteArray("Ha que"));
}

TEST_F(ExaminerLinkTest, ReadsWhatTheConnectionHoldsAsOneText) {
  std::vector<QByteArray> received;
  link_.SetReadHandler([&](const QByteArray& text) { received.push_back(text); });
  auto a = Connect();
  a->write("govoiture\r\n");
  ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received[0], QByteArray("govoiture\r\n"));
}

TEST_F(ExaminerLinkTest, ARefusedAddressNeverReachesTheClientList) {
  link_.SetAllowedAddresses({QHostAddress(QStringLiteral("192.0.2.10"))});
  QTcpSocket console;
  console.connectToHost(QHostAddress::LocalHost, link_.Port());
  ASSERT_TRUE(PumpUntil([&] { return console.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(link_.ClientCount(), 0);
  EXPECT_FALSE(link_.ConsoleConnected());
}

// A flood of refused connections writes one line per address per second,
// the next line counting those left out.
TEST_F(ExaminerLinkTest, RefusalsAreNotedOnceASecondPerAddress) {
  link_.SetAllowedAddresses({QHostAddress(QStringLiteral("192.0.2.10"))});
  std::vector<QString> lines;
  platform_.Advance(5000);
  link_.SetRefusalLog([&](const QString& line) { lines.push_back(line); });
  const auto refusedOnce = [&] {
    const std::size_t before = lines.size();
    QTcpSocket console;
    console.connectToHost(QHostAddress::LocalHost, link_.Port());
    EXPECT_TRUE(PumpUntil([&] { return console.state() == QAbstractSocket::UnconnectedState; }));
    return lines.size() > before;
  };
  EXPECT_TRUE(refusedOnce());
  for (int i = 0; i < 30; ++i) {
    platform_.Advance(30);
    EXPECT_FALSE(refusedOnce()) << i;
  }
  platform_.Advance(100);
  ASSERT_TRUE(refusedOnce());
  EXPECT_EQ(lines, (std::vector<QString>{
                       QStringLiteral("condora: examiner connection from 127.0.0.1 refused"),
                       QStringLiteral("condora: examiner connection from 127.0.0.1 refused "
                                      "(and 30 more since the last line)")}));
}

// Every console connection is watched by TCP keep-alive with short intervals
// and a bound on unacknowledged data, so a console that vanished is dropped.
TEST_F(ExaminerLinkTest, ConnectionsWatchForADeadConsole) {
#ifndef Q_OS_LINUX
  GTEST_SKIP() << "the socket options are read back on Linux only";
#endif
  auto console = Connect();
  const auto sockets = link_.findChildren<QTcpSocket*>();
  ASSERT_EQ(sockets.size(), 1);
  const std::optional<testsupport::KeepAlive> options =
      testsupport::ReadKeepAlive(sockets[0]->socketDescriptor());
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->enabled, 1);
  EXPECT_EQ(options->idleSeconds, kDeadPeerIdleSeconds);
  EXPECT_EQ(options->intervalSeconds, kDeadPeerIntervalSeconds);
  EXPECT_EQ(options->probes, kDeadPeerProbes);
  EXPECT_EQ(options->userTimeoutMs, kDeadPeerSeconds * 1000);
  EXPECT_LE(kDeadPeerIdleSeconds + kDeadPeerIntervalSeconds * kDeadPeerProbes, kDeadPeerSeconds);
}

// The part of the dead-console test that runs inside a network namespace of
// its own: a console connects over loopback, then loopback goes down under
// it, as a pulled cable would take it; no end of connection can reach the
// station, which must find out on its own.
void DropsAVanishedConsole() {
  if (!testsupport::SetLoopback(true)) {
    GTEST_SKIP() << "loopback cannot be brought up in this namespace";
  }
  SimulatedPlatform platform;
  ExaminerLink link(platform.clock());
  // Short bounds: the dead console is found out by its unacknowledged data.
  DeadPeerTimes times;
  times.idleSeconds = 1;
  times.intervalSeconds = 1;
  times.probes = 1;
  times.boundSeconds = 1;
  link.SetDeadPeerTimes(times);
  ASSERT_TRUE(link.Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost)));
  QTcpSocket console;
  console.connectToHost(QHostAddress::LocalHost, link.Port());
  ASSERT_TRUE(PumpUntil([&] { return link.ClientCount() == 1; }));
  ASSERT_TRUE(link.ConsoleConnected());
  ASSERT_TRUE(testsupport::SetLoopback(false));
  QElapsedTimer clock;
  clock.start();
  // Unacknowledged data as well: a message the console will never get.
  link.SendToExaminer("chrononext;1/17;Voyant;");
  ASSERT_TRUE(PumpUntil([&] { return link.ClientCount() == 0; }, 10000))
      << "still connected after 10 s";
  EXPECT_FALSE(link.ConsoleConnected());
  EXPECT_LE(clock.elapsed(), 3000);
  // Another console may now be served.
  ASSERT_TRUE(testsupport::SetLoopback(true));
  QTcpSocket next;
  next.connectToHost(QHostAddress::LocalHost, link.Port());
  EXPECT_TRUE(PumpUntil([&] { return link.ClientCount() == 1; }));
}

// A console that vanished without closing is dropped within the keep-alive
// bounds (shortened here) and counts as a disconnection. Runs in a network
// namespace made for it, which needs an administrator; elsewhere it is
// skipped.
TEST(ExaminerLinkDeadConsoleTest, AVanishedConsoleIsDroppedWithinTheBounds) {
  if (testsupport::InNetworkNamespace("CONDORA_DEAD_CONSOLE_NAMESPACE")) {
    DropsAVanishedConsole();
    return;
  }
  testsupport::RunInNetworkNamespace("CONDORA_DEAD_CONSOLE_NAMESPACE",
                                     QStringLiteral("ExaminerLinkDeadConsoleTest.*"), 120000);
}

// While only loopback consoles are allowed, nothing listens on the other
// interfaces; once another address is allowed, every interface listens.
TEST(ExaminerLinkListenTest, LoopbackOnlyWhileOnlyLoopbackIsAllowed) {
  QHostAddress outside;
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
      outside = address;
      break;
    }
  }
  SimulatedPlatform platform;
  ExaminerLink loopback(platform.clock());
  ASSERT_TRUE(loopback.Listen(0));
  for (const QHostAddress& address : loopback.ListeningAddresses()) {
    EXPECT_TRUE(address.isLoopback()) << address.toString().toStdString();
  }
  QTcpSocket local;
  local.connectToHost(QHostAddress::LocalHost, loopback.Port());
  EXPECT_TRUE(PumpUntil([&] { return loopback.ClientCount() == 1; }));

  ExaminerLink wide(platform.clock());
  wide.SetAllowedAddresses({QHostAddress(QStringLiteral("192.0.2.10"))});
  ASSERT_TRUE(wide.Listen(0));
  EXPECT_EQ(wide.ListeningAddresses(), std::vector<QHostAddress>{QHostAddress(QHostAddress::Any)});

  if (outside.isNull()) {
    GTEST_SKIP() << "this machine has no address but loopback to try from outside";
  }
  QTcpSocket fromOutside;
  fromOutside.connectToHost(outside, loopback.Port());
  ASSERT_TRUE(PumpUntil([&] { return fromOutside.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(fromOutside.error(), QAbstractSocket::ConnectionRefusedError);
}

TEST(ExaminerLinkAllowTest, MatchesAddressesAndLoopback) {
  SimulatedPlatform platform;
  ExaminerLink link(platform.clock());
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("127.0.0.1"))));
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("::1"))));
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("::ffff:127.0.0.1"))));
  EXPECT_FALSE(link.IsAllowed(QHostAddress(QStringLiteral("192.168.1.20"))));
  link.SetAllowedAddresses({QHostAddress(QStringLiteral("192.168.1.20"))});
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("::ffff:192.168.1.20"))));
  EXPECT_FALSE(link.IsAllowed(QHostAddress(QStringLiteral("127.0.0.1"))));
  // 0.0.0.0 stands for every IPv4 address, :: for every address.
  link.SetAllowedAddresses({QHostAddress(QStringLiteral("0.0.0.0"))});
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("10.1.2.3"))));
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("::ffff:10.1.2.3"))));
  EXPECT_FALSE(link.IsAllowed(QHostAddress(QStringLiteral("fd00::1"))));
  link.SetAllowedAddresses({QHostAddress(QStringLiteral("::"))});
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("fd00::1"))));
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("10.1.2.3"))));
}

TEST(ExaminerLinkSendTest, SendToOldestWithoutConnectionThrows) {
  SimulatedPlatform platform;
  ExaminerLink link(platform.clock());
  EXPECT_THROW(link.SendToOldest("Ha que"), std::out_of_range);
}

}  // namespace
}  // namespace condora
