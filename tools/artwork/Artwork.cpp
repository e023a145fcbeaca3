#include "tools/artwork/Artwork.h"

#include <QBuffer>
#include <cstring>
#include <QtEndian>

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
