// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QImage>
#include <QWidget>

namespace condora {

// A picture on a window: drawn from its top-left corner and clipped to the
// box, or stretched to fill it. A transparent box paints only the picture's
// own opaque pixels over what lies beneath.
class PictureBox : public QWidget {
 public:
  PictureBox(QWidget* parent, int x, int y, int w, int h, bool stretch = false);
  PictureBox(QWidget* parent, QRect place, bool stretch = false)
      : PictureBox(parent, place.x(), place.y(), place.width(), place.height(), stretch) {}

  void SetPicture(const QImage& picture);
  const QImage& picture() const { return picture_; }
  QImage& picture() { return picture_; }  // draw on it, then update()
  void SetStretch(bool on);
  void SetTransparent(bool on);
  // Whether the picture is painted (on at creation). Switching it repaints
  // the box without showing or hiding the widget, so it costs no
  // enter/leave bookkeeping: on X11 that asks the server where the pointer
  // is, a round trip.
  void SetPictureShown(bool on);
  bool pictureShown() const { return pictureShown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  bool stretch_;
  bool transparent_ = true;
  bool pictureShown_ = true;
};

}  // namespace condora
