// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tools/artwork/Artwork.h"

#include <QBuffer>
#include <QtEndian>

#include <cstring>

namespace condora::art {

std::vector<ArtFile> AllArtwork() {
  std::vector<ArtFile> files;
  AddShellArt(files);
  AddChronoscopeArt(files);
  AddVcmArt(files);
  AddCoordinationArt(files);
  AddLahyArt(files);
  AddIconArt(files);
  return files;
}

namespace {

QByteArray Encode(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

void Put32(QByteArray& out, std::uint32_t v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

void Put16(QByteArray& out, std::uint16_t v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}

}  // namespace

QByteArray EncodePng(const QImage& image) { return Encode(image, "PNG", -1); }
QByteArray EncodeJpeg(const QImage& image, int quality) { return Encode(image, "JPEG", quality); }
QByteArray EncodeIco(const std::vector<QImage>& images) {
  // The header, one 16-byte entry per image, then the images' PNG bytes.
  // A width or height of 256 is written as 0.
  std::vector<QByteArray> pngs;
  for (const QImage& image : images) {
    pngs.push_back(EncodePng(image));
  }
  QByteArray ico;
  const auto put16 = [&ico](quint32 v) {
    ico.append(char(v & 0xff));
    ico.append(char((v >> 8) & 0xff));
  };
  const auto put32 = [&put16](quint32 v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  put16(0);  // reserved
  put16(1);  // an icon, not a cursor
  put16(quint32(images.size()));
  quint32 offset = quint32(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int side = images[i].width();
    ico.append(char(side >= 256 ? 0 : side));
    ico.append(char(side >= 256 ? 0 : side));
    ico.append(char(0));  // no palette
    ico.append(char(0));  // reserved
    put16(1);             // colour planes
    put16(32);            // bits per pixel
    put32(quint32(pngs[i].size()));
    put32(offset);
    offset += quint32(pngs[i].size());
  }
  for (const QByteArray& png : pngs) {
    ico.append(png);
  }
  return ico;
}

QByteArray EncodeBmp(const QImage& image) {
  // The BMP writer copies each row's padding bytes as they lie in memory;
  // a copy with zeroed padding makes the file the same at every drawing.
  QImage clean(image.size(), image.format());
  clean.setColorTable(image.colorTable());
  const qsizetype rowBytes = (qsizetype(image.width()) * image.depth() + 7) / 8;
  for (int y = 0; y < image.height(); ++y) {
    std::memset(clean.scanLine(y), 0, size_t(clean.bytesPerLine()));
    std::memcpy(clean.scanLine(y), image.constScanLine(y), size_t(rowBytes));
  }
  return Encode(clean, "BMP", -1);
}

QByteArray EncodeWav16(const std::vector<std::int16_t>& samples, int sampleRate) {
  const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
  QByteArray out;
  out.append("RIFF", 4);
  Put32(out, 36 + dataBytes);
  out.append("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, std::uint32_t(sampleRate));
  Put32(out, std::uint32_t(sampleRate * 2));
  Put16(out, 2);
  Put16(out, 16);
  out.append("data", 4);
  Put32(out, dataBytes);
  for (std::int16_t s : samples) {
    Put16(out, std::uint16_t(s));
  }
  return out;
}

}  // namespace condora::art
