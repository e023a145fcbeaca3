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

  void SetPicture(const QImage& picture);
  const QImage& picture() const { return picture_; }
  QImage& picture() { return picture_; }  // draw on it, then update()
  void SetStretch(bool on);
  void SetTransparent(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  bool stretch_;
  bool transparent_ = true;
};

}  // namespace condora
