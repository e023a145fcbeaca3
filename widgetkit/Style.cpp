// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "widgetkit/Style.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace condora {

// Builds the station's fonts, windows, labels and buttons from fixed pixel coordinates.
// SetUpWindow sets the font and palette on the window, and its children inherit them unless they
// set their own.
QFont StationFont(int points, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  // Points to pixels at 96 DPI; adding 36, half the divisor, rounds to nearest: 8 pt gives 804 /
  // 72, so 11.
  font.setPixelSize((points * 96 + 36) / 72);
  font.setBold(bold);
  return font;
}

void SetUpWindow(QWidget* window, const QString& caption, int outerWidth, int outerHeight) {
  window->setWindowTitle(caption);
  // Qt sizes exclude the frame: an outer 408 x 334 becomes 400 x 300.
  window->setFixedSize(outerWidth - kFrameWidth, outerHeight - kFrameHeight);
  window->setFont(StationFont(8));
  window->setAutoFillBackground(true);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, kStationGrey);
  palette.setColor(QPalette::WindowText, Qt::black);
  window->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, bool bold) {
  auto* label = new QLabel(text, parent);
  // A plain label keeps the font inherited from its parent.
  if (bold) {
    label->setFont(StationFont(8, true));
  }
  label->move(x, y);
  // Comes after the font is set, since bold text measures wider.
  label->adjustSize();
  return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, int x, int y, int w, int h,
                        bool bold) {
  auto* button = new QPushButton(text, parent);
  button->setFont(StationFont(8, bold));
  button->setGeometry(x, y, w, h);
  return button;
}

void SetTextColor(QWidget* widget, const QColor& color) {
  // Edits a copy of the widget's palette, so its other colours stay. Labels normally draw with
  // WindowText, buttons with ButtonText and input fields with Text.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

}  // namespace condora
