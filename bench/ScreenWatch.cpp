// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "bench/ScreenWatch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <poll.h>

#include "bench/Load.h"
#include "bench/MonoClock.h"

namespace bench {

namespace {

// The six light places of the chronoscope window, in its client area: the
// stimulus panel lies at (24, 22), each place 89 × 81 in it.
constexpr int kPanelX = 24;
constexpr int kPanelY = 22;
constexpr int kLightW = 89;
constexpr int kLightH = 81;
constexpr std::array<std::array<int, 2>, 6> kPlaces{
    {{40, 24}, {64, 168}, {160, 40}, {304, 184}, {344, 40}, {488, 104}}};
// A lit place holds thousands of red pixels, a dark one none.
constexpr int kLitPixels = 200;
constexpr int kWatchPriority = 1;

// Both rectangles are relative to the window, and touching edges do not count: the first place
// spans x 64 to 152, so damage starting at 153 misses it.
bool Intersects(const XRectangle& r, int place) {
  const int x = kPanelX + kPlaces[std::size_t(place)][0];
  const int y = kPanelY + kPlaces[std::size_t(place)][1];
  return r.x < x + kLightW && x < r.x + r.width && r.y < y + kLightH && y < r.y + r.height;
}

}  // namespace

ScreenWatch::~ScreenWatch() {
  // The watching thread uses the display, so it must have ended before the connection closes.
  Stop();
  if (display_ != nullptr) {
    XCloseDisplay(display_);
  }
}

bool ScreenWatch::Open(const QString& display, QString* error) {
  display_ = XOpenDisplay(display.toLocal8Bit().constData());
  if (display_ == nullptr) {
    *error = QStringLiteral("cannot open display %1 for the screen watch").arg(display);
    return false;
  }
  int damageError = 0;
  // The event base stored here is what Run needs to recognise damage events.
  if (!XDamageQueryExtension(display_, &damageEvent_, &damageError)) {
    *error = QStringLiteral("display %1 has no DAMAGE extension").arg(display);
    return false;
  }
  int major = 1;
  int minor = 1;
  XDamageQueryVersion(display_, &major, &minor);
  return true;
}

// Starts afresh on a window, dropping earlier records. This thread uses the display only while the
// watching thread is not running: before it starts, or after Stop has joined it.
bool ScreenWatch::Watch(unsigned long window) {
  Stop();
  {
    std::lock_guard lock(mutex_);
    lights_.clear();
    keys_.clear();
  }
  window_ = window;
  // Raw rectangles are reported for every drawing, with no need to subtract the damage after each
  // report.
  damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
  XSelectInput(display_, window, KeyPressMask);
  XSync(display_, False);
  std::vector<int> all{0, 1, 2, 3, 4, 5};
  // Taken after damage reporting began, so a change during this look is still reported. A light
  // already on is only the starting state and is not recorded as a change.
  lit_ = LitPlace(all);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return damage_ != 0;
}

void ScreenWatch::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
  }
  // Comes after the join, as Run may still be reading from the display. Clearing the handle makes
  // a repeated Stop harmless.
  if (damage_ != 0 && display_ != nullptr) {
    XDamageDestroy(display_, damage_);
    XSelectInput(display_, window_, NoEventMask);
    XSync(display_, False);
    damage_ = 0;
  }
}

// Returns the first lit place in the order given, counted from 1, or 0 if none is lit. A place
// whose image cannot be fetched is skipped.
int ScreenWatch::LitPlace(const std::vector<int>& places) {
  for (int place : places) {
    XImage* image =
        XGetImage(display_, window_, kPanelX + kPlaces[std::size_t(place)][0],
                  kPanelY + kPlaces[std::size_t(place)][1], kLightW, kLightH, AllPlanes, ZPixmap);
    if (image == nullptr) {
      continue;
    }
    int red = 0;
    for (int y = 0; y < kLightH; y += 2) {
      for (int x = 0; x < kLightW; x += 2) {
        const unsigned long p = XGetPixel(image, x, y);
        const unsigned r = (p >> 16) & 0xff;
        const unsigned g = (p >> 8) & 0xff;
        const unsigned b = p & 0xff;
        // Every second pixel is read in both directions, so each hit stands for four: 50 red
        // samples reach the limit of 200.
        red += r >= 150 && g <= 60 && b <= 60 ? 4 : 0;
      }
    }
    XDestroyImage(image);
    if (red >= kLitPixels) {
      return place + 1;
    }
  }
  return 0;
}

