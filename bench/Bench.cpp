// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/Bench.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "bench/MonoClock.h"

namespace bench {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr double kIdleSeconds = 10.0;
// The release is timed from the moment of the press, so work done between the two does not
// lengthen the hold unless it takes more than these 50 ms.
constexpr double kKeyHoldMs = 50.0;
// The reader spins on the socket from this long before a message is due
// until this long after.
constexpr std::int64_t kSpinBeforeNs = 20'000'000;
constexpr std::int64_t kSpinAfterNs = 50'000'000;
// The floor's timer loop: deadlines this far apart, each slept to this long
// before and spun the rest, as the station's high-precision timers do.
constexpr std::int64_t kFloorPeriodNs = 100'000'000;
constexpr std::int64_t kFloorLeadNs = 2'000'000;
// Compared with a strict "greater than", so an error of exactly 1.0 ms still passes. The report's
// row titles and its reading notes spell out "1 ms" as text, so they have to change along with
// this value.
constexpr double kOnsetToleranceMs = 1.0;
// The bench's key-pressing thread runs at the lowest real-time priority,
// below the station's (10), which the floor's second loop takes.
constexpr int kBenchPriority = 1;
// The reference thread and the floor's second loop both use this value. They stand for the
// station's timers only as long as it equals the priority the station itself runs at.
constexpr int kStationPriority = 10;

// The press delays of the chronoscope runs: one per run, 150 to 450 ms.
std::vector<double> ChronoDelays(bool quick) {
  // Quick mode keeps the middle delay only. MeasureChronoscope runs each delay twice, so this
  // makes 2 runs instead of 10.
  if (quick) {
    return {300.0};
  }
  return {150.0, 225.0, 300.0, 375.0, 450.0};
}

void SleepMs(double ms) { SleepUntilNs(NowNs() + MsToNs(ms)); }

QString Ms(double v, int decimals = 2) { return QString::number(v, 'f', decimals) + " ms"; }
QString Pct(double v) { return QString::number(v, 'f', 2) + " %"; }
QString Mb(std::int64_t kb) { return QString::number(double(kb) / 1024.0, 'f', 1) + " MiB"; }
// Share(3, 85) reads "3 of 85 (3.5 %)". With nothing to count the percentage is set to 0 rather
// than dividing by zero.
QString Share(int count, std::size_t of) {
  return QStringLiteral("%1 of %2 (%3 %)")
      .arg(count)
      .arg(of)
      .arg(of == 0 ? 0.0 : 100.0 * count / double(of), 0, 'f', 1);
}
// Returns a magnitude, so the sign of the worst error is lost, and 0 for an empty list. Callers
// that need the sign, as for the 17th onset, keep track of the worst value themselves.
double WorstOf(const std::vector<double>& errors) {
  double worst = 0;
  for (double e : errors) {
    worst = std::max(worst, std::fabs(e));
  }
  return worst;
}
QString Verdict(bool met) { return met ? QStringLiteral("met") : QStringLiteral("**missed**"); }

// The one-minute load average: the bench's figures hold for a quiet machine.
double LoadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  // The first of the file's space-separated numbers is the one-minute average. A file that cannot
  // be opened gives −1, which no real load can be.
  return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1.0;
}

QString CpuModel() {
  QFile file(QStringLiteral("/proc/cpuinfo"));
  if (file.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : file.readAll().split('\n')) {
      // The file repeats this line for each logical processor, and the first one is taken for the
      // whole machine. Where no line starts this way the function ends in "unknown".
      if (line.startsWith("model name")) {
        return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
      }
    }
  }
  return QStringLiteral("unknown");
}

// The reference loop alongside a station run: a thread that keeps a train of
// deadlines the way the station's timers do (sleeps to 2 ms before each,
// spins the rest), at the scheduling the station has for the run, from
// before the run's command to its end. Its misses are the machine's.
class ReferenceLoop {
 public:
  explicit ReferenceLoop(bool realtime) {
    // The thread is started in the constructor's body, not in the initialiser list: deadlines_ and
    // scheduling_ are declared after thread_, and a thread started from the list could write to
    // them before they were constructed.
    thread_ = std::thread([this, realtime] {
      if (realtime) {
        SetThisThreadRealtime(kStationPriority);
      } else {
        // Setting normal scheduling is needed, not redundant: a new thread inherits its creator's
        // policy on Linux, and the bench's own thread is real-time during the chronoscope part.
        SetThisThreadNormal();
      }
      // Read back after the change, so the report shows the scheduling the thread really got, even
      // where the real-time request was refused.
      scheduling_ = SchedulingOf(gettid());
      std::int64_t deadline = NowNs() + kFloorPeriodNs;
      while (!stop_) {
        NapUntilNs(deadline - kFloorLeadNs);
        std::int64_t now = NowNs();
        while (now < deadline) {
          now = NowNs();
        }
        // The time was taken before this call, so a growing vector costs nothing in the figure
        // just measured. The cost falls into the nap before the next deadline, which has about 98
        // ms to spare.
        deadlines_.push_back({deadline, NsToMs(now - deadline)});
        // Counted from the last deadline and not from now, so lateness does not add up. After a
        // stall of 250 ms the loop records 250, then 150, then 50 ms late for the deadlines it
        // passed over, and the fourth is on time again.
        deadline += kFloorPeriodNs;
      }
    });
  }
  // A std::thread destroyed while still joinable ends the whole program, so the destructor has to
  // join on whichever way out the owner takes.
  ~ReferenceLoop() { Finish(); }
  ReferenceLoop(const ReferenceLoop&) = delete;
  ReferenceLoop& operator=(const ReferenceLoop&) = delete;

  // Ends the loop; its deadlines and scheduling are then read.
  void Finish() {
    // The flag is looked at once per deadline, so the join can take about one period, 100 ms. Only
    // after it may deadlines() and scheduling() be called: the thread writes both without a lock,
    // and the join is what makes its writes visible. A second call does nothing more.
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  const std::vector<ReferenceDeadline>& deadlines() const { return deadlines_; }
  const QString& scheduling() const { return scheduling_; }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<ReferenceDeadline> deadlines_;
  QString scheduling_;
};

// How long the bench waits for a step's onset on screen or in the recording,
// around the arrival of its message: the station lights the light (or starts
// the horn) and then sends the message.
constexpr std::int64_t kSeenBeforeMessageNs = 50'000'000;
constexpr std::int64_t kSeenAfterMessageNs = 100'000'000;
constexpr std::int64_t kHeardAfterMessageNs = 300'000'000;

}  // namespace

Bench::Bench(BenchOptions options) : options_(std::move(options)) {}

Bench::~Bench() {
  // The link is closed before the station is stopped. This covers the early returns of Run; on its
  // normal way out Run has already stopped the station, so Stop has to bear being called twice.
  console_.Disconnect();
  if (station_) {
    station_->Stop();
  }
}

// The line is kept for the end of the report and shown at once on stderr. Stdout is left to the
// report alone, so it can be redirected without progress lines in it.
void Bench::Note(const QString& line) {
  notes_ << line;
  std::fprintf(stderr, "bench: %s\n", qPrintable(line));
}

// Sets up the displays and the station, runs the chosen parts in their fixed order, then measures
// start-up and writes the figures. It returns 1 only when the set-up fails. Once the parts have
// begun it returns 0 even if one of them measured nothing; the report says so instead.
int Bench::Run() {
  QDir().mkpath(options_.outDir);
  // Removed before anything starts, so what these logs hold at the end comes from this run of the
  // bench.
  for (const char* log : {"/station.log", "/station-starts.log"}) {
    QFile::remove(options_.outDir + QLatin1String(log));
  }
  QString error;
  if (!x_.Open(options_.display, &error) || !screen_.Open(options_.display, &error)) {
    std::fprintf(stderr, "bench: %s\n", qPrintable(error));
    return 1;
  }
  // An empty source means that no recording is tried. Horn steps are then pressed relative to
  // their messages, and the run goes on without heard onsets.
  soundWanted_ = !options_.soundSource.isEmpty();
  if (!soundWanted_) {
    Note(QStringLiteral("no sound server: the horns are timed by their messages only"));
  }
  if (!StartSessionStation()) {
    return 1;
  }
  // The parts that use the session's station, in order; a part finding the
  // station gone says so and the rest are skipped.
  const std::vector<std::pair<QString, void (Bench::*)()>> parts{
      {QStringLiteral("idle"), &Bench::MeasureIdle},
      {QStringLiteral("floor"), &Bench::MeasureFloor},
      {QStringLiteral("chronoscope"), &Bench::MeasureChronoscope},
      {QStringLiteral("coordination"), &Bench::MeasureCoordination},
      {QStringLiteral("vcm"), &Bench::MeasureVcm},
      {QStringLiteral("lahy"), &Bench::MeasureLahy},
  };
  // Taken after the station has settled and before the bench adds any load of its own, so it tells
  // how quiet the machine was to begin with.
  loadAtStart_ = LoadAverage();
  for (const auto& [name, measure] : parts) {
    if (!options_.Runs(name)) {
      continue;
    }
    loadHighest_ = std::max(loadHighest_, LoadAverage());
    // Looked at before each part, because the part before may have ended or replaced the station.
    // The pointer itself stays valid: StartSessionStation leaves an object in station_ even when
    // it fails. Breaking off here still lets the start-up part and the report run.
    if (!station_->IsRunning()) {
      Note(QStringLiteral("the station ended (%1) before the %2 part; see station.log")
               .arg(station_->EndDescription(), name));
      break;
    }
    // The parts that measure onsets: the load is on, if asked for, and the
    // bench's own thread, which presses the keys, keeps ahead of it and of
    // whatever else runs on the machine.
    const bool onsets = name == QStringLiteral("floor") || name == QStringLiteral("chronoscope");
    if (onsets) {
      // A refusal is noted and the part goes on, since the figures are still usable, only with
      // presses that other work can delay.
      if (!SetThisThreadRealtime(kBenchPriority)) {
        Note(
            QStringLiteral("the bench's key presses run at normal priority (real-time refused): "
                           "other work on the machine delays them"));
      }
      if (options_.load > 0) {
        load_.Start(options_.load);
        // Gives the busy loops a second to get going, so that the first measurement already meets
        // the full load.
        SleepMs(1000);
      }
    }
    (this->*measure)();
    // Undone after each such part, so that coordination, VCM, Lahy and start-up are measured
    // without the load and with the bench back at normal priority.
    if (onsets) {
      load_.Stop();
      SetThisThreadNormal();
    }
  }
  console_.Disconnect();
  // The session's station has to be gone before MeasureStartup: its main window carries the very
  // title that xdotool searches for there, so the search would succeed at once on the old window.
  station_->Stop();
  if (options_.Runs(QStringLiteral("startup"))) {
    MeasureStartup();
  }
  loadHighest_ = std::max(loadHighest_, LoadAverage());

  WriteRawFigures();
  const QString report = Report();
  QFile file(options_.outDir + QStringLiteral("/results.md"));
  // If the file cannot be opened the report is not lost, since it goes to stdout below in either
  // case.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    file.write(report.toUtf8());
  }
  std::fputs(qPrintable(report), stdout);
  std::fprintf(stderr, "bench: table written to %s\n", qPrintable(file.fileName()));
  return 0;
}

