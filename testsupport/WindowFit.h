// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

// The check that nothing a window shows is cut, for every window test.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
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

// Whether `widget` can be seen across its whole width: it lies within the
// window's width, or within the view of the nearest scroll area around it,
// or that area scrolls sideways to it. Scrolling down reaches what lies
// below.
inline bool WithinVisibleWidth(const QWidget& widget, const QWidget& window) {
  const QWidget* frame = &window;
  for (const QWidget* w = widget.parentWidget(); w != nullptr && w != &window;
       w = w->parentWidget()) {
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w)) {
      if (area->horizontalScrollBar()->isVisible()) {
        return true;
      }
      frame = area->viewport();
      break;
    }
  }
  const int left =
      widget.mapTo(&window, QPoint(0, 0)).x() - frame->mapTo(&window, QPoint(0, 0)).x();
  return left >= 0 && left + widget.width() <= frame->width();
}

// Every label and button on show in `window` can be seen across its whole
// width, at the window's edge as at a scroll area's: none is cut off or out
// of reach (a window narrowed by a large display scale).
inline void ExpectWithinVisibleWidth(const QWidget& window) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&window) && !label->text().isEmpty()) {
      EXPECT_TRUE(WithinVisibleWidth(*label, window))
          << label->text().left(60).toStdString() << ": cut at the window's edge";
    }
  }
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(&window) && !button->text().isEmpty()) {
      EXPECT_TRUE(WithinVisibleWidth(*button, window))
          << button->text().toStdString() << ": out of reach at the window's edge";
    }
  }
}

}  // namespace condora::testsupport
