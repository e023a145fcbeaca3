// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <functional>

class QWidget;
class QUrl;

namespace condora {

// The boxes the station opens. Every one opens without a nested event loop,
// so no timer can re-enter a handler that is still running and no timed test
// stalls behind a box. Tests replace them with recorders.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The standard error box (an exception's or the platform's message).
  virtual void ShowError(QWidget* parent, const QString& message) = 0;
  // A message box with an OK button, no icon and the default title.
  virtual void ShowMessage(QWidget* parent, const QString& message) = 0;
  // A one-line prompt with masked input, OK and Cancel; `done` receives the
  // text typed, or `prefilled` on Cancel.
  virtual void AskMasked(QWidget* parent, const QString& caption, const QString& prompt,
                         const QString& prefilled, std::function<void(const QString&)> done) = 0;
};

// Opens a web page in the system's default browser.
class Browser {
 public:
  virtual ~Browser() = default;
  virtual void OpenUrl(const QUrl& url) = 0;
};

}  // namespace condora
