// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <functional>

class QAbstractButton;
class QShortcut;

namespace condora {

class Platform;

// Runs `handler` at each click of `button`, through the platform, so that
// whatever it throws reaches the error box and the window carries on. Every
// button and shortcut of the station is wired this way.
void OnClick(QAbstractButton* button, Platform& platform, std::function<void()> handler);
void OnActivated(QShortcut* shortcut, Platform& platform, std::function<void()> handler);

}  // namespace condora
