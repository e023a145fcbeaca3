// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/StationProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <thread>
#include <unistd.h>

#include "bench/MonoClock.h"

namespace bench {

// Runs one station process at a time per object through QProcess, and turns the counters in /proc
// into load figures. The sampling functions copy running totals at one moment, so the percent and
// rate functions need two samples and work on their differences. Start notes how long the log
// already is before it launches, and WaitForPort and Log read from that offset on, which keeps
// earlier runs' lines out. Stop ends the process and drops the QProcess, so EndDescription has to
// be asked before it. Start and Stop also keep this process id current for code outside the class.
volatile std::int64_t g_stationPid = 0;

namespace {

// A file that cannot be opened reads as empty, which the parsers below turn into zeros; a process
// or thread may vanish between two reads.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// For "VmRSS:   1234 kB" this cuts after the colon, trims the blanks and takes the first word,
// giving 1234. A missing field gives 0, the same as a true zero.
std::int64_t StatusField(const QByteArray& status, const QByteArray& name) {
  for (const QByteArray& line : status.split('\n')) {
    if (line.startsWith(name + ':')) {
      return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
  }
  return 0;
}

}  // namespace

ProcSample SampleProcess(std::int64_t pid) {
  ProcSample s;
  s.atNs = NowNs();
  const QString base = QStringLiteral("/proc/%1/").arg(pid);
  const QByteArray stat = ReadFile(base + QStringLiteral("stat"));
  // The command name in parentheses may hold blanks: count from the last ')'.
  const qsizetype close = stat.lastIndexOf(')');
  // No ')' means that stat could not be read, as when the process is gone; the sample goes back
  // with `ok` still false.
  if (close < 0) {
    return s;
  }
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  // After the name: state is field 3, utime field 14, stime field 15.
  if (fields.size() < 13) {
    return s;
  }
  // The split starts at field 3, so index n holds field n + 3: 11 is utime and 12 is stime.
  s.cpuTicks = fields[11].toLongLong() + fields[12].toLongLong();
  const QByteArray status = ReadFile(base + QStringLiteral("status"));
  s.rssKb = StatusField(status, "VmRSS");
  const QStringList tasks =
      QDir(base + QStringLiteral("task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  // The sums cover the threads listed at this moment; one that ends before its files are read adds
  // 0.
  for (const QString& task : tasks) {
    const QString dir = base + QStringLiteral("task/") + task + QLatin1Char('/');
    s.cpuNs += ReadFile(dir + QStringLiteral("schedstat")).split(' ').value(0).toLongLong();
    const QByteArray taskStatus = ReadFile(dir + QStringLiteral("status"));
    const std::int64_t preempted = StatusField(taskStatus, "nonvoluntary_ctxt_switches");
    // Involuntary switches count here and again on their own below, so `preemptions` is a part of
    // `switches`, not an addition to it.
    s.switches += StatusField(taskStatus, "voluntary_ctxt_switches") + preempted;
    s.preemptions += preempted;
  }
  s.ok = true;
  return s;
}

MachineSample SampleMachine() {
  MachineSample s;
  const QByteArray stat = ReadFile(QStringLiteral("/proc/stat"));
  const QByteArray first = stat.left(stat.indexOf('\n'));
  // "cpu user nice system idle iowait irq softirq steal guest guest_nice";
  // guest time is already counted in user.
  const QList<QByteArray> f = first.simplified().split(' ');
  for (int i = 1; i <= 8 && i < f.size(); ++i) {
    s.total += f[i].toLongLong();
  }
  s.idle = f.value(4).toLongLong() + f.value(5).toLongLong();
  s.steal = f.value(8).toLongLong();
  return s;
}

// If the total grows by 800 ticks and idle by 600, the result is 100 × 200 / 800 = 25 %. Samples
// with no ticks between them give 0 instead of a division by zero.
double MachineBusyPercent(const MachineSample& from, const MachineSample& to) {
  const double total = double(to.total - from.total);
  return total > 0 ? 100.0 * (total - double(to.idle - from.idle)) / total : 0.0;
}

double MachineStealPercent(const MachineSample& from, const MachineSample& to) {
  const double total = double(to.total - from.total);
  return total > 0 ? 100.0 * double(to.steal - from.steal) / total : 0.0;
}

// With 100 ticks a second, 150 ticks over 2 s are 1.5 s of processor time, or 75 %. Several busy
// threads can take it above 100.
double CpuPercent(const ProcSample& from, const ProcSample& to) {
  const double seconds = double(to.atNs - from.atNs) / 1e9;
  const double cpu = double(to.cpuTicks - from.cpuTicks) / double(sysconf(_SC_CLK_TCK));
  return seconds > 0 ? 100.0 * cpu / seconds : 0.0;
}

double CpuPercentPrecise(const ProcSample& from, const ProcSample& to) {
  const double wall = double(to.atNs - from.atNs);
  return wall > 0 ? 100.0 * double(to.cpuNs - from.cpuNs) / wall : 0.0;
}

double SwitchesPerSecond(const ProcSample& from, const ProcSample& to) {
  const double seconds = double(to.atNs - from.atNs) / 1e9;
  return seconds > 0 ? double(to.switches - from.switches) / seconds : 0.0;
}

StationProcess::StationProcess(QString program, QString workingDirectory, QString display,
                               QString settings, QString logPath)
    : program_(std::move(program)),
      workingDirectory_(std::move(workingDirectory)),
      display_(std::move(display)),
      settings_(std::move(settings)),
      logPath_(std::move(logPath)) {}

StationProcess::~StationProcess() { Stop(1000); }

std::int64_t StationProcess::Start(bool examinerLink) {
  // Ends any earlier run first, since replacing `process_` would otherwise destroy a QProcess that
  // is still running.
  Stop(1000);
  process_ = std::make_unique<QProcess>();
  process_->setProgram(program_);
  QStringList arguments{QStringLiteral("--settings"), settings_};
  if (examinerLink) {
    arguments << QStringLiteral("--examiner-link") << QStringLiteral("--examiner-port")
              << QStringLiteral("0");
  }
  arguments << extraArguments_;
  process_->setArguments(arguments);
  process_->setWorkingDirectory(workingDirectory_);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display_);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Each chronoscope run's onsets and exact reaction times, at its end.
  environment.insert(QStringLiteral("CONDORA_TIMING_TRACE"), QStringLiteral("1"));
  if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR"))) {
    // Qt wants a private runtime folder; one beside the log will do.
    const QString runtime = QFileInfo(logPath_).absolutePath() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  }
  process_->setProcessEnvironment(environment);
  // Both streams append to the same file, so the log keeps the earlier runs and neither stream
  // overwrites the other.
  process_->setStandardOutputFile(logPath_, QIODevice::Append);
  process_->setStandardErrorFile(logPath_, QIODevice::Append);
  QFile log(logPath_);
  // Has to be read before the launch: a later size could already include this run's first lines
  // and hide them from WaitForPort.
  const qint64 logStart = log.exists() ? log.size() : 0;
  logOffset_ = logStart;
  // Taken before start(), so times measured from it include the launch itself.
  const std::int64_t startedAt = NowNs();
  process_->start();
  if (!process_->waitForStarted(5000)) {
    return 0;
  }
  g_stationPid = process_->processId();
  return startedAt;
}

// Reads this run's part of the log again every 20 ms, and gives up before the deadline if the
// process ends.
quint16 StationProcess::WaitForPort(int timeoutMs) {
  static const QRegularExpression line(
      QStringLiteral("condora : liaison de l’examinateur à l’écoute sur le port (\\d+)"));
  const std::int64_t deadline = NowNs() + MsToNs(timeoutMs);
  while (NowNs() < deadline && IsRunning()) {
    const QByteArray text = ReadFile(logPath_).mid(logOffset_);
    const QRegularExpressionMatch m = line.match(QString::fromLocal8Bit(text));
    if (m.hasMatch()) {
      return quint16(m.captured(1).toUInt());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

bool StationProcess::IsRunning() const {
  // The zero wait lets QProcess notice an exit even when no event loop is running; state() alone
  // could still say it runs.
  return process_ && process_->state() != QProcess::NotRunning && !process_->waitForFinished(0);
}

QString StationProcess::EndDescription() const {
  if (!process_ || IsRunning()) {
    return QString();
  }
  // Qt gives the signal number as the exit code of a process that crashed.
  return process_->exitStatus() == QProcess::CrashExit
             ? QStringLiteral("killed by signal %1").arg(process_->exitCode())
             : QStringLiteral("exit status %1").arg(process_->exitCode());
}

std::int64_t StationProcess::pid() const { return process_ ? process_->processId() : 0; }

QByteArray StationProcess::Log() const { return ReadFile(logPath_).mid(logOffset_); }

void StationProcess::Stop(int graceMs) {
  if (!process_) {
    return;
  }
  if (process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(graceMs)) {
      // terminate() can be ignored by the process, kill() cannot; the second wait collects its
      // end.
      process_->kill();
      process_->waitForFinished(2000);
    }
  }
  // The system may reuse the id once the process has ended, so it must not stay here for the
  // signal handler.
  g_stationPid = 0;
  process_.reset();
}

}  // namespace bench