// Replaces whatever station is running with a fresh one and brings it to the point where the parts
// can use it: process started, port known, main window up, link connected. Each stage needs the
// one before and gives up with false and a line on stderr. The waits allow up to 10 s each for the
// port and the window and 3 s for the link.
bool Bench::StartSessionStation(bool timingPriority) {
  const bool first = !station_;
  console_.Disconnect();
  // Assigning the new object directly would construct it while the old one still lived. The reset
  // first makes sure the old one is destroyed before its successor is set up with the same
  // settings file and log.
  station_.reset();
  station_ = std::make_unique<StationProcess>(options_.condora, options_.workDir, options_.display,
                                              options_.outDir + QStringLiteral("/param.ini"),
                                              options_.outDir + QStringLiteral("/station.log"));
  if (!timingPriority) {
    // Has to come before Start, which launches the process with its arguments.
    station_->SetExtraArguments({QStringLiteral("--no-timing-priority")});
  }
  if (station_->Start(true) == 0) {
    std::fprintf(stderr, "bench: cannot start %s\n", qPrintable(options_.condora));
    return false;
  }
  // The port is asked for on each start and not remembered, as a new station may listen on another
  // one.
  const quint16 port = station_->WaitForPort(10000);
  if (port == 0) {
    std::fprintf(stderr, "bench: the station did not report its examiner port\n");
    return false;
  }
  if (x_.WaitForWindow(QStringLiteral("Condora"), 10000) == 0) {
    std::fprintf(stderr, "bench: the main window did not appear\n");
    return false;
  }
  if (!console_.Connect(port, 3000)) {
    std::fprintf(stderr, "bench: cannot connect to 127.0.0.1:%u\n", unsigned(port));
    return false;
  }
  std::fprintf(stderr, "bench: station pid %lld, examiner link on 127.0.0.1:%u\n",
               static_cast<long long>(station_->pid()), unsigned(port));
  // A restart between chronoscope runs gets a shorter pause than the first start, whose memory
  // figure and idle measurement follow directly.
  SleepMs(first ? 2000 : 1000);  // let start-up settle before the first figures
  // Only the session's first station gives this figure. The restarts would otherwise add a row
  // with the same title for each chronoscope run.
  if (first) {
    Remember(QStringLiteral("after start-up"));
  }
  return true;
}

// Takes the resident set at this moment under a label that becomes part of a report row. The
// samples are listed in the order they were taken, so each one also holds what the parts before it
// left in memory.
void Bench::Remember(const QString& when) {
  const ProcSample s = SampleProcess(station_->pid());
  memory_.push_back({when, s.rssKb});
}

// Sends the command and waits up to 3 s for the window it should open. A result of 0 means that it
// did not appear; the note is already made, so callers only have to give up their part.
XWindowId Bench::ShowTestWindow(const QByteArray& command, const QString& title) {
  console_.Command(command);
  const XWindowId window = x_.WaitForWindow(title, 3000);
  if (window == 0) {
    Note(QStringLiteral("\"%1\" did not show the window \"%2\"")
             .arg(QString::fromLatin1(command), title));
  }
  return window;
}

// Measures what the station costs while it does nothing, once per window. Each state is shown,
// left a second to settle, then sampled at both ends of a ten-second wait, and the rates come from
// the difference of the two samples. A process that used 0.05 s of processor time in between comes
// out at 0.5 % of a core.
void Bench::MeasureIdle() {
  struct State {
    QString what;
    QByteArray show;
    QByteArray close;
    QString title;
  };
  // The Lahy window goes last: closing it by command leaves its tracking
  // tick running in the hidden window.
  const std::vector<State> states{
      {QStringLiteral("main menu"), {}, {}, {}},
      {QStringLiteral("chronoscope window"), "chronoscope", "closechronoscope",
       QStringLiteral("Condora - Chronoscope")},
      {QStringLiteral("VCM window"), "vcm", "closevcm", QStringLiteral("Condora - VCM")},
      {QStringLiteral("coordination window"), "voiture", "closevoiture",
       QStringLiteral("Condora - Coordination")},
      {QStringLiteral("Lahy window"), "lahy", "closelahy", QStringLiteral("Condora - Lahy")},
  };
  for (const State& state : states) {
    IdleRecord record;
    record.what = state.what;
    // The main menu has no command, since it is already on show. The test order matters: an empty
    // command skips ShowTestWindow, which would otherwise wait for a window without a title.
    if (state.show.isEmpty() || ShowTestWindow(state.show, state.title) != 0) {
      SleepMs(1000);
      const ProcSample from = SampleProcess(station_->pid());
      SleepMs(kIdleSeconds * 1000);
      const ProcSample to = SampleProcess(station_->pid());
      record.ok = from.ok && to.ok;
      record.cpuPercent = CpuPercent(from, to);
      record.cpuPercentPrecise = CpuPercentPrecise(from, to);
      record.switchesPerSecond = SwitchesPerSecond(from, to);
    }
    // Sent even if the window was not seen in time, so that one appearing late does not stay open
    // through the next state's measurement.
    if (!state.close.isEmpty()) {
      console_.Command(state.close);
    }
    // A state that could not be shown is recorded as well, with ok left unset, and the report then
    // prints it as not measured instead of leaving it out.
    idle_.push_back(record);
    std::fprintf(stderr, "bench: idle, %s: %.2f %% of a core, %.0f switches/s\n",
                 qPrintable(state.what), record.cpuPercent, record.switchesPerSecond);
  }
}

void Bench::MeasureChronoscope() {
  // Each press delay twice, the station with timing priority and without,
  // one after the other, so that both meet the same moments of the machine.
  bool priority = true;  // the session's station asks for it
  bool stop = false;
  // The variable priority follows what the running station was started with, so a restart happens
  // only on a change. Five delays make ten runs with nine restarts between them, plus a last one
  // after the loop to bring timing priority back.
  for (double delay : ChronoDelays(options_.quick)) {
    for (bool wanted : {true, false}) {
      if (wanted != priority) {
        priority = wanted;
        if (!StartSessionStation(priority)) {
          Note(QStringLiteral("the station did not start again for the chronoscope"));
          return;
        }
      }
      const XWindowId window =
          ShowTestWindow("chronoscope", QStringLiteral("Condora - Chronoscope"));
      if (window == 0) {
        return;
      }
      // The key presses are sent to the display and not to a window, so the test window must have
      // the focus before the run begins.
      x_.Focus(window);
      SleepMs(300);
      ChronoRunRecord run = RunChronoscope(delay, window, priority);
      std::fprintf(stderr, "bench: chronoscope run, D = %.0f ms, %s: %s\n", delay,
                   qPrintable(run.scheduling),
                   run.complete ? qPrintable(QStringLiteral("mean lag %1 ms, max %2 ms")
                                                 .arg(run.lag.meanLagMs, 0, 'f', 2)
                                                 .arg(run.lag.maxLagMs, 0, 'f', 2))
                                : qPrintable(run.problem));
      if (!station_->IsRunning()) {
        run.problem += QStringLiteral("; the station ended (%1)").arg(station_->EndDescription());
      }
      // Worked out before the run is moved into chrono_ on the next line, after which its fields
      // can no longer be relied on. A start time of 0 means that no start message came.
      const bool started = run.startNs != 0 && station_->IsRunning();
      chrono_.push_back(std::move(run));
      if (!started) {
        // The break leaves the inner loop only; the flag carries the decision to the outer one, so
        // the remaining delays are not tried either.
        stop = true;  // the station does not run the test: no use trying again
        break;
      }
      // Sampled after the first run only, which is still the station of the session's start. Later
      // runs come from restarted processes whose memory would not continue the same series.
      if (chrono_.size() == 1) {
        Remember(QStringLiteral("after a chronoscope run"));
      }
      SleepMs(1000);
      console_.Command("closechronoscope");
    }
    if (stop) {
      break;
    }
  }
  // Reached after the last run and also after an early stop, as both can leave a station without
  // timing priority. If it does not start, Run finds out before the next part.
  if (!priority) {
    StartSessionStation(true);  // the later parts measure the station as it ships
  }
}

