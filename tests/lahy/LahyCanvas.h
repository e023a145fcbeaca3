// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QImage>
#include <QPoint>

#include <optional>

namespace condora {

// A pixel's colour as the picture reports it: empty for a point outside the
// bitmap, which is neither black nor red.
using PixelColour = std::optional<QRgb>;

bool IsPureBlack(PixelColour colour);
bool IsPureRed(PixelColour colour);

// The contour picture the Lahy test draws its trace on: exact pixel reads,
// one-pixel red lines drawn from a pen position, and the clean picture kept
// to erase every trace. No antialiasing: the picture only ever holds its own
// colours and pure red.
class LahyCanvas {
 public:
  // Keeps `picture` as the clean picture. An indexed picture whose palette
  // holds pure red stays indexed; any other is held in 32 bits.
  explicit LahyCanvas(const QImage& picture);

  const QImage& picture() const { return picture_; }
  int width() const { return picture_.width(); }
  int height() const { return picture_.height(); }

  PixelColour PixelAt(QPoint point) const;

  // Moves the pen without drawing.
  void MoveTo(QPoint point);
  // A red line one pixel wide from the pen to `point`, the end point itself
  // not painted; the pen stays at `point`. Pixels off the bitmap are skipped.
  void LineTo(QPoint point);
  QPoint PenPosition() const { return pen_; }

  // Puts the clean picture back, erasing every trace.
  void RestoreClean();

 private:
  void PaintRed(int x, int y);

  QImage clean_;
  QImage picture_;
  int redIndex_ = -1;  // the palette entry of pure red, for an indexed picture
  QPoint pen_;
};

}  // namespace condora
