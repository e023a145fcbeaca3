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

  bool WindowShown(const QString& caption, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
      if (!Run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                u'^' + caption + u'$'})
               .trimmed()
               .isEmpty()) {
        return true;
      }
      QThread::msleep(100);
    }
    return false;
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

  void Send(const char* command) {
    console_.write(command);
    console_.flush();
    // One command per read: give the station time to read this one alone.
    PumpUntil([&] { return console_.bytesToWrite() == 0; }, 2000);
    QThread::msleep(200);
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
  EXPECT_FALSE(WindowShown(QStringLiteral("Condora - Chronoscope"), 300));

  Send("chronoscope");
  ASSERT_TRUE(WindowShown(QStringLiteral("Condora - Chronoscope"), 5000));
  const int before = RedPixels();

  Send("roundtestchronoscope");  // light place 1 for one second
  const int during = RedPixels();
  EXPECT_GT(during - before, 3000) << "no red disc on screen";

  Send("gochronoscope1");
  ASSERT_TRUE(PumpUntil([&] { return console_.bytesAvailable() >= 23; }, 5000));
  EXPECT_TRUE(console_.readAll().startsWith("chrononext;1/17;Voyant;"));

  station_.terminate();  // asked to end: the station closes and exits cleanly
  ASSERT_TRUE(station_.waitForFinished(10000));
  EXPECT_EQ(station_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station_.exitCode(), 0);
}

}  // namespace
}  // namespace condora