// Runs the same loop at normal and then at real-time scheduling. Its lateness is turned into
// interval errors so that it compares with the station's onsets: a loop that is late by a constant
// amount still keeps exact intervals.
void Bench::MeasureFloor() {
  for (bool realtime : {false, true}) {
    floors_.push_back(RunFloor(realtime));
    const FloorRecord& floor = floors_.back();
    const std::vector<double> errors = IntervalErrors(floor.lateMs);
    std::fprintf(stderr, "bench: timer floor, %s: %d of %zu intervals off by more than %.0f ms\n",
                 qPrintable(floor.scheduling), CountBeyond(errors, kOnsetToleranceMs),
                 errors.size(), kOnsetToleranceMs);
  }
}

FloorRecord Bench::RunFloor(bool realtime) const {
  // While the station idles, a thread of the bench keeps a train of
  // deadlines the way the station's timers do, at normal scheduling or at the
  // real-time priority the station asks for.
  // How often it misses by more than the onset tolerance is what the machine
  // allows any program, the station included.
  FloorRecord floor;
  // At 100 ms a deadline this takes 34 s, or 8.5 s in quick mode, for each of the two schedulings.
  const int deadlines = options_.quick ? 85 : 340;
  floor.periodMs = NsToMs(kFloorPeriodNs);
  floor.leadMs = NsToMs(kFloorLeadNs);
  // The thread gets references into the local record. That holds only because the join below comes
  // before the return.
  std::vector<double>& late = floor.lateMs;
  QString& scheduling = floor.scheduling;
  // Run on a thread of its own although the caller merely waits for it: the scheduling can then be
  // changed without touching the bench's main thread, which has its own priority during this part.
  std::thread loop([deadlines, realtime, &late, &scheduling] {
    if (realtime) {
      SetThisThreadRealtime(kStationPriority);
    } else {
      SetThisThreadNormal();
    }
    scheduling = SchedulingOf(gettid());
    std::int64_t deadline = NowNs() + kFloorPeriodNs;
    for (int i = 0; i < deadlines; ++i) {
      NapUntilNs(deadline - kFloorLeadNs);
      std::int64_t now = NowNs();
      while (now < deadline) {
        now = NowNs();
      }
      late.push_back(NsToMs(now - deadline));
      deadline += kFloorPeriodNs;
    }
  });
  // The scheduling and the lateness figures are written by the thread and may be read only from
  // here on.
  loop.join();
  floor.ran = true;
  return floor;
}

ChronoRunRecord Bench::RunChronoscope(double delayMs, XWindowId window, bool timingPriority) {
  ChronoRunRecord run;
  run.delayMs = delayMs;
  run.timingPriority = timingPriority;
  console_.Drain();
  QString problem;
  if (!screen_.Watch(window)) {
    run.problem = QStringLiteral("the screen watch could not follow the window");
  }
  if (soundWanted_) {
    run.recorded = sound_.Start(options_.soundSource, &problem);
    if (!run.recorded) {
      Note(problem);
    }
  }
  ReferenceLoop reference(timingPriority);
  const MachineSample machineFrom = SampleMachine();
  const ProcSample stationFrom = SampleProcess(station_->pid());
  // Each message is awaited with the reader spinning from a little before it
  // is due: its start right after the command, each onset 3000 ms + the
  // step's delay after the one before.
  const auto expect = [this](std::int64_t dueNs) {
    console_.SpinBetween(dueNs - kSpinBeforeNs, dueNs + kSpinAfterNs);
  };
  expect(NowNs() + kSpinBeforeNs);
  const std::int64_t sent = console_.Command("gochronoscope1");
  const std::int64_t deadline = sent + 75 * kSecond;
  bool haveStart = false;
  int finishes = 0;
  std::int64_t firstFinish = 0;
  QByteArray previousNext;  // the stimulus the last chrononext announced
  const auto fail = [&run](const QString& why) {
    if (run.problem.isEmpty()) {
      run.problem = why;
    }
  };
  while (NowNs() < deadline && finishes < 2) {
    // The end word comes twice, 2.1 s apart; the second closes the run.
    std::int64_t until = finishes == 1 ? std::min(deadline, firstFinish + 4 * kSecond) : deadline;
    if (!haveStart) {
      until = std::min(until, sent + 3 * kSecond);  // the start message comes at once
    }
    const std::optional<LinkMessage> m = console_.Next(until);
    if (!m) {
      break;
    }
    if (m->kind == "chrononext") {
      const int k = ChronoProgress(*m);
      if (!haveStart) {
        // The start message announces step 2; it is not an onset.
        haveStart = true;
        run.startNs = m->arrivalNs;
        if (k != 1) {
          fail(QStringLiteral("start message %1").arg(QString::fromLatin1(m->text)));
        }
        previousNext = m->field(1).toByteArray();
        run.scheduling = SchedulingOf(station_->pid());  // its main thread's
        run.startAfterCommandMs = NsToMs(run.startNs - sent);
        expect(run.startNs + MsToNs(3000 + kChronoDelaysMs[0]));
        continue;
      }
      const int step = int(run.onsetNs.size()) + 1;
      if (k != step) {
        fail(QStringLiteral("onset %1 carried %2").arg(step).arg(QString::fromLatin1(m->text)));
      }
      if (step > kChronoSteps) {
        continue;
      }
      // Step 1's stimulus is only in the programme; step k's is the one the
      // message of onset k − 1 announced.
      const char programme = kChronoStimuli[std::size_t(step - 1)];
      char stimulus = programme;
      if (step > 1) {
        stimulus = previousNext == "Son" ? 'S' : previousNext == "Voyant" ? 'V' : '?';
        if (stimulus != programme) {
          ++run.stimulusMismatches;
          stimulus = programme;
        }
      }
      previousNext = m->field(1).toByteArray();
      if (step < kChronoSteps) {
        expect(m->arrivalNs + MsToNs(3000 + kChronoDelaysMs[std::size_t(step)]));
      }
      const char key = stimulus == 'V' ? 'p' : 'a';
      std::int64_t confirmed = 0;
      const std::int64_t pressed = PressAfterOnset(run, *m, step, stimulus == 'V', key, &confirmed);
      run.onsetNs.push_back(m->arrivalNs);
      run.keys.push_back(key);
      run.pressDelayMs.push_back(NsToMs(pressed - m->arrivalNs));
      run.roundTripMs.push_back(NsToMs(confirmed - pressed));
      SleepUntilNs(pressed + MsToNs(kKeyHoldMs));
      x_.Key(key, false);
    } else if (m->kind == "chronoscope1") {
      if (const auto stats = ParseChronoStats(*m)) {
        run.stats.push_back(*stats);
      } else {
        fail(QStringLiteral("unreadable statistics %1").arg(QString::fromLatin1(m->text)));
      }
    } else if (m->kind == "finishchrono1") {
      if (++finishes == 1) {
        firstFinish = m->arrivalNs;
      }
    }
  }
  console_.SpinBetween(0, 0);
  const MachineSample machineTo = SampleMachine();
  const ProcSample stationTo = SampleProcess(station_->pid());
  reference.Finish();
  run.reference = reference.deadlines();
  run.referenceScheduling = reference.scheduling();
  screen_.Stop();
  FinishPerceived(run);
  run.machineBusyPercent = MachineBusyPercent(machineFrom, machineTo);
  run.machineStealPercent = MachineStealPercent(machineFrom, machineTo);
  run.stationPreemptions = stationTo.preemptions - stationFrom.preemptions;
  if (!haveStart) {
    fail(QStringLiteral("no start message after \"gochronoscope1\""));
  } else if (run.onsetNs.size() != std::size_t(kChronoSteps)) {
    fail(QStringLiteral("%1 onset messages instead of 17").arg(run.onsetNs.size()));
  } else if (run.stats.size() != std::size_t(kChronoSteps) + 1) {
    fail(QStringLiteral("%1 statistics messages instead of 18").arg(run.stats.size()));
  } else if (finishes == 0) {
    fail(QStringLiteral("no \"finishchrono1\""));
  }
  if (run.stats.size() >= 2 && !run.pressDelayMs.empty()) {
    run.lag = AnalyseLag(run.stats, run.pressDelayMs);
  }
  run.onsets = AnalyseOnsets(run.startNs, run.onsetNs);
  if (run.problem.isEmpty() && run.lag.correct != kChronoSteps) {
    fail(QStringLiteral("the station counted %1 of 17 answers as correct").arg(run.lag.correct));
  }
  // A run with every message counts, even if the station missed an answer
  // (its problem says so): its other steps are still measured.
  run.complete = run.onsetNs.size() == std::size_t(kChronoSteps) &&
                 run.stats.size() == std::size_t(kChronoSteps) + 1;
  return run;
}

// Presses the key the run's delay after the onset the candidate would
// have seen or heard: the light's pixels turning red, the horn's rise in
// the recording; after the message only where neither was found. Records
// the step and returns the moment the press left.
std::int64_t Bench::PressAfterOnset(ChronoRunRecord& run, const LinkMessage& m, int step,
                                    bool light, char key, std::int64_t* confirmedNs) {
  PerceivedStep perceived;
  perceived.step = step;
  perceived.light = light;
  perceived.messageNs = m.arrivalNs;
  // The search begins before the message because the light or horn comes first and the message
  // after it; searching from the arrival on would miss the very onset it reports.
  const std::int64_t from = m.arrivalNs - kSeenBeforeMessageNs;
  std::optional<std::int64_t> seen;
  if (light) {
    seen = screen_.LightOnAfter(from, m.arrivalNs + kSeenAfterMessageNs);
  } else if (run.recorded) {
    seen = sound_.OnsetAfter(from, m.arrivalNs + kHeardAfterMessageNs);
  }
  // Zero means not found. FinishPerceived and the CSV output test for it, so it must not be
  // replaced by the message's time, although the press below falls back on that.
  perceived.seenNs = seen.value_or(0);
  // The delay runs from what a person would have perceived. A light seen at 1000.0 ms with its
  // message at 1000.6 and D = 300 is answered at 1300.0.
  SleepUntilNs(seen.value_or(m.arrivalNs) + MsToNs(run.delayMs));
  const std::int64_t pressed = x_.Key(key, true, confirmedNs);
  perceived.pressNs = pressed;
  // Waits up to 200 ms for the X server to hand the press to the bench's own watcher, which times
  // the delivery apart from the station. Without an event the field keeps its default and the step
  // goes on.
  if (const auto delivered = screen_.KeyAfter(pressed, pressed + 200'000'000)) {
    perceived.deliveredNs = delivered->atNs;
  }
  run.perceived.push_back(perceived);
  return pressed;
}

