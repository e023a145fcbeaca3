// The committed pictures and sounds are what the artwork program draws.

#include <gtest/gtest.h>

#include <QFile>

#include "tools/artwork/Artwork.h"

namespace condora::art {
namespace {

TEST(ArtworkTest, CommittedFilesMatchTheDrawing) {
  for (const ArtFile& file : AllArtwork()) {
    QFile committed(QStringLiteral(CONDORA_SOURCE_DIR "/") + file.path);
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly))
        << file.path.toStdString() << " is missing: run condora-artwork";
    EXPECT_TRUE(committed.readAll() == file.render())
        << file.path.toStdString() << " differs from its drawing: run condora-artwork";
  }
}

TEST(ArtworkTest, HornIsAShortSixteenBitWav) {
  const QByteArray wav = HornWav();
  ASSERT_GT(wav.size(), 44);
  EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
  EXPECT_EQ(wav.mid(8, 4), QByteArray("WAVE"));
  const auto bits = quint16(uchar(wav[34]) | uchar(wav[35]) << 8);
  EXPECT_EQ(bits, 16);
  const quint32 rate = uchar(wav[24]) | uchar(wav[25]) << 8 | uchar(wav[26]) << 16;
  const double seconds = double(wav.size() - 44) / 2.0 / rate;
  EXPECT_NEAR(seconds, 0.6, 0.1);
}

}  // namespace
}  // namespace condora::art
