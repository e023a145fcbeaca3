#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace condora::testsupport {

// Runs the event loop until `done()` holds or `limitMs` of real time have
// passed; for socket traffic, which moves on its own time. Returns done().
template <typename Predicate>
bool PumpUntil(Predicate done, int limitMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

// Runs the event loop for `ms` of real time: long enough for traffic that
// should not arrive to show that it does not.
inline void PumpFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
}

}  // namespace condora::testsupport
