// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace condora::testsupport {

// Runs the event loop until `done()` holds or `limitMs` of real time have
// passed; for socket traffic, which moves on its own time. Returns done().
// To show that something was not sent, wait for a later message that must
// come after it, never for a while.
template <typename Predicate>
bool PumpUntil(Predicate done, int limitMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

}  // namespace condora::testsupport
