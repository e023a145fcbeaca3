// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tests/lahy/LahyCanvas.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

namespace condora {
namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);

// A white indexed picture whose palette holds black, white and red.
QImage IndexedWhite(int w, int h) {
  QImage image(w, h, QImage::Format_Indexed8);
  image.setColorTable({kBlack, kWhite, kRed});
  // The fill value is a palette index: 1 is white in the table above.
  image.fill(1);
  return image;
}

// Counts through IsPureRed, so it works the same for indexed and 32-bit pictures.
int CountRed(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      n += IsPureRed(image.pixel(x, y)) ? 1 : 0;
    }
  }
  return n;
}

TEST(LahyCanvasTest, ReadsExactColoursAndNothingOffTheBitmap) {
  QImage image = IndexedWhite(4, 3);
  // The last arguments are palette indices, 0 for black and 2 for red.
  image.setPixel(1, 1, 0);
  image.setPixel(2, 1, 2);
  const LahyCanvas canvas(image);
  EXPECT_TRUE(IsPureBlack(canvas.PixelAt({1, 1})));
  EXPECT_TRUE(IsPureRed(canvas.PixelAt({2, 1})));
  EXPECT_EQ(canvas.PixelAt({0, 0}), kWhite);
  // One point past each side; on a 4 by 3 bitmap, x = 4 and y = 3 are the first column and row
  // outside.
  for (const QPoint outside : {QPoint(-1, 0), QPoint(0, -1), QPoint(4, 0), QPoint(0, 3)}) {
    const PixelColour c = canvas.PixelAt(outside);
    EXPECT_FALSE(c.has_value());
    EXPECT_FALSE(IsPureBlack(c));
    EXPECT_FALSE(IsPureRed(c));
  }
  // A near black or near red is neither.
  EXPECT_FALSE(IsPureBlack(qRgb(0, 0, 1)));
  EXPECT_FALSE(IsPureRed(qRgb(254, 0, 0)));
}

