// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "widgetkit/Handlers.h"

#include <QAbstractButton>
#include <QShortcut>

#include "platform/Platform.h"

namespace condora {

// Connects a button or shortcut to a lambda that owns its handler and runs it through the
// platform. The sender is also the connection's context; the platform is captured by reference, so
// it must outlive the connection.
void OnClick(QAbstractButton* button, Platform& platform, std::function<void()> handler) {
  QObject::connect(button, &QAbstractButton::clicked, button,
                   [&platform, handler = std::move(handler)] { platform.RunGuarded(handler); });
}

void OnActivated(QShortcut* shortcut, Platform& platform, std::function<void()> handler) {
  QObject::connect(shortcut, &QShortcut::activated, shortcut,
                   [&platform, handler = std::move(handler)] { platform.RunGuarded(handler); });
}

}  // namespace condora
