// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The programs' icons, for the desktop's menus and the windows' title bars:
// one vector drawing each, written as SVG and as PNG at the sizes desktops
// ask for.

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#ifdef CONDORA_ARTWORK_SVG
#include <QSvgGenerator>
#endif
#include <cmath>

#include "tools/artwork/Artwork.h"

namespace condora::art {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCanvas = 256;  // the drawings' own units

// The tile every icon stands on: a rounded square shaded from `top` to
// `bottom`.
void DrawTile(QPainter& p, const QColor& top, const QColor& bottom) {
  QLinearGradient shade(0, 16, 0, 240);
  shade.setColorAt(0, top);
  shade.setColorAt(1, bottom);
  p.setPen(QPen(bottom.darker(130), 4));
  p.setBrush(shade);
  p.drawRoundedRect(QRectF(18, 18, 220, 220), 46, 46);
}

// A steering wheel: a ring, three spokes and a hub holding the red light of
// the reaction-time test.
void DrawWheel(QPainter& p, QPointF centre, double radius, double ring, const QColor& colour) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(colour, ring));
  p.drawEllipse(centre, radius, radius);
  QPen spoke(colour, ring * 0.9, Qt::SolidLine, Qt::RoundCap);
  p.setPen(spoke);
  for (double degrees : {190.0, 350.0, 90.0}) {
    const double a = degrees * kPi / 180.0;
    p.drawLine(centre, centre + QPointF(std::cos(a), std::sin(a)) * radius);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  const double hub = radius * 0.36;
  p.drawEllipse(centre, hub, hub);
  p.setBrush(QColor(222, 30, 30));
  p.drawEllipse(centre, hub * 0.62, hub * 0.62);
  p.setBrush(QColor(255, 160, 150));
  p.drawEllipse(centre + QPointF(-hub * 0.2, -hub * 0.2), hub * 0.18, hub * 0.18);
}

// The station: a steering wheel on blue.
void DrawStation(QPainter& p) {
  DrawTile(p, QColor(58, 124, 222), QColor(22, 62, 140));
  DrawWheel(p, QPointF(128, 130), 76, 20, QColor(246, 248, 252));
}

// The examiner's console: a screen showing the wheel, and a tick.
void DrawConsole(QPainter& p) {
  DrawTile(p, QColor(86, 102, 124), QColor(38, 48, 62));
  const QColor frame(246, 248, 252);
  p.setPen(Qt::NoPen);
  p.setBrush(frame);
  QPainterPath stand;
  stand.moveTo(110, 168);
  stand.lineTo(146, 168);
  stand.lineTo(156, 194);
  stand.lineTo(100, 194);
  stand.closeSubpath();
  p.drawPath(stand);
  p.drawRoundedRect(QRectF(78, 190, 100, 14), 6, 6);
  p.drawRoundedRect(QRectF(44, 56, 168, 118), 14, 14);
  p.setBrush(QColor(30, 70, 150));
  p.drawRoundedRect(QRectF(56, 68, 144, 94), 6, 6);
  DrawWheel(p, QPointF(128, 115), 32, 9, frame);

  p.setPen(QPen(QColor(20, 90, 50), 4));
  p.setBrush(QColor(46, 176, 96));
  p.drawEllipse(QPointF(190, 186), 36, 36);
  p.setPen(QPen(Qt::white, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath tick;
  tick.moveTo(173, 187);
  tick.lineTo(185, 199);
  tick.lineTo(207, 173);
  p.drawPath(tick);
}

using Drawing = void (*)(QPainter&);

QImage Raster(Drawing draw, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(double(size) / kCanvas, double(size) / kCanvas);
  draw(p);
  p.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

#ifdef CONDORA_ARTWORK_SVG
QByteArray Svg(Drawing draw, const QString& title) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // Opened here, as binary: the generator would open it as text, which on
  // Windows writes each line end as CR LF.
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(kCanvas, kCanvas));
  svg.setViewBox(QRect(0, 0, kCanvas, kCanvas));
  svg.setTitle(title);
  QPainter p(&svg);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  p.end();
  return bytes;
}
#endif

void AddIcon(std::vector<ArtFile>& files, const QString& id, const QString& title, Drawing draw) {
  const QString root = QStringLiteral("desktop/icons/hicolor/");
#ifdef CONDORA_ARTWORK_SVG
  files.push_back({root + QStringLiteral("scalable/apps/") + id + QStringLiteral(".svg"),
                   [draw, title] { return Svg(draw, title); }});
#else
  Q_UNUSED(title);
#endif
  for (int size : kIconSizes) {
    files.push_back({root + QStringLiteral("%1x%1/apps/").arg(size) + id + QStringLiteral(".png"),
                     [draw, size] { return EncodePng(Raster(draw, size)); }});
  }
  // Windows reads a program's icon from its resources, built from this file.
  files.push_back({QStringLiteral("desktop/icons/windows/") + id + QStringLiteral(".ico"), [draw] {
                     std::vector<QImage> images;
                     for (int size : kWindowsIconSizes) {
                       images.push_back(Raster(draw, size));
                     }
                     return EncodeIco(images);
                   }});
}

}  // namespace

void AddIconArt(std::vector<ArtFile>& files) {
  AddIcon(files, QStringLiteral("fr.condora.Station"), QStringLiteral("Condora"), DrawStation);
  AddIcon(files, QStringLiteral("fr.condora.Console"), QStringLiteral("Condora Console"),
          DrawConsole);
}

}  // namespace condora::art
