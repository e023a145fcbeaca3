// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/WavFile.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace condora {
namespace {

// Builds small WAV files in memory and checks which of them ParseWav reads, cuts or refuses. U32
// and U16 encode little-endian numbers, Fmt makes a whole format chunk from them, and Riff puts
// the file header before the chunks it is given. The tests join these pieces with + in the order
// they should have in the file.
QByteArray U32(quint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, reinterpret_cast<uchar*>(b.data()));
  return b;
}
QByteArray U16(quint16 v) {
  QByteArray b(2, '\0');
  qToLittleEndian(v, reinterpret_cast<uchar*>(b.data()));
  return b;
}

// The 16 is the length of the body that follows: 2 + 2 + 4 + 4 + 2 + 2 bytes. The frame size of
// the 4-bit mono case comes out as 0, which does not matter here because ParseWav reads neither
// that field nor the byte rate.
QByteArray Fmt(quint16 tag, quint16 channels, quint32 rate, quint16 bits) {
  const quint16 frame = quint16(channels * bits / 8);
  return "fmt " + U32(16) + U16(tag) + U16(channels) + U32(rate) + U32(rate * frame) + U16(frame) +
         U16(bits);
}

QByteArray Riff(const QByteArray& chunks) {
  return "RIFF" + U32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

TEST(WavFileTest, ReadsTheSamplesAndTheirFormat) {
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  const QByteArray samples("\x01\x00\xff\x7f\x00\x80\x02\x00", 8);
  // A list chunk of odd length (padded) before the samples.
  const QByteArray file = Riff(Fmt(1, 2, 22050, 16) + "LIST" + U32(3) + QByteArray("abc\0", 4) +
                               "data" + U32(8) + samples);
  const std::optional<WavSound> sound = ParseWav(file);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->sampleRate, 22050);
  EXPECT_EQ(sound->channels, 2);
  EXPECT_EQ(sound->encoding, WavSound::kSigned16);
  EXPECT_EQ(sound->samples, samples);
}

TEST(WavFileTest, RefusesWhatIsNotPlainSamplesAndCutsAShortDataChunk) {
  // Eight bytes are whole frames in both accepted cases that use them: eight of 8-bit mono, two of
  // 32-bit float.
  const QByteArray data = "data" + U32(8) + QByteArray(8, '\x10');
  struct Case {
    const char* name;
    QByteArray file;
    qsizetype samples;  // -1: refused
  };
  const Case cases[] = {
      {"8-bit", Riff(Fmt(1, 1, 8000, 8) + data), 8},
      {"float", Riff(Fmt(3, 1, 48000, 32) + data), 8},
      {"compressed", Riff(Fmt(2, 1, 8000, 4) + data), -1},
      {"24-bit", Riff(Fmt(1, 1, 8000, 24) + data), -1},
      {"no format before the samples", Riff(data + Fmt(1, 1, 8000, 16)), -1},
      {"not a WAVE", "RIFX" + U32(4) + "WAVE", -1},
      {"empty file", QByteArray(), -1},
      // 8 bytes announced, 5 there: one whole 16-bit stereo frame.
      {"data cut short", Riff(Fmt(1, 2, 8000, 16) + "data" + U32(8) + QByteArray(5, '\x10')), 4},
      {"a chunk size past the end", Riff(Fmt(1, 1, 8000, 16) + "junk" + U32(0xfffffff0u)), -1},
  };
  for (const Case& c : cases) {
    const std::optional<WavSound> sound = ParseWav(c.file);
    if (c.samples < 0) {
      EXPECT_FALSE(sound) << c.name;
    } else {
      // Must stop the test on failure, as the next check reads through the optional.
      ASSERT_TRUE(sound) << c.name;
      EXPECT_EQ(sound->samples.size(), c.samples) << c.name;
    }
  }
}

}  // namespace
}  // namespace condora
