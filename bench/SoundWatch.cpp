// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/SoundWatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <pulse/error.h>
#include <pulse/simple.h>

#include "bench/Load.h"
#include "bench/MonoClock.h"

namespace bench {

namespace {

// Reads of a millisecond: the server hands the monitor's samples over as
// soon as the null sink has mixed them.
constexpr int kReadFrames = SoundWatch::kRate / 1000;
// The null sink is digital silence between horns; the horn's file reaches
// half a percent of full scale at its 8th sample (0.36 ms at 22 050 Hz),
// which is taken off so that the onset is the file's first sample.
constexpr double kOnsetThreshold = 0.005;
constexpr std::int64_t kHornRiseNs = 363'000;
constexpr double kSilenceMs = 200;
constexpr int kWatchPriority = 1;

}  // namespace

SoundWatch::~SoundWatch() { Stop(); }

bool SoundWatch::Start(const QString& source, QString* error) {
  Stop();
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_FLOAT32LE;
  spec.rate = kRate;
  spec.channels = 1;
  pa_buffer_attr attr{};
  attr.maxlength = std::uint32_t(-1);
  attr.fragsize = kReadFrames * sizeof(float);
  int code = 0;
  const QByteArray name = source.toUtf8();
  pa_simple* s = pa_simple_new(nullptr, "condora-bench", PA_STREAM_RECORD, name.constData(),
                               "horn onsets", &spec, nullptr, &attr, &code);
  if (s == nullptr) {
    *error =
        QStringLiteral("cannot record %1: %2").arg(source, QString::fromUtf8(pa_strerror(code)));
    return false;
  }
  stream_ = s;
  {
    std::lock_guard lock(mutex_);
    reads_.clear();
    onsetSamples_.clear();
    peaks_.clear();
    largestRead_ = 0;
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void SoundWatch::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
  }
  if (stream_ != nullptr) {
    pa_simple_free(static_cast<pa_simple*>(stream_));
    stream_ = nullptr;
  }
}

void SoundWatch::Run() {
  SetThisThreadRealtime(kWatchPriority);
  auto* s = static_cast<pa_simple*>(stream_);
  OnsetDetector detector(kRate, kOnsetThreshold, kSilenceMs);
  std::vector<float> buffer(kReadFrames);
  std::int64_t samples = 0;
  while (!stop_) {
    int code = 0;
    if (pa_simple_read(s, buffer.data(), buffer.size() * sizeof(float), &code) < 0) {
      break;
    }
    const std::int64_t at = NowNs();
    std::vector<std::int64_t> found;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      if (detector.Feed(samples + std::int64_t(i), buffer[i])) {
        found.push_back(samples + std::int64_t(i));
      }
    }
    samples += std::int64_t(buffer.size());
    float peak = 0;
    for (float v : buffer) {
      peak = std::max(peak, std::fabs(v));
    }
    std::lock_guard lock(mutex_);
    peaks_.push_back(peak);
    // pa_simple_read fills the whole buffer: a read that returns long after
    // the previous one shows how much the server delivered in one go.
    if (!reads_.empty()) {
      largestRead_ = std::max(largestRead_, at - reads_.back().atNs);
    }
    reads_.push_back({at, samples});
    if (!found.empty()) {
      onsetSamples_.insert(onsetSamples_.end(), found.begin(), found.end());
      changed_.notify_all();
    }
  }
}

std::optional<std::int64_t> SoundWatch::OnsetAfter(std::int64_t fromNs, std::int64_t untilNs) {
  std::unique_lock lock(mutex_);
  while (true) {
    if (const auto clock = FitSampleClock(reads_, kRate)) {
      for (std::int64_t sample : onsetSamples_) {
        if (clock->At(sample) - kHornRiseNs >= fromNs) {
          return clock->At(sample) - kHornRiseNs;
        }
      }
    }
    const std::int64_t now = NowNs();
    if (now >= untilNs) {
      return std::nullopt;
    }
    changed_.wait_for(lock, std::chrono::nanoseconds(untilNs - now));
  }
}

std::vector<std::int64_t> SoundWatch::Onsets() const {
  std::lock_guard lock(mutex_);
  std::vector<std::int64_t> onsets;
  if (const auto clock = FitSampleClock(reads_, kRate)) {
    for (std::int64_t sample : onsetSamples_) {
      onsets.push_back(clock->At(sample) - kHornRiseNs);
    }
  }
  return onsets;
}

std::vector<std::pair<std::int64_t, float>> SoundWatch::Envelope() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::int64_t, float>> envelope;
  if (const auto clock = FitSampleClock(reads_, kRate)) {
    for (std::size_t i = 0; i < peaks_.size(); ++i) {
      envelope.emplace_back(clock->At(std::int64_t(i) * kReadFrames), peaks_[i]);
    }
  }
  return envelope;
}

double SoundWatch::clockOffPpm() const {
  std::lock_guard lock(mutex_);
  const auto clock = FitSampleClock(reads_, kRate);
  return clock ? (clock->rateHz / kRate - 1.0) * 1e6 : 0.0;
}

std::vector<SampleRead> SoundWatch::Reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

double SoundWatch::largestReadMs() const {
  std::lock_guard lock(mutex_);
  return NsToMs(largestRead_);
}

}  // namespace bench
