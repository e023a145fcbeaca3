// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/chronoscope/ChronoscopeRun.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "link/Messages.h"
#include "platform/KeyState.h"
#include "tests/chronoscope/StationRandom.h"

namespace condora {

namespace {

// A wait of 3000 ms plus a delay, kept within what a timer takes.
int WaitBefore(const action& step) {
  // The sum is made in 64 bits so that a large delay is clamped rather than overflowing: a delay
  // of 500 waits 3500 ms, one of -4000 waits 0.
  return int(
      std::clamp<std::int64_t>(std::int64_t{ChronoscopeRun::kBaseWaitMs} + step.delay, 0, INT_MAX));
}

}  // namespace

// Counts only the first `finished` steps. Correct reactions of 200 and 300 ms, one wrong answer
// and one unanswered step give mean 250, deviation 50, one addition, one missed and a total of 2.
ChronoscopeStatistics ComputeStatistics(const std::vector<action>& steps, int finished) {
  const auto count = std::size_t(std::clamp<int>(finished, 0, int(steps.size())));
  ChronoscopeStatistics s;
  double sum = 0;
  int n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const action& step = steps[i];
    if (step.correct == 1) {
      sum += step.reactionTime;
      ++n;
    }
    if (step.responded == 1 && step.correct == 0) {
      ++s.additions;
    }
    if (step.responded == 0) {
      ++s.missed;
    }
  }
  s.total = s.additions + s.missed;
  // With no correct answer there is nothing to divide by, so mean and deviation keep their initial
  // values while the error counts stand.
  if (n == 0) {
    return s;
  }
  s.mean = float(sum / n);
  double squares = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (steps[i].correct == 1) {
      const double d = steps[i].reactionTime - double(s.mean);
      squares += d * d;
    }
  }
  s.deviation = float(std::sqrt(squares / n));
  return s;
}

// With a decimal point locale, 234.56 is rounded to 234.6 and reads "234.600". A NaN or an
// infinity reads as zero.
QString FormatReadout(double value, const QLocale& locale) {
  if (!std::isfinite(value)) {
    value = 0;
  }
  // Round to 4 significant digits first; the 3 decimals then only pad.
  double rounded = QString::number(value, 'g', 4).toDouble();
  if (std::abs(rounded) < 0.0005) {
    rounded = 0;  // shown as "0.000", never "-0.000"
  }
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  return plain.toString(rounded, 'f', 3);
}

int DrawPlace(StationRandom& random) { return random.Next() % 6 + 1; }

// StartMessage and FirstInterval read the loaded programme, so they come after this call. The
// statistics of the previous run stay until the first tick recomputes them over zero finished
// steps.
void ChronoscopeRun::Start() {
  programme_.currentStep = 0;
  programme_.LoadProgramme();
  awaiting_ = false;
  stepOnsets_.clear();
  // Reserved here so that recording an onset during the run need not allocate.
  stepOnsets_.reserve(std::size_t(std::max(0, programme_.stepCount)));
}

QByteArray ChronoscopeRun::StartMessage() const {
  return ChronoNextMessage(1, programme_.stepCount, StimulusAfter(1));
}

int ChronoscopeRun::FirstInterval() const {
  return programme_.stepCount > 0 ? WaitBefore(programme_.steps.front()) : kBaseWaitMs;
}

// Strictly greater, so a run of 17 steps takes 18 ticks: the last one presents nothing but closes
// the statistics over step 17.
bool ChronoscopeRun::IsOver() const { return programme_.currentStep > programme_.stepCount; }

SequencerTick ChronoscopeRun::Tick(const Clock& clock, StationRandom& random,
                                   const Present& present) {
  SequencerTick tick;
  tick.over = IsOver();
  if (!tick.over) {
    // The order matters: presenting comes first so that the onset is stamped after it, and the
    // message and interval below read the counter and statistics that CompleteTick has just
    // updated.
    present(NextPresentation(random));
    CompleteTick(clock);
    tick.awaitingAnswer = awaiting_;
    tick.statsMessage = StatsMessage();
    tick.nextInterval = NextInterval();
  }
  tick.ends = IsOver();
  return tick;
}

std::optional<Presentation> ChronoscopeRun::NextPresentation(StationRandom& random) {
  const int index = programme_.currentStep;
  if (index < 0 || index >= programme_.stepCount) {
    return std::nullopt;
  }
  Presentation shown;
  shown.step = index + 1;
  // Drawn for sound steps too, so each step takes one place from the random sequence whatever its
  // kind.
  shown.place = DrawPlace(random);
  const QString& stimulus = programme_.steps[std::size_t(index)].stimulus;
  shown.kind = stimulus == kLight   ? Presentation::Kind::kLightStimulus
               : stimulus == kSound ? Presentation::Kind::kSoundStimulus
                                    : Presentation::Kind::kNothing;
  shown.progressMessage =
      ChronoNextMessage(shown.step, programme_.stepCount, StimulusAfter(shown.step));
  return shown;
}

