// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QRectF>
#include <QSizeF>

#include <memory>

#include "console/report/ReportData.h"

class QChart;
class QPainter;

namespace condora::report {

// The plots of a session, drawn with Qt Charts: on screen in the session view,
// and on paper in the report, where they are smaller, without colour fills
// and told apart by their markers and line styles as much as by colour.
enum class ChartMedium { kScreen, kPrint };

// Reaction time per step: lights and horns as two marker kinds; wrong keys
// and misses, which have no time, marked at the top of the response window.
std::unique_ptr<QChart> MakeChronoscopeChart(const ChronoscopeRun& run, ChartMedium medium);

// Off-road time (left axis) and exits (right axis) second by second, for each
// car.
std::unique_ptr<QChart> MakeVoitureChart(const VoitureRun& run, ChartMedium medium);

// Draws `chart` into `target` on `painter`, laid out at `layoutSize` (the size
// in screen pixels that its fonts are meant for) and scaled to fit.
void DrawChart(QChart& chart, QPainter& painter, const QRectF& target, const QSizeF& layoutSize);

}  // namespace condora::report
