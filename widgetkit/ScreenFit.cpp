// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "widgetkit/ScreenFit.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace condora {

QPoint PlaceWithin(const QRect& outer, const QRect& available) {
  // Right and bottom edges first, so that a window larger than the area ends
  // with its top left corner inside it.
  int x = std::min(outer.x(), available.x() + available.width() - outer.width());
  int y = std::min(outer.y(), available.y() + available.height() - outer.height());
  x = std::max(x, available.x());
  y = std::max(y, available.y());
  return {x, y};
}

double StationScale(QSize workAreaPixels, double systemScale) {
  const auto fits = [&](double scale) {
    return kLargestStationWindow.width() * scale <= workAreaPixels.width() &&
           kLargestStationWindow.height() * scale <= workAreaPixels.height();
  };
  if (systemScale <= 1.0 || fits(systemScale)) {
    return systemScale;
  }
  // Quarter steps, as the system's own settings go (125 %, 150 %...).
  for (double scale = std::floor(systemScale * 4.0 - 1e-9) / 4.0; scale > 1.0; scale -= 0.25) {
    if (fits(scale)) {
      return scale;
    }
  }
  return 1.0;
}

void ResizeWithinScreen(QWidget& window, QSize wanted) {
  // A title bar and the borders of Windows 10 and 11, or of a desktop's
  // window manager, at the scale's own pixels.
  constexpr QSize kFrame{16, 40};
  if (const QScreen* screen = window.screen()) {
    wanted = wanted.boundedTo(screen->availableGeometry().size() - kFrame);
  }
  window.resize(wanted);
}

}  // namespace condora
