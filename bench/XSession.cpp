// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <thread>

#include "bench/MonoClock.h"

namespace bench {

// Drives another program's windows over one X connection and watches for newly mapped windows over
// a second. Open must succeed before the other calls, as they use its connection, and WatchMaps
// also takes the display's name from it. To time a start-up, call WatchMaps before the program is
// launched, then WaitForMap, then StopWatchingMaps. Windows are found by walking the tree from the
// root and comparing titles. Requests that press, click or focus are flushed or synced before the
// method returns, so they do not linger in Xlib's buffer.
XSession::~XSession() {
  StopWatchingMaps();
  if (display_ != nullptr) {
    XCloseDisplay(display_);
  }
}

namespace {

// A window that closes between being found and being used gives BadWindow;
// Xlib's default handler would end the bench, this one only counts it.
int g_xErrors = 0;
// Xlib ignores the return value. The handler belongs to the process, not to a connection, so the
// count covers every session and the map watcher too.
int CountXError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

}  // namespace

int XSession::errorCount() { return g_xErrors; }

bool XSession::Open(const QString& display, QString* error) {
  XSetErrorHandler(CountXError);
  display_ = XOpenDisplay(display.toLocal8Bit().constData());
  if (display_ == nullptr) {
    *error = QStringLiteral("cannot open display %1").arg(display);
    return false;
  }
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
    *error = QStringLiteral("display %1 has no XTEST extension").arg(display);
    return false;
  }
  // Fills the key code table now, so that Key needs no lookup when it is about to take its time
  // stamp.
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    KeyCodeOf(letter);
  }
  return true;
}

// Prefers the UTF-8 _NET_WM_NAME, of which it reads up to 1024 four-byte units (4096 bytes), and
// falls back to the older WM_NAME, read as Latin-1. A window with neither gives an empty title.
QString XSession::TitleOf(XWindowId window) {
  Display* d = display_;
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  QString title;
  if (XGetWindowProperty(d, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && type == utf8) {
    title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
  }
  if (data != nullptr) {
    XFree(data);
  }
  if (title.isEmpty()) {
    char* name = nullptr;
    if (XFetchName(d, window, &name) && name != nullptr) {
      title = QString::fromLatin1(name);
      XFree(name);
    }
  }
  return title;
}

std::int64_t XSession::PidOf(XWindowId window) {
  Display* d = display_;
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::int64_t pid = 0;
  if (XGetWindowProperty(d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && count == 1 && format == 32) {
    // Xlib hands over 32-bit property items as longs, which are 8 bytes wide on 64-bit Linux, so
    // the cast must be to unsigned long and not to a 32-bit type.
    pid = std::int64_t(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) {
    XFree(data);
  }
  return pid;
}

namespace {

// Qt on X11 appends " — " and the application's display name to a window's
// title unless the title already ends with it.
bool TitleMatches(const QString& actual, const QString& wanted) {
  // Wanting "Setup" accepts "Setup" and "Setup — Condora" but not "Setup 2", because the separator
  // must follow at once.
  return actual == wanted || actual.startsWith(wanted + QStringLiteral(" \u2014 "));
}

}  // namespace

// Goes depth first and stops at the first match. Depth 1 covers the parent's children and
// grandchildren. A child that is not viewable or has another title is still searched inside while
// depth remains. A parent that vanishes meanwhile gives 0.
XWindowId XSession::Search(XWindowId parent, const QString& title, int depth) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, parent, &root, &up, &children, &count)) {
    return 0;
  }
  XWindowId found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, children[i], &attributes) &&
        attributes.map_state == IsViewable && TitleMatches(TitleOf(children[i]), title)) {
      found = children[i];
    } else if (depth > 0) {
      found = Search(children[i], title, depth - 1);
    }
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

XWindowId XSession::FindWindow(const QString& title) {
  // Top-level windows are children of the root, or grandchildren under a
  // reparenting window manager.
  return Search(DefaultRootWindow(display_), title, 1);
}

