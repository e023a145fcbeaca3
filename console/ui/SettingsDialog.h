// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDialog>

#include <functional>

#include "console/settings/ConsoleSettings.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace condora::console {

// "Réglages": the centre's name and address for the reports, how long
// sessions are kept, and the examiner-link key file, which it can make. Opens without a nested
// loop; `save` keeps the new settings and says why it could not (empty when it could).
class SettingsDialog : public QDialog {
 public:
  SettingsDialog(QWidget* parent, const ConsoleSettings& current,
                 std::function<QString(const ConsoleSettings&)> save);

  ConsoleSettings Settings() const;
  void SaveClick();
  // A line above the form saying why the dialog opened by itself.
  void SetIntro(const QString& text);
  // Where a new key goes when no key file is named.
  void SetKeyFileSuggestion(const QString& path) { keySuggestion_ = path; }
  // Writes a new key to the named file (or the suggested one), names it, and
  // says how to give it to the stations; the key itself is never shown.
  void NewKeyClick();

  QLineEdit* centreName;
  QPlainTextEdit* centreAddress;
  QSpinBox* purgeDays;
  QLabel* problem;
  QLabel* intro;
  QLineEdit* keyFile;
  QPushButton* newKey;
  QLabel* keyStatus;

 private:
  void ShowKeyStatus();
  void FitContents();

  ConsoleSettings current_;
  std::function<QString(const ConsoleSettings&)> save_;
  QString keySuggestion_;
};

}  // namespace condora::console
