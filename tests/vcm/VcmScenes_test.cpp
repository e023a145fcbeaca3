// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The photographs hold what the test's keys say they hold, and what they
// hold can be seen.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <string>

#include "tests/vcm/VcmSeries.h"
#include "tools/artwork/VcmArt.h"

namespace condora {
namespace {

QString KeyOf(const std::array<bool, vcm::kCategoryCount>& content) {
  QString key;
  for (const bool present : content) {
    key += present ? u'1' : u'0';
  }
  return key;
}

const art::VcmPicture* PictureNumbered(int number) {
  for (const art::VcmPicture& picture : art::VcmPictures()) {
    if (picture.number == number) {
      return &picture;
    }
  }
  return nullptr;
}

// The categories of the artwork and of the test are the same, in the same
// order.
static_assert(int(art::vcm::kLights) == vcm::kTrafficLights);
static_assert(int(art::vcm::kSigns) == vcm::kRoadSigns);
static_assert(int(art::vcm::kCycles) == vcm::kCyclists);
static_assert(int(art::vcm::kVehicles) == vcm::kVehicles);
static_assert(int(art::vcm::kPedestrians) == vcm::kPedestrians);

TEST(VcmScenesTest, EveryShownPhotographHoldsWhatItsKeyLineNames) {
  for (const char* line : vcm::kKeyLines) {
    const vcm::question q = vcm::ParseKeyLine(QString::fromLatin1(line));
    const art::VcmPicture* picture = PictureNumbered(vcm::PictureNumber(q.picture));
    ASSERT_NE(picture, nullptr) << line;
    EXPECT_EQ(QString::fromLatin1(picture->content), q.answerKey) << line;
  }
  const art::VcmPicture* example = PictureNumbered(0);
  ASSERT_NE(example, nullptr);
  EXPECT_EQ(QString::fromLatin1(example->content), QString::fromLatin1(vcm::kExampleKey));
  EXPECT_EQ(example->path, QStringLiteral("img/vcm/exemple.jpg"));
}

TEST(VcmScenesTest, EachSceneDrawsExactlyTheCategoriesWrittenBesideIt) {
  ASSERT_EQ(art::VcmPictures().size(), std::size_t(vcm::kPictureCount + 1));
  for (const art::VcmPicture& picture : art::VcmPictures()) {
    const art::vcm::RoadScene scene = art::VcmPictureScene(picture.number);
    EXPECT_EQ(KeyOf(scene.content()), QString::fromLatin1(picture.content))
        << "photograph " << picture.number;
  }
}

// Every object sought lies wholly in the picture, is big enough to make out
// once the picture is shrunk to the window's 349 × 307, and is not mostly
// hidden behind a nearer one.
TEST(VcmScenesTest, EveryObjectSoughtCanBeSeen) {
  const QRectF frame(0, 0, art::vcm::RoadScene::kWidth, art::vcm::RoadScene::kHeight);
  const double shrinkX = 349.0 / frame.width();
  const double shrinkY = 307.0 / frame.height();
  for (const art::VcmPicture& picture : art::VcmPictures()) {
    const art::vcm::RoadScene scene = art::VcmPictureScene(picture.number);
    const auto& placed = scene.placed();
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const art::vcm::Placed& object = placed[i];
      const std::string where =
          "photograph " + std::to_string(picture.number) + ", object " + std::to_string(i);
      EXPECT_TRUE(frame.contains(object.box)) << where << " is not wholly in the picture";
      EXPECT_GE(std::min(object.box.width() * shrinkX, object.box.height() * shrinkY), 9.0)
          << where << " is too small";
      for (std::size_t j = 0; j < placed.size(); ++j) {
        const art::vcm::Placed& other = placed[j];
        if (j == i || other.depth >= object.depth) {
          continue;
        }
        const QRectF hidden = object.box.intersected(other.box);
        EXPECT_LT(hidden.width() * hidden.height(), 0.4 * object.box.width() * object.box.height())
            << where << " is hidden behind object " << j;
      }
    }
  }
}

TEST(VcmScenesTest, PhotographsAreResourcesOfTheProgram) {
  for (int n = 1; n <= vcm::kPictureCount; ++n) {
    QImageReader reader(QStringLiteral(":/vcm/scenes/%1.jpg").arg(n, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(reader.format(), QByteArray("jpeg")) << n;
    EXPECT_EQ(reader.size(), QSize(800, 600)) << n;
  }
}

}  // namespace
}  // namespace condora
