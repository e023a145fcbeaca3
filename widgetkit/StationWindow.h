// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QWidget>

namespace condora {

// A window of the station: created once at start-up, then only shown and
// closed, which hides it and keeps its state. FormShow runs each time it
// becomes visible, FormClose each time it is closed (by a button, a command
// or the title bar's close box).
class StationWindow : public QWidget {
 public:
  explicit StationWindow(QWidget* parent = nullptr);

  // The non-modal show: the window becomes visible and comes to the front; a
  // window already open only comes to the front, restored if minimised. A
  // window about to appear is placed where its layout puts it, moved by the
  // least amount that keeps it whole within the screen's free area (the
  // screen less its task bar), so that a larger text size never pushes a
  // button off the screen.
  void ShowWindow();

 protected:
  virtual void FormShow() {}
  virtual void FormClose() {}

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void PlaceOnScreen();
};

}  // namespace condora
