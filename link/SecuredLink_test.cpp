// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The examiner link with the centre's key, over real TLS on loopback and in
// a network namespace of its own.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <vector>

#include "link/Commands.h"
#include "link/ExaminerLink.h"
#include "link/LinkKey.h"
#include "link/LinkTls.h"
#include "link/Messages.h"
#include "platform/SimulatedPlatform.h"
#include "testsupport/NetworkNamespace.h"
#include "testsupport/Pump.h"

namespace condora {
namespace {

// The clock that spaces out the station's notes on refused connections.
const Clock& LinkClock() {
  static SimulatedPlatform platform;
  return platform.clock();
}

using testsupport::PumpUntil;

// A console's end of the secured link, as bare as the tests need: it answers
// the station's request with `key`, or with nothing.
class TestConsole {
 public:
  explicit TestConsole(const std::optional<LinkKey>& key) {
    socket.setSslConfiguration(LinkTlsConfiguration());
    QObject::connect(&socket, &QSslSocket::preSharedKeyAuthenticationRequired,
                     [key](QSslPreSharedKeyAuthenticator* authenticator) {
                       if (key) {
                         AnswerAsConsole(authenticator, *key);
                       }
                     });
    QObject::connect(&socket, &QSslSocket::errorOccurred,
                     [this](QAbstractSocket::SocketError error) { errors.push_back(error); });
  }
  void Connect(const QHostAddress& host, quint16 port) {
    socket.connectToHostEncrypted(host.toString(), port);
  }
  bool Closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

  QSslSocket socket;
  std::vector<QAbstractSocket::SocketError> errors;
};

class SecuredLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LinkTlsAvailable());
    link_.SetKey(key_);
    link_.SetRefusalLog([this](const QString& line) { log_.push_back(line); });
    link_.SetReadHandler([this](const QByteArray& text) { received_.push_back(text); });
    ASSERT_TRUE(link_.Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost)));
  }

  // A console with the centre's key, once the station serves it.
  std::unique_ptr<TestConsole> ServedConsole() {
    auto console = std::make_unique<TestConsole>(key_);
    console->Connect(QHostAddress(QHostAddress::LocalHost), link_.Port());
    EXPECT_TRUE(
        PumpUntil([&] { return console->socket.isEncrypted() && link_.ConsoleConnected(); }));
    return console;
  }

  const LinkKey key_ = LinkKey::Generate();
  ExaminerLink link_{LinkClock()};
  std::vector<QString> log_;
  std::vector<QByteArray> received_;
};

TEST_F(SecuredLinkTest, ServesAConsoleThatProvesTheKeyWithThePlainLinksBytes) {
  auto console = ServedConsole();
  EXPECT_EQ(link_.UnprovenCount(), 0);
  console->socket.write("vcm");
  ASSERT_TRUE(PumpUntil([&] { return !received_.empty(); }));
  EXPECT_EQ(received_, std::vector<QByteArray>{"vcm"});
  // Two messages sent together come as one text, as on the plain link.
  link_.SendToExaminer(LahyMessage(3, 1.2, 0.4, 61.3));
  link_.SendToExaminer(LahFinMessage());
  ASSERT_TRUE(PumpUntil([&] { return console->socket.bytesAvailable() >= 28; }));
  EXPECT_EQ(console->socket.readAll(), QByteArray("lahy;3;1.20;0.40;61.30;lahfin;"));
  EXPECT_TRUE(console->errors.empty());
}

