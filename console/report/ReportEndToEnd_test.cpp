// A session taken against the real station, the console driving it, then its
// report written by the console's command line: the station under Xvfb with
// the candidate's keys pressed by xdotool, the console headless.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace condora::report {
namespace {

bool HaveTools() {
  for (const char* tool : {"Xvfb", "xdotool", "pdftotext", "pdfinfo"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      return false;
    }
  }
  return true;
}

class ReportEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) {
      GTEST_SKIP() << "needs Xvfb, xdotool and poppler-utils (scripts/install-deps.sh)";
    }
    ASSERT_TRUE(home_.isValid());
    // Kept for a look when a folder for pictures is named.
    home_.setAutoRemove(qEnvironmentVariableIsEmpty("CONDORA_REPORT_SHOTS"));
    xvfb_.start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                 QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb_.waitForStarted(5000));
    display_ = u':' + ReadUntil(xvfb_, QStringLiteral("\n"), 10000, false).trimmed();
    ASSERT_NE(display_, QStringLiteral(":")) << "Xvfb gave no display";
    database_ = home_.filePath(QStringLiteral("records.sqlite"));
  }

  void TearDown() override {
    for (QProcess* p : {&driver_, &station_, &xvfb_}) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
  }

  // What a process writes (on standard output, or error when `errors`) up to
  // and with the first text holding `marker`, or "" after `limitMs`.
  static QString ReadUntil(QProcess& p, const QString& marker, int limitMs, bool errors) {
    QString seen;
    QElapsedTimer clock;
    clock.start();
    while (!seen.contains(marker) && clock.elapsed() < limitMs && p.state() == QProcess::Running) {
      p.waitForReadyRead(50);
      seen += QString::fromUtf8(errors ? p.readAllStandardError() : p.readAllStandardOutput());
    }
    if (!seen.contains(marker)) {
      ADD_FAILURE() << "waited in vain for " << marker.toStdString() << " in:\n"
                    << seen.toStdString();
      return QString();
    }
    return seen;
  }

  QProcessEnvironment Environment(const char* platform) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    return env;
  }

  QString Tool(const QString& program, const QStringList& args) {
    QProcess tool;
    tool.setProcessEnvironment(Environment("xcb"));
    tool.start(program, args);
    tool.waitForFinished(15000);
    return QString::fromUtf8(tool.readAllStandardOutput());
  }

  // Gives the keyboard to the station's window of this caption.
  bool Focus(const QString& caption) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
      const QString id = Tool(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--name"), u'^' + caption + u'$'})
                             .section(u'\n', 0, 0)
                             .trimmed();
      if (!id.isEmpty()) {
        Tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), id});
        return true;
      }
      QThread::msleep(100);
    }
    return false;
  }

  void Tell(const QString& line) {
    driver_.write((line + u'\n').toUtf8());
    driver_.waitForBytesWritten(2000);
  }

  // Presses keys on the station while the console waits for `end` in what
  // the station sends: `keys` in turn, each held `holdMs`.
  bool PressUntil(const QByteArray& end, const QStringList& keys, int holdMs, int limitMs) {
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; !received.contains(end) && clock.elapsed() < limitMs; ++i) {
      const QString key = keys[i % keys.size()];
      Tool(QStringLiteral("xdotool"), {QStringLiteral("keydown"), key});
      QThread::msleep(static_cast<unsigned long>(holdMs));
      Tool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), key});
      QThread::msleep(60);
      driver_.waitForReadyRead(1);
      for (const QString& line : QString::fromUtf8(driver_.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("arrived\t"))) {
          received += QByteArray::fromHex(line.section(u'\t', 2).toLatin1());
        }
      }
    }
    return received.contains(end);
  }

  int Console(const QStringList& args, QString* out) {
    QProcess console;
    QProcessEnvironment env = Environment("");
    env.remove(QStringLiteral("DISPLAY"));  // the commands need no display
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    console.setProcessEnvironment(env);
    console.start(QStringLiteral(CONDORA_CONSOLE),
                  QStringList{QStringLiteral("--database"), database_} + args);
    console.waitForFinished(60000);
    *out = QString::fromUtf8(console.readAllStandardOutput() + console.readAllStandardError());
    return console.exitStatus() == QProcess::NormalExit ? console.exitCode() : -1;
  }

  QTemporaryDir home_;
  QProcess xvfb_, station_, driver_;
  QString display_;
  QString database_;
};

