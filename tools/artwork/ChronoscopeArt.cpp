// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The chronoscope's light (the red disc shown at the six places) and the two
// icons of its instructions.

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "tools/artwork/Artwork.h"

namespace condora::art {

namespace {

// A red signal lamp seen face on: a glowing disc with a darker rim, on a
// transparent ground.
void DrawLamp(QPainter& p, const QRectF& disc) {
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = disc.center();
  const double r = disc.width() / 2;
  QRadialGradient glow(centre, r, centre - QPointF(r * 0.3, r * 0.35));
  glow.setColorAt(0.0, QColor(255, 150, 135));
  glow.setColorAt(0.35, QColor(245, 30, 20));
  glow.setColorAt(0.85, QColor(200, 0, 0));
  glow.setColorAt(1.0, QColor(140, 0, 0));
  p.setPen(QPen(QColor(90, 0, 0), std::max(1.0, r / 20)));
  p.setBrush(glow);
  p.drawEllipse(disc);
}

QImage Light() {
  QImage image(89, 81, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  DrawLamp(p, QRectF(5.5, 1.5, 78, 78));
  p.end();
  return image;
}

QImage LightIcon() {
  QImage image(17, 17, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  DrawLamp(p, QRectF(1.5, 1.5, 14, 14));
  p.end();
  return image;
}

// A loudspeaker facing right with two sound waves.
QImage SpeakerIcon() {
  QImage image(17, 17, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath body;
  body.moveTo(1.5, 6);
  body.lineTo(4.5, 6);
  body.lineTo(9, 2);
  body.lineTo(9, 15);
  body.lineTo(4.5, 11);
  body.lineTo(1.5, 11);
  body.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(40, 40, 40));
  p.drawPath(body);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(7, 5.5, 5, 6), -50 * 16, 100 * 16);
  p.drawArc(QRectF(6.5, 2.5, 9, 12), -55 * 16, 110 * 16);
  p.end();
  return image;
}

}  // namespace

void AddChronoscopeArt(std::vector<ArtFile>& files) {
  files.push_back(
      {QStringLiteral("tests/chronoscope/art/light.png"), [] { return EncodePng(Light()); }});
  files.push_back({QStringLiteral("tests/chronoscope/art/light-icon.png"),
                   [] { return EncodePng(LightIcon()); }});
  files.push_back({QStringLiteral("tests/chronoscope/art/speaker-icon.png"),
                   [] { return EncodePng(SpeakerIcon()); }});
}

}  // namespace condora::art
