#pragma once

#include <functional>

namespace condora {

// Calls `onTerminate` on the UI thread when the system asks the program to
// end (SIGTERM, SIGINT or SIGHUP on POSIX systems; on Windows a console
// control event: Ctrl+C, Ctrl+Break, its console closed, logoff or
// shutdown), so the station can close its windows and end cleanly.
void InstallTerminationHandler(std::function<void()> onTerminate);

}  // namespace condora