// After the run: the horns on the whole recording's clock, the station's
// trace, and the figures of each step.
void Bench::FinishPerceived(ChronoRunRecord& run) {
  if (run.recorded) {
    // The horn onsets again, on the sample clock of the whole recording:
    // each step takes the one nearest to what was found while it ran.
    const std::vector<std::int64_t> heard = sound_.Onsets();
    run.soundBlockMs = sound_.largestReadMs();
    run.soundClockPpm = sound_.clockOffPpm();
    sound_.Stop();
    // The loudness of the whole run beside its steps, to trace a horn.
    QFile file(options_.outDir + QStringLiteral("/sound-run-%1.csv").arg(chrono_.size() + 1));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      QTextStream envelope(&file);
      envelope << "start_us,peak\n";
      for (const auto& [at, peak] : sound_.Envelope()) {
        envelope << at / 1000 << ',' << QString::number(double(peak), 'f', 4) << '\n';
      }
    }
    // And every read of it, to check the sample clock against them.
    QFile readsFile(options_.outDir +
                    QStringLiteral("/sound-reads-run-%1.csv").arg(chrono_.size() + 1));
    if (readsFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      QTextStream reads(&readsFile);
      reads << "at_ns,samples\n";
      for (const SampleRead& r : sound_.Reads()) {
        reads << r.atNs << ',' << r.endSample << '\n';
      }
    }
    for (PerceivedStep& p : run.perceived) {
      if (!p.light && p.seenNs != 0) {
        std::int64_t nearest = 0;
        for (std::int64_t h : heard) {
          if (nearest == 0 || std::llabs(h - p.seenNs) < std::llabs(nearest - p.seenNs)) {
            nearest = h;
          }
        }
        if (nearest != 0 && std::llabs(nearest - p.seenNs) < 20'000'000) {
          p.seenNs = nearest;
        }
      }
    }
  }
  // The station writes its trace at the run's end, right after the first
  // "finishchrono1".
  const std::vector<StationStep> trace = ParseStationTrace(station_->Log());
  // A trace of an earlier run in the same log is not this run's.
  run.traced =
      !trace.empty() && trace.size() == run.perceived.size() && trace.front().onsetNs > run.startNs;
  for (std::size_t k = 0; run.traced && k < trace.size(); ++k) {
    run.perceived[k].station = trace[k];
  }
  run.figures = AnalysePerceived(run.perceived, run.reference, kOnsetToleranceMs);
}

// Lets one coordination run go by without input and times its messages: a "voiture" report each
// second, then "vtrfin". The length runs from the sending of the command to the arrival of the end
// word. The target is 50 s, so the 70 s limit leaves time to see a run that is too long.
void Bench::MeasureCoordination() {
  CoordinationRecord& r = coordination_;
  if (ShowTestWindow("voiture", QStringLiteral("Condora - Coordination")) == 0) {
    r.problem = QStringLiteral("window not shown");
    return;
  }
  SleepMs(500);
  console_.Drain();
  const ProcSample from = SampleProcess(station_->pid());
  const std::int64_t sent = console_.Command("govoiture");
  const std::int64_t deadline = sent + 70 * kSecond;
  std::vector<std::int64_t> reports;
  std::int64_t end = 0;
  while (end == 0) {
    // The first report is due a second after the start.
    const std::int64_t until = reports.empty() ? sent + 3 * kSecond : deadline;
    // Until the first report the wait is 3 s, so a run that never began costs little. After that
    // one deadline holds for the whole run and is not renewed with each report.
    const std::optional<LinkMessage> m = console_.Next(until);
    if (!m) {
      break;
    }
    if (m->kind == "voiture") {
      reports.push_back(m->arrivalNs);
    } else if (m->kind == "vtrfin") {
      end = m->arrivalNs;
    }
  }
  const ProcSample to = SampleProcess(station_->pid());
  r.reports = int(reports.size());
  if (end == 0) {
    r.problem = QStringLiteral("no \"vtrfin\" within 70 s (%1 reports)").arg(r.reports);
  } else {
    // The run's length and its processor share are filled in only here, since both mean something
    // only for a run that ended.
    r.complete = true;
    r.runLengthMs = NsToMs(end - sent);
    r.cpuPercent = CpuPercent(from, to);
  }
  if (!reports.empty()) {
    r.firstReportMs = NsToMs(reports.front() - sent);
    std::vector<double> intervals;
    for (std::size_t i = 1; i < reports.size(); ++i) {
      intervals.push_back(NsToMs(reports[i] - reports[i - 1]));
      // Measured against the nominal 1000 ms and not the mean, so a steady drift counts too:
      // intervals of 1004 and 997 ms give 4.
      r.worstIntervalErrorMs = std::max(r.worstIntervalErrorMs, std::fabs(intervals.back() - 1000));
    }
    // With a single report there is no interval, and Mean then gives 0.
    r.meanIntervalMs = Mean(intervals);
    if (end != 0) {
      r.vtrfinAfterLastReportMs = NsToMs(end - reports.back());
    }
  }
  std::fprintf(stderr, "bench: coordination run: %s\n",
               r.complete ? qPrintable(Ms(r.runLengthMs, 1)) : qPrintable(r.problem));
  SleepMs(500);
  Remember(QStringLiteral("after a coordination run"));
  console_.Command("closevoiture");
}

// Steers the VCM test by time alone, without looking at the screen: a click on "OK" whenever a
// question's panel should be open, until the result message arrives or eight clicks are spent.
// With both waits at the end it gives up after about 56 s.
void Bench::MeasureVcm() {
  // The test "OK" button, in the window's client area: the question panel at
  // 26 + 7, 28 + 330, the button at 472, 156 in it, 75 × 25.
  constexpr int kOkX = 26 + 7 + 472 + 37;
  // The last term of each coordinate is half the button's size, 37 of 75 and 12 of 25, so the
  // click lands in its middle at (542, 526).
  constexpr int kOkY = 28 + 330 + 156 + 12;
  // Warning 2000 ms, blank 1500 ms, photograph 2000 ms, panel 10 ms later.
  constexpr double kPanelOpensMs = 5510;
  // The margin of 400 ms after the panel is due makes the first click fall 5910 ms after the
  // command.
  constexpr double kClickAfterMs = kPanelOpensMs + 400;
  constexpr int kMaxClicks = 8;
  const XWindowId window = ShowTestWindow("vcm", QStringLiteral("Condora - VCM"));
  if (window == 0) {
    vcm_.detail = QStringLiteral("window not shown");
    return;
  }
  x_.Focus(window);
  SleepMs(500);
  console_.Drain();
  const std::int64_t sent = console_.Command("govcm");
  std::int64_t nextClick = sent + MsToNs(kClickAfterMs);
  int clicks = 0;
  std::optional<LinkMessage> result;
  // A click that comes while "OK" is still disabled does nothing; the next
  // one, a question's time later, finds the panel open. So a few spare clicks
  // keep the run going without watching the screen.
  while (!result && clicks <= kMaxClicks) {
    // The wait for the result is also the pause between clicks: it ends at the next click's time,
    // or early when the result comes.
    result = console_.NextOf("vcm", nextClick);
    // After the eighth click the loop still waits one full interval and then leaves here, so the
    // last click has its chance to bring the result and no ninth is made.
    if (result || clicks == kMaxClicks) {
      break;
    }
    x_.Click(window, kOkX, kOkY);
    ++clicks;
    // Counted from the click just made, because the next question's warning, blank and photograph
    // begin only once "OK" has been taken.
    nextClick = NowNs() + MsToNs(kClickAfterMs);
  }
  if (!result) {
    // A last grace period for a result that is slow to come after the final click.
    result = console_.NextOf("vcm", NowNs() + 3 * kSecond);
  }
  if (result) {
    vcm_.complete = true;
    vcm_.detail = QStringLiteral("\"%1\" after %2 clicks on \"OK\", nothing ticked")
                      .arg(QString::fromLatin1(result->text))
                      .arg(clicks);
    Remember(QStringLiteral("after a VCM run"));
  } else {
    vcm_.detail = QStringLiteral("no \"vcm;...\" message after %1 clicks on \"OK\"").arg(clicks);
  }
  std::fprintf(stderr, "bench: VCM run: %s\n", qPrintable(vcm_.detail));
  console_.Command("closevcm");
}

