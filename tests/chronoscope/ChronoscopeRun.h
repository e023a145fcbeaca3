#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <cstdint>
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
  enum Kind { kLight, kSound, kNothing };
  int step = 0;   // 1-based
  int place = 0;  // 1 to 6, drawn for every presented step
  Kind kind = kNothing;
  QByteArray progressMessage;  // "chrononext;s/N;<next word>;"
};

// The rules of a chronoscope run: the programme, the sequencer's steps, the
// response window and its answer, the statistics and the messages. The
// window carries the run out with its widgets and timers, in this order at
// each sequencer tick: IsOver(), NextPresentation() (then show or sound it
// and send its message), CompleteTick(), the statistics message,
// NextInterval().
class ChronoscopeRun {
 public:
  static constexpr int kBaseWaitMs = 3000;
  static constexpr int kResponseWindowMs = 1000;
  static constexpr int kAfterLastMs = 2000;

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
  // The step this tick presents, with its place drawn, or nothing once every
  // step has been presented.
  std::optional<Presentation> NextPresentation(StationRandom& random);
  // Moves past the step just presented; if there was one, reads the clock as
  // its onset and opens its response window. Then recomputes the statistics
  // over the finished steps.
  void CompleteTick(const Clock& clock);
  // The statistics message of this tick ("chronoscope1;..." in mode 1,
  // "chronoscope2;..." in mode 2), kept in statsMessage; none in mode 0.
  std::optional<QByteArray> StatsMessage();
  // The sequencer's next wait: 3000 ms plus the coming step's delay, or
  // 2000 ms once the last step has been presented.
  int NextInterval() const;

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

  Ticks onsetTick() const { return onsetTick_; }
  Ticks windowEnd() const { return windowEnd_; }
  std::int64_t onsetMicros() const { return onsetMicros_; }

 private:
  QString StimulusAfter(int step) const;

  Programme programme_;
  int runMode_ = 0;
  Ticks onsetTick_ = 0;
  Ticks windowEnd_ = 0;
  std::int64_t onsetMicros_ = 0;
  int pollIndex_ = -1;  // the step whose response window was opened last
  bool awaiting_ = false;
  ChronoscopeStatistics statistics_;
  QByteArray statsMessage_;
};

}  // namespace condora
