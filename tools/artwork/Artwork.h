// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QRectF;

namespace condora::art {

// One file the station ships: where it goes in the source tree and how to
// draw it. Drawing is deterministic: the same program draws the same bytes.
struct ArtFile {
  QString path;  // relative to the source tree
  std::function<QByteArray()> render;
};

// Every file, from every part of the station.
std::vector<ArtFile> AllArtwork();

// The parts' contributions.
void AddShellArt(std::vector<ArtFile>& files);
void AddChronoscopeArt(std::vector<ArtFile>& files);
void AddVcmArt(std::vector<ArtFile>& files);
void AddCoordinationArt(std::vector<ArtFile>& files);
void AddLahyArt(std::vector<ArtFile>& files);
void AddIconArt(std::vector<ArtFile>& files);

// The sizes, in pixels, at which each program's icon is drawn as PNG.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The sizes that Windows' icon file of each program holds (Explorer, the
// taskbar, shortcuts, title bars at every display scale).
inline constexpr int kWindowsIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

// Encoders.
QByteArray EncodePng(const QImage& image);
QByteArray EncodeJpeg(const QImage& image, int quality = 90);
QByteArray EncodeBmp(const QImage& image);
// A Windows icon holding each image as a PNG entry, in the order given; each
// image is square, at most 256 pixels a side.
QByteArray EncodeIco(const std::vector<QImage>& images);
// 16-bit PCM, mono.
QByteArray EncodeWav16(const std::vector<std::int16_t>& samples, int sampleRate);

// A figure holding up a chequered flag, drawn inside `area` (shared by the
// main menu picture and the end-of-test pictures).
void DrawFlagFigure(QPainter& painter, const QRectF& area, const QColor& figure);

// The end-of-test picture at the given size: the flag figure beside the words
// "Fin du test !", white on black.
QImage EndOfTestPicture(int width, int height);

// The two-tone car horn every test plays, as WAV bytes.
QByteArray HornWav();

}  // namespace condora::art