// Steers the dot into the end zone with two timed key holds, right and then down, and takes the
// "lahy" message as proof that it arrived. Key timing under X is not exact, so up to three
// attempts are made, each from the start position.
void Bench::MeasureLahy() {
  // The dot starts at offset (254, 52) from the picture; the end zone is
  // offset left 260 to 278, top 109 to 126. Two to eight steps of 3 px right,
  // then down until the run ends (the 40-ms tick moves 3 px per key held).
  constexpr double kRightMs = 200;  // five ticks
  // The way down from 52 to 109 is 57 px, 19 ticks or about 760 ms, so this allows twice what is
  // needed. The key is released as soon as the result comes.
  constexpr double kDownMaxMs = 1600;
  constexpr int kAttempts = 3;
  const XWindowId window = ShowTestWindow("lahy", QStringLiteral("Condora - Lahy"));
  if (window == 0) {
    lahy_.detail = QStringLiteral("window not shown");
    return;
  }
  std::optional<LinkMessage> result;
  int attempt = 0;
  while (!result && attempt < kAttempts) {
    ++attempt;
    // The first attempt finds the dot at its start already; only a failed one has moved it.
    if (attempt > 1) {
      console_.Command("refreshlahy");  // puts the dot back at its start
    }
    x_.Focus(window);
    SleepMs(500);
    console_.Drain();
    console_.Command("golahy");
    SleepMs(200);
    x_.Key('m', true);
    // Five ticks of 3 px take the dot from 254 to 269, the middle of the zone between 260 and 278,
    // so a tick more or less on either side does no harm.
    SleepMs(kRightMs);
    x_.Key('m', false);
    // The pause of three ticks after M is released keeps the two movements apart, so the dot has
    // stopped going right before it goes down.
    SleepMs(120);
    x_.Key('s', true);
    result = console_.NextOf("lahy", NowNs() + MsToNs(kDownMaxMs));
    // Released whether or not the result came. A key left down would go on steering in the next
    // attempt and reach whatever has the focus in later parts.
    x_.Key('s', false);
  }
  if (result) {
    // The missing end word does not make the run incomplete; it only changes the wording of the
    // detail.
    const std::optional<LinkMessage> end = console_.NextOf("lahfin", NowNs() + kSecond);
    lahy_.complete = true;
    lahy_.detail =
        QStringLiteral("\"%1\"%2, steered with M then S (attempt %3)")
            .arg(QString::fromLatin1(result->text),
                 end ? QStringLiteral(" and \"lahfin;\"") : QStringLiteral(" without \"lahfin;\""))
            .arg(attempt);
    SleepMs(500);
    Remember(QStringLiteral("after a Lahy run"));
  } else {
    lahy_.detail = QStringLiteral("the dot did not reach the end zone in %1 attempts").arg(attempt);
  }
  std::fprintf(stderr, "bench: Lahy run: %s\n", qPrintable(lahy_.detail));
  console_.Command("closelahy");
}

// Starts the station anew several times and takes two figures from the same moment: when its
// window was mapped, and when xdotool found it. The two lists are filled independently, so one may
// be shorter than the other, and the report gives each its own count.
void Bench::MeasureStartup() {
  const int starts = options_.quick ? 3 : 10;
  for (int i = 0; i < starts; ++i) {
    StationProcess station(options_.condora, options_.workDir, options_.display,
                           options_.outDir + QStringLiteral("/param.ini"),
                           options_.outDir + QStringLiteral("/station-starts.log"));
    // Watching begins before the process does, so a window mapped very quickly cannot slip
    // through.
    x_.WatchMaps();
    const std::int64_t started = station.Start(true);
    if (started == 0) {
      Note(QStringLiteral("start %1: the station did not start").arg(i + 1));
      continue;
    }
    // xdotool polls every 500 ms: its figure is the exact one rounded up to
    // its next poll, kept beside it as the common yardstick.
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // xdotool finds its X server through the environment, so without this it would search the
    // display the bench was called from.
    environment.insert(QStringLiteral("DISPLAY"), options_.display);
    xdotool.setProcessEnvironment(environment);
    xdotool.start(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
         QStringLiteral("--name"), QStringLiteral("^Condora$")});
    // The process id keeps a window of the same title from another process out of the figure.
    const std::int64_t mapped = x_.WaitForMap(QStringLiteral("Condora"), station.pid(), 20000);
    const bool found = xdotool.waitForFinished(20000);
    const std::int64_t xdotoolDone = NowNs();
    if (mapped != 0) {
      startup_.mappedMs.push_back(NsToMs(mapped - started));
    } else {
      Note(QStringLiteral("start %1: the main window was not mapped within 20 s").arg(i + 1));
    }
    // The exit code is asked for as well, because a search that ended with an error has also
    // finished and would otherwise pass for a quick start.
    if (found && xdotool.exitCode() == 0) {
      startup_.xdotoolMs.push_back(NsToMs(xdotoolDone - started));
    } else {
      // A search left running would go on into the next start and could find that station's window
      // instead. The short wait lets the killed process be reaped before its QProcess is
      // destroyed.
      xdotool.kill();
      xdotool.waitForFinished(1000);
    }
    x_.StopWatchingMaps();
    // Each station has to be gone before the next pass, and the pause gives the display time to
    // drop its window.
    station.Stop();
    SleepMs(300);
  }
}

// Writes one line per answered step of each run, including the runs that the report's pooled
// figures leave out, so these can be traced and recomputed. If the file cannot be opened the
// method returns and the report is still made.
void Bench::WriteRawFigures() const {
  QFile steps(options_.outDir + QStringLiteral("/chronoscope-steps.csv"));
  if (!steps.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return;
  }
  // Every moment in microseconds on CLOCK_MONOTONIC; empty where unknown.
  QTextStream out(&steps);
  out << "run,delay_ms,timing_priority,step,stimulus,correct,reaction_ms,station_onset_us,"
         "seen_us,message_us,press_us,delivered_us,station_minus_seen_ms,lag_ms,x_delivery_ms,"
         "interval_error_ms,reference_held,xtest_round_trip_ms\n";
  // Whole microseconds, with the rest cut off. Zero is the mark for "unknown" in these fields and
  // becomes an empty cell, so it is not read as a moment.
  const auto us = [](std::int64_t ns) { return ns == 0 ? QString() : QString::number(ns / 1000); };
  const auto ms = [](double v) { return QString::number(v, 'f', 3); };
  for (std::size_t r = 0; r < chrono_.size(); ++r) {
    const ChronoRunRecord& run = chrono_[r];
    for (std::size_t k = 0; k < run.perceived.size(); ++k) {
      const PerceivedStep& p = run.perceived[k];
      // The figures are looked up by the same index as the steps and may be fewer, for which the
      // null pointer stands; the cells that depend on them are then empty.
      const StepFigures* f = k < run.figures.steps.size() ? &run.figures.steps[k] : nullptr;
      // The order here has to follow the header line. The lag cells need a measured step, whereas
      // the interval and reference cells need only an interval, so a step can have one group
      // without the other.
      out << (r + 1) << ',' << run.delayMs << ',' << (run.timingPriority ? 1 : 0) << ',' << p.step
          << ',' << (p.light ? "light" : "horn") << ','
          << (p.station ? QString::number(p.station->correct ? 1 : 0) : QString()) << ','
          << (p.station ? ms(p.station->reactionMs) : QString()) << ','
          << (p.station ? us(p.station->onsetNs) : QString()) << ',' << us(p.seenNs) << ','
          << us(p.messageNs) << ',' << us(p.pressNs) << ',' << us(p.deliveredNs) << ','
          << (f != nullptr && f->measured ? ms(f->stationMinusSeenMs) : QString()) << ','
          << (f != nullptr && f->measured ? ms(f->lagMs) : QString()) << ','
          << (f != nullptr && f->measured ? ms(f->xDeliveryMs) : QString()) << ','
          << (f != nullptr && f->intervalErrorMs ? ms(*f->intervalErrorMs) : QString()) << ','
          << (f != nullptr && f->intervalErrorMs ? (f->referenceHeld ? "1" : "0") : "") << ','
          << (k < run.roundTripMs.size() ? QString::number(run.roundTripMs[k], 'f', 4) : QString())
          << '\n';
    }
  }
}

// Puts the station with and without timing priority and the bare loops in one table with the same
// interval measure, so that the station's misses can be read against the machine's. Station rows
// are worked out from the messages alone and need no trace.
void Bench::SideBySide(QTextStream& out) const {
  if (chrono_.empty() && floors_.empty()) {
    return;
  }
  out << "\nSide by side"
      << (options_.load > 0 ? QStringLiteral(", %1 busy loops").arg(options_.load)
                            : QStringLiteral(", no load"))
      << ":\n\n"
      << "| | runs | onset intervals off by > 1 ms | worst interval | lag mean | lag SD | lag max "
         "| 17th onset, worst |\n|---|---|---|---|---|---|---|---|\n";
  for (bool priority : {true, false}) {
    std::vector<RunLag> lags;
    std::vector<double> errors;
    double seventeenth = 0;
    QStringList scheduling;
    for (const ChronoRunRecord& run : chrono_) {
      // Incomplete runs are left out, as their missing steps would make the shares and the worst
      // 17th onset incomparable.
      if (!run.complete || run.timingPriority != priority) {
        continue;
      }
      lags.push_back(run.lag);
      errors.insert(errors.end(), run.onsets.intervalErrorMs.begin(),
                    run.onsets.intervalErrorMs.end());
      // Compares magnitudes but keeps the signed value, so the table shows whether the worst run
      // was early or late: −1.2 replaces 0.8.
      if (std::fabs(run.onsets.seventeenthErrorMs) >= std::fabs(seventeenth)) {
        seventeenth = run.onsets.seventeenthErrorMs;
      }
      // Runs of one kind normally share one description, which then appears once. If the
      // scheduling differed between runs, each variant is named.
      if (!scheduling.contains(run.scheduling)) {
        scheduling << run.scheduling;
      }
    }
    if (lags.empty()) {
      continue;
    }
    const PooledLag pooled = PoolLags(lags);
    out << "| station, " << (priority ? "timing priority" : "--no-timing-priority") << " ("
        << scheduling.join(QStringLiteral(", ")) << ") | " << lags.size() << " | "
        << Share(CountBeyond(errors, kOnsetToleranceMs), errors.size()) << " | "
        << Ms(WorstOf(errors)) << " | " << Ms(pooled.meanMs) << " | " << Ms(pooled.sdMs) << " | "
        << Ms(pooled.maxMs) << " | " << Ms(seventeenth) << " |\n";
  }
  // A loop has no key presses and no programme, so only the two interval columns are filled.
  for (const FloorRecord& floor : floors_) {
    const std::vector<double> errors = IntervalErrors(floor.lateMs);
    out << "| reference loop (" << floor.scheduling << ") | — | "
        << Share(CountBeyond(errors, kOnsetToleranceMs), errors.size()) << " | "
        << Ms(WorstOf(errors)) << " | — | — | — | — |\n";
  }
}

