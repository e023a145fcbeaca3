// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <cstdint>

// Xlib's types, kept out of the other files (its macros clash with Qt's).
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name

namespace bench {

using XWindowId = unsigned long;

// The bench's side of the X server: finds the station's windows, gives them
// the focus and presses keys and clicks through the XTEST extension, as a
// keyboard and a mouse would.
class XSession {
 public:
  XSession() = default;
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Opens the display (":N"); false when there is none or it lacks XTEST.
  bool Open(const QString& display, QString* error);

  // X protocol errors met so far (a window gone while it was used).
  static int errorCount();

  // The viewable top-level window with this exact title, or 0.
  XWindowId FindWindow(const QString& title);
  // Waits up to `timeoutMs` for FindWindow to find it.
  XWindowId WaitForWindow(const QString& title, int timeoutMs);

  // Raises the window, gives it the input focus and puts the pointer on it,
  // so the station's key table sees the keys.
  void Focus(XWindowId window);

  // Presses or releases the key of this letter ('a' to 'z'). Returns the
  // moment the request left for the server (CLOCK_MONOTONIC ns); the
  // round trip that confirms the server has handled it is in `*confirmedNs`.
  std::int64_t Key(char letter, bool down, std::int64_t* confirmedNs = nullptr);

  // Moves the pointer to (x, y) of the window's client area and clicks the
  // left button.
  void Click(XWindowId window, int x, int y);

  // Start-up: starts watching for top-level windows being mapped; then
  // WaitForMap returns the moment the first one with this title and this
  // process id (_NET_WM_PID) was mapped, or 0 after the timeout.
  void WatchMaps();
  std::int64_t WaitForMap(const QString& title, std::int64_t pid, int timeoutMs);
  void StopWatchingMaps();

 private:
  QString TitleOf(XWindowId window);
  std::int64_t PidOf(XWindowId window);
  XWindowId Search(XWindowId parent, const QString& title, int depth);

  unsigned char KeyCodeOf(char letter);

  _XDisplay* display_ = nullptr;
  unsigned char keyCodes_[26] = {};  // looked up once, not at the moment of a press
  _XDisplay* watcher_ = nullptr;     // a second connection for map events
};

}  // namespace bench
