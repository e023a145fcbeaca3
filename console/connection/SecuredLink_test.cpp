// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The console's end of the secured link, against the station's own, over
// real TLS on loopback.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <optional>
#include <vector>

#include "console/connection/ScriptedLinkSocket.h"
#include "console/connection/StationConnection.h"
#include "console/connection/TcpLinkSocket.h"
#include "link/ExaminerLink.h"
#include "link/LinkTls.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/Pump.h"

namespace condora::console {
namespace {

// The clock that spaces out the station's notes on refused connections.
const Clock& LinkClock() {
  static SimulatedPlatform platform;
  return platform.clock();
}

using testsupport::PumpUntil;

// The events of one console link.
struct Console {
  explicit Console(const std::optional<LinkKey>& key) : socket(DeadPeerTimes{}, key) {
    socket.SetProofTime(1000);
    socket.SetEvents({[this] { connected = true; }, [this](const QString& why) { closed = why; },
                      [this](const QByteArray& bytes) { received += bytes; },
                      [this] { unproven = true; }});
  }
  TcpLinkSocket socket;
  bool connected = false;
  bool unproven = false;
  std::optional<QString> closed;
  QByteArray received;
};

TEST(ConsoleSecuredLinkTest, TheCentresStationIsReachedAndSpeaksThePlainLinksBytes) {
  ASSERT_TRUE(LinkTlsAvailable());
  const LinkKey key = LinkKey::Generate();
  ExaminerLink station(LinkClock());
  station.SetKey(key);
  std::vector<QByteArray> commands;
  station.SetReadHandler([&](const QByteArray& text) { commands.push_back(text); });
  ASSERT_TRUE(station.Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost)));
  Console console(key);
  console.socket.ConnectTo(QStringLiteral("127.0.0.1"), station.Port());
  ASSERT_TRUE(PumpUntil([&] { return console.connected && station.ConsoleConnected(); }));
  ASSERT_TRUE(console.socket.Send("gochronoscope1"));
  ASSERT_TRUE(PumpUntil([&] { return !commands.empty(); }));
  EXPECT_EQ(commands, std::vector<QByteArray>{"gochronoscope1"});
  station.SendToExaminer("chrononext;1/17;Voyant;");
  ASSERT_TRUE(PumpUntil([&] { return console.received.size() >= 23; }));
  EXPECT_EQ(console.received, QByteArray("chrononext;1/17;Voyant;"));
  EXPECT_FALSE(console.unproven);
}

// A station that does not prove the key (another key, the plain link, a
// port that never answers the handshake) is unproven, and nothing it sent is
// taken.
TEST(ConsoleSecuredLinkTest, AStationWithoutTheKeyIsUnprovenAndNothingOfItIsTaken) {
  ASSERT_TRUE(LinkTlsAvailable());
  const LinkKey key = LinkKey::Generate();
  for (const std::optional<LinkKey>& stationKey :
       {std::optional(LinkKey::Generate()), std::optional<LinkKey>()}) {
    SCOPED_TRACE(stationKey ? "another key" : "plain link");
    ExaminerLink station(LinkClock());
    station.SetKey(stationKey);
    station.SetRefusalLog([](const QString&) {});
    ASSERT_TRUE(station.Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost)));
    Console console(key);
    console.socket.ConnectTo(QStringLiteral("127.0.0.1"), station.Port());
    if (!stationKey) {
      ASSERT_TRUE(PumpUntil([&] { return station.ConsoleConnected(); }));
      station.SendToExaminer("vcm;2;1;47;");
    }
    ASSERT_TRUE(PumpUntil([&] { return console.unproven; }));
    EXPECT_FALSE(console.connected);
    EXPECT_FALSE(console.closed.has_value());
    EXPECT_TRUE(console.received.isEmpty());
  }
  // A port that takes the connection and never says a word.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  Console console(key);
  console.socket.ConnectTo(QStringLiteral("127.0.0.1"), silent.serverPort());
  ASSERT_TRUE(PumpUntil([&] { return console.unproven; }, 3000));
  EXPECT_FALSE(console.connected);
  // A port nobody listens on is no station at all: refused, not unproven.
  const quint16 closedPort = silent.serverPort();
  silent.close();
  Console nobody(key);
  nobody.socket.ConnectTo(QStringLiteral("127.0.0.1"), closedPort);
  ASSERT_TRUE(PumpUntil([&] { return nobody.closed.has_value(); }));
  EXPECT_FALSE(nobody.unproven);
}

// The connection says so, keeps trying, and holds nothing meanwhile.
TEST(ConsoleSecuredLinkTest, AnUnprovenStationIsNotRecognisedAndTriedAgain) {
  SimulatedPlatform platform;
  auto owned = std::make_unique<ScriptedLinkSocket>(platform);
  ScriptedLinkSocket* socket = owned.get();
  StationConnection connection(platform, std::move(owned));
  connection.Start(QStringLiteral("10.0.0.5"), 1233);
  socket->Unprove();
  EXPECT_EQ(connection.state(), StationConnection::State::kWaiting);
  EXPECT_TRUE(connection.unrecognised());
  EXPECT_FALSE(connection.busy());
  EXPECT_EQ(connection.lastError(), QStringLiteral("Poste non reconnu (clé de la liaison)"));
  EXPECT_FALSE(connection.Send(Command::kVcm));
  platform.Advance(connection.retryInMs());
  EXPECT_EQ(socket->attempts.size(), 2u);
  // Once the station proves the key, it is the centre's again.
  socket->Accept();
  platform.Advance(StationConnection::kHoldConfirmMs);
  EXPECT_EQ(connection.state(), StationConnection::State::kConnected);
  EXPECT_FALSE(connection.unrecognised());
}

}  // namespace
}  // namespace condora::console
