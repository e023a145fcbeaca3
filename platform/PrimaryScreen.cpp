// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/PrimaryScreen.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <shellscalingapi.h>
#endif

namespace condora {

std::optional<PrimaryScreenMeasure> MeasurePrimaryScreen() {
#ifdef Q_OS_WIN
  // The program's manifest makes it aware of each screen's scale, so the
  // work area comes in device pixels and the DPI is the one the display
  // settings give that screen (96 at 100 %).
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  UINT dpiX = 0;
  UINT dpiY = 0;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info) ||
      GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK || dpiY == 0) {
    return std::nullopt;
  }
  PrimaryScreenMeasure measure;
  measure.workAreaPixels =
      QSize(int(info.rcWork.right - info.rcWork.left), int(info.rcWork.bottom - info.rcWork.top));
  measure.systemScale = double(dpiY) / 96.0;
  return measure;
#else
  return std::nullopt;
#endif
}

}  // namespace condora
