// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QObject>

#include <array>
#include <memory>

#include "platform/Platform.h"
#include "platform/ScheduledTimer.h"

namespace condora {

// The key table of the running program: follows the application's key presses
// and releases (auto-repeat ignored), with each press's own time stamp where
// the window system gives one on the clock's time base. Everything counts as
// released when the station loses the focus.
class KeyTable : public QObject, public KeyState {
 public:
  explicit KeyTable(const Clock& clock);
  bool IsKeyDown(int virtualKey) const override;
  std::int64_t PressedAtMicros(int virtualKey) const override;

  // The key's Windows virtual-key code, or -1 for keys the station ignores.
  static int VirtualKeyOf(int qtKey);
  // Best estimate of when a key went down, from the event's millisecond time
  // stamp and the moment it arrived (both on the clock's base). A stamp that
  // is not plausibly on that base is ignored.
  static std::int64_t PressMoment(std::uint64_t eventStampMs, std::int64_t arrivalMicros);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const Clock& clock_;
  std::array<bool, 256> down_{};
  std::array<std::int64_t, 256> pressedAt_{};
};

// The program's platform: the steady clock, precise Qt timers, the key table,
// one open audio stream for a sound, boxes that open without a nested loop, the desktop browser.
class RealPlatform : public Platform, public TimerHost, public Clock {
 public:
  RealPlatform();
  ~RealPlatform() override;

  Clock& clock() override { return *this; }
  std::unique_ptr<Timer> CreateTimer() override;
  KeyState& keys() override { return *keys_; }
  std::unique_ptr<SoundPlayer> CreateSoundPlayer() override;
  Dialogs& dialogs() override { return *dialogs_; }
  Browser& browser() override { return *browser_; }
  TimingPriority& timingPriority() override { return *timingPriority_; }
  bool HasAudioOutput() override;

  Ticks NowTicks() const override { return Ticks(NowMicros() / 1000); }
  std::int64_t NowMicros() const override;

  std::int64_t HostNowMicros() const override { return NowMicros(); }
  void ReportException(std::exception_ptr error) override;

  // Installs the key table on the application (once the QApplication exists).
  void Install();

 private:
  std::unique_ptr<KeyTable> keys_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<Browser> browser_;
  std::unique_ptr<TimingPriority> timingPriority_;
};

}  // namespace condora
