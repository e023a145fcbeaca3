// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The coordination test's road, car and end panel picture.

#include <QPainter>
#include <QPainterPath>

#include "tools/artwork/Artwork.h"

namespace condora::art {

namespace {

// The road seen from above, 196 × 183, shown squeezed to 60 × 220: black
// asphalt, a solid white line along each edge and a dashed white centre line.
// Lines are drawn wide enough to stay visible after the squeeze.
QImage RoadPicture() {
  constexpr int kWidth = 196;
  constexpr int kHeight = 183;
  constexpr int kEdgeInset = 12;
  constexpr int kEdgeWidth = 11;
  constexpr int kDashWidth = 9;
  constexpr int kDashLength = 30;
  constexpr int kDashPeriod = 46;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(kEdgeInset, 0, kEdgeWidth, kHeight);
  p.drawRect(kWidth - kEdgeInset - kEdgeWidth, 0, kEdgeWidth, kHeight);
  const int dashLeft = (kWidth - kDashWidth) / 2;
  for (int top = (kDashPeriod - kDashLength) / 2 - kDashPeriod / 2; top < kHeight;
       top += kDashPeriod) {
    p.drawRect(dashLeft, top, kDashWidth, kDashLength);
  }
  p.end();
  return image;
}

// A blue car seen from above, front up, 37 × 76 on a transparent ground,
// shown at 20 × 37.
QImage CarPicture() {
  constexpr double kWidth = 37;
  constexpr double kHeight = 76;
  QImage image(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  // Wheels, showing on either side of the body.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 20, 20));
  for (double y : {12.0, 52.0}) {
    p.drawRoundedRect(QRectF(0.5, y, 6, 13), 2, 2);
    p.drawRoundedRect(QRectF(kWidth - 6.5, y, 6, 13), 2, 2);
  }

  // Body.
  const QRectF body(3, 1, kWidth - 6, kHeight - 2);
  p.setBrush(QColor(25, 85, 215));
  p.setPen(QPen(QColor(10, 35, 110), 1.2));
  p.drawRoundedRect(body, 9, 12);

  // Windscreen, roof and rear window.
  p.setPen(Qt::NoPen);
  QPainterPath windscreen;
  windscreen.moveTo(8, 27);
  windscreen.lineTo(kWidth - 8, 27);
  windscreen.lineTo(kWidth - 10, 18);
  windscreen.quadTo(kWidth / 2, 14, 10, 18);
  windscreen.closeSubpath();
  p.setBrush(QColor(170, 210, 240));
  p.drawPath(windscreen);
  QPainterPath rear;
  rear.moveTo(9, 56);
  rear.lineTo(kWidth - 9, 56);
  rear.lineTo(kWidth - 11, 62);
  rear.quadTo(kWidth / 2, 65, 11, 62);
  rear.closeSubpath();
  p.drawPath(rear);
  p.setBrush(QColor(15, 60, 170));
  p.drawRoundedRect(QRectF(8.5, 28.5, kWidth - 17, 26), 3, 3);

  // Headlights at the front, tail lights at the back.
  p.setBrush(QColor(255, 235, 140));
  p.drawEllipse(QRectF(6, 3, 7, 4));
  p.drawEllipse(QRectF(kWidth - 13, 3, 7, 4));
  p.setBrush(QColor(220, 30, 30));
  p.drawRect(QRectF(6, kHeight - 5, 6, 2.5));
  p.drawRect(QRectF(kWidth - 12, kHeight - 5, 6, 2.5));
  p.end();
  return image;
}

}  // namespace

void AddCoordinationArt(std::vector<ArtFile>& files) {
  files.push_back({QStringLiteral("tests/coordination/art/route.png"),
                   [] { return EncodePng(RoadPicture()); }});
  files.push_back({QStringLiteral("tests/coordination/art/voiture.png"),
                   [] { return EncodePng(CarPicture()); }});
  files.push_back({QStringLiteral("tests/coordination/art/fin.png"),
                   [] { return EncodePng(EndOfTestPicture(397, 125)); }});
}

}  // namespace condora::art
