// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

#include "console/report/ReportContent.h"

class QPagedPaintDevice;
class QPainter;
class QPaintDevice;

namespace condora::report {

// The report laid out on A4 pages, as positioned items in the device's units,
// so that what will be printed can be checked before it is: every text inside
// the page, none over another, the four tests on the first page.

enum class ChartKind { kNone, kChronoscope, kVoiture };

struct PageItem {
  enum Kind { kText, kBox, kRule, kChart, kWatermark };
  Kind kind = kText;
  int page = 0;
  QRectF rect;
  QString text;
  QFont font;
  int flags = 0;  // Qt alignment and wrap flags of a text
  QColor colour = Qt::black;
  QColor fill;  // a box's fill, none when invalid
  ChartKind chart = ChartKind::kNone;
};

struct PageLayout {
  QRectF page;     // the whole sheet, in device units
  QRectF content;  // inside the margins
  double mm = 1;   // device units per millimetre
  int pageCount = 1;
  int compaction = 0;  // 0 for the roomiest layout that fits
  std::vector<PageItem> items;
};

// Lays the report out for `device` (A4, portrait). Plots go beside the
// chronoscope and coordination results when `chronoscopeChart` and
// `voitureChart` say there is one to draw.
PageLayout LayOutReport(const ReportContent& content, QPaintDevice& device, bool chronoscopeChart,
                        bool voitureChart);

// Paints a layout on its device, calling `drawChart` for each plot's place.
using ChartPainter = std::function<void(ChartKind, QPainter&, const QRectF&)>;
void PaintLayout(const PageLayout& layout, QPagedPaintDevice& device,
                 const ChartPainter& drawChart);

}  // namespace condora::report
