// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/lahy/LahyCanvas.h"

#include <cstdlib>

namespace condora {

namespace {

constexpr QRgb kRed = qRgb(255, 0, 0);

// Leaves out the alpha byte, so 0xFFFF0000 and 0x00FF0000 count as the same red.
bool SameRgb(QRgb a, QRgb b) { return (a & 0x00FFFFFFu) == (b & 0x00FFFFFFu); }

}  // namespace

bool IsPureBlack(PixelColour colour) { return colour && SameRgb(*colour, qRgb(0, 0, 0)); }

bool IsPureRed(PixelColour colour) { return colour && SameRgb(*colour, kRed); }

LahyCanvas::LahyCanvas(const QImage& picture) {
  if (picture.format() == QImage::Format_Indexed8) {
    const QList<QRgb> table = picture.colorTable();
    for (int i = 0; i < table.size(); ++i) {
      if (SameRgb(table[i], kRed)) {
        redIndex_ = i;
        break;
      }
    }
  }
  // An indexed picture can show no colour outside its palette, so one without red is converted.
  // Painting on picture_ later leaves clean_ untouched, because QImage copies its shared data on
  // the first write.
  clean_ = redIndex_ >= 0 ? picture : picture.convertToFormat(QImage::Format_RGB32);
  picture_ = clean_;
}

PixelColour LahyCanvas::PixelAt(QPoint point) const {
  if (!picture_.valid(point)) {
    return std::nullopt;
  }
  return picture_.pixel(point);
}

void LahyCanvas::MoveTo(QPoint point) { pen_ = point; }

void LahyCanvas::LineTo(QPoint point) {
  // Bresenham's line, stepping along the major axis, stopping one pixel short
  // of the end.
  int x = pen_.x();
  int y = pen_.y();
  const int dx = std::abs(point.x() - x);
  const int dy = -std::abs(point.y() - y);
  const int sx = x < point.x() ? 1 : -1;
  const int sy = y < point.y() ? 1 : -1;
  // From (0,0) to (3,1), dx is 3, dy is -1 and the error starts at 2. The loop paints (0,0), (1,0)
  // and (2,1), then stops on reaching (3,1).
  int error = dx + dy;
  while (x != point.x() || y != point.y()) {
    PaintRed(x, y);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
  pen_ = point;
}

void LahyCanvas::RestoreClean() { picture_ = clean_; }

void LahyCanvas::PaintRed(int x, int y) {
  if (!picture_.valid(x, y)) {
    return;
  }
  if (redIndex_ >= 0) {
    // For an indexed image setPixel takes a palette index, not a colour.
    picture_.setPixel(x, y, uint(redIndex_));
  } else {
    picture_.setPixel(x, y, kRed);
  }
}

}  // namespace condora
