#pragma once

#include <functional>

namespace condora {

// Calls `onTerminate` on the UI thread when the system asks the program to
// end (SIGTERM, SIGINT or SIGHUP on POSIX systems; Ctrl+C or console close on
// Windows), so the station can close its windows and end cleanly.
void InstallTerminationHandler(std::function<void()> onTerminate);

}  // namespace condora
