// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The main menu picture, the end-of-test picture and the horn.

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "tools/artwork/Artwork.h"

namespace condora::art {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A chequered flag of `columns` × `rows` squares hanging from the top of a
// pole at `top`, waving along its length.
void DrawChequeredFlag(QPainter& p, QPointF top, double width, double height, int columns,
                       int rows) {
  const double cw = width / columns;
  const double rh = height / rows;
  const auto wave = [&](double x) { return std::sin(x / width * 2.2 * kPi) * height * 0.12; };
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) {
      const double x0 = c * cw;
      const double x1 = x0 + cw;
      QPolygonF square;
      square << QPointF(top.x() + x0, top.y() + r * rh + wave(x0))
             << QPointF(top.x() + x1, top.y() + r * rh + wave(x1))
             << QPointF(top.x() + x1, top.y() + (r + 1) * rh + wave(x1))
             << QPointF(top.x() + x0, top.y() + (r + 1) * rh + wave(x0));
      p.setBrush((c + r) % 2 == 0 ? Qt::white : Qt::black);
      p.setPen(Qt::NoPen);
      p.drawPolygon(square);
    }
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(90, 90, 90), 1));
  QPainterPath outline;
  outline.moveTo(top.x(), top.y() + wave(0));
  for (int i = 1; i <= 24; ++i) {
    const double x = width * i / 24;
    outline.lineTo(top.x() + x, top.y() + wave(x));
  }
  for (int i = 24; i >= 0; --i) {
    const double x = width * i / 24;
    outline.lineTo(top.x() + x, top.y() + height + wave(x));
  }
  outline.closeSubpath();
  p.drawPath(outline);
}

}  // namespace

void DrawFlagFigure(QPainter& p, const QRectF& a, const QColor& figure) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double u = a.height() / 100.0;  // the figure is 100 units tall
  const double cx = a.left() + a.width() * 0.32;
  const double ground = a.bottom() - 4 * u;
  const QPen limb(figure, 7 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

  const QPointF hip(cx, ground - 38 * u);
  const QPointF neck(cx + 2 * u, ground - 70 * u);
  const QPointF hand(cx + 22 * u, ground - 86 * u);

  // Flag pole from the raised hand, the flag waving to the right.
  p.setPen(QPen(QColor(200, 170, 60), 2.5 * u, Qt::SolidLine, Qt::RoundCap));
  const QPointF poleTop(hand.x() + 4 * u, a.top() + 2 * u);
  p.drawLine(QPointF(hand.x() - 2 * u, hand.y() + 14 * u), poleTop);
  DrawChequeredFlag(p, poleTop, 46 * u, 30 * u, 6, 4);

  p.setPen(limb);
  // Legs in a stride.
  p.drawLine(hip, QPointF(cx - 14 * u, ground));
  p.drawLine(hip, QPointF(cx + 10 * u, ground - 18 * u));
  p.drawLine(QPointF(cx + 10 * u, ground - 18 * u), QPointF(cx + 18 * u, ground));
  // Body.
  p.setPen(QPen(figure, 12 * u, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(hip, neck);
  // Arms: one raised to the pole, one bent at the side.
  p.setPen(limb);
  p.drawLine(neck + QPointF(0, 4 * u), QPointF(cx + 14 * u, ground - 76 * u));
  p.drawLine(QPointF(cx + 14 * u, ground - 76 * u), hand);
  p.drawLine(neck + QPointF(0, 4 * u), QPointF(cx - 12 * u, ground - 52 * u));
  p.drawLine(QPointF(cx - 12 * u, ground - 52 * u), QPointF(cx - 4 * u, ground - 42 * u));
  // Head.
  p.setPen(Qt::NoPen);
  p.setBrush(figure);
  p.drawEllipse(QPointF(neck.x() + 1 * u, neck.y() - 10 * u), 8 * u, 8 * u);
  p.restore();
}

QImage EndOfTestPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  DrawFlagFigure(p, QRectF(6, 6, height * 1.1, height - 12), Qt::white);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  // The glyphs' own outlines, unhinted, filled by Qt's rasteriser: the same
  // pixels whatever the system's font rendering (hinting, gamma, subpixels).
  font.setHintingPreference(QFont::PreferNoHinting);
  const QString text = QStringLiteral("Fin du test !");
  const QRectF box(height * 1.1 + 10, 0, width - height * 1.1 - 16, height);
  // The largest size, up to a third of the height, at which the words fit.
  for (int size = height / 3; size > 8; --size) {
    font.setPixelSize(size);
    if (QFontMetricsF(font).horizontalAdvance(text) <= box.width()) {
      break;
    }
  }
  QPainterPath words;
  words.addText(0, 0, font, text);
  // Centred on the line's advance and the font's ascent and descent, as
  // centred text is laid out.
  const QFontMetricsF metrics(font);
  const QPointF origin(box.center().x() - metrics.horizontalAdvance(text) / 2,
                       box.center().y() + (metrics.ascent() - metrics.descent()) / 2);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(words.translated(origin), Qt::white);
  p.end();
  return image;
}

namespace {

QImage MenuPicture() {
  QImage image(169, 129, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 129);
  sky.setColorAt(0, QColor(120, 170, 225));
  sky.setColorAt(0.75, QColor(200, 225, 245));
  sky.setColorAt(0.76, QColor(90, 150, 70));
  sky.setColorAt(1, QColor(60, 120, 50));
  p.fillRect(image.rect(), sky);
  // A stretch of road running to the horizon behind the figure.
  p.setRenderHint(QPainter::Antialiasing);
  QPolygonF road;
  road << QPointF(70, 98) << QPointF(100, 98) << QPointF(169, 129) << QPointF(20, 129);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 70, 75));
  p.drawPolygon(road);
  p.setPen(QPen(Qt::white, 2, Qt::DashLine));
  p.drawLine(QPointF(85, 99), QPointF(95, 129));
  DrawFlagFigure(p, QRectF(4, 4, 120, 121), QColor(30, 40, 90));
  p.end();
  return image;
}

}  // namespace

QByteArray HornWav() {
  // A two-tone car horn: two reedy notes a major third apart sounding
  // together, with a quick attack and a short release.
  constexpr int kRate = 22050;
  constexpr double kSeconds = 0.6;
  constexpr double kLow = 405.0;
  constexpr double kHigh = 510.0;
  const int count = int(kRate * kSeconds);
  std::vector<std::int16_t> samples(std::size_t(count), 0);
  for (int i = 0; i < count; ++i) {
    const double t = double(i) / kRate;
    double v = 0;
    for (int h = 1; h <= 7; h += 2) {  // odd harmonics: a reed's buzz
      v += std::sin(2 * kPi * kLow * h * t) / h + std::sin(2 * kPi * kHigh * h * t) / h;
    }
    const double attack = std::min(1.0, t / 0.02);
    const double release = std::min(1.0, (kSeconds - t) / 0.06);
    samples[std::size_t(i)] = std::int16_t(std::lround(v * 0.3 * attack * release * 32767 / 1.7));
  }
  return EncodeWav16(samples, kRate);
}

void AddShellArt(std::vector<ArtFile>& files) {
  files.push_back({QStringLiteral("app/art/menu.png"), [] { return EncodePng(MenuPicture()); }});
  files.push_back(
      {QStringLiteral("app/art/fin.png"), [] { return EncodePng(EndOfTestPicture(433, 129)); }});
  files.push_back({QStringLiteral("sound/Klaxon.wav"), [] { return HornWav(); }});
}

}  // namespace condora::art
