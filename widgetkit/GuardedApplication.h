// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QApplication>

namespace condora {

class Platform;

// The application object of both programs: an exception that escapes an
// event handler is shown in the platform's error box and the message loop
// carries on.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv);
  void SetPlatform(Platform* platform) { platform_ = platform; }
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  Platform* platform_ = nullptr;
};

}  // namespace condora
