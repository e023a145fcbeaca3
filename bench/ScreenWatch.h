// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name

namespace bench {

// The bench's eye on the X server: a connection and a thread of its own
// that follow the chronoscope window's six light places through the DAMAGE
// extension. Every time the server reports drawing in one of them, the
// thread reads the place's pixels and, when the light turns red or back,
// stamps the moment the report arrived (CLOCK_MONOTONIC): the light is on
// the server's screen from then. It also selects the window's key presses,
// as a second client, to time the server's delivery of the bench's own
// presses apart from the station.
class ScreenWatch {
 public:
  struct LightChange {
    std::int64_t atNs = 0;
    bool on = false;
    int place = 0;  // 1 to 6
  };
  struct KeySeen {
    std::int64_t atNs = 0;           // the event reached this client
    unsigned long serverTimeMs = 0;  // the server's own stamp of the press
  };

  ScreenWatch() = default;
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  // False when the display cannot be opened or lacks DAMAGE.
  bool Open(const QString& display, QString* error);
  // Starts following this chronoscope window (stops following the last one).
  bool Watch(unsigned long window);
  void Stop();

  // The first light turned on at or after `fromNs`, waiting until `untilNs`.
  std::optional<std::int64_t> LightOnAfter(std::int64_t fromNs, std::int64_t untilNs);
  // The first key press delivered at or after `fromNs`, waiting until `untilNs`.
  std::optional<KeySeen> KeyAfter(std::int64_t fromNs, std::int64_t untilNs);
  std::vector<LightChange> changes() const;

 private:
  void Run();
  int LitPlace(const std::vector<int>& places);

  _XDisplay* display_ = nullptr;
  int damageEvent_ = 0;
  unsigned long window_ = 0;
  unsigned long damage_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LightChange> lights_;
  std::vector<KeySeen> keys_;
  int lit_ = 0;  // the place lit now, 0: none
};

}  // namespace bench
