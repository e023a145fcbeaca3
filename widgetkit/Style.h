// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace condora {

// The station's look: the grey of its windows and the font its layout was
// drawn for (MS Sans Serif 8 pt), sized in pixels so the absolute layout
// holds whatever the screen's DPI.

inline const QColor kStationGrey{128, 128, 128};

// Difference between a window's outer size, as the layout gives it, and its
// client area: the classic Windows frame (4-pixel borders, 26-pixel title).
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 34;

// The station font at `points` (8 pt is 11 pixels), bold or not. Prefers MS
// Sans Serif where it exists, then metric-compatible Arial clones.
QFont StationFont(int points, bool bold = false);

// Gives a top-level window its caption, its client size from the layout's
// outer size, the station font and the grey background.
void SetUpWindow(QWidget* window, const QString& caption, int outerWidth, int outerHeight);

// A label at (x, y) that sizes itself to its text, like an auto-sized label.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, bool bold = false);

// A push button at the layout's place and size.
QPushButton* MakeButton(QWidget* parent, const QString& text, int x, int y, int w, int h,
                        bool bold = true);

// Sets a label's text colour.
void SetTextColor(QWidget* widget, const QColor& color);

}  // namespace condora