// Looks at least once, even with a timeout of 0, then every 20 ms.
XWindowId XSession::WaitForWindow(const QString& title, int timeoutMs) {
  const std::int64_t deadline = NowNs() + MsToNs(timeoutMs);
  do {
    if (const XWindowId w = FindWindow(title)) {
      return w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (NowNs() < deadline);
  return 0;
}

void XSession::Focus(XWindowId window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  XRaiseWindow(display_, window);
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XWarpPointer(display_, None, window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
  // Waits until the server has handled the raise, focus and pointer requests, so a key sent next
  // finds the focus already set.
  XSync(display_, False);
}

unsigned char XSession::KeyCodeOf(char letter) {
  if (letter < 'a' || letter > 'z') {
    return 0;
  }
  unsigned char& code = keyCodes_[letter - 'a'];
  // 0 marks a letter not looked up yet. It is also Xlib's answer for a letter without a key, so
  // such a letter is asked for again each time.
  if (code == 0) {
    const char name[2] = {letter, 0};
    code = XKeysymToKeycode(display_, XStringToKeysym(name));
  }
  return code;
}

std::int64_t XSession::Key(char letter, bool down, std::int64_t* confirmedNs) {
  const KeyCode code = KeyCodeOf(letter);
  // Stamped after the key code lookup and before the request, so the lookup is not counted in the
  // delay.
  const std::int64_t sent = NowNs();
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  XFlush(display_);
  // XFlush only sends; the XSync round trip is made just for callers who want the confirmation,
  // since it blocks.
  if (confirmedNs != nullptr) {
    XSync(display_, False);
    *confirmedNs = NowNs();
  }
  return sent;
}

// XTEST moves the pointer in screen coordinates, hence the translation: point (10, 20) of a window
// at (100, 50) becomes (110, 70). The pauses make the call last at least 80 ms, 50 of them with
// the button down.
void XSession::Click(XWindowId window, int x, int y) {
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                        &child);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

// Calling it again reuses the connection and drops the events queued so far. If the connection
// cannot be opened, WaitForMap returns 0 at once.
void XSession::WatchMaps() {
  if (watcher_ == nullptr) {
    watcher_ = XOpenDisplay(DisplayString(display_));
  }
  if (watcher_ != nullptr) {
    XSelectInput(watcher_, DefaultRootWindow(watcher_), SubstructureNotifyMask);
    XSync(watcher_, True);  // forget maps from before
  }
}

// The title must be equal here, without the suffix TitleMatches allows; a pid of 0 accepts any
// process. Map events that do not match are consumed, so a later call will not see them.
std::int64_t XSession::WaitForMap(const QString& title, std::int64_t pid, int timeoutMs) {
  if (watcher_ == nullptr) {
    return 0;
  }
  const std::int64_t deadline = NowNs() + MsToNs(timeoutMs);
  while (true) {
    while (XPending(watcher_) > 0) {
      XEvent event;
      XNextEvent(watcher_, &event);
      if (event.type != MapNotify) {
        continue;
      }
      // Stamped before TitleOf and PidOf, whose round trips to the server would otherwise be added
      // to the time.
      const std::int64_t at = NowNs();
      const XWindowId w = event.xmap.window;
      if (TitleOf(w) == title && (pid == 0 || PidOf(w) == pid)) {
        return at;
      }
    }
    const std::int64_t left = deadline - NowNs();
    if (left <= 0) {
      return 0;
    }
    pollfd fd{ConnectionNumber(watcher_), POLLIN, 0};
    // Reached only with Xlib's queue empty, as events already read from the socket would not wake
    // poll. The extra 1 keeps the wait from rounding down to 0: 0.4 ms left waits up to 1 ms, and
    // 120 ms left is capped at 50.
    poll(&fd, 1, int(std::min<std::int64_t>(left / 1'000'000 + 1, 50)));
  }
}

// Resetting the pointer makes a second call harmless, such as the destructor's, and lets WatchMaps
// connect anew.
void XSession::StopWatchingMaps() {
  if (watcher_ != nullptr) {
    XCloseDisplay(watcher_);
    watcher_ = nullptr;
  }
}

}  // namespace bench
