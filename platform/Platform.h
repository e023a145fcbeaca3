// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/KeyState.h"
#include "platform/Sound.h"
#include "platform/Timer.h"
#include "platform/TimingPriority.h"

namespace condora {

// Everything the windows and the tests' rules take from the machine: time,
// timers, keys, sound, boxes, the browser and timing priority. The program hands out the real
// one; tests hand out a SimulatedPlatform.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual Clock& clock() = 0;
  virtual std::unique_ptr<Timer> CreateTimer() = 0;
  virtual KeyState& keys() = 0;
  virtual std::unique_ptr<SoundPlayer> CreateSoundPlayer() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual Browser& browser() = 0;
  // Asked by the timed runs while their stimuli are on.
  virtual TimingPriority& timingPriority() = 0;
  // Whether the system has an audio output device at all: without one, every
  // sound plays to no one and reports nothing.
  virtual bool HasAudioOutput() = 0;
  // Shows an exception that escaped a handler in the standard error box; the
  // message loop carries on.
  virtual void ReportException(std::exception_ptr error) = 0;

  // Runs a handler, reporting whatever it throws.
  void RunGuarded(const std::function<void()>& handler) {
    try {
      handler();
    } catch (...) {
      ReportException(std::current_exception());
    }
  }
};

}  // namespace condora