// Whatever a connection that does not hold the key sends, nothing reaches the
// commands, it is never served, and it is closed; the station says why.
TEST_F(SecuredLinkTest, AConnectionWithoutTheKeyIsRefusedAndReachesNothing) {
  struct Case {
    const char* what;
    std::optional<LinkKey> key;
    bool plain;  // a plain TCP client sending a command word
  };
  const Case cases[] = {
      {"another key", LinkKey::Generate(), false},
      {"no key", std::nullopt, false},
      {"the plain link", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    if (c.plain) {
      QTcpSocket plain;
      plain.connectToHost(QHostAddress::LocalHost, link_.Port());
      ASSERT_TRUE(plain.waitForConnected(3000));
      plain.write("govoiture");
      EXPECT_TRUE(PumpUntil([&] { return plain.state() == QAbstractSocket::UnconnectedState; }));
    } else {
      TestConsole console(c.key);
      console.Connect(QHostAddress(QHostAddress::LocalHost), link_.Port());
      ASSERT_TRUE(PumpUntil([&] { return console.Closed(); }));
      EXPECT_FALSE(console.socket.isEncrypted());
      EXPECT_FALSE(console.errors.empty());
    }
    EXPECT_TRUE(PumpUntil([&] { return link_.UnprovenCount() == 0; }));
    EXPECT_FALSE(link_.ConsoleConnected());
    EXPECT_TRUE(received_.empty());
    ASSERT_FALSE(log_.empty());
    EXPECT_TRUE(log_.front().contains(QStringLiteral("127.0.0.1"))) << log_.front().toStdString();
  }
  // The key appears in no line the station wrote.
  for (const QString& line : log_) {
    EXPECT_FALSE(line.contains(QString::fromLatin1(key_.secret().toHex().left(8))));
  }
  // The centre's console is still served afterwards.
  ServedConsole();
}

// The other way round: a console that holds the key takes nothing from a
// station that does not prove it, a plain one or one with another key.
TEST(SecuredLinkConsoleTest, AStationWithoutTheKeyIsNotRecognised) {
  ASSERT_TRUE(LinkTlsAvailable());
  const LinkKey key = LinkKey::Generate();
  for (const std::optional<LinkKey>& stationKey :
       {std::optional(LinkKey::Generate()), std::optional<LinkKey>()}) {
    ExaminerLink station(LinkClock());
    station.SetKey(stationKey);
    station.SetRefusalLog([](const QString&) {});
    ASSERT_TRUE(station.Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost)));
    TestConsole console(key);
    console.Connect(QHostAddress(QHostAddress::LocalHost), station.Port());
    if (!stationKey) {
      // The plain station takes the console at once and sends its messages
      // in clear, which the console's TLS refuses.
      ASSERT_TRUE(PumpUntil([&] { return station.ConsoleConnected(); }));
      station.SendToExaminer(VcmMessage(2, 1, 47));
    }
    ASSERT_TRUE(PumpUntil([&] { return console.Closed(); }));
    EXPECT_FALSE(console.socket.isEncrypted());
    EXPECT_EQ(console.socket.bytesAvailable(), 0);
    EXPECT_FALSE(console.errors.empty());
  }
}

// Connections that never prove the key (silent, stalled mid-handshake, or
// many) hold nothing: the centre's console is served at once beside them,
// and each of them is closed once its time to prove the key is up.
TEST_F(SecuredLinkTest, UnprovenConnectionsNeverKeepTheConsoleOut) {
  constexpr int kDeadlineMs = 1500;
  link_.SetHandshakeDeadline(kDeadlineMs);
  std::vector<std::unique_ptr<QTcpSocket>> squatters;
  const auto squat = [&](const QByteArray& bytes) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, link_.Port());
    if (!bytes.isEmpty()) {
      socket->waitForConnected(3000);
      socket->write(bytes);
    }
    squatters.push_back(std::move(socket));
  };
  squat({});  // silent
  // The first bytes of a handshake record, and then nothing: a handshake
  // that stalls.
  squat(QByteArray::fromHex("160301020001"));
  for (int i = 0; i < 200; ++i) {
    squat({});
  }
  ASSERT_TRUE(PumpUntil([&] { return link_.UnprovenCount() == 202; }, 10000))
      << link_.UnprovenCount() << " "
      << (log_.empty() ? std::string() : log_.front().toStdString());
  QElapsedTimer clock;
  clock.start();
  auto console = ServedConsole();
  ASSERT_TRUE(link_.ConsoleConnected());
  EXPECT_LT(clock.elapsed(), kDeadlineMs) << "the console waited for the squatters";
  EXPECT_GT(link_.UnprovenCount(), 0) << "the squatters were gone before the console came";

  ASSERT_TRUE(PumpUntil(
      [&] {
        return std::all_of(squatters.begin(), squatters.end(), [](const auto& s) {
          return s->state() == QAbstractSocket::UnconnectedState;
        });
      },
      kDeadlineMs + 5000));
  EXPECT_EQ(link_.UnprovenCount(), 0);
  EXPECT_TRUE(link_.ConsoleConnected());
  console->socket.write("vcm");
  EXPECT_TRUE(PumpUntil([&] { return received_ == std::vector<QByteArray>{"vcm"}; }));
}

