// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The pictures the Lahy window ships: the contour's file format and colours,
// the places the run depends on, and the sizes of the others.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QtEndian>

#include "tests/lahy/LahyCanvas.h"
#include "tests/lahy/LahyRun.h"

namespace condora {
namespace {

const QString kContour = QStringLiteral(":/lahy/contour.bmp");

int BlackRun(const QImage& image, QPoint from, QPoint step) {
  // The length of the black run through `from` along `step`.
  int n = 0;
  for (QPoint p = from; image.valid(p) && IsPureBlack(image.pixel(p)); p += step) {
    ++n;
  }
  for (QPoint p = from - step; image.valid(p) && IsPureBlack(image.pixel(p)); p -= step) {
    ++n;
  }
  return n;
}

TEST(ContourPictureTest, IsAn8BitBitmapWithA256ColourPaletteHoldingRed) {
  QFile file(kContour);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bmp = file.readAll();
  ASSERT_GT(bmp.size(), 54 + 1024);
  EXPECT_EQ(bmp.left(2), QByteArray("BM"));
  const auto* header = reinterpret_cast<const uchar*>(bmp.constData());
  EXPECT_EQ(qFromLittleEndian<qint32>(header + 18), 478);
  EXPECT_EQ(qFromLittleEndian<qint32>(header + 22), 301);
  EXPECT_EQ(qFromLittleEndian<quint16>(header + 28), 8);   // bits per pixel
  EXPECT_EQ(qFromLittleEndian<quint32>(header + 30), 0u);  // not compressed
  EXPECT_EQ(qFromLittleEndian<quint32>(header + 46), 256u);

  const QImage image(kContour);
  ASSERT_EQ(image.format(), QImage::Format_Indexed8);
  ASSERT_EQ(image.colorCount(), 256);
  const QList<QRgb> palette = image.colorTable();
  for (const QRgb needed : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0)}) {
    EXPECT_TRUE(palette.contains(needed)) << std::hex << needed;
  }
}

TEST(ContourPictureTest, HoldsOnlyPureBlackAndPureWhite) {
  const QImage image(kContour);
  ASSERT_EQ(image.size(), QSize(478, 301));
  int black = 0;
  int white = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y) & 0xFFFFFF;
      black += c == 0x000000 ? 1 : 0;
      white += c == 0xFFFFFF ? 1 : 0;
    }
  }
  EXPECT_GT(black, 5000);
  EXPECT_GT(white, 100000);
  EXPECT_EQ(black + white, 478 * 301);
}

TEST(ContourPictureTest, EveryCornerOfTheEndZoneIsOnTheEndDisc) {
  const QImage image(kContour);
  for (int top = LahyRun::kEndTop; top <= LahyRun::kEndBottom; ++top) {
    for (int left = LahyRun::kEndLeft; left <= LahyRun::kEndRight; ++left) {
      ASSERT_TRUE(IsPureBlack(image.pixel(left, top))) << left << "," << top;
    }
  }
}

TEST(ContourPictureTest, TheStrokeIsElevenPixelsAndTheDotStartsOnWhite) {
  const QImage image(kContour);
  EXPECT_TRUE(IsPureBlack(image.pixel(181, 63)));  // start disc
  EXPECT_GE(BlackRun(image, {181, 63}, {1, 0}), 27);
  EXPECT_EQ(BlackRun(image, {181, 100}, {1, 0}), 11);  // going down
  EXPECT_EQ(BlackRun(image, {140, 125}, {0, 1}), 11);  // going left
  EXPECT_EQ(BlackRun(image, {455, 146}, {1, 0}), 11);  // the loop's right side
  EXPECT_EQ(BlackRun(image, {365, 221}, {0, 1}), 11);  // its bottom
  EXPECT_EQ(BlackRun(image, {365, 71}, {0, 1}), 11);   // its top
  // The loop is open on its left between the way in and the end disc.
  EXPECT_FALSE(IsPureBlack(image.pixel(275, 146)));
  const QPoint home = LahyRun::kDotHome - LahyRun::kPictureOrigin;
  EXPECT_FALSE(IsPureBlack(image.pixel(home)));
}

TEST(ContourPictureTest, TheOtherPicturesHaveTheirBoxesSizes) {
  const QImage dot(QStringLiteral(":/lahy/rond.png"));
  ASSERT_EQ(dot.size(), QSize(5, 5));
  EXPECT_EQ(dot.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(qAlpha(dot.pixel(0, 0)), 0);
  EXPECT_EQ(QImage(QStringLiteral(":/lahy/feu_vert.png")).size(), QSize(33, 105));
  EXPECT_EQ(QImage(QStringLiteral(":/lahy/feu_rouge.png")).size(), QSize(37, 105));
  EXPECT_EQ(QImage(QStringLiteral(":/lahy/fin.png")).size(), QSize(425, 129));
}

}  // namespace
}  // namespace condora
