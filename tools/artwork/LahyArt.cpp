// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The Lahy test's pictures: the contour the candidate follows, the red dot,
// the two traffic lights and the end picture.

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstring>

#include "tools/artwork/Artwork.h"

namespace condora::art {

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr int kContourWidth = 478;
constexpr int kContourHeight = 301;
constexpr double kStroke = 11;

// The contour's 256-colour palette: the 6 × 6 × 6 colour cube, then forty
// greys. Pure black, pure white and pure red are all in the cube, so the red
// trace drawn on the picture at run time keeps its exact colour.
QList<QRgb> ContourPalette() {
  QList<QRgb> palette;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        palette.append(qRgb(r * 51, g * 51, b * 51));
      }
    }
  }
  for (int i = 1; i <= 40; ++i) {
    const int level = (i * 255 + 20) / 41;
    palette.append(qRgb(level, level, level));
  }
  return palette;
}

constexpr int kBlackIndex = 0;    // (0, 0, 0) in the cube
constexpr int kWhiteIndex = 215;  // (5, 5, 5)

// Pixel (x, y) covers [x, x + 1) × [y, y + 1): its centre is half a pixel in.
QPointF Centre(double x, double y) { return QPointF(x + 0.5, y + 0.5); }

// A point of the loop, `degrees` measured from its right end, positive
// downwards (the picture's y axis points down).
QPointF LoopPoint(double degrees) {
  const double a = degrees * kPi / 180.0;
  return Centre(365 + 90 * std::cos(a), 146 + 75 * std::sin(a));
}

// The path as one black stroke on white, with its two discs, drawn without
// antialiasing so that every pixel is pure black or pure white.
QImage ContourDrawing() {
  QImage image(kContourWidth, kContourHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);

  QPainterPath path;
  path.moveTo(Centre(181, 63));   // start disc
  path.lineTo(Centre(181, 125));  // down
  path.lineTo(Centre(95, 125));   // left
  path.lineTo(Centre(181, 222));  // diagonally down and right
  path.lineTo(Centre(277, 178));  // diagonally up and right
  // The loop, entered at its lower left and followed along its bottom, its
  // right side and its top, down to the end disc in its open left side.
  for (int degrees = 158; degrees >= -160; --degrees) {
    path.lineTo(LoopPoint(degrees));
  }
  p.setPen(QPen(Qt::black, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);

  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(Centre(181, 63), 14, 14);
  // The end disc sits a little up and left of the loop's end so that it
  // covers the whole end zone (where the dot's corner ends the run: left 260
  // to 278, top 109 to 126) with a pixel to spare.
  p.drawEllipse(Centre(271, 118), 15, 15);
  p.end();
  return image;
}

// The drawing in 8 bits per pixel on the contour palette.
QImage ContourPicture() {
  const QImage drawing = ContourDrawing();
  QImage indexed(drawing.size(), QImage::Format_Indexed8);
  indexed.setColorTable(ContourPalette());
  for (int y = 0; y < drawing.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(drawing.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    // The file holds each row's padding too: keep it from being whatever the
    // memory held.
    std::memset(out, 0, std::size_t(indexed.bytesPerLine()));
    for (int x = 0; x < drawing.width(); ++x) {
      out[x] = uchar(qGray(in[x]) < 128 ? kBlackIndex : kWhiteIndex);
    }
  }
  return indexed;
}

// The 5 × 5 red dot: a disc of pure red, its four corners clear.
QImage DotPicture() {
  QImage image(5, 5, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool corner = (x == 0 || x == 4) && (y == 0 || y == 4);
      if (!corner) {
        image.setPixel(x, y, qRgb(255, 0, 0));
      }
    }
  }
  return image;
}

// A three-lamp traffic light on a clear background, one lamp lit: 0 the red
// one at the top, 2 the green one at the bottom.
QImage TrafficLight(int width, int height, int litLamp) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  const QRectF housing(1.5, 1.5, width - 3.0, height - 3.0);
  p.setPen(QPen(QColor(95, 95, 95), 1.5));
  p.setBrush(QColor(32, 32, 34));
  p.drawRoundedRect(housing, width * 0.3, width * 0.3);

  const QColor lit[3] = {QColor(255, 40, 30), QColor(255, 190, 0), QColor(40, 230, 80)};
  const QColor dim[3] = {QColor(75, 18, 16), QColor(80, 62, 10), QColor(14, 62, 26)};
  const double slot = housing.height() / 3.0;
  const double radius = std::min(housing.width() / 2.0 - 3.5, slot / 2.0 - 3.0);
  for (int lamp = 0; lamp < 3; ++lamp) {
    const QPointF centre(width / 2.0, housing.top() + slot * (lamp + 0.5));
    // A visor shadow above each lamp.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 12, 12));
    p.drawEllipse(centre + QPointF(0, -1.2), radius + 1.5, radius + 1.5);
    if (lamp == litLamp) {
      QRadialGradient glow(centre + QPointF(-radius * 0.3, -radius * 0.3), radius * 1.3);
      glow.setColorAt(0, lit[lamp].lighter(170));
      glow.setColorAt(0.45, lit[lamp]);
      glow.setColorAt(1, lit[lamp].darker(140));
      p.setBrush(glow);
    } else {
      p.setBrush(dim[lamp]);
    }
    p.drawEllipse(centre, radius, radius);
  }
  p.end();
  return image;
}

}  // namespace

void AddLahyArt(std::vector<ArtFile>& files) {
  files.push_back(
      {QStringLiteral("tests/lahy/art/contour.bmp"), [] { return EncodeBmp(ContourPicture()); }});
  files.push_back(
      {QStringLiteral("tests/lahy/art/rond.png"), [] { return EncodePng(DotPicture()); }});
  files.push_back({QStringLiteral("tests/lahy/art/feu_vert.png"),
                   [] { return EncodePng(TrafficLight(33, 105, 2)); }});
  files.push_back({QStringLiteral("tests/lahy/art/feu_rouge.png"),
                   [] { return EncodePng(TrafficLight(37, 105, 0)); }});
  files.push_back({QStringLiteral("tests/lahy/art/fin.png"),
                   [] { return EncodePng(EndOfTestPicture(425, 129)); }});
}

}  // namespace condora::art