void ScreenWatch::Run() {
  SetThisThreadRealtime(kWatchPriority);
  pollfd fd{ConnectionNumber(display_), POLLIN, 0};
  while (!stop_) {
    // Events may already sit in Xlib's queue, where poll would not see them, so that is checked
    // first. The 50 ms limit lets the loop notice a stop.
    if (XPending(display_) == 0 && poll(&fd, 1, 50) <= 0) {
      continue;
    }
    // Taken before any pixels are fetched, so the time spent reading images does not delay the
    // stamp.
    const std::int64_t at = NowNs();  // the reports in this batch arrived by now
    std::vector<int> touched;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == damageEvent_ + XDamageNotify) {
        const auto* d = reinterpret_cast<const XDamageNotifyEvent*>(&event);
        for (int place = 0; place < int(kPlaces.size()); ++place) {
          // Listing a place once per batch avoids fetching its image again for each rectangle.
          if (Intersects(d->area, place) &&
              std::find(touched.begin(), touched.end(), place) == touched.end()) {
            touched.push_back(place);
          }
        }
      } else if (event.type == KeyPress) {
        std::lock_guard lock(mutex_);
        // Keeps both the bench's arrival moment and the X server's own time stamp.
        keys_.push_back({at, event.xkey.time});
        changed_.notify_all();
      }
    }
    if (touched.empty()) {
      continue;
    }
    // The place lit before goes first: its going dark is the change to see.
    if (lit_ != 0) {
      const auto previous = std::find(touched.begin(), touched.end(), lit_ - 1);
      if (previous != touched.end()) {
        // With place 4 lit, indices 1, 3, 4 become 3, 1, 4.
        std::rotate(touched.begin(), previous, previous + 1);
      }
    }
    const int lit = LitPlace(touched);
    // Finding no light among the touched places proves darkness only if the lit one was among
    // them; otherwise the old state stands.
    const bool wasTouched =
        lit_ == 0 || std::find(touched.begin(), touched.end(), lit_ - 1) != touched.end();
    if (lit != lit_ && (lit != 0 || wasTouched)) {
      std::lock_guard lock(mutex_);
      // A light that moves gives two records with the same moment, off before on.
      if (lit_ != 0) {
        lights_.push_back({at, false, lit_});
      }
      if (lit != 0) {
        lights_.push_back({at, true, lit});
      }
      lit_ = lit;
      changed_.notify_all();
    }
  }
}

// Searches the whole record before checking the deadline, so a light that came on before the call
// is found too. Records are in time order, so the first match is the earliest.
std::optional<std::int64_t> ScreenWatch::LightOnAfter(std::int64_t fromNs, std::int64_t untilNs) {
  std::unique_lock lock(mutex_);
  while (true) {
    for (const LightChange& c : lights_) {
      if (c.on && c.atNs >= fromNs) {
        return c.atNs;
      }
    }
    const std::int64_t now = NowNs();
    if (now >= untilNs) {
      return std::nullopt;
    }
    // Releases the lock so Run can add records; any wake-up just repeats the search.
    changed_.wait_for(lock, std::chrono::nanoseconds(untilNs - now));
  }
}

std::optional<ScreenWatch::KeySeen> ScreenWatch::KeyAfter(std::int64_t fromNs,
                                                          std::int64_t untilNs) {
  std::unique_lock lock(mutex_);
  while (true) {
    // Same search and wait as for lights, over the key presses.
    for (const KeySeen& k : keys_) {
      if (k.atNs >= fromNs) {
        return k;
      }
    }
    const std::int64_t now = NowNs();
    if (now >= untilNs) {
      return std::nullopt;
    }
    changed_.wait_for(lock, std::chrono::nanoseconds(untilNs - now));
  }
}

std::vector<ScreenWatch::LightChange> ScreenWatch::changes() const {
  // Copies under the lock, as Run may be adding changes meanwhile.
  std::lock_guard lock(mutex_);
  return lights_;
}

}  // namespace bench
