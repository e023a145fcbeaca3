// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QProcess;

namespace bench {

// What /proc says about a process at one moment.
struct ProcSample {
  std::int64_t atNs = 0;
  std::int64_t cpuTicks = 0;     // utime + stime, in clock ticks
  std::int64_t cpuNs = 0;        // run time of all its threads (schedstat), ns
  std::int64_t switches = 0;     // voluntary + involuntary context switches, all threads
  std::int64_t preemptions = 0;  // involuntary ones: a thread taken off a core
  std::int64_t rssKb = 0;        // VmRSS
  bool ok = false;
};

// CPU share of one core between two samples, in percent, from utime+stime.
double CpuPercent(const ProcSample& from, const ProcSample& to);
// The same from the threads' run time (finer than the clock tick).
double CpuPercentPrecise(const ProcSample& from, const ProcSample& to);
// Context switches per second between two samples.
double SwitchesPerSecond(const ProcSample& from, const ProcSample& to);

ProcSample SampleProcess(std::int64_t pid);

// The whole machine's CPU time from /proc/stat, all cores, in clock ticks.
struct MachineSample {
  std::int64_t total = 0;
  std::int64_t idle = 0;   // idle + iowait
  std::int64_t steal = 0;  // taken by the hypervisor for other guests
};
MachineSample SampleMachine();
// Share of all cores busy between two samples, and share stolen, in percent.
double MachineBusyPercent(const MachineSample& from, const MachineSample& to);
double MachineStealPercent(const MachineSample& from, const MachineSample& to);

// One run of the built station: `condora --examiner-link --examiner-port 0`
// started in its build folder (where sound/ and img/ lie), its standard
// output and error going to a log file.
class StationProcess {
 public:
  StationProcess(QString program, QString workingDirectory, QString display, QString settings,
                 QString logPath);
  ~StationProcess();

  // Options added to the command line of the next start.
  void SetExtraArguments(QStringList arguments) { extraArguments_ = std::move(arguments); }
  // Starts it and returns the CLOCK_MONOTONIC moment of the start.
  std::int64_t Start(bool examinerLink);
  // Waits for "condora : liaison de l’examinateur à l’écoute sur le port N"; 0 on timeout.
  quint16 WaitForPort(int timeoutMs);
  bool IsRunning() const;
  // How it ended ("exit status 1", "killed by signal 11"), or "" while it runs.
  QString EndDescription() const;
  std::int64_t pid() const;
  // What this start has written to its log so far.
  QByteArray Log() const;
  // Asks it to end, then kills it if it has not after `graceMs`.
  void Stop(int graceMs = 2000);

 private:
  QString program_;
  QString workingDirectory_;
  QString display_;
  QString settings_;
  QString logPath_;
  QStringList extraArguments_;
  qint64 logOffset_ = 0;  // where this run's lines begin in the log
  std::unique_ptr<QProcess> process_;
};

// The process id of the station running now, for the signal handler that
// kills it when the bench is interrupted (0: none).
extern volatile std::int64_t g_stationPid;

}  // namespace bench
