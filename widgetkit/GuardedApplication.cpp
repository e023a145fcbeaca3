// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "widgetkit/GuardedApplication.h"

#include "platform/Platform.h"

namespace condora {

// Wraps Qt's delivery of each event in a catch-all that hands the current exception to the
// platform, if one has been set.
GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (platform_ != nullptr) {
      platform_->ReportException(std::current_exception());
    }
    // The event then counts as not handled.
    return false;
  }
}

}  // namespace condora
