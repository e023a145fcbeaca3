#include "platform/Termination.h"

#include <QMetaObject>
#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace condora {

namespace {

std::function<void()>& Callback() {
  static std::function<void()> callback;
  return callback;
}

#ifdef Q_OS_UNIX
int wakeFds[2] = {-1, -1};

void OnSignal(int) {
  // Only async-signal-safe work here: wake the UI thread through the pipe.
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
}
#endif

#ifdef Q_OS_WIN
// Runs on a thread of its own that the system starts for the event.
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
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#endif
}

}  // namespace condora