TEST(LahyCanvasTest, LinesPaintEveryPixelUpToButNotTheirEnd) {
  struct Case {
    QPoint from, to;
  };
  // Horizontal, vertical, diagonal, shallow and steep lines, mostly run both ways since each sign
  // of the step is handled separately, and one line of no length.
  const Case cases[] = {
      {{2, 5}, {12, 5}}, {{12, 5}, {2, 5}}, {{5, 1}, {5, 11}},  {{5, 11}, {5, 1}},
      {{1, 1}, {9, 9}},  {{9, 1}, {1, 9}},  {{1, 2}, {13, 6}},  {{13, 6}, {1, 2}},
      {{3, 0}, {6, 12}}, {{6, 12}, {3, 0}}, {{0, 11}, {13, 4}}, {{7, 7}, {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.from.x() << "," << c.from.y() << ") -> ("
                                    << c.to.x() << "," << c.to.y() << ")");
    LahyCanvas canvas(IndexedWhite(14, 13));
    canvas.MoveTo(c.from);
    canvas.LineTo(c.to);
    const int dx = c.to.x() - c.from.x();
    const int dy = c.to.y() - c.from.y();
    // The longer axis sets the number of pixels: (1,2) to (13,6) spans 12 by 4 and paints 12, the
    // start included and the end left out.
    const int length = std::max(std::abs(dx), std::abs(dy));
    EXPECT_EQ(canvas.PenPosition(), c.to);
    EXPECT_EQ(CountRed(canvas.picture()), length);
    EXPECT_FALSE(IsPureRed(canvas.PixelAt(c.to)));
    // A line of no length paints nothing, so even its start stays white.
    EXPECT_EQ(IsPureRed(canvas.PixelAt(c.from)), length > 0);
    // One pixel per step of the major axis, never more than half a pixel
    // off the ideal line on the other axis.
    QSet<int> majorSteps;
    for (int y = 0; y < 13; ++y) {
      for (int x = 0; x < 14; ++x) {
        if (!IsPureRed(canvas.PixelAt({x, y}))) {
          continue;
        }
        if (std::abs(dx) >= std::abs(dy)) {
          majorSteps.insert(x);
          // dx cannot be zero here: if both differences were zero there would be no red pixel, and
          // the loop would have skipped every point.
          const double ideal = c.from.y() + double(dy) * (x - c.from.x()) / dx;
          EXPECT_LE(std::abs(y - ideal), 0.5);
        } else {
          majorSteps.insert(y);
          const double ideal = c.from.x() + double(dx) * (y - c.from.y()) / dy;
          EXPECT_LE(std::abs(x - ideal), 0.5);
        }
      }
    }
    // The red count also equals the length, so as many distinct steps as pixels means exactly one
    // pixel on each step.
    EXPECT_EQ(majorSteps.size(), length);
  }
}

TEST(LahyCanvasTest, EachLineStartsWhereThePenWasLeft) {
  LahyCanvas canvas(IndexedWhite(10, 10));
  canvas.MoveTo({1, 1});
  canvas.LineTo({5, 1});
  EXPECT_FALSE(IsPureRed(canvas.PixelAt({5, 1})));
  canvas.LineTo({5, 6});  // paints the corner the first line left out
  EXPECT_TRUE(IsPureRed(canvas.PixelAt({5, 1})));
  // The first line paints x 1 to 4 on row 1, the second y 1 to 5 in column 5.
  EXPECT_EQ(CountRed(canvas.picture()), 4 + 5);
  canvas.MoveTo({8, 8});  // moving draws nothing
  EXPECT_EQ(CountRed(canvas.picture()), 9);
}

TEST(LahyCanvasTest, LinesLeavingTheBitmapAreClipped) {
  LahyCanvas canvas(IndexedWhite(6, 6));
  canvas.MoveTo({3, 2});
  canvas.LineTo({-4, 2});
  EXPECT_EQ(canvas.PenPosition(), QPoint(-4, 2));
  EXPECT_EQ(CountRed(canvas.picture()), 4);  // x 3, 2, 1, 0
  // The pen has to follow even where nothing can be painted, because the next line starts from
  // there.
  canvas.LineTo({-4, 40});                   // wholly outside
  canvas.LineTo({2, -3});                    // back across the top edge
  EXPECT_EQ(canvas.picture().size(), QSize(6, 6));
}

TEST(LahyCanvasTest, TheContourStaysIndexedAndExactAndComesBackClean) {
  const QImage contour(QStringLiteral(":/lahy/contour.bmp"));
  ASSERT_FALSE(contour.isNull());
  LahyCanvas canvas(contour);
  canvas.MoveTo({10, 10});
  canvas.LineTo({470, 290});
  canvas.LineTo({181, 63});
  EXPECT_EQ(canvas.picture().format(), QImage::Format_Indexed8);
  // The lines are 460 and 289 pixels long, 749 together, which leaves room for pixels they share.
  EXPECT_GT(CountRed(canvas.picture()), 700);
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const QRgb c = canvas.picture().pixel(x, y);
      // The trace may add red but no blended shade, since the run's colour tests accept exact
      // black and red alone.
      ASSERT_TRUE(c == kBlack || c == kWhite || c == kRed) << x << "," << y;
    }
  }
  canvas.RestoreClean();
  // Compares the pictures by content, so a single leftover red pixel would fail.
  EXPECT_EQ(canvas.picture(), contour);
}

TEST(LahyCanvasTest, APictureWithoutRedInItsPaletteStillTakesPureRed) {
  QImage image(8, 8, QImage::Format_Indexed8);
  // With no red entry to paint with, the canvas has to switch to 32-bit pixels.
  image.setColorTable({kBlack, kWhite});
  image.fill(1);
  LahyCanvas canvas(image);
  canvas.MoveTo({0, 0});
  canvas.LineTo({7, 7});
  EXPECT_EQ(canvas.PixelAt({3, 3}), kRed);
  // The end point keeps its white through the conversion, as no line has painted it.
  EXPECT_EQ(canvas.PixelAt({7, 7}), kWhite);
}

}  // namespace
}  // namespace condora
