// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

// The check that nothing a window shows is cut, for every window test.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace condora::testsupport {

// Every text on show in `window` fits its widget: a wrapped label is as tall
// as its lines, any other label as wide as its text, a button as wide as its
// caption. Call it once the window is shown and laid out.
inline void ExpectTextsFit(const QWidget& window) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&window) || label->text().isEmpty()) {
      continue;
    }
    SCOPED_TRACE(label->text().left(60).toStdString());
    if (label->wordWrap()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    } else {
      EXPECT_GE(label->width(), label->sizeHint().width());
    }
  }
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(&window) && !button->text().isEmpty()) {
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
  }
}

}  // namespace condora::testsupport