TEST_F(SecuredLinkTest, PastTheCeilingTheOldestUnprovenConnectionGoes) {
  std::vector<std::unique_ptr<QTcpSocket>> squatters;
  for (int i = 0; i <= ExaminerLink::kMaxUnproven; ++i) {
    squatters.push_back(std::make_unique<QTcpSocket>());
    squatters.back()->connectToHost(QHostAddress::LocalHost, link_.Port());
    ASSERT_TRUE(squatters.back()->waitForConnected(3000));
    if (i == 0) {
      ASSERT_TRUE(PumpUntil([&] { return link_.UnprovenCount() == 1; }));
    }
  }
  ASSERT_TRUE(
      PumpUntil([&] { return squatters.front()->state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(link_.UnprovenCount(), ExaminerLink::kMaxUnproven);
  ServedConsole();
}

// A proved console that finds another one served is told so as on the plain
// link: closed, right after its handshake.
TEST_F(SecuredLinkTest, ASecondProvedConsoleIsClosedAfterItsHandshake) {
  auto first = ServedConsole();
  TestConsole second(key_);
  second.Connect(QHostAddress(QHostAddress::LocalHost), link_.Port());
  bool wasEncrypted = false;
  QObject::connect(&second.socket, &QSslSocket::encrypted, [&] { wasEncrypted = true; });
  ASSERT_TRUE(PumpUntil([&] { return second.Closed(); }));
  EXPECT_TRUE(wasEncrypted);
  EXPECT_EQ(link_.ClientCount(), 1);
  EXPECT_TRUE(first->socket.isEncrypted());
}

// Forwards one connection's bytes both ways and keeps a copy of them.
class CapturingProxy {
 public:
  explicit CapturingProxy(quint16 stationPort) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this, stationPort] {
      console_ = server_.nextPendingConnection();
      station_ = std::make_unique<QTcpSocket>();
      station_->connectToHost(QHostAddress::LocalHost, stationPort);
      QObject::connect(console_, &QTcpSocket::readyRead, [this] {
        const QByteArray bytes = console_->readAll();
        wire += bytes;
        toStation_ += bytes;
        Flush();
      });
      QObject::connect(station_.get(), &QTcpSocket::connected, [this] { Flush(); });
      QObject::connect(station_.get(), &QTcpSocket::readyRead, [this] {
        const QByteArray bytes = station_->readAll();
        wire += bytes;
        fromStation += bytes.size();
        console_->write(bytes);
      });
    });
  }
  quint16 port() const { return server_.serverPort(); }

  QByteArray wire;  // both directions, in their order
  qint64 fromStation = 0;

 private:
  void Flush() {
    if (station_->state() == QAbstractSocket::ConnectedState && !toStation_.isEmpty()) {
      station_->write(toStation_);
      toStation_.clear();
    }
  }
  QTcpServer server_;
  QTcpSocket* console_ = nullptr;
  std::unique_ptr<QTcpSocket> station_;
  QByteArray toStation_;
};

