// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The system's request to end reaches the program's callback, on its UI
// thread, once.

#include "platform/Termination.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

namespace condora {
namespace {

// Delivers what is queued until `done` holds, for at most two seconds.
template <typename Done>
bool ProcessUntil(Done done) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done() && elapsed.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return done();
}

#ifdef Q_OS_WIN
// Qt's window procedures hand every message to the native filters, as the
// message loop does with a posted one: a posted message stands for the
// window system's.
TEST(TerminationTest, EndOfSessionClosesOnceAndOnlyWhenTheSessionEnds) {
  int calls = 0;
  Qt::HANDLE thread = nullptr;
  InstallTerminationHandler([&] {
    ++calls;
    thread = QThread::currentThreadId();
  });
  const DWORD self = ::GetCurrentThreadId();
  // A shutdown that another program cancelled: nothing to do.
  ASSERT_TRUE(::PostThreadMessageW(self, WM_ENDSESSION, FALSE, 0));
  ASSERT_TRUE(::PostThreadMessageW(self, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF));
  ASSERT_TRUE(ProcessUntil([&] { return calls > 0; }));
  // Each top-level window is told: the program closes once.
  ASSERT_TRUE(::PostThreadMessageW(self, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF));
  bool marker = false;
  QMetaObject::invokeMethod(
      qApp, [&] { marker = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(ProcessUntil([&] { return marker; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(thread, QThread::currentThreadId());
  InstallTerminationHandler({});
}
#else
TEST(TerminationTest, SignalReachesTheCallbackOnTheUiThread) {
  int calls = 0;
  Qt::HANDLE thread = nullptr;
  InstallTerminationHandler([&] {
    ++calls;
    thread = QThread::currentThreadId();
  });
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_TRUE(ProcessUntil([&] { return calls > 0; }));
  EXPECT_EQ(thread, QThread::currentThreadId());
  InstallTerminationHandler({});
}
#endif

}  // namespace
}  // namespace condora