namespace {

void Row(QTextStream& out, const QString& measure, const QString& target, const QString& value,
         const QString& verdict) {
  out << "| " << measure << " | " << target << " | " << value << " | " << verdict << " |\n";
}

}  // namespace

// Puts the sections together from what the parts have stored and measures nothing itself. Parts
// that were not asked for leave their rows out, so the report is valid for any choice of parts.
QString Bench::Report() const {
  QString text;
  QTextStream out(&text);
  ReportMachine(out);
  ReportPerceived(out);
  // ReportChronoscopeRows and ReportOtherRows write into this one table, so nothing but rows may
  // come between this header and the end of the second call. SideBySide opens a table of its own.
  out << "\nAll parts:\n\n| Measure | Target | Measured | Verdict |\n|---|---|---|---|\n";
  ReportChronoscopeRows(out);
  ReportOtherRows(out);
  SideBySide(out);
  ReportRuns(out);
  ReportReading(out);
  return text;
}

void Bench::ReportMachine(QTextStream& out) const {
  out << "## Timing benchmark\n\n";
  out << "The bench's reader and key presses and Xvfb at the lowest real-time priority, above "
         "other work on the machine";
  if (options_.load > 0) {
    out << "; " << options_.load
        << " busy loops at normal priority during the reference loops and the chronoscope runs";
  }
  out << ".\n\n";
  out << "Machine: " << std::thread::hardware_concurrency() << " processors, " << CpuModel() << ", "
      << QSysInfo::prettyProductName() << ", kernel " << QSysInfo::kernelVersion() << ", Qt "
      << qVersion() << ", Xvfb, " << QDateTime::currentDateTime().toString(Qt::ISODate)
      << (options_.quick ? ", quick mode" : "") << "; load average "
      << QString::number(loadAtStart_, 'f', 2) << " at the start, at most "
      << QString::number(loadHighest_, 'f', 2)
      << " between the parts (other work on the machine widens the spread).\n\n";
}

// What the candidate would have seen and heard, against the targets: the
// runs with timing priority (the station as it ships), then each run.
void Bench::ReportPerceived(QTextStream& out) const {
  // No heading either when the part was not asked for or made no run; the table of all parts then
  // tells why.
  if (!options_.Runs(QStringLiteral("chronoscope")) || chrono_.empty()) {
    return;
  }
  const auto spread = [](const Spread& s) {
    return s.n == 0 ? QStringLiteral("—")
                    : QStringLiteral("%1 / %2 / %3").arg(Ms(s.mean), Ms(s.sd), Ms(s.max));
  };
  // Per kind of stimulus: figures pooled over the runs that ship.
  struct Pool {
    // One entry per measured step in each list, so all five have the same length. Lights and horns
    // are pooled apart because their stamps have different targets and their onsets come from
    // different instruments.
    std::vector<double> onsetError, offset, lag, xDelivery, stationLag;
    int n = 0;
    int seen = 0;
    // Steps beyond the offset or the lag target, and those of them at a
    // moment when the reference loop missed too.
    int offsetBeyond = 0;
    int offsetShared = 0;
    int lagBeyond = 0;
    int lagShared = 0;
  };
  Pool lights;
  Pool horns;
  std::vector<double> intervals;
  int misses = 0;
  int shared = 0;
  int referenceMisses = 0;
  int windows = 0;
  int runs = 0;
  std::vector<double> steal;
  for (const ChronoRunRecord& run : chrono_) {
    // A run without a trace has no stamps to set against screen and sound, so it cannot count here
    // although its messages were complete.
    if (!run.complete || !run.timingPriority || !run.traced) {
      continue;
    }
    ++runs;
    steal.push_back(run.machineStealPercent);
    for (const StepFigures& f : run.figures.steps) {
      Pool& pool = f.light ? lights : horns;
      // Each step raises n but only a measured one raises seen, so the difference shows how many
      // have no figures.
      ++pool.n;
      if (f.measured) {
        ++pool.seen;
        pool.onsetError.push_back(f.onsetErrorMs);
        pool.offset.push_back(f.stationMinusSeenMs);
        pool.lag.push_back(f.lagMs);
        pool.xDelivery.push_back(f.xDeliveryMs);
        pool.stationLag.push_back(f.stationLagMs);
        // The same limits, 1 ms for lights and 5 ms for horns, stand in the verdict row and its
        // target text further down and have to be changed together.
        const bool offsetOff = std::fabs(f.stationMinusSeenMs) > (f.light ? 1.0 : 5.0);
        const bool lagOff = std::fabs(f.lagMs) > 2.0;
        pool.offsetBeyond += offsetOff ? 1 : 0;
        // The reference counts as having missed if it lost a window around the step, before or
        // after its onset. A lag is a single moment between two windows, so the window before it
        // alone would not tell enough.
        pool.offsetShared += offsetOff && !f.referenceHeldAround ? 1 : 0;
        pool.lagBeyond += lagOff ? 1 : 0;
        pool.lagShared += lagOff && !f.referenceHeldAround ? 1 : 0;
      }
      // Outside the test for a measured step on purpose: an interval comes from the station's own
      // stamps and stands even where the screen or the sound showed nothing.
      if (f.intervalErrorMs) {
        ++windows;
        intervals.push_back(*f.intervalErrorMs);
        // Counts each window the reference lost, whether or not the station missed there, while
        // shared below counts only those where both did.
        referenceMisses += f.referenceHeld ? 0 : 1;
        if (std::fabs(*f.intervalErrorMs) > kOnsetToleranceMs) {
          ++misses;
          shared += f.referenceHeld ? 0 : 1;
        }
      }
    }
  }
  out << "\n### What the candidate sees and hears\n\n";
  if (runs == 0) {
    out << "No chronoscope run with timing priority was traced by the station: nothing to "
           "set against the screen and the sound.\n";
    return;
  }
  out << runs << " runs with timing priority; lights from the screen, horns from the recording "
      << "of the sound server's output; mean / SD / largest.\n\n"
      << "| Measure | Target | Lights | Horns | Verdict |\n|---|---|---|---|---|\n";
  // The pointer to member picks the same list from both pools, so one call fills the two columns
  // and they cannot get mixed up.
  const auto both = [&](const QString& measure, const QString& target,
                        const std::vector<double> Pool::*field, const QString& verdict) {
    out << "| " << measure << " | " << target << " | " << spread(SpreadOf(lights.*field)) << " | "
        << spread(SpreadOf(horns.*field)) << " | " << verdict << " |\n";
  };
  out << "| Onsets found | all | " << lights.seen << " of " << lights.n << " | " << horns.seen
      << " of " << horns.n << " | " << Verdict(lights.seen == lights.n && horns.seen == horns.n)
      << " |\n";
  const Spread offsetLights = SpreadOf(lights.offset);
  const Spread offsetHorns = SpreadOf(horns.offset);
  const auto within = [](const Spread& s, double limit) {
    // Nothing measured counts as missed, so a run without sound cannot pass its horn target by
    // having no figures.
    return s.n > 0 && std::fabs(s.max) <= limit;
  };
  both(QStringLiteral("Onset error (screen or sound − programme)"), QStringLiteral("—"),
       &Pool::onsetError, QStringLiteral("—"));
  both(QStringLiteral("Station's stamp − screen or sound"),
       QStringLiteral("light within 1 ms, horn within 5 ms"), &Pool::offset,
       QStringLiteral("lights %1, horns %2")
           .arg(Verdict(within(offsetLights, 1.0)), Verdict(within(offsetHorns, 5.0))));
  const Spread lagLights = SpreadOf(lights.lag);
  const Spread lagHorns = SpreadOf(horns.lag);
  const auto lagMet = [](const Spread& s) {
    // All three limits must hold together, and as above an empty spread fails.
    return s.n > 0 && s.mean <= 1.0 && s.sd <= 0.3 && s.max <= 2.0;
  };
  both(QStringLiteral("Lag, end to end: station's reaction time − the press's delay after the "
                      "onset"),
       QStringLiteral("mean ≤ 1, SD ≤ 0.3, max ≤ 2 ms"), &Pool::lag,
       QStringLiteral("lights %1, horns %2")
           .arg(Verdict(lagMet(lagLights)), Verdict(lagMet(lagHorns))));
  both(QStringLiteral("of which the X server's delivery of the press"), QStringLiteral("—"),
       &Pool::xDelivery, QStringLiteral("—"));
  both(QStringLiteral("the station's own part (lag − delivery)"), QStringLiteral("—"),
       &Pool::stationLag, QStringLiteral("—"));
  // The verdict compares the two counts: "2 (2)" is met, because each miss fell where the machine
  // failed the reference too, while "2 (1)" leaves one that is the station's own.
  out << "| Steps beyond the stamp's target (of them, when the reference missed too) | — | "
      << lights.offsetBeyond << " (" << lights.offsetShared << ") | " << horns.offsetBeyond << " ("
      << horns.offsetShared << ") | "
      << Verdict(lights.offsetBeyond == lights.offsetShared &&
                 horns.offsetBeyond == horns.offsetShared)
      << " |\n"
      << "| Steps with a lag beyond 2 ms (of them, when the reference missed too) | — | "
      << lights.lagBeyond << " (" << lights.lagShared << ") | " << horns.lagBeyond << " ("
      << horns.lagShared << ") | "
      << Verdict(lights.lagBeyond == lights.lagShared && horns.lagBeyond == horns.lagShared)
      << " |\n";
  out << "| Intervals between the station's onsets off by > 1 ms (worst) | no more often than "
         "the reference in the same windows | "
      << Share(misses, intervals.size()) << " (" << Ms(WorstOf(intervals)) << "); the reference "
      << "missed in " << referenceMisses << " of " << windows << " windows, " << shared
      << " of the station's misses among them | | " << Verdict(misses == shared) << " |\n"
      << "| Steal during the runs, largest | — | "
      << Pct(steal.empty() ? 0 : *std::max_element(steal.begin(), steal.end())) << " | | — |\n";

  ReportPerceivedRuns(out);
}

