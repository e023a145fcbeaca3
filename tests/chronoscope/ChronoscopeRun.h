// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "tests/chronoscope/Programme.h"

namespace condora {

class KeyState;
class StationRandom;

// The figures of a run over its finished steps.
struct ChronoscopeStatistics {
  float mean = 0;       // ms, over the correct answers; 0 when there is none
  float deviation = 0;  // ms, population standard deviation of the same
  int additions = 0;    // answered with the wrong key
  int missed = 0;       // not answered inside the response window
  int total = 0;        // additions + missed
};

// Recomputes the statistics from zero over steps[0 .. finished - 1].
ChronoscopeStatistics ComputeStatistics(const std::vector<action>& steps, int finished);

// A readout of the examiner group: rounded to 4 significant digits, written
// in fixed notation with 3 decimals and the locale's decimal separator
// (345.678 reads 345.700).
QString FormatReadout(double value, const QLocale& locale = QLocale());

// The light place (1 to 6) of a presented step, from the next draw.
int DrawPlace(StationRandom& random);

// What a sequencer tick presents.
struct Presentation {
  enum class Kind { kLightStimulus, kSoundStimulus, kNothing };
  int step = 0;   // 1-based
  int place = 0;  // 1 to 6, drawn for every presented step
  Kind kind = Kind::kNothing;
  QByteArray progressMessage;  // "chrononext;s/N;<next word>;"
};

// What a sequencer tick leaves the window to do once its step is presented.
struct SequencerTick {
  bool over = false;                       // the run was already over: only the end follows
  bool awaitingAnswer = false;             // a response window has just opened: poll it
  std::optional<QByteArray> statsMessage;  // to send (examiner runs only)
  int nextInterval = 0;                    // re-arm the sequencer with this wait, unless over
  bool ends = false;  // the run is over after this tick: the end follows kEndMs later
};

// The rules of a chronoscope run: the programme, the sequencer's steps, the
// response window and its answer, the statistics and the messages. The
// window carries the run out with its widgets and timers.
class ChronoscopeRun {
 public:
  static constexpr int kBaseWaitMs = 3000;
  static constexpr int kResponseWindowMs = 1000;
  static constexpr int kAfterLastMs = 2000;  // the sequencer's wait after the last step
  static constexpr int kStimulusMs = 1000;   // how long a light stays on
  static constexpr int kWarningMs = 2000;    // how long the warning shows after a start
  static constexpr int kEndMs = 100;         // from the tick that ends the run to its end

  // What the window does for the step a tick presents, before its onset is
  // read: hide the warning, show the light or sound the horn, send the
  // step's message. Called with nothing at the tick after the last step.
  using Present = std::function<void(const std::optional<Presentation>&)>;

  Programme& programme() { return programme_; }
  const Programme& programme() const { return programme_; }

  // Both ways of starting a run: back to step 1 of a freshly loaded
  // programme, no response window open. The statistics stay as they were
  // until the first tick recomputes them.
  void Start();
  // "chrononext;1/N;<word of step 2>;", sent by an examiner start.
  QByteArray StartMessage() const;
  // The wait before step 1: 3000 ms plus its delay.
  int FirstInterval() const;

  // 0 until the examiner starts a run, then the mode of the last examiner
  // start (1 or 2). It only selects the statistics message.
  int runMode() const { return runMode_; }
  void SetRunMode(int mode) { runMode_ = mode; }

  // The sequencer has moved past the last step: the run is over.
  bool IsOver() const;
  // One tick of the step sequencer. Unless the run is over: draws the place
  // of the coming step and has `present` show it (nothing at the tick after
  // the last step), moves past it, reads the clock as its onset and opens
  // its response window, recomputes the statistics over the finished steps
  // and formats their message (kept in statsMessage; "chronoscope1;..." in
  // mode 1, "chronoscope2;..." in mode 2, none in mode 0). The next wait is
  // 3000 ms plus the coming step's delay, or kAfterLastMs after the last
  // step.
  SequencerTick Tick(const Clock& clock, StationRandom& random, const Present& present);

  // Whether the last presented step's response window is open and still
  // unanswered: the only time there is anything to poll.
  bool AwaitingAnswer() const { return awaiting_; }
  // One poll of the response keys. Inside the window (onsetTick < now <
  // windowEnd) the first key of the pair seen down answers the step: P
  // answers a light, A a sound, either both down answers both; the other key
  // alone is a wrong answer. A correct answer's reaction time runs from the
  // onset to the key's own press time, or to this poll when the key was
  // already down at the onset. Returns whether to keep polling.
  bool Poll(const Clock& clock, const KeyState& keys);

  const ChronoscopeStatistics& statistics() const { return statistics_; }
  const QByteArray& statsMessage() const { return statsMessage_; }
  // The deposit: the mean truncated to whole milliseconds, and the total.
  int DepositMean() const;
  int DepositErrors() const { return statistics_.total; }

  // One line per step presented so far, for timing measurements outside
  // the station: "timing;<step>;<stimulus>;<onset µs>;<reaction ms>;
  // <responded>;<correct>;", the onset on the clock's microsecond base (the
  // system's monotonic clock) and the reaction time exact to the
  // microsecond, neither rounded as the statistics messages are.
  QByteArray TimingTrace() const;

  Ticks onsetTick() const { return onsetTick_; }
  Ticks windowEnd() const { return windowEnd_; }
  std::int64_t onsetMicros() const { return onsetMicros_; }

 private:
  QString StimulusAfter(int step) const;
  std::optional<Presentation> NextPresentation(StationRandom& random);
  void CompleteTick(const Clock& clock);
  std::optional<QByteArray> StatsMessage();
  int NextInterval() const;

  Programme programme_;
  int runMode_ = 0;
  Ticks onsetTick_ = 0;
  Ticks windowEnd_ = 0;
  std::int64_t onsetMicros_ = 0;
  std::vector<std::int64_t> stepOnsets_;  // per step presented, its onset
  int pollIndex_ = -1;                    // the step whose response window was opened last
  bool awaiting_ = false;
  ChronoscopeStatistics statistics_;
  QByteArray statsMessage_;
};

}  // namespace condora
