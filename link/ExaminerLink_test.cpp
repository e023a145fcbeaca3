// The examiner link over real loopback sockets.

#include "link/ExaminerLink.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "testsupport/Pump.h"

namespace condora {
namespace {

using testsupport::PumpFor;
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

  ExaminerLink link_;
};

TEST(ExaminerLinkOffTest, NothingListensUntilSwitchedOn) {
  // A port that was free a moment ago: with the link off, a console finds
  // nothing there.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  ExaminerLink link;
  EXPECT_FALSE(link.IsListening());
  QTcpSocket console;
  console.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_FALSE(console.waitForConnected(2000));
  link.SendToExaminer("vtrfin");  // dropped, no harm
  EXPECT_FALSE(link.ConsoleConnected());
}

TEST_F(ExaminerLinkTest, SendsOnlyToTheOldestConsole) {
  auto a = Connect();
  auto b = Connect();
  EXPECT_TRUE(link_.ConsoleConnected());
  link_.SendToExaminer("chrononext;1/17;Voyant;");
  EXPECT_EQ(ReadSome(*a), QByteArray("chrononext;1/17;Voyant;"));
  PumpFor(100);
  EXPECT_EQ(b->bytesAvailable(), 0);
}

TEST_F(ExaminerLinkTest, AnyDisconnectClearsTheFlagForAll) {
  auto a = Connect();
  auto b = Connect();
  a->disconnectFromHost();
  ASSERT_TRUE(PumpUntil([&] { return link_.ClientCount() == 1; }));
  EXPECT_FALSE(link_.ConsoleConnected());
  link_.SendToExaminer("vtrfin");
  PumpFor(150);
  EXPECT_EQ(b->bytesAvailable(), 0);
  // The link test button goes to the oldest connection whatever the flag.
  link_.SendToOldest("Ha que");
  EXPECT_EQ(ReadSome(*b), QByteArray("Ha que"));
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

TEST(ExaminerLinkAllowTest, MatchesAddressesAndLoopback) {
  ExaminerLink link;
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("127.0.0.1"))));
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("::1"))));
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("::ffff:127.0.0.1"))));
  EXPECT_FALSE(link.IsAllowed(QHostAddress(QStringLiteral("192.168.1.20"))));
  link.SetAllowedAddresses({QHostAddress(QStringLiteral("192.168.1.20"))});
  EXPECT_TRUE(link.IsAllowed(QHostAddress(QStringLiteral("::ffff:192.168.1.20"))));
  EXPECT_FALSE(link.IsAllowed(QHostAddress(QStringLiteral("127.0.0.1"))));
}

TEST(ExaminerLinkSendTest, SendToOldestWithoutConnectionThrows) {
  ExaminerLink link;
  EXPECT_THROW(link.SendToOldest("Ha que"), std::out_of_range);
}

}  // namespace
}  // namespace condora
