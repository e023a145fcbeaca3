// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "widgetkit/StationWindow.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

#include "widgetkit/ScreenFit.h"
#include "widgetkit/Style.h"

namespace condora {

StationWindow::StationWindow(QWidget* parent) : QWidget(parent, Qt::Window) {}

void StationWindow::ShowWindow() {
  // A minimised window comes back to its size, maximised or not.
  if (isMinimized()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
  }
  if (!isVisible()) {
    PlaceOnScreen();
  }
  show();
  raise();
  activateWindow();
}

void StationWindow::PlaceOnScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) {
    return;
  }
  const QRect available = screen->availableGeometry();
  // The native window made now, so that its frame is known where the
  // system says it at once (Windows: its title bar at the screen's scale,
  // taller than the layout's); where the window manager says it only once
  // the window is on screen (X11), the layout's own frame stands for it.
  winId();
  const QSize outerSize =
      frameGeometry().size().expandedTo(size() + QSize(kFrameWidth, kFrameHeight));
  // A window with no place of its own goes to the middle of the screen,
  // rather than wherever the window system would cascade it.
  const QPoint wanted =
      testAttribute(Qt::WA_Moved)
          ? pos()
          : available.center() - QPoint(outerSize.width(), outerSize.height()) / 2;
  move(PlaceWithin(QRect(wanted, outerSize), available));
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
