// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>

#include <optional>

namespace condora {

// The samples of a WAV file and their format, as a sound device takes them.
struct WavSound {
  enum Encoding { kUnsigned8, kSigned16, kSigned32, kFloat32 };
  int sampleRate = 0;
  int channels = 0;
  Encoding encoding = kSigned16;
  QByteArray samples;  // interleaved, little-endian, whole frames
};

// Reads a RIFF WAVE file of plain PCM (8-bit unsigned, 16- or 32-bit signed)
// or 32-bit float samples. Chunks other than "fmt " and "data" are skipped;
// a data chunk that runs past the end of the file is cut to whole frames.
// Nothing for anything else.
std::optional<WavSound> ParseWav(const QByteArray& file);

}  // namespace condora
