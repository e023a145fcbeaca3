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

#include "bench/Perceived.h"

namespace bench {

// The bench's ear: records the monitor of the sound server's null sink (the
// station's audio output) in a thread of its own, keeps every read's moment
// and sample count, and finds each horn's onset as it comes, stamped on the
// recording's sample clock (CLOCK_MONOTONIC).
class SoundWatch {
 public:
  static constexpr int kRate = 48000;

  SoundWatch() = default;
  ~SoundWatch();
  SoundWatch(const SoundWatch&) = delete;
  SoundWatch& operator=(const SoundWatch&) = delete;

  // Connects to the server named by PULSE_SERVER and starts recording
  // `source`; false with the reason when there is none.
  bool Start(const QString& source, QString* error);
  void Stop();
  bool running() const { return thread_.joinable(); }

  // The first onset at or after `fromNs`, waiting until `untilNs`.
  std::optional<std::int64_t> OnsetAfter(std::int64_t fromNs, std::int64_t untilNs);
  // Every onset so far on the sample clock fitted to the whole recording,
  // closer than the live figures OnsetAfter gave while it grew.
  std::vector<std::int64_t> Onsets() const;
  // The recording's loudness, the peak of each millisecond, with the
  // moment that millisecond began on the fitted sample clock.
  std::vector<std::pair<std::int64_t, float>> Envelope() const;
  // The largest block the server delivered at once, in ms: how far off
  // the sample clock can be.
  double largestReadMs() const;
  // How far the recording's clock runs from its nominal rate, in ppm, as
  // the whole recording's sample clock has it (0 when too short to tell).
  double clockOffPpm() const;
  // Every read of the recording: what the sample clock is fitted to.
  std::vector<SampleRead> Reads() const;

 private:
  void Run();

  void* stream_ = nullptr;  // pa_simple
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SampleRead> reads_;
  std::vector<std::int64_t> onsetSamples_;
  std::vector<float> peaks_;  // per millisecond of the recording
  std::int64_t largestRead_ = 0;
};

}  // namespace bench
