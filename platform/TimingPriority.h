// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <functional>
#include <memory>
#include <string>

namespace condora {

// What the operating system grants the thread that keeps a run's time.
class PrioritySystem {
 public:
  struct Grant {
    bool complete = false;  // everything asked for was granted
    std::string mode;       // the mode the thread now runs in, for the report
  };
  virtual ~PrioritySystem() = default;
  // Raises the calling thread's priority as far as the system lets it.
  virtual Grant Raise() = 0;
  // Gives back whatever Raise obtained.
  virtual void Lower() = 0;
};

// The system's own, for the real platform: real-time scheduling and locked
// memory on Linux, a one-millisecond timer period and a raised thread
// priority on Windows, nothing elsewhere.
std::unique_ptr<PrioritySystem> CreateSystemPriority();

// Timing priority for the stimuli of a timed run: asked of the system when a
// run starts and given back when it ends or its window closes, each once
// however often the windows ask. A system that grants less than asked leaves
// the run going as it would without, and the first such answer is reported
// (on standard error, for the real platform); later ones are not repeated.
class TimingPriority {
 public:
  using Report = std::function<void(const std::string& line)>;
  TimingPriority(std::unique_ptr<PrioritySystem> system, Report report);
  ~TimingPriority();

  // Off: runs never ask (the station's option to do without).
  void SetEnabled(bool on);
  bool enabled() const { return enabled_; }

  void BeginRun();
  void EndRun();
  bool held() const { return held_; }

 private:
  std::unique_ptr<PrioritySystem> system_;
  Report report_;
  bool enabled_ = true;
  bool held_ = false;
  bool reported_ = false;
};

}  // namespace condora
