// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The built program, driven over its examiner link under a real X server.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

#include "link/LinkKey.h"
#include "link/LinkTls.h"
#include "testsupport/Pump.h"
#include "testsupport/XSession.h"

namespace condora {
namespace {

using testsupport::PumpUntil;
using testsupport::XSession;

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XSession::ToolsInstalled()) {
      GTEST_SKIP() << "needs Xvfb, xdotool, xprop and ImageMagick "
                      "(scripts/install-deps.sh)";
    }
    QString error;
    ASSERT_TRUE(x_.Start(&error)) << error.toStdString();

    port_ = x_.StartStation(station_, QStringLiteral(CONDORA_BINARY),
                            QStringLiteral(CONDORA_BINARY_DIR), home_.path(), &error);
    ASSERT_NE(port_, 0) << error.toStdString();
    console_.connectToHost(QHostAddress::LocalHost, port_);
    ASSERT_TRUE(console_.waitForConnected(5000));
  }

  void TearDown() override {
    if (station_.state() != QProcess::NotRunning) {
      station_.kill();
      station_.waitForFinished(5000);
    }
  }

  // Pixels of the screen that are the stimulus disc's pure red.
  int RedPixels() {
    const QImage screen = x_.Screenshot();
    int count = 0;
    for (int y = 0; y < screen.height(); ++y) {
      for (int x = 0; x < screen.width(); ++x) {
        const QColor c = screen.pixelColor(x, y);
        count += c.red() > 200 && c.green() < 60 && c.blue() < 60;
      }
    }
    return count;
  }

  // Writes one command. The caller waits for its effect before the next, so
  // that the station reads each command alone.
  void Send(const char* command) {
    console_.write(command);
    console_.flush();
    PumpUntil([&] { return console_.bytesToWrite() == 0; }, 2000);
  }

  QTemporaryDir home_;
  XSession x_;
  QProcess station_;
  quint16 port_ = 0;
  QTcpSocket console_;
};

TEST_F(EndToEndTest, ConsoleOpensTheChronoscopeShowsALightAndStartsARun) {
  ASSERT_TRUE(x_.WindowShown(QStringLiteral("Condora"), 10000));
  EXPECT_FALSE(x_.WindowShown(QStringLiteral("Condora - Chronoscope")));

  Send("chronoscope");
  ASSERT_TRUE(x_.WindowShown(QStringLiteral("Condora - Chronoscope"), 5000));
  const int before = RedPixels();

  // Light place 1 shows for one second once the station has read the
  // command: screenshots are taken until one holds the red disc.
  Send("roundtestchronoscope");
  QElapsedTimer sent;
  sent.start();
  int during = RedPixels();
  while (during - before <= 3000 && sent.elapsed() < 5000) {
    during = RedPixels();
  }
  EXPECT_GT(during - before, 3000) << "no red disc on screen";

  Send("gochronoscope1");
  ASSERT_TRUE(PumpUntil([&] { return console_.bytesAvailable() >= 23; }, 5000));
  EXPECT_TRUE(console_.readAll().startsWith("chrononext;1/17;Voyant;"));

  station_.terminate();  // asked to end: the station closes and exits cleanly
  ASSERT_TRUE(station_.waitForFinished(10000));
  EXPECT_EQ(station_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station_.exitCode(), 0);
}

// A hang-up (the terminal closed, the session ended) ends the station as
// cleanly as a request to end.
TEST_F(EndToEndTest, HangUpEndsTheStationCleanly) {
#ifdef Q_OS_UNIX
  ASSERT_TRUE(x_.WindowShown(QStringLiteral("Condora"), 10000));
  ASSERT_EQ(::kill(pid_t(station_.processId()), SIGHUP), 0);
  ASSERT_TRUE(station_.waitForFinished(10000));
  EXPECT_EQ(station_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station_.exitCode(), 0);
#else
  GTEST_SKIP() << "no hang-up signal on this system";
#endif
}

// The program started where it cannot run says why in one line on standard
// error and ends with status 2, before any window.
TEST(StationStartTest, NoDisplayOrNoConfigurationFolderStopsInOneLine) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows always has a display, and no HOME or XDG folder to miss";
#endif
  QTemporaryDir home;
  QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
  base.remove(QStringLiteral("QT_QPA_PLATFORM"));
  base.remove(QStringLiteral("WAYLAND_DISPLAY"));
  base.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
  const struct {
    const char* name;
    std::function<void(QProcessEnvironment&)> change;
    QString line;
  } cases[] = {
      {"no display", [](QProcessEnvironment& env) { env.remove(QStringLiteral("DISPLAY")); },
       QStringLiteral("condora : pas d’affichage : ni DISPLAY ni WAYLAND_DISPLAY n’est défini")},
      {"display nobody serves",
       [](QProcessEnvironment& env) {
         env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9731"));
       },
       QStringLiteral("condora : impossible d’ouvrir l’affichage :9731")},
      {"no configuration folder",
       [](QProcessEnvironment& env) {
         env.remove(QStringLiteral("HOME"));
         env.remove(QStringLiteral("XDG_CONFIG_HOME"));
       },
       QStringLiteral("condora : ni HOME ni XDG_CONFIG_HOME n’est défini : pas de dossier pour "
                      "les réglages et le code administrateur")},
  };
  for (const auto& c : cases) {
    QProcessEnvironment env = base;
    c.change(env);
    QProcess station;
    station.setProcessEnvironment(env);
    station.start(QStringLiteral(CONDORA_BINARY), {});
    ASSERT_TRUE(station.waitForFinished(20000)) << c.name;
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit) << c.name;
    EXPECT_EQ(station.exitCode(), 2) << c.name;
    EXPECT_EQ(QString::fromLocal8Bit(station.readAllStandardError()), c.line + u'\n') << c.name;
  }
}

