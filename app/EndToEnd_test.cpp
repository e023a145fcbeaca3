// The built program, driven over its examiner link under a real X server.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

#include "testsupport/Pump.h"

namespace condora {
namespace {

using testsupport::PumpUntil;

bool HaveTools() {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      return false;
    }
  }
  return true;
}

// Waits for a line of `process`'s error output that holds `marker`.
QString WaitForLine(QProcess& process, const QString& marker, int limitMs) {
  QString seen;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < limitMs) {
    process.waitForReadyRead(100);
    seen += QString::fromLocal8Bit(process.readAllStandardError());
    for (const QString& line : seen.split(u'\n')) {
      if (line.contains(marker)) {
        return line;
      }
    }
  }
  return QString();
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) {
      GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (scripts/install-deps.sh)";
    }
    // Xvfb picks a free display and writes its number on standard output.
    xvfb_.start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                 QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb_.waitForStarted(5000));
    QString number;
    QElapsedTimer clock;
    clock.start();
    while (!number.endsWith(u'\n') && clock.elapsed() < 10000) {
      xvfb_.waitForReadyRead(100);
      number += QString::fromLatin1(xvfb_.readAllStandardOutput());
    }
    number = number.trimmed();
    ASSERT_FALSE(number.isEmpty()) << "Xvfb gave no display";
    display_ = u':' + number;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
    // In the sanitizer build, the desktop's D-Bus library keeps a buffer to
    // the end that the leak checker would report as the station's.
    QFile suppressions(home_.filePath(QStringLiteral("lsan.supp")));
    ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
    suppressions.write("leak:libdbus-1.so\n");
    suppressions.close();
    const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
    env.insert(QStringLiteral("LSAN_OPTIONS"), (lsan.isEmpty() ? QString() : lsan + u':') +
                                                   QStringLiteral("suppressions=") +
                                                   suppressions.fileName());
    station_.setProcessEnvironment(env);
    station_.setWorkingDirectory(QStringLiteral(CONDORA_BINARY_DIR));
    station_.start(
        QStringLiteral(CONDORA_BINARY),
        {QStringLiteral("--examiner-link"), QStringLiteral("--examiner-port"), QStringLiteral("0"),
         QStringLiteral("--settings"), home_.filePath(QStringLiteral("param.ini"))});
    ASSERT_TRUE(station_.waitForStarted(5000));
    const QString line = WaitForLine(station_, QStringLiteral("listening on port"), 15000);
    ASSERT_FALSE(line.isEmpty()) << "the station did not open its examiner link";
    port_ = quint16(line.section(u' ', -1).trimmed().toUInt());
    console_.connectToHost(QHostAddress::LocalHost, port_);
    ASSERT_TRUE(console_.waitForConnected(5000));
  }

  void TearDown() override {
    if (station_.state() != QProcess::NotRunning) {
      station_.kill();
      station_.waitForFinished(5000);
    }
    if (xvfb_.state() != QProcess::NotRunning) {
      xvfb_.terminate();
      if (!xvfb_.waitForFinished(5000)) {
        xvfb_.kill();
        xvfb_.waitForFinished(2000);
      }
    }
  }

  QString Run(const QString& program, const QStringList& args) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    tool.setProcessEnvironment(env);
    tool.start(program, args);
    tool.waitForFinished(10000);
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
  }

  // Whether a window of that caption is shown, looking once and then again
  // until `limitMs` have passed.
  bool WindowShown(const QString& caption, int limitMs = 0) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      if (!Run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                u'^' + caption + u'$'})
               .trimmed()
               .isEmpty()) {
        return true;
      }
      if (clock.elapsed() >= limitMs) {
        return false;
      }
      QThread::msleep(50);
    }
  }

  // Pixels of the screen that are the stimulus disc's pure red.
  int RedPixels() {
    QProcess shot;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    shot.setProcessEnvironment(env);
    shot.start(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    shot.waitForFinished(15000);
    const QImage screen = QImage::fromData(shot.readAllStandardOutput(), "PNG");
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
  QProcess xvfb_;
  QProcess station_;
  QString display_;
  quint16 port_ = 0;
  QTcpSocket console_;
};

TEST_F(EndToEndTest, ConsoleOpensTheChronoscopeShowsALightAndStartsARun) {
  ASSERT_TRUE(WindowShown(QStringLiteral("Condora"), 10000));
  EXPECT_FALSE(WindowShown(QStringLiteral("Condora - Chronoscope")));

  Send("chronoscope");
  ASSERT_TRUE(WindowShown(QStringLiteral("Condora - Chronoscope"), 5000));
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
  ASSERT_TRUE(WindowShown(QStringLiteral("Condora"), 10000));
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
       QStringLiteral("condora: no display: neither DISPLAY nor WAYLAND_DISPLAY is set")},
      {"display nobody serves",
       [](QProcessEnvironment& env) {
         env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9731"));
       },
       QStringLiteral("condora: cannot open the display :9731")},
      {"no configuration folder",
       [](QProcessEnvironment& env) {
         env.remove(QStringLiteral("HOME"));
         env.remove(QStringLiteral("XDG_CONFIG_HOME"));
       },
       QStringLiteral("condora: neither HOME nor XDG_CONFIG_HOME is set: no folder for the "
                      "settings and the administrator code")},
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
