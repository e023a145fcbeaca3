// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The built program, driven over its examiner link under a real X server.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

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

}  // namespace
}  // namespace condora
