// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "widgetkit/PictureBox.h"

#include <QPainter>

namespace condora {

// Holds one image and the flags for drawing it: the setters store their value and request a
// repaint, and paintEvent reads that state later. Mouse events pass through to whatever lies
// beneath.
PictureBox::PictureBox(QWidget* parent, int x, int y, int w, int h, bool stretch)
    : QWidget(parent), stretch_(stretch) {
  setGeometry(x, y, w, h);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureBox::SetPicture(const QImage& picture) {
  // QImage shares its pixels, so this copies none until one side is modified.
  picture_ = picture;
  update();
}

void PictureBox::SetStretch(bool on) {
  stretch_ = on;
  update();
}

void PictureBox::SetTransparent(bool on) {
  transparent_ = on;
  // Opaque tells Qt that the box paints all its pixels, so nothing is drawn beneath it first.
  setAttribute(Qt::WA_OpaquePaintEvent, !on);
  update();
}

void PictureBox::SetPictureShown(bool on) {
  if (on != pictureShown_) {
    pictureShown_ = on;
    update();
  }
}

void PictureBox::paintEvent(QPaintEvent*) {
  if (!pictureShown_ || picture_.isNull()) {
    return;
  }
  QPainter painter(this);
  if (stretch_) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture_);
  } else {
    painter.drawImage(0, 0, picture_);
  }
}

}  // namespace condora
