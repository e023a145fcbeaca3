// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/Analysis.h"
#include "bench/Console.h"
#include "bench/Load.h"
#include "bench/Perceived.h"
#include "bench/ScreenWatch.h"
#include "bench/SoundWatch.h"
#include "bench/StationProcess.h"
#include "bench/XSession.h"

namespace bench {

struct BenchOptions {
  QString condora;     // the built station
  QString workDir;     // its build folder: sound/ and img/ beside it
  QString display;     // the Xvfb display, ":N"
  QString outDir;      // results.md, the raw figures and the station's log
  bool quick = false;  // one chronoscope run, three starts
  // Busy loops kept running during the reference loop and the chronoscope
  // runs (0: none).
  int load = 0;
  // The sound server's source that records the station's output (the null
  // sink's monitor); empty: no sound server, the horns go unheard.
  QString soundSource;
  // The parts to run ("idle", "floor", "chronoscope", "coordination", "vcm", "lahy",
  // "startup"); empty: all of them.
  QStringList only;
  bool Runs(const QString& part) const { return only.isEmpty() || only.contains(part); }
};

// One chronoscope run as the bench saw it.
struct ChronoRunRecord {
  double delayMs = 0;
  bool timingPriority = true;      // the station was let ask for it
  QString scheduling;              // how its main thread ran during the run
  double startAfterCommandMs = 0;  // "gochronoscope1" sent → start message
  bool complete = false;
  QString problem;
  std::int64_t startNs = 0;
  std::vector<std::int64_t> onsetNs;
  std::vector<char> keys;            // the key pressed for each step
  std::vector<double> pressDelayMs;  // press − arrival of the onset message
  std::vector<double> roundTripMs;   // XTEST request → server's confirmation
  std::vector<ChronoStats> stats;
  int stimulusMismatches = 0;  // message's next stimulus ≠ programme
  RunLag lag;
  OnsetTiming onsets;
  double machineBusyPercent = 0;  // all cores, during the run
  double machineStealPercent = 0;
  std::int64_t stationPreemptions = 0;  // the station's involuntary switches

  // What the candidate would have seen and heard: each step's onset on
  // screen or in the recording, the station's own trace, the press made a
  // known delay after the perceived onset, its delivery by the X server.
  std::vector<PerceivedStep> perceived;
  PerceivedRun figures;
  bool traced = false;       // the station's trace of the run was found
  bool recorded = false;     // the horn was recorded
  double soundBlockMs = 0;   // the largest block the sound server delivered
  double soundClockPpm = 0;  // the recording's clock against its nominal rate
  // The reference loop alongside, at the station's scheduling for the run.
  QString referenceScheduling;
  std::vector<ReferenceDeadline> reference;
};

struct IdleRecord {
  QString what;
  bool ok = false;
  double cpuPercent = 0;
  double cpuPercentPrecise = 0;
  double switchesPerSecond = 0;
};

struct MemoryRecord {
  QString when;
  std::int64_t rssKb = 0;
};

struct CoordinationRecord {
  bool complete = false;
  QString problem;
  double runLengthMs = 0;  // "govoiture" sent → "vtrfin" arrived
  int reports = 0;
  double firstReportMs = 0;  // "govoiture" → first report
  double meanIntervalMs = 0;
  double worstIntervalErrorMs = 0;  // largest |interval − 1000|
  double vtrfinAfterLastReportMs = 0;
  double cpuPercent = 0;  // the station's CPU during the run
};

// A bare timer loop beside the station: what the machine itself
// allows a program that wakes early and spins to each deadline.
struct FloorRecord {
  bool ran = false;
  QString scheduling;  // the loop's own
  double periodMs = 0;
  double leadMs = 0;
  std::vector<double> lateMs;  // per deadline: the spin's end − the deadline
};

struct DrivenRunRecord {
  bool complete = false;
  QString detail;
};

struct StartupRecord {
  std::vector<double> mappedMs;   // exec → MapNotify of the main window
  std::vector<double> xdotoolMs;  // exec → xdotool search --sync returns
};

// The whole benchmark: one station for the link measurements, then fresh
// starts for the start-up time. Everything it starts is stopped on exit.
class Bench {
 public:
  explicit Bench(BenchOptions options);
  ~Bench();
  int Run();

 private:
  bool StartSessionStation(bool timingPriority = true);
  void Remember(const QString& when);
  XWindowId ShowTestWindow(const QByteArray& command, const QString& title);
  void SideBySide(QTextStream& out) const;
  void MeasureIdle();
  void MeasureFloor();
  FloorRecord RunFloor(bool realtime) const;
  void MeasureChronoscope();
  ChronoRunRecord RunChronoscope(double delayMs, XWindowId window, bool timingPriority);
  std::int64_t PressAfterOnset(ChronoRunRecord& run, const LinkMessage& m, int step, bool light,
                               char key, std::int64_t* confirmedNs);
  void FinishPerceived(ChronoRunRecord& run);
  void MeasureCoordination();
  void MeasureVcm();
  void MeasureLahy();
  void MeasureStartup();
  void WriteRawFigures() const;
  QString Report() const;
  void ReportMachine(QTextStream& out) const;
  void ReportChronoscopeRows(QTextStream& out) const;
  void ReportPerceived(QTextStream& out) const;
  void ReportPerceivedRuns(QTextStream& out) const;
  void ReportOtherRows(QTextStream& out) const;
  void ReportRuns(QTextStream& out) const;
  void ReportReading(QTextStream& out) const;
  void Note(const QString& line);

  BenchOptions options_;
  XSession x_;
  ScreenWatch screen_;
  SoundWatch sound_;
  bool soundWanted_ = false;  // a sound server is there to record
  Console console_;
  std::unique_ptr<StationProcess> station_;
  QStringList notes_;
  double loadAtStart_ = 0;
  double loadHighest_ = 0;

  std::vector<IdleRecord> idle_;
  std::vector<MemoryRecord> memory_;
  std::vector<ChronoRunRecord> chrono_;
  std::vector<FloorRecord> floors_;  // normal scheduling, then real-time
  BusyLoad load_;
  CoordinationRecord coordination_;
  DrivenRunRecord vcm_;
  DrivenRunRecord lahy_;
  StartupRecord startup_;
};

}  // namespace bench
