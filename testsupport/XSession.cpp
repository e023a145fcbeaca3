// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "testsupport/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace condora::testsupport {

// Keeps a private X display, served by Xvfb, and runs programs on it. Start() must succeed first:
// it sets the display number that Environment() hands to the tools and to the station. Window
// searches go through Run(), which returns a tool's standard output, while StartStation() launches
// a process the caller owns and learns its port from its error output. The destructor asks Xvfb to
// end and kills it if it has not done so after five seconds.
XSession::~XSession() {
  if (xvfb_.state() != QProcess::NotRunning) {
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(5000)) {
      xvfb_.kill();
      xvfb_.waitForFinished(2000);
    }
  }
}

bool XSession::ToolsInstalled() {
  for (const char* tool : {"Xvfb", "xdotool", "xprop", "import"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      return false;
    }
  }
  return true;
}

bool XSession::Start(QString* error) {
  // Xvfb picks a free display and writes its number on standard output.
  xvfb_.start(QStringLiteral("Xvfb"),
              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
               QStringLiteral("tcp")});
  if (!xvfb_.waitForStarted(5000)) {
    *error = QStringLiteral("Xvfb did not start");
    return false;
  }
  QString number;
  QElapsedTimer clock;
  clock.start();
  // The number may arrive in pieces, so the newline marks its end: "1" could still become "12".
  while (!number.endsWith(u'\n') && clock.elapsed() < 10000) {
    xvfb_.waitForReadyRead(100);
    number += QString::fromLatin1(xvfb_.readAllStandardOutput());
  }
  number = number.trimmed();
  if (number.isEmpty()) {
    *error = QStringLiteral("Xvfb gave no display");
    return false;
  }
  // A display number of 99 becomes ":99", the form DISPLAY takes.
  display_ = u':' + number;
  return true;
}

QProcessEnvironment XSession::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display_);
  return env;
}

// A program that cannot start gives an empty string, which Windows() turns into an empty list.
QString XSession::Run(const QString& program, const QStringList& args) const {
  QProcess tool;
  tool.setProcessEnvironment(Environment());
  tool.start(program, args);
  tool.waitForFinished(10000);
  return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// xdotool reads the name as a regular expression: the anchors demand the whole caption, and
// special characters within the caption keep their pattern meaning. It prints one window per line,
// so "123\n456\n" gives two entries.
QStringList XSession::Windows(const QString& caption) const {
  return Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), u'^' + caption + u'$'})
      .split(u'\n', Qt::SkipEmptyParts);
}

// Looks before checking the time, so even a limit of 0 gets one look. A slow look can overrun the
// limit, as Run() has a time limit of its own.
bool XSession::WindowShown(const QString& caption, int limitMs) const {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (!Windows(caption).isEmpty()) {
      return true;
    }
    if (clock.elapsed() >= limitMs) {
      return false;
    }
    QThread::msleep(50);
  }
}

// The picture comes through standard output, without a temporary file; output that is not a PNG
// gives a null image.
QImage XSession::Screenshot() const {
  QProcess shot;
  shot.setProcessEnvironment(Environment());
  shot.start(QStringLiteral("import"),
             {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
  shot.waitForFinished(15000);
  return QImage::fromData(shot.readAllStandardOutput(), "PNG");
}

// Returns the port the station reports, or 0 with `error` set when a step fails. A station that
// started but reported no port is left running for the caller to end.
quint16 XSession::StartStation(QProcess& station, const QString& program,
                               const QString& workingDirectory, const QString& home, QString* error,
                               quint16 port, const QStringList& more, QString* seen) const {
  if (!QDir().mkpath(home)) {
    *error = QStringLiteral("cannot make ") + home;
    return 0;
  }
  QProcessEnvironment env = Environment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
  // In the sanitizer build, the desktop's D-Bus library keeps a buffer to
  // the end that the leak checker would report as the station's.
  QFile suppressions(QDir(home).filePath(QStringLiteral("lsan.supp")));
  if (!suppressions.open(QIODevice::WriteOnly) || suppressions.write("leak:libdbus-1.so\n") < 0) {
    *error = QStringLiteral("cannot write ") + suppressions.fileName();
    return 0;
  }
  // Closing writes out the buffered rule before the station starts.
  suppressions.close();
  const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
  // Options are separated by colons, so those already set are kept: "a=1" becomes
  // "a=1:suppressions=" and the file's path.
  env.insert(QStringLiteral("LSAN_OPTIONS"), (lsan.isEmpty() ? QString() : lsan + u':') +
                                                 QStringLiteral("suppressions=") +
                                                 suppressions.fileName());
  station.setProcessEnvironment(env);
  station.setWorkingDirectory(workingDirectory);
  station.start(program,
                QStringList{QStringLiteral("--examiner-link"), QStringLiteral("--examiner-port"),
                            QString::number(port), QStringLiteral("--settings"),
                            QDir(home).filePath(QStringLiteral("param.ini"))} +
                    more);
  if (!station.waitForStarted(5000)) {
    *error = program + QStringLiteral(" did not start");
    return 0;
  }
  QString read;
  const QString line = WaitForErrorLine(station, QStringLiteral("sur le port"), 15000, &read);
  // Filled on failure too, so the caller can show what the station wrote; earlier content is
  // replaced, whereas WaitForErrorLine() appends.
  if (seen != nullptr) {
    *seen = read;
  }
  if (line.isEmpty()) {
    *error = QStringLiteral("the station did not open its examiner link: ") + read;
    return 0;
  }
  // The port is the line's last word: "sur le port 5000" gives 5000.
  return quint16(line.section(u' ', -1).trimmed().toUInt());
}

// Takes what it reads out of the process's buffer, so a later call does not see those lines again;
// `seen` is how a caller keeps them. Returns an empty string when the time runs out.
QString WaitForErrorLine(QProcess& process, const QString& marker, int limitMs, QString* seen) {
  QString read;
  QElapsedTimer clock;
  clock.start();
  QString found;
  while (found.isEmpty() && clock.elapsed() < limitMs) {
    // This waits on the current read channel, standard output by default; error output is buffered
    // meanwhile and picked up after 100 ms at the latest.
    process.waitForReadyRead(100);
    read += QString::fromLocal8Bit(process.readAllStandardError());
    const QStringList lines = read.split(u'\n');
    // The last piece has no newline yet. It is checked in a later round, since the whole text is
    // split anew each time.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {  // whole lines only
      const QString& line = lines[i];
      if (line.contains(marker)) {
        found = line;
        break;
      }
    }
  }
  if (seen != nullptr) {
    *seen += read;
  }
  return found;
}
QString ErrorOutputSoFar(QProcess& process) {
  const QProcess::ProcessChannel previous = process.readChannel();
  // waitForReadyRead() watches only the current channel, so it is switched to collect pending
  // error output without waiting, then restored for the caller's own reads.
  process.setReadChannel(QProcess::StandardError);
  while (process.waitForReadyRead(0)) {
  }
  process.setReadChannel(previous);
  return QString::fromLocal8Bit(process.readAllStandardError());
}

}  // namespace condora::testsupport