// With the key, the wire holds no command word and no result message; the
// same exchange on the plain link shows the capture would have seen them.
TEST(SecuredLinkWireTest, NothingOfTheProtocolCrossesTheWireInClear) {
  ASSERT_TRUE(LinkTlsAvailable());
  const std::vector<QByteArray> results = {VoitureMessage(250, 0, 250, 1, 0, 1),
                                           ChronoNextMessage(5, 17, QStringLiteral("Son")),
                                           ChronoscopeStatsMessage(1, 312.5, 40.25, 1, 2, 3),
                                           VcmMessage(2, 1, 47),
                                           LahyMessage(3, 1.2, 0.4, 61.3),
                                           FinishChronoMessage(),
                                           VtrFinMessage(),
                                           LahFinMessage()};
  for (const bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "secured" : "plain");
    const LinkKey key = LinkKey::Generate();
    ExaminerLink station(LinkClock());
    if (keyed) {
      station.SetKey(key);
    }
    std::vector<QByteArray> received;
    station.SetReadHandler([&](const QByteArray& text) { received.push_back(text); });
    ASSERT_TRUE(station.Listen(0, nullptr, QHostAddress(QHostAddress::LocalHost)));
    CapturingProxy proxy(station.Port());
    TestConsole console(key);
    if (keyed) {
      console.Connect(QHostAddress(QHostAddress::LocalHost), proxy.port());
    } else {
      console.socket.connectToHost(QHostAddress::LocalHost, proxy.port());
    }
    ASSERT_TRUE(PumpUntil([&] { return station.ConsoleConnected(); }));
    // Every command word, each read alone by the station.
    for (const CommandWord& entry : kCommandWords) {
      console.socket.write(entry.word);
      const std::size_t before = received.size();
      ASSERT_TRUE(PumpUntil([&] { return received.size() > before; }));
    }
    qint64 expected = 0;
    for (const QByteArray& message : results) {
      station.SendToExaminer(message);
      expected += message.size();
    }
    ASSERT_TRUE(PumpUntil([&] { return console.socket.bytesAvailable() >= expected; }));
    // Short words ("vcm") would turn up by chance in enough random bytes:
    // those of five letters or more are looked for, and every whole message.
    std::vector<QByteArray> protocol = results;
    for (const CommandWord& entry : kCommandWords) {
      if (QByteArray(entry.word).size() >= 5) {
        protocol.emplace_back(entry.word);
      }
    }
    int seen = 0;
    for (const QByteArray& text : protocol) {
      seen += proxy.wire.contains(text) ? 1 : 0;
    }
    EXPECT_EQ(seen, keyed ? 0 : int(protocol.size()));
    EXPECT_GT(proxy.fromStation, expected - 1);
  }
}

// Beyond loopback: a console on another address of the network (here an
// address of its own in a network namespace) is served with the key and
// refused without it.
void ServesAndRefusesBeyondLoopback() {
  if (!testsupport::SetLoopback(true) ||
      !testsupport::AddLoopbackAddress(QStringLiteral("10.20.30.40/32"))) {
    GTEST_SKIP() << "no address can be set up in this namespace";
  }
  ASSERT_TRUE(LinkTlsAvailable());
  const QHostAddress address(QStringLiteral("10.20.30.40"));
  const LinkKey key = LinkKey::Generate();
  ExaminerLink station(LinkClock());
  station.SetKey(key);
  station.SetAllowedAddresses({address});
  station.SetRefusalLog([](const QString&) {});
  std::vector<QByteArray> received;
  station.SetReadHandler([&](const QByteArray& text) { received.push_back(text); });
  ASSERT_TRUE(station.Listen(0));
  ASSERT_FALSE(address.isLoopback());

  TestConsole stranger(LinkKey::Generate());
  stranger.Connect(address, station.Port());
  ASSERT_TRUE(PumpUntil([&] { return stranger.Closed(); }));
  EXPECT_FALSE(stranger.socket.isEncrypted());

  TestConsole console(key);
  console.Connect(address, station.Port());
  ASSERT_TRUE(
      PumpUntil([&] { return console.socket.isEncrypted() && station.ConsoleConnected(); }));
  EXPECT_EQ(console.socket.peerAddress(), address);
  console.socket.write("golahy");
  ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received.front(), QByteArray("golahy"));
  station.SendToExaminer(VcmMessage(2, 1, 47));
  ASSERT_TRUE(PumpUntil([&] { return console.socket.bytesAvailable() >= 11; }));
  EXPECT_EQ(console.socket.readAll(), QByteArray("vcm;2;1;47;"));
}

TEST(SecuredLinkNetworkTest, ServesAndRefusesBeyondLoopback) {
  if (testsupport::InNetworkNamespace("CONDORA_SECURED_LINK_NAMESPACE")) {
    ServesAndRefusesBeyondLoopback();
    return;
  }
  testsupport::RunInNetworkNamespace("CONDORA_SECURED_LINK_NAMESPACE",
                                     QStringLiteral("SecuredLinkNetworkTest.*"), 60000);
}

}  // namespace
}  // namespace condora
