// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "platform/WavFile.h"

#include <QtEndian>

namespace condora {

namespace {

// Turns the bytes of a WAV file into a sample format and a block of samples by walking its chunks
// in file order. The two helpers read little-endian numbers at a byte offset and check no bounds,
// so ParseWav tests the sizes before it calls them. A usable format chunk must come before the
// sample chunk, because the walk ends at the first samples that follow one.
quint32 U32(const QByteArray& b, qsizetype at) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(b.constData() + at));
}
quint16 U16(const QByteArray& b, qsizetype at) {
  return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(b.constData() + at));
}

}  // namespace

std::optional<WavSound> ParseWav(const QByteArray& file) {
  if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") {
    return std::nullopt;
  }
  std::optional<WavSound> sound;
  int bits = 0;
  int frameBytes = 0;
  qsizetype at = 12;
  while (at + 8 <= file.size()) {
    const QByteArray id = file.mid(at, 4);
    const qsizetype size = qsizetype(U32(file, at + 4));
    const qsizetype body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= file.size()) {
      const quint16 tag = U16(file, body);
      WavSound s;
      s.channels = U16(file, body + 2);
      s.sampleRate = int(U32(file, body + 4));
      bits = U16(file, body + 14);
      if (tag == 1 && bits == 8) {
        s.encoding = WavSound::kUnsigned8;
      } else if (tag == 1 && bits == 16) {
        s.encoding = WavSound::kSigned16;
      } else if (tag == 1 && bits == 32) {
        s.encoding = WavSound::kSigned32;
      } else if (tag == 3 && bits == 32) {
        s.encoding = WavSound::kFloat32;
      } else {
        return std::nullopt;
      }
      if (s.channels < 1 || s.channels > 8 || s.sampleRate < 1000 || s.sampleRate > 384000) {
        return std::nullopt;
      }
      // Never zero, since channels and bits were checked above: 2 channels of 16 bits give 4.
      frameBytes = s.channels * bits / 8;
      sound = s;
    } else if (id == "data" && sound) {
      const qsizetype available = std::min(size, file.size() - body);
      // Drops a partial last frame: 5 bytes present at 4 a frame keep 4.
      sound->samples = file.mid(body, available - available % frameBytes);
      return sound->samples.isEmpty() ? std::nullopt : sound;
    }
    at = body + size + (size % 2);  // chunks are padded to an even length
    // A negative size would move the position back, and the walk might never end.
    if (size < 0 || at < body) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace condora
