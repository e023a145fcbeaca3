// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/LatenessProbe.h"

#include <QTimer>

#include <algorithm>

namespace condora {

// Times the gap between ticks of a repeating timer on the owning thread's event loop, buffering
// one line per tick and writing the buffer out in batches. If the file cannot be opened, no timer
// is made and FromEnvironment returns null.
LatenessProbe::LatenessProbe(const QString& path) : file_(path) {
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return;
  }
  timer_ = new QTimer(this);
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(kIntervalMs);
  connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
  // Set before the timer starts, so the first tick has a real moment to measure from.
  last_ = flushed_ = std::chrono::steady_clock::now();
  timer_->start();
}

LatenessProbe::~LatenessProbe() {
  // Lines gathered since the last batch would otherwise be lost.
  if (file_.isOpen()) {
    file_.write(lines_);
  }
}

std::unique_ptr<LatenessProbe> LatenessProbe::FromEnvironment() {
  const QString path = qEnvironmentVariable("CONDORA_LATENESS_PROBE");
  if (path.isEmpty()) {
    return nullptr;
  }
  auto probe = std::make_unique<LatenessProbe>(path);
  return probe->ok() ? std::move(probe) : nullptr;
}

void LatenessProbe::Tick() {
  const auto now = std::chrono::steady_clock::now();
  // A 12 ms gap gives 7000; an early tick, 4.8 ms after the last, gives 0 rather than -200.
  const auto late = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::microseconds>(now - last_).count() -
             std::int64_t{kIntervalMs} * 1000);
  // Each gap starts at the previous tick, so one delay is not counted again in later lines.
  last_ = now;
  lines_ +=
      QByteArray::number(qint64(
          std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count())) +
      ' ' + QByteArray::number(qint64(late)) + '\n';
  // Written four times a second, however late the ticks come.
  if (now - flushed_ >= std::chrono::milliseconds(250)) {
    file_.write(lines_);
    // Empties QFile's own buffer, so another process can read the lines during the run.
    file_.flush();
    lines_.clear();
    flushed_ = now;
  }
}

}  // namespace condora