void ChronoscopeRun::CompleteTick(const Clock& clock) {
  ++programme_.currentStep;
  if (programme_.currentStep <= programme_.stepCount) {
    // The stimulus is on screen or sounding and its message handed over:
    // this is its onset.
    onsetMicros_ = clock.NowMicros();
    // Milliseconds decide when the window closes; the microsecond value is kept for the reaction
    // time itself.
    onsetTick_ = Ticks(onsetMicros_ / 1000);
    stepOnsets_.push_back(onsetMicros_);
    windowEnd_ = onsetTick_ + kResponseWindowMs;
    pollIndex_ = programme_.currentStep - 1;
    awaiting_ = true;
  }
  // The step just presented is left out because its answer is still open; it is counted at the
  // next tick.
  statistics_ = ComputeStatistics(programme_.steps, programme_.currentStep - 1);
}

std::optional<QByteArray> ChronoscopeRun::StatsMessage() {
  if (runMode_ != 1 && runMode_ != 2) {
    return std::nullopt;  // a run before any examiner start reports nothing
  }
  const ChronoscopeStatistics& s = statistics_;
  statsMessage_ =
      ChronoscopeStatsMessage(runMode_, s.mean, s.deviation, s.additions, s.missed, s.total);
  return statsMessage_;
}

// After CompleteTick the counter is already the index of the coming step, so this is the wait
// before that step.
int ChronoscopeRun::NextInterval() const {
  const int index = programme_.currentStep;
  if (index >= 0 && index < programme_.stepCount) {
    return WaitBefore(programme_.steps[std::size_t(index)]);
  }
  return kAfterLastMs;
}

// True asks the caller to keep polling; false means that no response window is open any more.
bool ChronoscopeRun::Poll(const Clock& clock, const KeyState& keys) {
  if (!awaiting_) {
    return false;
  }
  const Ticks now = clock.NowTicks();
  // The end is exclusive, and it is the poll's time that counts: a press first seen at or after
  // the end is not taken.
  if (TickDiff(now, windowEnd_) >= 0 || pollIndex_ < 0 ||
      pollIndex_ >= int(programme_.steps.size())) {
    awaiting_ = false;  // the window has closed unanswered
    return false;
  }
  if (TickDiff(now, onsetTick_) <= 0) {
    return true;  // still in the onset's own millisecond
  }
  action& step = programme_.steps[std::size_t(pollIndex_)];
  if (step.responded == 1) {
    awaiting_ = false;
    return false;
  }
  const bool pDown = keys.IsKeyDown(vk::P);
  const bool aDown = keys.IsKeyDown(vk::A);
  int answeringKey = -1;
  // The right key is looked for first, so with P and A both down the answer is correct for either
  // stimulus.
  if (pDown && step.stimulus == kLight) {
    answeringKey = vk::P;
  } else if (aDown && step.stimulus == kSound) {
    answeringKey = vk::A;
  }
  if (answeringKey >= 0) {
    // Measured to the press itself, not to this poll; a key that was already
    // down at the onset answers now.
    const std::int64_t pressed = keys.PressedAtMicros(answeringKey);
    // With the onset at 5000000 and the press at 5234500, the reaction is 234.5 ms even if this
    // poll runs later.
    const std::int64_t answeredAt = pressed > onsetMicros_ ? pressed : clock.NowMicros();
    step.responded = 1;
    step.correct = 1;
    step.reactionTime = double(answeredAt - onsetMicros_) / 1000.0;
  } else if (pDown || aDown) {
    step.responded = 1;
    step.correct = 0;
    // A fixed value that appears in the trace but not in the mean, which takes correct answers
    // only.
    step.reactionTime = 1000.0;
  } else {
    return true;
  }
  awaiting_ = false;  // only the first answer counts
  return false;
}

QByteArray ChronoscopeRun::TimingTrace() const {
  QByteArray text;
  // Steps that were not presented have no onset and get no row, so a run cut short gives a shorter
  // trace.
  for (std::size_t i = 0; i < stepOnsets_.size() && i < programme_.steps.size(); ++i) {
    const action& step = programme_.steps[i];
    text += "timing;" + QByteArray::number(qulonglong(i) + 1) + ';' + step.stimulus.toUtf8() + ';' +
            QByteArray::number(qlonglong(stepOnsets_[i])) + ';' +
            QByteArray::number(step.reactionTime, 'f', 3) + ';' +
            QByteArray::number(step.responded) + ';' + QByteArray::number(step.correct) + ";\n";
  }
  return text;
}

// Drops the fraction instead of rounding: 234.9 is deposited as 234.
int ChronoscopeRun::DepositMean() const { return int(std::trunc(statistics_.mean)); }

QString ChronoscopeRun::StimulusAfter(int step) const {
  // A step number counted from 1 is also the index of the step after it: of 17 steps, 16 gives the
  // stimulus of the last and 17 gives "-".
  if (step >= 0 && step < programme_.stepCount) {
    return programme_.steps[std::size_t(step)].stimulus;
  }
  return QStringLiteral("-");
}

}  // namespace condora
