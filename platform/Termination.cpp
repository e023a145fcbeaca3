// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/Termination.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QThreadPool>

#include <windows.h>
#endif

namespace condora {

namespace {

std::function<void()>& Callback() {
  static std::function<void()> callback;
  return callback;
}

bool endItself = false;

#ifdef Q_OS_UNIX
int wakeFds[2] = {-1, -1};

void OnSignal(int) {
  // Only async-signal-safe work here: wake the UI thread through the pipe.
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
}
#endif

#ifdef Q_OS_WIN
// The user logs off, or the machine shuts down or restarts: the window
// system sends each top-level window WM_QUERYENDSESSION (Qt answers it), then
// WM_ENDSESSION, after whose return the process may be ended at any moment.
// So the windows are closed while the message is handled, on the UI thread,
// and the work they hand to workers (a save) is waited for, within the few
// seconds the system leaves.
class EndOfSessionFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "windows_generic_MSG" || done_) {
      return false;
    }
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_ENDSESSION || msg->wParam == FALSE) {
      return false;
    }
    // Every top-level window receives it, Qt's hidden ones too: once.
    done_ = true;
    if (Callback()) {
      Callback()();
    }
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone(kEndOfSessionWaitMs);
    QCoreApplication::processEvents();
    if (endItself) {
      // Everything is closed and written: ending now, with its own status,
      // loses nothing that the system's end a moment later would keep.
      std::fflush(nullptr);
      ::ExitProcess(0);
    }
    // Qt's own handling goes on: it tells the program it is about to quit.
    return false;
  }

 private:
  static constexpr int kEndOfSessionWaitMs = 4000;
  bool done_ = false;
};

// Runs on a thread of its own that the system starts for the event (a
// program started from a command prompt stays attached to its console).
BOOL WINAPI OnConsoleEvent(DWORD event) {
  QMetaObject::invokeMethod(
      qApp,
      [] {
        if (Callback()) {
          Callback()();
        }
      },
      Qt::QueuedConnection);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // For these the system ends the process as soon as the handler returns:
    // hold it here so the UI thread can close the windows and return from
    // main, which ends the process and this thread with it. The system's own
    // limit (five seconds for a closed console) still applies.
    ::Sleep(10000);
  }
  return TRUE;
}
#endif

}  // namespace

void EndItselfAtEndOfSession() { endItself = true; }

void InstallTerminationHandler(std::function<void()> onTerminate) {
  Callback() = std::move(onTerminate);
#ifdef Q_OS_UNIX
  if (wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeFds) != 0) {
    return;
  }
  ::fcntl(wakeFds[0], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char buffer[16];
    while (::read(wakeFds[1], buffer, sizeof buffer) > 0) {
    }
    if (Callback()) {
      Callback()();
    }
  });
  ::fcntl(wakeFds[1], F_SETFL, O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // A closed terminal or a logged-out session: end as cleanly, never in the
  // middle of a save.
  ::sigaction(SIGHUP, &action, nullptr);
#endif
#ifdef Q_OS_WIN
  static bool installed = false;
  if (!installed) {
    installed = true;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // The application owns its filters' list, not the filter: this one lives
    // as long as the program.
    static EndOfSessionFilter filter;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
  }
#endif
}

}  // namespace condora
