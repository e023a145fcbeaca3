// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QDialog>

#include <functional>

#include "console/tracking/StationTracker.h"

class QLabel;
class QLineEdit;
class QSpinBox;

namespace condora::console {

// "Ajouter un poste" / "Modifier le poste": name, address, port. Opens
// without a nested loop; `check` says why an entry is refused (empty when it
// is fine), `done` receives the accepted one.
class StationDialog : public QDialog {
 public:
  StationDialog(QWidget* parent, const QString& title, const StationEntry& initial,
                std::function<QString(const StationEntry&)> check,
                std::function<void(const StationEntry&)> done);

  StationEntry Entry() const;
  // "Enregistrer": the entry goes to `done` if `check` passes it.
  void Save();

  QLineEdit* nameEdit;
  QLineEdit* hostEdit;
  QSpinBox* portEdit;
  QLabel* problemLabel;

 private:
  std::function<QString(const StationEntry&)> check_;
  std::function<void(const StationEntry&)> done_;
};

}  // namespace condora::console
