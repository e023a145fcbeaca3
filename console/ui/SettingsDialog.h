// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDialog>

#include <functional>

#include "console/ConsoleSettings.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace condora::console {

// "Réglages": the centre's name and address for the reports, and how long
// sessions are kept. Opens without a nested loop; `save` keeps the new
// settings and says why it could not (empty when it could).
class SettingsDialog : public QDialog {
 public:
  SettingsDialog(QWidget* parent, const ConsoleSettings& current,
                 std::function<QString(const ConsoleSettings&)> save);

  ConsoleSettings Settings() const;
  void SaveClick();
  // A line above the form saying why the dialog opened by itself.
  void SetIntro(const QString& text);

  QLineEdit* centreName;
  QPlainTextEdit* centreAddress;
  QSpinBox* purgeDays;
  QLabel* problem;
  QLabel* intro;

 private:
  ConsoleSettings current_;
  std::function<QString(const ConsoleSettings&)> save_;
};

}  // namespace condora::console
