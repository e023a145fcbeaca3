// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/SimulatedPlatform.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ErrorTexts.h"

namespace condora {

// Plays the part of the real system on a clock, kept in microseconds, that moves only inside
// AdvanceMicros. Timers enter themselves in the platform's list when built and leave it when
// destroyed, so the platform must outlive them. Advancing picks the earliest due timer, sets the
// clock to its deadline, fires it and searches again. Sounds and priority requests end up in the
// platform's public records, which a test reads afterwards.
class SimulatedTimer : public ScheduledTimer {
 public:
  explicit SimulatedTimer(SimulatedPlatform& platform)
      : ScheduledTimer(platform), platform_(platform) {
    platform_.timers_.push_back(this);
  }
  ~SimulatedTimer() override {
    auto& list = platform_.timers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }

  std::uint64_t sequence() const { return sequence_; }
  void FireNow() { Fire(); }

 protected:
  // Each arming takes a higher number, so a timer armed again queues behind others with the same
  // deadline.
  void Arm(std::int64_t) override { sequence_ = platform_.NextSequence(); }
  // Nothing to cancel: AdvanceMicros skips timers that are not armed.
  void Disarm() override {}

 private:
  SimulatedPlatform& platform_;
  std::uint64_t sequence_ = 0;
};

namespace {

class SimulatedSound : public SoundPlayer {
 public:
  explicit SimulatedSound(SimulatedPlatform& platform) : platform_(platform) {}
  void Play(const QString& path, Failure onFailure) override {
    platform_.soundLog.push_back(
        {SimulatedPlatform::SoundEvent::kPlay, path, platform_.NowTicks()});
    // The failure arrives before Play returns and after the event is logged, so CountPlays
    // includes failed plays.
    if (!platform_.soundWorks && onFailure) {
      onFailure(SoundUnreadableText(path));
    }
  }
  void Prepare(const QString& path) override { platform_.preparedSounds.push_back(path); }
  void Close() override {
    platform_.soundLog.push_back(
        {SimulatedPlatform::SoundEvent::kClose, QString(), platform_.NowTicks()});
  }

 private:
  SimulatedPlatform& platform_;
};

}  // namespace

namespace {

class SimulatedPriority : public PrioritySystem {
 public:
  explicit SimulatedPriority(SimulatedPlatform& platform) : platform_(platform) {}
  Grant Raise() override {
    ++platform_.priority.raises;
    platform_.priority.raised = platform_.priorityGranted;
    if (platform_.priorityGranted) {
      return {true, "simulated timing priority"};
    }
    return {false, "normal scheduling (simulated refusal)"};
  }
  void Lower() override {
    ++platform_.priority.lowers;
    platform_.priority.raised = false;
  }

 private:
  SimulatedPlatform& platform_;
};

}  // namespace

// Widened to 64 bits before the multiplication: a start near 2^32 ms would overflow 32 bits once
// in microseconds.
SimulatedPlatform::SimulatedPlatform(Ticks startTicks)
    : nowMicros_(std::int64_t{startTicks} * 1000),
      timingPriority_(std::make_unique<SimulatedPriority>(*this),
                      [this](const std::string& line) { priorityReports.push_back(line); }) {}

SimulatedPlatform::~SimulatedPlatform() = default;

std::unique_ptr<Timer> SimulatedPlatform::CreateTimer() {
  return std::make_unique<SimulatedTimer>(*this);
}

std::unique_ptr<SoundPlayer> SimulatedPlatform::CreateSoundPlayer() {
  return std::make_unique<SimulatedSound>(*this);
}

void SimulatedPlatform::Advance(int ms) { AdvanceMicros(std::int64_t{ms} * 1000); }

void SimulatedPlatform::AdvanceMicros(std::int64_t us) {
  const std::int64_t target = nowMicros_ + us;
  // The search starts afresh after every firing, since a callback may arm, create or destroy
  // timers. From 0 with a target of 10000, a callback that re-arms itself 4 ms ahead runs at 4000
  // and 8000; 12000 lies past the target, and the clock ends at 10000.
  for (;;) {
    SimulatedTimer* next = nullptr;
    for (SimulatedTimer* t : timers_) {
      if (!t->armed() || t->deadlineMicros() > target) {
        continue;
      }
      if (next == nullptr || t->deadlineMicros() < next->deadlineMicros() ||
          (t->deadlineMicros() == next->deadlineMicros() && t->sequence() < next->sequence())) {
        next = t;
      }
    }
    if (next == nullptr) {
      break;
    }
    // A deadline already past fires at the present time; the clock must not step back.
    nowMicros_ = std::max(nowMicros_, next->deadlineMicros());
    next->FireNow();
  }
  nowMicros_ = target;
}

int SimulatedPlatform::ArmedTimerCount() const {
  return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                        [](const SimulatedTimer* t) { return t->armed(); }));
}

int SimulatedPlatform::CountPlays() const {
  return static_cast<int>(std::count_if(soundLog.begin(), soundLog.end(), [](const SoundEvent& e) {
    return e.kind == SoundEvent::kPlay;
  }));
}

void SimulatedPlatform::ReportException(std::exception_ptr error) {
  dialogs_.errors.push_back(DescribeException(error));
}

bool SimulatedPlatform::Keys::IsKeyDown(int virtualKey) const {
  return down_.count(virtualKey) != 0;
}

std::int64_t SimulatedPlatform::Keys::PressedAtMicros(int virtualKey) const {
  auto it = down_.find(virtualKey);
  return it == down_.end() ? 0 : it->second;
}

void SimulatedPlatform::Keys::Press(int virtualKey) { PressAt(virtualKey, platform_.NowMicros()); }

void SimulatedPlatform::Keys::PressAt(int virtualKey, std::int64_t micros) {
  down_.emplace(virtualKey, micros);  // a key already down keeps its press time
}

void SimulatedPlatform::Keys::Release(int virtualKey) { down_.erase(virtualKey); }

void SimulatedPlatform::RecordingDialogs::AskMasked(QWidget*, const QString& caption,
                                                    const QString& prompt, const QString& prefilled,
                                                    std::function<void(const QString&)> done) {
  prompts.push_back({caption, prompt, prefilled});
  pending_ = std::move(done);
  pendingPrefilled_ = prefilled;
  if (!scriptedAnswers.empty()) {
    // Taken off the queue before it is delivered, so a prompt opened by the callback gets the next
    // answer.
    std::optional<QString> answer = scriptedAnswers.front();
    scriptedAnswers.pop_front();
    AnswerPrompt(answer);
  }
}

// Throws std::logic_error when no prompt is waiting, which includes one already answered from the
// script.
void SimulatedPlatform::RecordingDialogs::AnswerPrompt(const std::optional<QString>& text) {
  if (!pending_) {
    throw std::logic_error("no prompt is open");
  }
  // Cleared before the call: the callback may open another prompt, whose pending state must
  // survive.
  auto done = std::move(pending_);
  pending_ = nullptr;
  // Cancel passes on the prefilled text, so the callback cannot tell it from an unchanged answer.
  done(text.value_or(pendingPrefilled_));
}

}  // namespace condora
