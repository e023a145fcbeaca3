// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QTimer;

namespace condora {

// How late the thread that makes it runs a 5 ms timer: a measure of how long
// that thread's event loop is kept from its events. Each tick is written to
// `path` as one line, "<steady clock ns> <lateness µs>", so that another
// process reading the same steady clock can cut the run into its phases.
// For benchmarks: a program starts one only when asked in its environment.
class LatenessProbe : public QObject {
 public:
  static constexpr int kIntervalMs = 5;

  explicit LatenessProbe(const QString& path);
  ~LatenessProbe() override;
  bool ok() const { return file_.isOpen(); }

  // A probe in this thread when the environment names a file for it
  // (CONDORA_LATENESS_PROBE), or none.
  static std::unique_ptr<LatenessProbe> FromEnvironment();

 private:
  void Tick();

  QFile file_;
  QTimer* timer_ = nullptr;
  std::chrono::steady_clock::time_point last_;
  std::chrono::steady_clock::time_point flushed_;
  QByteArray lines_;
};

}  // namespace condora
