// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/connection/StationConnection.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

#include "console/connection/ScriptedLinkSocket.h"
#include "console/connection/TcpLinkSocket.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/Pump.h"

namespace condora::console {
namespace {

class StationConnectionTest : public ::testing::Test {
 protected:
  StationConnectionTest() {
    auto socket = std::make_unique<ScriptedLinkSocket>(platform_);
    socket_ = socket.get();
    connection_ = std::make_unique<StationConnection>(platform_, std::move(socket));
  }

  SimulatedPlatform platform_;
  ScriptedLinkSocket* socket_;
  std::unique_ptr<StationConnection> connection_;
};

TEST_F(StationConnectionTest, BacksOffFromOneSecondToThirtyAndStartsOverOnceConnected) {
  connection_->Start(QStringLiteral("127.0.0.2"), 1233);
  ASSERT_EQ(socket_->attempts.size(), 1u);
  EXPECT_EQ(socket_->attempts[0].host, QStringLiteral("127.0.0.2"));
  EXPECT_EQ(socket_->attempts[0].port, 1233);

  // Each refusal waits longer before the next attempt, up to 30 s.
  const std::vector<int> expected{1000, 2000, 4000, 8000, 16000, 30000, 30000};
  for (size_t i = 0; i < expected.size(); ++i) {
    socket_->Refuse();
    EXPECT_EQ(connection_->state(), StationConnection::State::kWaiting);
    EXPECT_EQ(connection_->retryInMs(), expected[i]);
    EXPECT_EQ(connection_->lastError(), QStringLiteral("Connection refused"));
    platform_.Advance(expected[i] - 1);
    EXPECT_EQ(socket_->attempts.size(), i + 1) << "attempt " << i + 2 << " came early";
    platform_.Advance(1);
    ASSERT_EQ(socket_->attempts.size(), i + 2) << "attempt " << i + 2 << " did not come";
    EXPECT_EQ(connection_->state(), StationConnection::State::kConnecting);
  }

  socket_->Accept();
  platform_.Advance(StationConnection::kHoldConfirmMs);
  EXPECT_EQ(connection_->state(), StationConnection::State::kConnected);
  EXPECT_EQ(connection_->failures(), 0);
  // Lost once connected: the first new attempt comes after 1 s again.
  socket_->Refuse();
  EXPECT_EQ(connection_->retryInMs(), 1000);
}

TEST_F(StationConnectionTest, AnAttemptWithNoAnswerIsDroppedAndRetried) {
  connection_->Start(QStringLiteral("10.0.0.9"), 1233);
  platform_.Advance(StationConnection::kConnectTimeoutMs);
  EXPECT_FALSE(socket_->open);
  EXPECT_EQ(connection_->state(), StationConnection::State::kWaiting);
  EXPECT_EQ(connection_->lastError(), QStringLiteral("pas de réponse du poste"));
  platform_.Advance(1000);
  EXPECT_EQ(socket_->attempts.size(), 2u);
}

TEST_F(StationConnectionTest, WordsGoOutAloneAtLeastTheGapApart) {
  connection_->Start(QStringLiteral("127.0.0.1"), 1233);
  EXPECT_FALSE(connection_->Send(Command::kChronoscope)) << "nothing is queued before connecting";
  socket_->Accept();
  platform_.Advance(StationConnection::kHoldConfirmMs);
  std::vector<Command> sent;
  connection_->onSent = [&](Command c) { sent.push_back(c); };

  // Three clicks in a row: one word per send, each a gap after the last.
  ASSERT_TRUE(connection_->Send(Command::kChronoscope));
  ASSERT_TRUE(connection_->Send(Command::kGoChronoscope1));
  platform_.Advance(100);
  ASSERT_TRUE(connection_->Send(Command::kCloseChronoscope));
  platform_.Advance(2000);
  ASSERT_EQ(socket_->sends.size(), 3u);
  EXPECT_EQ(socket_->sends[0].bytes, QByteArray("chronoscope"));
  EXPECT_EQ(socket_->sends[1].bytes, QByteArray("gochronoscope1"));
  EXPECT_EQ(socket_->sends[2].bytes, QByteArray("closechronoscope"));
  for (size_t i = 1; i < socket_->sends.size(); ++i) {
    EXPECT_EQ(TickDiff(socket_->sends[i].at, socket_->sends[i - 1].at),
              StationConnection::kCommandGapMs);
  }
  EXPECT_EQ(sent.size(), 3u);

  // A word long after the last one leaves at once.
  platform_.Advance(5000);
  const Ticks now = platform_.NowTicks();
  ASSERT_TRUE(connection_->Send(Command::kVcm));
  ASSERT_EQ(socket_->sends.size(), 4u);
  EXPECT_EQ(socket_->sends[3].at, now);
}

TEST_F(StationConnectionTest, WordsQueuedWhenTheLinkDropsAreReportedNotSentLater) {
  connection_->Start(QStringLiteral("127.0.0.1"), 1233);
  socket_->Accept();
  platform_.Advance(StationConnection::kHoldConfirmMs);
  std::vector<Command> dropped;
  connection_->onDropped = [&](Command c) { dropped.push_back(c); };
  ASSERT_TRUE(connection_->Send(Command::kLahy));
  ASSERT_TRUE(connection_->Send(Command::kGoLahy));
  socket_->Refuse();
  EXPECT_EQ(dropped, std::vector<Command>{Command::kGoLahy});
  platform_.Advance(1000);
  socket_->Accept();
  platform_.Advance(StationConnection::kHoldConfirmMs);
  platform_.Advance(1000);
  EXPECT_EQ(socket_->sends.size(), 1u) << "a dropped word must not reach a later connection";
}

// Reconnecting closes the link first and opens the new one a moment later,
// so the station has seen the close before the new connection.
TEST_F(StationConnectionTest, ReconnectClosesThenTriesAfterAPause) {
  connection_->Start(QStringLiteral("127.0.0.1"), 1233);
  socket_->Accept();
  platform_.Advance(StationConnection::kHoldConfirmMs);
  connection_->Reconnect();
  EXPECT_FALSE(socket_->open);
  EXPECT_EQ(connection_->state(), StationConnection::State::kWaiting);
  EXPECT_EQ(connection_->retryInMs(), StationConnection::kReconnectPauseMs);
  platform_.Advance(StationConnection::kReconnectPauseMs - 1);
  EXPECT_EQ(socket_->attempts.size(), 1u);
  platform_.Advance(1);
  EXPECT_EQ(socket_->attempts.size(), 2u);
  EXPECT_EQ(connection_->failures(), 0);
  connection_->Stop();
  platform_.Advance(60000);
  EXPECT_EQ(socket_->attempts.size(), 2u);
  EXPECT_EQ(connection_->state(), StationConnection::State::kStopped);
}

// Over a real socket: a station reads each word alone, even when the examiner
// clicks faster than the gap.
TEST(TcpStationConnectionTest, EachWordReachesTheStationInAReadOfItsOwn) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  std::vector<QByteArray> reads;
  QTcpSocket* peer = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    peer = server.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, [&] { reads.push_back(peer->readAll()); });
  });

  SimulatedPlatform platform;
  StationConnection connection(platform, std::make_unique<TcpLinkSocket>());
  connection.Start(QStringLiteral("127.0.0.1"), server.serverPort());
  ASSERT_TRUE(testsupport::PumpUntil([&] {
    platform.Advance(50);  // the simulated wait before the connection counts as held
    return connection.state() == StationConnection::State::kConnected && peer;
  }));
  const std::vector<Command> words{Command::kVoiture, Command::kGoVoiture, Command::kSoundRegulate,
                                   Command::kCloseVoiture};
  for (Command c : words) {
    ASSERT_TRUE(connection.Send(c));
  }
  // The clock moves one gap at a time; the socket gets real time to deliver.
  for (size_t i = 0; i < words.size(); ++i) {
    ASSERT_TRUE(testsupport::PumpUntil([&] { return reads.size() == i + 1; })) << i;
    platform.Advance(StationConnection::kCommandGapMs);
  }
  ASSERT_EQ(reads.size(), words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(reads[i], WordOf(words[i]));
  }

  // The station going away is noticed and a new attempt is planned.
  peer->abort();
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return connection.state() == StationConnection::State::kWaiting; }));
  EXPECT_EQ(connection.retryInMs(), 1000);
}

