// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/ScheduledTimer.h"

namespace condora {

class SimulatedTimer;

// A platform for tests: a clock that only moves when the test advances it,
// timers that fire on it in deadline order, keys the test presses, and
// recorders for sounds, boxes and web pages. A 60-second run takes
// milliseconds.
class SimulatedPlatform : public Platform, public TimerHost, public Clock {
 public:
  // `startTicks` is the tick counter's first reading (tests of the wrap pass
  // a value close to 2^32).
  explicit SimulatedPlatform(Ticks startTicks = 100000);
  ~SimulatedPlatform() override;

  // Platform
  Clock& clock() override { return *this; }
  std::unique_ptr<Timer> CreateTimer() override;
  KeyState& keys() override { return keys_; }
  std::unique_ptr<SoundPlayer> CreateSoundPlayer() override;
  Dialogs& dialogs() override { return dialogs_; }
  Browser& browser() override { return browser_; }
  bool HasAudioOutput() override { return audioOutput_; }
  void SetAudioOutput(bool present) { audioOutput_ = present; }
  TimingPriority& timingPriority() override { return timingPriority_; }

  // Clock
  Ticks NowTicks() const override { return Ticks(nowMicros_ / 1000); }
  std::int64_t NowMicros() const override { return nowMicros_; }

  // Moves the clock forward, firing every timer that falls due on the way,
  // in deadline order (ties in the order they were armed), each at its own
  // deadline.
  void Advance(int ms);
  void AdvanceMicros(std::int64_t us);
  // Advances until `done()` holds, by at most `limitMs`; returns whether it
  // held.
  template <typename Predicate>
  bool AdvanceUntil(Predicate done, int limitMs) {
    for (int i = 0; i < limitMs && !done(); ++i) {
      Advance(1);
    }
    return done();
  }
  // Number of timers now armed (for checks that nothing keeps waking up).
  int ArmedTimerCount() const;

  // Keys: pressed and released by the test, with the press time of now.
  class Keys : public KeyState {
   public:
    explicit Keys(const SimulatedPlatform& p) : platform_(p) {}
    bool IsKeyDown(int virtualKey) const override;
    std::int64_t PressedAtMicros(int virtualKey) const override;
    void Press(int virtualKey);
    void PressAt(int virtualKey, std::int64_t micros);
    void Release(int virtualKey);
    void ReleaseAll() { down_.clear(); }

   private:
    const SimulatedPlatform& platform_;
    std::map<int, std::int64_t> down_;
  };
  Keys& simKeys() { return keys_; }

  // Boxes: recorded, never shown. A prompt is answered from the scripted
  // answers (std::nullopt = Cancel), or stays pending until AnswerPrompt.
  class RecordingDialogs : public Dialogs {
   public:
    void ShowError(QWidget*, const QString& message) override { errors.push_back(message); }
    void ShowMessage(QWidget*, const QString& message) override { messages.push_back(message); }
    void AskMasked(QWidget*, const QString& caption, const QString& prompt,
                   const QString& prefilled, std::function<void(const QString&)> done) override;
    // Answers the pending prompt: the text, or Cancel for std::nullopt.
    void AnswerPrompt(const std::optional<QString>& text);

    struct Prompt {
      QString caption, prompt, prefilled;
    };
    std::vector<QString> errors;
    std::vector<QString> messages;
    std::vector<Prompt> prompts;
    std::deque<std::optional<QString>> scriptedAnswers;

   private:
    std::function<void(const QString&)> pending_;
    QString pendingPrefilled_;
  };
  RecordingDialogs& recorder() { return dialogs_; }

  class RecordingBrowser : public Browser {
   public:
    void OpenUrl(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
  };
  RecordingBrowser& recordingBrowser() { return browser_; }

  // Sounds: every play is logged; while `soundWorks` is false each play
  // reports a failure at once, as a machine whose sound file or device is
  // missing.
  struct SoundEvent {
    enum Kind { kPlay, kClose } kind;
    QString path;
    Ticks at;
  };
  std::vector<SoundEvent> soundLog;
  bool soundWorks = true;
  std::vector<QString> preparedSounds;  // every Prepare, in order
  int CountPlays() const;

  // Timing priority: what the runs asked of the system. While `priorityGranted`
  // is false the system grants nothing, as one that refuses real-time
  // scheduling; each report the station would print is kept.
  struct PriorityRecord {
    int raises = 0;
    int lowers = 0;
    bool raised = false;
  };
  PriorityRecord priority;
  bool priorityGranted = true;
  std::vector<std::string> priorityReports;

  // TimerHost
  std::int64_t HostNowMicros() const override { return nowMicros_; }
  void ReportException(std::exception_ptr error) override;

 private:
  friend class SimulatedTimer;
  std::uint64_t NextSequence() { return ++sequence_; }

  std::int64_t nowMicros_;
  std::uint64_t sequence_ = 0;
  std::vector<SimulatedTimer*> timers_;
  Keys keys_{*this};
  RecordingDialogs dialogs_;
  RecordingBrowser browser_;
  bool audioOutput_ = true;
  TimingPriority timingPriority_;
};

}  // namespace condora
