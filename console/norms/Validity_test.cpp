/*
 * Recomputes the shortest path from the contour image on disk and holds it to the constant, so
 * neither changes alone unnoticed.
 */
#include "console/norms/Validity.h"

#include <gtest/gtest.h>

#include <QImage>

namespace condora::console {
namespace {

TEST(ValidityTest, ContourShortestPathIsTheCommittedFigure) {
  const QImage contour(QStringLiteral(CONDORA_SOURCE_DIR "/tests/lahy/art/contour.bmp"));
  ASSERT_FALSE(contour.isNull());
  EXPECT_EQ(ShortestContourTicks(contour), kLahyShortestTicks);
}

}  // namespace
}  // namespace condora::console