// One row a chronoscope run: what was seen and heard, and where the
// reference loop alongside it lost its windows.
void Bench::ReportPerceivedRuns(QTextStream& out) const {
  out << "\nEach run (intervals: the station's own stamps; reference: the loop alongside, at the "
         "run's scheduling):\n\n"
      << "| D | station | lights seen | horns heard | light stamp − screen, max | horn stamp − "
         "sound, mean (max) | lag lights, mean (max) | lag horns, mean (max) | X delivery, max "
         "| intervals > 1 ms (reference also missed) | reference misses > 1 ms (worst) | "
         "windows the reference lost | busy (steal) |\n"
      << "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (const ChronoRunRecord& run : chrono_) {
    std::vector<double> lightOffset, hornOffset, lightLag, hornLag, delivery, runIntervals;
    int runMisses = 0;
    int runShared = 0;
    QStringList lost;
    for (const StepFigures& f : run.figures.steps) {
      if (f.measured) {
        (f.light ? lightOffset : hornOffset).push_back(f.stationMinusSeenMs);
        (f.light ? lightLag : hornLag).push_back(f.lagMs);
        delivery.push_back(f.xDeliveryMs);
      }
      if (f.intervalErrorMs) {
        runIntervals.push_back(*f.intervalErrorMs);
        if (!f.referenceHeld) {
          lost << QString::number(f.step);
        }
        if (std::fabs(*f.intervalErrorMs) > kOnsetToleranceMs) {
          ++runMisses;
          runShared += f.referenceHeld ? 0 : 1;
        }
      }
    }
    std::vector<double> late;
    for (const ReferenceDeadline& d : run.reference) {
      late.push_back(d.lateMs);
    }
    const std::vector<double> referenceErrors = IntervalErrors(late);
    const auto meanMax = [](const std::vector<double>& v) {
      const Spread s = SpreadOf(v);
      return s.n == 0 ? QStringLiteral("—") : QStringLiteral("%1 (%2)").arg(Ms(s.mean), Ms(s.max));
    };
    out << "| " << Ms(run.delayMs, 0) << " | " << run.scheduling << " | " << run.figures.seenLights
        << " | "
        << (run.recorded ? QString::number(run.figures.heardHorns) : QStringLiteral("no sound"))
        << " | " << (lightOffset.empty() ? QStringLiteral("—") : Ms(SpreadOf(lightOffset).max))
        << " | " << meanMax(hornOffset) << " | " << meanMax(lightLag) << " | " << meanMax(hornLag)
        << " | " << Ms(delivery.empty() ? 0 : *std::max_element(delivery.begin(), delivery.end()))
        << " | " << runMisses << " of " << runIntervals.size() << " (" << runShared << ") | "
        << CountBeyond(referenceErrors, kOnsetToleranceMs) << " of " << referenceErrors.size()
        << " (" << Ms(WorstOf(referenceErrors)) << ") | "
        << (lost.isEmpty() ? QStringLiteral("none") : QStringLiteral("steps ") + lost.join(", "))
        << " | " << Pct(run.machineBusyPercent) << " (" << Pct(run.machineStealPercent) << ") |"
        << (run.traced ? "" : " not traced by the station")
        << (run.recorded ? QStringLiteral(" largest read gap of the recording %1, its clock %2 ppm")
                               .arg(Ms(run.soundBlockMs))
                               .arg(run.soundClockPpm, 0, 'f', 0)
                         : QString())
        << "\n";
  }
}

// The rows taken from the link alone: onsets as the messages arrived, lags
// from the press delays after them.
void Bench::ReportChronoscopeRows(QTextStream& out) const {
  const auto row = [&out](const QString& measure, const QString& target, const QString& value,
                          const QString& verdict) { Row(out, measure, target, value, verdict); };
  std::vector<RunLag> lags;
  double worstInterval = 0;
  double worstSeventeenth = 0;
  int completeRuns = 0;
  // The targets hold for the station as it ships: with timing priority.
  const auto counts = [](const ChronoRunRecord& run) { return run.complete && run.timingPriority; };
  for (const ChronoRunRecord& run : chrono_) {
    // Used for each of the sums below, so that the pooled lag, the worst figures and the interval
    // shares all speak of the same runs.
    if (!counts(run)) {
      continue;
    }
    ++completeRuns;
    lags.push_back(run.lag);
    worstInterval = std::max(worstInterval, run.onsets.worstIntervalMs);
    if (std::fabs(run.onsets.seventeenthErrorMs) >= std::fabs(worstSeventeenth)) {
      worstSeventeenth = run.onsets.seventeenthErrorMs;
    }
  }
  const PooledLag pooled = PoolLags(lags);
  // The empty branch keeps "not asked for", which gets no row, apart from "asked for but without
  // figures", which gets the row at the end.
  if (!options_.Runs(QStringLiteral("chronoscope"))) {
  } else if (pooled.steps > 0) {
    const QString runs =
        QStringLiteral("timing priority, %1 runs, %2 steps").arg(completeRuns).arg(pooled.steps);
    row(QStringLiteral("From the messages: reaction-time lag, mean (%1)").arg(runs),
        QStringLiteral("≤ 1 ms"), Ms(pooled.meanMs), Verdict(pooled.meanMs <= 1.0));
    row(QStringLiteral("From the messages: lag, standard deviation"), QStringLiteral("≤ 0.3 ms"),
        Ms(pooled.sdMs), Verdict(pooled.sdMs <= 0.3));
    row(QStringLiteral("From the messages: lag, maximum (minimum %1)").arg(Ms(pooled.minMs)),
        QStringLiteral("≤ 2 ms"), Ms(pooled.maxMs), Verdict(pooled.maxMs <= 2.0));
    // A complete run has 17 intervals, the first of them from the start message, so five runs make
    // 85.
    row(QStringLiteral("From the messages: onset intervals, worst of %1")
            .arg(completeRuns * kChronoSteps),
        QStringLiteral("within 1 ms"), Ms(worstInterval), Verdict(worstInterval <= 1.0));
    row(QStringLiteral("17th onset after the start message, worst − 57 200 ms"),
        QStringLiteral("within 2 ms"), Ms(worstSeventeenth),
        Verdict(std::fabs(worstSeventeenth) <= 2.0));
    std::vector<double> intervalErrors;
    for (const ChronoRunRecord& run : chrono_) {
      if (counts(run)) {
        intervalErrors.insert(intervalErrors.end(), run.onsets.intervalErrorMs.begin(),
                              run.onsets.intervalErrorMs.end());
      }
    }
    row(QStringLiteral("From the messages: onset intervals off by more than 1 ms"),
        QStringLiteral("none"),
        Share(CountBeyond(intervalErrors, kOnsetToleranceMs), intervalErrors.size()),
        Verdict(CountBeyond(intervalErrors, kOnsetToleranceMs) == 0));
    std::vector<double> recordedErrors;
    for (const ChronoRunRecord& run : chrono_) {
      if (counts(run)) {
        // Gives at most 16 intervals a run, since the first recorded onset has none before it, and
        // each uncounted step takes away those on both its sides. The share therefore has its own
        // total and not the one of the row above.
        const std::vector<double> e = RecordedOnsetIntervalErrors(run.onsetNs, run.lag);
        recordedErrors.insert(recordedErrors.end(), e.begin(), e.end());
      }
    }
    const double worstRecorded = WorstOf(recordedErrors);
    row(QStringLiteral("The same intervals as the station timed them (press − recorded "
                       "reaction time), off by more than 1 ms (worst)"),
        QStringLiteral("—"),
        QStringLiteral("%1 (%2)").arg(
            Share(CountBeyond(recordedErrors, kOnsetToleranceMs), recordedErrors.size()),
            Ms(worstRecorded)),
        QStringLiteral("—"));
  } else {
    // Shows the first run's problem as the likely cause of the rest, and "not run" where not even
    // one was started.
    row(QStringLiteral("Chronoscope"), QStringLiteral("—"),
        chrono_.empty() ? QStringLiteral("not run") : chrono_.front().problem,
        QStringLiteral("**not measured**"));
  }

  // Outside the branches above, since the floor is a part of its own and may have been run without
  // the chronoscope.
  for (const FloorRecord& floor : floors_) {
    const std::vector<double> errors = IntervalErrors(floor.lateMs);
    const double worst = WorstOf(errors);
    row(QStringLiteral("Reference: a bare timer loop beside the station (%1; sleeps to %2 before "
                       "each of %3 deadlines %4 apart, spins the rest), intervals off by more "
                       "than 1 ms (worst)")
            .arg(floor.scheduling, Ms(floor.leadMs, 0))
            .arg(floor.lateMs.size())
            .arg(Ms(floor.periodMs, 0)),
        QStringLiteral("—"),
        QStringLiteral("%1 (%2)").arg(Share(CountBeyond(errors, kOnsetToleranceMs), errors.size()),
                                      Ms(worst)),
        QStringLiteral("—"));
  }
}

