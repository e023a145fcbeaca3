// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/ProgramConsole.h"

#ifdef _WIN32
#include <cstdio>
#include <windows.h>
#endif

namespace condora {

#ifdef _WIN32

namespace {

// Whether the stream was handed a file, a pipe or a console by whoever
// started the program (a redirection in the prompt, a script, a service).
bool HasStream(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void AttachToParentConsole() {
  const bool in = HasStream(STD_INPUT_HANDLE);
  const bool out = HasStream(STD_OUTPUT_HANDLE);
  const bool err = HasStream(STD_ERROR_HANDLE);
  if (!(in && out && err) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
    // Only the streams that were not given: a redirected one stays where the
    // user sent it.
    if (!out) {
      std::freopen("CONOUT$", "w", stdout);
    }
    if (!err) {
      std::freopen("CONOUT$", "w", stderr);
    }
    if (!in) {
      std::freopen("CONIN$", "r", stdin);
    }
  }
  // The programs write text in the process's ANSI code page (UTF-8, by their
  // manifest, on every Windows that reads it); the console shows bytes in
  // its own output code page, an OEM one by default. Without a console this
  // fails, harmlessly.
  ::SetConsoleOutputCP(::GetACP());
  ::SetConsoleCP(::GetACP());
}

#else

void AttachToParentConsole() {}

#endif

}  // namespace condora
