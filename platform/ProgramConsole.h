// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

namespace condora {

// Makes the standard streams usable from a command prompt. The programs are
// windowed programs: on Windows the system gives them no console, so what
// they print for a command-line option would go nowhere. When the program was
// started from a command prompt, and its output is not already sent to a file
// or a pipe, the streams are joined to that prompt's console, and the console
// is told to read the bytes in the program's own code page (UTF-8), so French
// text prints as written. Elsewhere this does nothing.
// Called first in main, before anything is printed.
void AttachToParentConsole();

}  // namespace condora