// A station that serves another console closes the connection at once: that
// is shown as such, no word can be sent, and it is tried again every few
// seconds until the station takes this console.
TEST_F(StationConnectionTest, AStationThatClosesAtOnceIsBusyAndTriedAgain) {
  connection_->Start(QStringLiteral("127.0.0.1"), 1233);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    socket_->Accept();
    EXPECT_NE(connection_->state(), StationConnection::State::kConnected) << attempt;
    EXPECT_FALSE(connection_->Send(Command::kGoLahy)) << attempt;
    platform_.Advance(10);
    socket_->Refuse();
    EXPECT_TRUE(connection_->busy()) << attempt;
    EXPECT_EQ(connection_->lastError(), QStringLiteral("Poste occupé par une autre console"));
    EXPECT_EQ(connection_->retryInMs(), StationConnection::kBusyRetryMs) << attempt;
    platform_.Advance(StationConnection::kBusyRetryMs);
    ASSERT_EQ(socket_->attempts.size(), size_t(attempt + 1));
  }
  EXPECT_TRUE(socket_->sends.empty());
  // Taken at last: held once nothing has closed it for a while, or at once
  // when the station sends something.
  socket_->Accept();
  platform_.Advance(StationConnection::kHoldConfirmMs - 1);
  EXPECT_EQ(connection_->state(), StationConnection::State::kConnecting);
  platform_.Advance(1);
  EXPECT_EQ(connection_->state(), StationConnection::State::kConnected);
  EXPECT_FALSE(connection_->busy());
  socket_->Refuse();
  EXPECT_FALSE(connection_->busy()) << "a held connection that ends is a loss, not a busy station";
  platform_.Advance(1000);
  std::vector<QByteArray> received;
  connection_->onReceived = [&](const QByteArray& b) { received.push_back(b); };
  socket_->Accept();
  socket_->Deliver("chrononext;1/17;Voyant;");
  EXPECT_EQ(connection_->state(), StationConnection::State::kConnected);
  EXPECT_EQ(received.size(), 1u);
}

}  // namespace
}  // namespace condora::console
