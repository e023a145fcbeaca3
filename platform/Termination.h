// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <functional>

namespace condora {

// Calls `onTerminate` on the UI thread when the system asks the program to
// end (SIGTERM, SIGINT or SIGHUP on POSIX systems; on Windows the end of the
// user's session, logoff or shutdown, told to the windows, and, for a program
// started from a command prompt, that console's Ctrl+C, Ctrl+Break or
// closing), so the program can close its windows and end cleanly. A window
// closed by the window system (its close button, Alt+F4, a task manager's
// "end task") closes as any window does. Needs the application object.
void InstallTerminationHandler(std::function<void()> onTerminate);

// At the end of the user's session on Windows, once `onTerminate` has run and
// the workers are done, the system ends the process when it likes, with a
// status of its own (a kill, under Wine). A program that has nothing left to
// write once its windows are closed may instead end there by itself, with
// status 0: this asks for that. Elsewhere the program ends as it would.
void EndItselfAtEndOfSession();

}  // namespace condora
