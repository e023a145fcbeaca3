// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace condora {

// The station's windows are laid out in fixed pixels: the largest of them
// (the VCM window, with its frame) sets the least room a screen must give.
inline constexpr QSize kLargestStationWindow{662, 638};

// Where a window whose outer rectangle (frame included) is `outer` goes so
// that it lies within `available`: where it is when it fits there, otherwise
// moved by the least amount that brings it in. A window larger than the area
// keeps its top left corner (its title bar) inside it.
QPoint PlaceWithin(const QRect& outer, const QRect& available);

// The scale at which the station draws on a screen whose work area (the
// screen less the task bar) is `workAreaPixels` device pixels, when the
// system asks for `systemScale` (1.25 for 125 %): the system's own when the
// largest window fits at it, otherwise the largest quarter step below it at
// which it fits, and never less than 1. Text stays as large as the screen
// allows while every window stays whole on screen.
double StationScale(QSize workAreaPixels, double systemScale);

// Gives a window with a layout its opening size: `wanted`, or less where
// the free area of its screen (less a title bar and borders) cannot hold
// it, so that every part of it is on screen at any display scale. Its
// layout's minimum still holds.
void ResizeWithinScreen(QWidget& window, QSize wanted);

}  // namespace condora