void Bench::ReportOtherRows(QTextStream& out) const {
  const auto row = [&out](const QString& measure, const QString& target, const QString& value,
                          const QString& verdict) { Row(out, measure, target, value, verdict); };
  // Coordination.
  const CoordinationRecord& c = coordination_;
  // As with the chronoscope, a part that was not asked for leaves no row, while one that failed
  // shows its problem.
  if (!options_.Runs(QStringLiteral("coordination"))) {
  } else if (c.complete) {
    // One per cent of 50 s is the 500 ms in the verdict: 50 480 ms is met and 50 510 ms is missed.
    row(QStringLiteral("Coordination run, \"govoiture\" → \"vtrfin\""),
        QStringLiteral("50 s ± 1 %"), Ms(c.runLengthMs, 1),
        Verdict(std::fabs(c.runLengthMs - 50000) <= 500));
    row(QStringLiteral("Coordination reports: %1, mean interval (worst deviation)").arg(c.reports),
        QStringLiteral("1000 ms"),
        QStringLiteral("%1 (%2)").arg(Ms(c.meanIntervalMs), Ms(c.worstIntervalErrorMs)),
        Verdict(c.worstIntervalErrorMs <= 10.0));
  } else {
    row(QStringLiteral("Coordination run"), QStringLiteral("50 s ± 1 %"), c.problem,
        QStringLiteral("**not measured**"));
  }

  // Idle cost.
  for (const IdleRecord& i : idle_) {
    // A state whose window did not appear, or whose samples failed, keeps its row, so it cannot be
    // mistaken for one that cost nothing.
    if (i.ok) {
      row(QStringLiteral("Idle CPU, %1 (threads' run time %2, %3 wake-ups/s)")
              .arg(i.what, Pct(i.cpuPercentPrecise))
              .arg(i.switchesPerSecond, 0, 'f', 0),
          QStringLiteral("< 1 % of a core"), Pct(i.cpuPercent), Verdict(i.cpuPercent < 1.0));
    } else {
      row(QStringLiteral("Idle CPU, %1").arg(i.what), QStringLiteral("< 1 % of a core"),
          QStringLiteral("window not shown"), QStringLiteral("**not measured**"));
    }
  }

  // Memory.
  for (const MemoryRecord& m : memory_) {
    row(QStringLiteral("Resident set (VmRSS) %1").arg(m.when), QStringLiteral("—"), Mb(m.rssKb),
        QStringLiteral("—"));
  }
  // The VCM and Lahy parts take their memory sample only after a completed run. These two rows
  // stand in for the missing ones and give the reason.
  if (!vcm_.complete && options_.Runs(QStringLiteral("vcm"))) {
    row(QStringLiteral("Resident set after a VCM run"), QStringLiteral("—"), vcm_.detail,
        QStringLiteral("**not measured**"));
  }
  if (!lahy_.complete && options_.Runs(QStringLiteral("lahy"))) {
    row(QStringLiteral("Resident set after a Lahy run"), QStringLiteral("—"), lahy_.detail,
        QStringLiteral("**not measured**"));
  }

  // Start-up.
  if (!startup_.mappedMs.empty()) {
    // Both iterators are dereferenced below, which the test for an empty list makes possible.
    const auto [lo, hi] = std::minmax_element(startup_.mappedMs.begin(), startup_.mappedMs.end());
    row(QStringLiteral("Start-up, exec → main window mapped, median of %1 (range)")
            .arg(startup_.mappedMs.size()),
        QStringLiteral("—"),
        QStringLiteral("%1 (%2 – %3)")
            .arg(Ms(Median(startup_.mappedMs), 0), Ms(*lo, 0), Ms(*hi, 0)),
        QStringLiteral("—"));
  }
  if (!startup_.xdotoolMs.empty()) {
    row(QStringLiteral("Start-up, exec → `xdotool search --sync` returns, median of %1")
            .arg(startup_.xdotoolMs.size()),
        QStringLiteral("—"), Ms(Median(startup_.xdotoolMs), 0), QStringLiteral("—"));
  }
}

void Bench::ReportRuns(QTextStream& out) const {
  const CoordinationRecord& c = coordination_;
  // Per-run detail.
  if (!chrono_.empty()) {
    out << "\nChronoscope runs (lag = recorded reaction time − the bench's press delay):\n\n";
    out << "| D | station | start message after the command | correct | mean lag | sd | min | max "
           "| "
           "worst interval | as the station timed it | 17th onset | XTEST round trip, max | "
           "machine busy (steal) | station preempted |\n"
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const ChronoRunRecord& run : chrono_) {
      // max_element returns the end iterator for an empty list, which must not be read; a run
      // without a press shows 0 instead.
      const double trip = run.roundTripMs.empty()
                              ? 0
                              : *std::max_element(run.roundTripMs.begin(), run.roundTripMs.end());
      // These figures come from the messages for each run, complete or not. The run's problem
      // follows after the row's last bar, so it needs no column and an undisturbed run shows
      // nothing there.
      out << "| " << Ms(run.delayMs, 0) << " | " << run.scheduling << " | "
          << Ms(run.startAfterCommandMs) << " | " << run.lag.correct << "/17 | "
          << Ms(run.lag.meanLagMs) << " | " << Ms(run.lag.sdLagMs) << " | " << Ms(run.lag.minLagMs)
          << " | " << Ms(run.lag.maxLagMs) << " | " << Ms(run.onsets.worstIntervalMs) << " | "
          << Ms(WorstOf(RecordedOnsetIntervalErrors(run.onsetNs, run.lag))) << " | "
          << Ms(run.onsets.seventeenthErrorMs) << " | " << Ms(trip, 3) << " | "
          << Pct(run.machineBusyPercent) << " (" << Pct(run.machineStealPercent) << ") | "
          << run.stationPreemptions << " |" << (run.problem.isEmpty() ? "" : " " + run.problem)
          << "\n";
    }
  }

  // The details hold only for a run that ended; the row in the main table has already given the
  // problem of one that did not.
  if (c.complete) {
    out << "\nCoordination: first report " << Ms(c.firstReportMs, 1) << " after \"govoiture\", "
        << "\"vtrfin\" " << Ms(c.vtrfinAfterLastReportMs, 1)
        << " after the last report; the station's CPU during the run " << Pct(c.cpuPercent)
        << " of a core.\n";
  }
  // Printed whether or not the run succeeded, because the detail tells either the result or what
  // went wrong.
  if (options_.Runs(QStringLiteral("vcm"))) {
    out << "\nVCM run: " << vcm_.detail << ".\n";
  }
  if (options_.Runs(QStringLiteral("lahy"))) {
    out << "\nLahy run: " << lahy_.detail << ".\n";
  }
  for (const QString& note : notes_) {
    out << "\nNote: " << note << "\n";
  }
}

void Bench::ReportReading(QTextStream& out) const {
  out << "\nHow to read it:\n\n"
      << "- What the candidate sees and hears: each light's onset is the moment the X server "
         "reported drawing in a light place (DAMAGE) whose pixels then read red; each horn's "
         "onset is the first sample of the sound server's output (a null sink, its monitor "
         "recorded by the bench) that rises above 0.5 % of full scale, less the 0.36 ms the "
         "horn's file takes to get there, on a sample clock fitted to the recording's reads "
         "(its rate too: the line below every read that lies closest to them, since data "
         "comes after it is captured; off by the server's block at most: the largest read "
         "gap and the clock's rate against 48 kHz are in the notes). The station's stamps and its "
         "exact per-step reaction times come from "
         "its own trace at the end of each run (CONDORA_TIMING_TRACE). All on CLOCK_MONOTONIC.\n"
      << "- Each press is made the run's delay D after the onset seen or heard (after the "
         "message only where neither was found); the lag is the station's reaction time less "
         "that delay, so it holds the station's stamp coming before or after the onset as well "
         "as the way of the key to the station. The X server's delivery is timed apart: the "
         "bench's own second client selects the window's key presses, and \"the station's own "
         "part\" is the lag less it.\n"
      << "- Intervals are the station's own onsets (its trace) against the programme; the "
         "reference loop runs alongside each run, at the station's scheduling for it (real-time "
         "with timing priority), sleeping to 2 ms before each deadline 100 ms apart and "
         "spinning the rest, as the station's timers do. A window (the time between two "
         "onsets) is lost for the reference when one of its deadlines inside it was more than "
         "1 ms late; the verdict counts against the station only the misses in windows the "
         "reference held.\n"
      << "- The rows \"from the messages\" below time the onsets by the arrival of the "
         "`chrononext` messages and the lag from presses made after them, as before the screen "
         "and the sound were watched: they hold the loopback delivery, and the lag there is "
         "rebuilt from the statistics messages' two-decimal means (each step within ±0.17 ms).\n"
      << "- \"Busy (steal)\" is the share of all cores busy during the run (from /proc/stat; "
         "steal: time the hypervisor gave to other guests). When other work shares the cores, "
         "the scheduler can hold a thread at normal priority back by a tick (4 ms at HZ=250).\n"
      << "- Idle CPU is utime + stime of the station over " << kIdleSeconds
      << " s with the window shown and no run, from /proc.\n"
      << "- Not measured: the keyboard's, the display's and the sound card's own latency. A "
         "real keyboard adds 4 to 25 ms (scan and USB polling) before the X server sees a "
         "press, a real display a frame (about 17 ms at 60 Hz) or more before a light is seen, "
         "a sound card its buffer after the server's mix; Xvfb and the null sink have none.\n";
}

}  // namespace bench