TEST_F(ReportEndToEndTest, ASessionTakenAgainstTheStationPrintsToOnePage) {
  station_.setProcessEnvironment(Environment("xcb"));
  station_.setWorkingDirectory(QStringLiteral(CONDORA_BINARY_DIR));
  station_.start(
      QStringLiteral(CONDORA_STATION),
      {QStringLiteral("--examiner-link"), QStringLiteral("--examiner-port"), QStringLiteral("0"),
       QStringLiteral("--settings"), home_.filePath(QStringLiteral("param.ini"))});
  ASSERT_TRUE(station_.waitForStarted(5000));
  const QString listening = ReadUntil(station_, QStringLiteral("listening on port"), 15000, true);
  ASSERT_FALSE(listening.isEmpty()) << "the station did not open its examiner link";
  const QString port = listening.section(QStringLiteral("listening on port"), 1)
                           .trimmed()
                           .section(QRegularExpression(QStringLiteral("\\s")), 0, 0);

  driver_.setProcessEnvironment(Environment("offscreen"));
  driver_.start(QStringLiteral(CONDORA_CONSOLE_DRIVER),
                {QStringLiteral("--database"), database_, QStringLiteral("--station"),
                 QStringLiteral("Poste 1=127.0.0.1:") + port});
  ASSERT_TRUE(driver_.waitForStarted(5000));
  ASSERT_FALSE(
      ReadUntil(driver_, QStringLiteral("state\tPoste 1\tConnecté"), 15000, false).isEmpty());
  Tell(QStringLiteral("open\tPoste 1\tLefèvre\tÉlodie\tE2E-2026\tM. Durand"));
  const QString opened = ReadUntil(driver_, QStringLiteral("opened\tPoste 1\t"), 5000, false);
  ASSERT_FALSE(opened.isEmpty()) << driver_.readAllStandardError().toStdString() << " state "
                                 << driver_.state() << " exit " << driver_.exitCode();
  const QString session =
      opened.section(QStringLiteral("opened\tPoste 1\t"), 1).section(u'\n', 0, 0);

  // The chronoscope: P, P, A pressed in turn, so that lights and horns are
  // met by the right key or the wrong one.
  Tell(QStringLiteral("send\tPoste 1\tchronoscope"));
  ASSERT_TRUE(Focus(QStringLiteral("Condora - Chronoscope")));
  Tell(QStringLiteral("send\tPoste 1\tgochronoscope1"));
  ASSERT_TRUE(PressUntil(
      "finishchrono1", {QStringLiteral("p"), QStringLiteral("p"), QStringLiteral("a")}, 40, 75000))
      << "the chronoscope run never ended";
  Tell(QStringLiteral("send\tPoste 1\tclosechronoscope"));

  // The coordination test: each car driven from side to side off its road.
  Tell(QStringLiteral("send\tPoste 1\tvoiture"));
  ASSERT_TRUE(Focus(QStringLiteral("Condora - Coordination")));
  Tell(QStringLiteral("send\tPoste 1\tgovoiture"));
  ASSERT_TRUE(PressUntil(
      "vtrfin",
      {QStringLiteral("a"), QStringLiteral("o"), QStringLiteral("z"), QStringLiteral("p")}, 700,
      70000))
      << "the coordination run never ended";
  Tell(QStringLiteral("close\tPoste 1"));
  ASSERT_FALSE(ReadUntil(driver_, QStringLiteral("closed\tPoste 1"), 5000, false).isEmpty());
  driver_.terminate();
  driver_.waitForFinished(5000);

  // The report from the command line, with no display.
  const QString pdf = home_.filePath(QStringLiteral("rapport.pdf"));
  QString out;
  ASSERT_EQ(Console({QStringLiteral("--report"), session, pdf}, &out), 0) << out.toStdString();
  EXPECT_TRUE(Tool(QStringLiteral("pdfinfo"), {pdf})
                  .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
  const QString text =
      Tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
          .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
  for (const QString& expected :
       {QStringLiteral("Lefèvre"), QStringLiteral("E2E-2026"), QStringLiteral("M. Durand"),
        QStringLiteral(", Poste 1"), QStringLiteral("Vos reflexes"),
        QStringLiteral(" entre stimuli"),  // the timing note, with or without a warning
        QStringLiteral("Temps de réaction par stimulus"),
        QStringLiteral("Hors route, seconde par seconde"), QStringLiteral("Non passé"),
        QStringLiteral("Pas de conclusion")}) {
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
  }
  EXPECT_EQ(text.count(QStringLiteral("Non passé")), 2);  // VCM and Lahy

  const QString shots = qEnvironmentVariable("CONDORA_REPORT_SHOTS");
  if (!shots.isEmpty()) {
    QFile::remove(QDir(shots).filePath(QStringLiteral("rapport-station.pdf")));
    QFile::copy(pdf, QDir(shots).filePath(QStringLiteral("rapport-station.pdf")));
  }

  // The CSV export of the day: the two results, and their figures.
  const QString folder = home_.filePath(QStringLiteral("export"));
  ASSERT_EQ(Console({QStringLiteral("--export-csv"), folder}, &out), 0) << out.toStdString();
  QFile results(QDir(folder).filePath(QStringLiteral("resultats.csv")));
  ASSERT_TRUE(results.open(QIODevice::ReadOnly));
  const QByteArray rows = results.readAll();
  EXPECT_EQ(rows.count("\r\n"), 3) << rows.toStdString();
  EXPECT_TRUE(rows.contains(",chronoscope,"));
  EXPECT_TRUE(rows.contains(",coordination,"));
}

}  // namespace
}  // namespace condora::report
