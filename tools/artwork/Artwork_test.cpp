// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The committed pictures and sounds are what the artwork program draws.

#include "tools/artwork/Artwork.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>

namespace condora::art {
namespace {

// Draws every file again and compares bytes, which relies on drawing being deterministic. A
// missing file ends the test at once; differing files are each reported.
TEST(ArtworkTest, CommittedFilesMatchTheDrawing) {
  for (const ArtFile& file : AllArtwork()) {
    QFile committed(QStringLiteral(CONDORA_SOURCE_DIR "/") + file.path);
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly))
        << file.path.toStdString() << " is missing: run condora-artwork";
    // A plain comparison inside EXPECT_TRUE keeps whole binary files out of the failure message.
    EXPECT_TRUE(committed.readAll() == file.render())
        << file.path.toStdString() << " differs from its drawing: run condora-artwork";
  }
}

// Windows finds each size through the directory at the head of the file: a
// wrong count, size or offset shows the generic icon, or a wrong one.
TEST(ArtworkTest, WindowsIconDirectoryPointsAtEachSizeAsPng) {
  std::vector<QImage> images;
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  for (int side : {16, 48, 256}) {
    QImage image(side, side, QImage::Format_ARGB32);
    // The index is the count before this image is added: 16 is red, 48 green, 256 blue. A swapped
    // entry then shows by its colour as well as its size.
    image.fill(colours[images.size()]);
    images.push_back(image);
  }
  const QByteArray ico = EncodeIco(images);
  const auto u16 = [&ico](qsizetype at) {
    // Little-endian. Without the uchar casts, a byte of 0x80 or more could be sign-extended and
    // spoil the number.
    return quint32(uchar(ico[at]) | uchar(ico[at + 1]) << 8);
  };
  const auto u32 = [&u16](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
  ASSERT_GE(ico.size(), 6 + 3 * 16);
  EXPECT_EQ(u16(0), 0u);
  EXPECT_EQ(u16(2), 1u);
  ASSERT_EQ(u16(4), 3u);
  // Where the next image must begin: 54 for the first, right after the header and three entries,
  // then the end of the image before.
  qsizetype end = 6 + 3 * 16;
  for (int i = 0; i < 3; ++i) {
    const qsizetype entry = 6 + 16 * i;
    const int side = images[size_t(i)].width();
    // 256 does not fit in one byte, so the entry holds 0 for it.
    EXPECT_EQ(uchar(ico[entry]), side == 256 ? 0 : side);
    EXPECT_EQ(uchar(ico[entry + 1]), side == 256 ? 0 : side);
    EXPECT_EQ(u16(entry + 6), 32u);
    const quint32 bytes = u32(entry + 8);
    const quint32 offset = u32(entry + 12);
    EXPECT_EQ(offset, quint32(end)) << "entry " << i;
    const QImage decoded = QImage::fromData(ico.mid(offset, bytes), "PNG");
    EXPECT_EQ(decoded.size(), QSize(side, side)) << "entry " << i;
    EXPECT_EQ(decoded.pixelColor(0, 0), colours[i]) << "entry " << i;
    end = offset + bytes;
  }
  // Nothing may follow the last image.
  EXPECT_EQ(end, ico.size());
}

TEST(ArtworkTest, HornIsAShortSixteenBitWav) {
  const QByteArray wav = HornWav();
  // The header takes 44 bytes, so a longer file holds at least some sound.
  ASSERT_GT(wav.size(), 44);
  EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
  EXPECT_EQ(wav.mid(8, 4), QByteArray("WAVE"));
  const auto bits = quint16(uchar(wav[34]) | uchar(wav[35]) << 8);
  EXPECT_EQ(bits, 16);
  const quint32 rate = uchar(wav[24]) | uchar(wav[25]) << 8 | uchar(wav[26]) << 16;
  // Each mono sample takes two bytes: at a rate of 22050, 26460 bytes of sound would be 13230
  // samples, or 0.6 seconds.
  const double seconds = double(wav.size() - 44) / 2.0 / rate;
  EXPECT_NEAR(seconds, 0.6, 0.1);
}

}  // namespace
}  // namespace condora::art