// The program started with the centre's key file says so by the key's
// fingerprint, is driven by a console that holds the key, and turns away a
// plain one; the key's text is nowhere in what it writes.
TEST(SecuredStationTest, TheCentresConsoleDrivesItAndAPlainOneIsTurnedAway) {
  if (!XSession::ToolsInstalled()) {
    GTEST_SKIP() << "needs Xvfb, xdotool, xprop and ImageMagick (scripts/install-deps.sh)";
  }
  ASSERT_TRUE(LinkTlsAvailable());
  XSession x;
  QString error;
  ASSERT_TRUE(x.Start(&error)) << error.toStdString();
  QTemporaryDir home;
  const QString keyFile = home.filePath(QStringLiteral("centre.key"));
  const LinkKey key = LinkKey::Generate();
  ASSERT_TRUE(WriteNewLinkKeyFile(keyFile, key, &error));
  QProcess station;
  QString said;
  const quint16 port =
      x.StartStation(station, QStringLiteral(CONDORA_BINARY), QStringLiteral(CONDORA_BINARY_DIR),
                     home.path(), &error, 0, {QStringLiteral("--examiner-key"), keyFile}, &said);
  ASSERT_NE(port, 0) << error.toStdString();
  EXPECT_TRUE(
      said.contains(QStringLiteral("sécurisée par la clé d’empreinte %1").arg(key.Fingerprint())))
      << said.toStdString();

  QTcpSocket plain;
  plain.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(plain.waitForConnected(5000));
  plain.write("chronoscope");
  ASSERT_TRUE(PumpUntil([&] { return plain.state() == QAbstractSocket::UnconnectedState; }));

  QSslSocket console;
  console.setSslConfiguration(LinkTlsConfiguration());
  QObject::connect(&console, &QSslSocket::preSharedKeyAuthenticationRequired,
                   [&](QSslPreSharedKeyAuthenticator* a) { AnswerAsConsole(a, key); });
  console.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
  ASSERT_TRUE(PumpUntil([&] { return console.isEncrypted(); }, 10000));
  console.write("gochronoscope1");
  ASSERT_TRUE(PumpUntil([&] { return console.bytesAvailable() >= 23; }, 5000));
  EXPECT_TRUE(console.readAll().startsWith("chrononext;1/17;Voyant;"));
  EXPECT_FALSE(x.WindowShown(QStringLiteral("Condora - Chronoscope")))
      << "the plain console's word was obeyed";

  station.terminate();
  ASSERT_TRUE(station.waitForFinished(10000));
  const QString rest = said + QString::fromLocal8Bit(station.readAllStandardError());
  EXPECT_FALSE(rest.contains(QString::fromLatin1(key.secret().toHex().left(16))));
  EXPECT_TRUE(rest.contains(QStringLiteral("did not prove the link key"))) << rest.toStdString();
}

// Beyond this machine without a key: one line and status 2, before any
// window; with --examiner-plain it starts, and says so.
TEST(SecuredStationTest, BeyondLoopbackWithoutAKeyStopsUnlessPlainIsAsked) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
  QProcess station;
  station.setProcessEnvironment(env);
  station.start(QStringLiteral(CONDORA_BINARY),
                {QStringLiteral("--examiner-link"), QStringLiteral("--examiner-allow"),
                 QStringLiteral("192.0.2.10")});
  ASSERT_TRUE(station.waitForFinished(20000));
  EXPECT_EQ(station.exitCode(), 2);
  const QString line = QString::fromLocal8Bit(station.readAllStandardError());
  EXPECT_EQ(line.count(u'\n'), 1) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("--examiner-plain"))) << line.toStdString();

  if (!XSession::ToolsInstalled()) {
    GTEST_SKIP() << "needs Xvfb, xdotool, xprop and ImageMagick (scripts/install-deps.sh)";
  }
  XSession x;
  QString error;
  ASSERT_TRUE(x.Start(&error)) << error.toStdString();
  QProcess plain;
  QString said;
  ASSERT_NE(x.StartStation(plain, QStringLiteral(CONDORA_BINARY),
                           QStringLiteral(CONDORA_BINARY_DIR), home.path(), &error, 0,
                           {QStringLiteral("--examiner-allow"), QStringLiteral("192.0.2.10"),
                            QStringLiteral("--examiner-plain")},
                           &said),
            0)
      << error.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("EN CLAIR"))) << said.toStdString();
  plain.terminate();
  plain.waitForFinished(10000);
}

}  // namespace
}  // namespace condora
