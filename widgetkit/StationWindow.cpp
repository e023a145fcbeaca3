// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "widgetkit/StationWindow.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace condora {

StationWindow::StationWindow(QWidget* parent) : QWidget(parent, Qt::Window) {}

void StationWindow::ShowWindow() {
  // A minimised window comes back to its size, maximised or not.
  if (isMinimized()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
  }
  show();
  raise();
  activateWindow();
}

void StationWindow::showEvent(QShowEvent* event) {
  // A window restored from the task bar was not hidden: no FormShow then.
  if (!event->spontaneous()) {
    FormShow();
  }
  QWidget::showEvent(event);
}

void StationWindow::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

}  // namespace condora
