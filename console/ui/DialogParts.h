// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QString>

#include <functional>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QWidget;

namespace condora::console {

// The line under a form that says why it was refused, in red.
QLabel* MakeProblemLabel();

// "Enregistrer" (or `acceptText`) and "Annuler" under a form: the first
// calls `onAccept`, which closes the dialog when it is happy; the second
// closes it.
QDialogButtonBox* MakeFormButtons(QDialog* dialog, const QString& acceptText,
                                  std::function<void()> onAccept);

// Asks a yes-or-no question in a box that opens without a nested loop;
// `onYes` runs if the examiner answers `yesText`.
void AskToConfirm(QWidget* parent, const QString& title, const QString& question,
                  const QString& yesText, std::function<void()> onYes,
                  const QString& noText = QStringLiteral("Annuler"));

}  // namespace condora::console
