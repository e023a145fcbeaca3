// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDialog>

#include <array>
#include <functional>

#include "console/derivation/Derivation.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace condora::console {

// "Recommencer le test": asked before a test completed in the session is
// started again, with why; `onAgain` gets the reason's note (RerunNote)
// once the examiner has chosen one ("autre" needs a few words) and
// confirmed. Opened without a nested event loop; deletes itself on close.
class RerunDialog : public QDialog {
 public:
  RerunDialog(QWidget* parent, TestId test, std::function<void(const QString& note)> onAgain);

  std::array<QRadioButton*, 4> reasons;  // in the order of kAllRerunReasons
  QLineEdit* other;
  QPushButton* againButton;

 private:
  void UpdateButton();
  std::function<void(const QString&)> onAgain_;
};

}  // namespace condora::console
