// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/DialogParts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>

namespace condora::console {

// Builds small parts for dialogs: a problem line, a pair of form buttons and a yes-or-no box. The
// label and the button box are returned without a parent, so the caller must put them in a layout
// that takes ownership, while the question box deletes itself when closed.
QLabel* MakeProblemLabel() {
  auto* label = new QLabel;
  label->setStyleSheet(QStringLiteral("color: #b00020"));
  label->setWordWrap(true);
  return label;
}

QDialogButtonBox* MakeFormButtons(QDialog* dialog, const QString& acceptText,
                                  std::function<void()> onAccept) {
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(acceptText, QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
  // Accepting only runs `onAccept`: the dialog stays open unless that callback closes it. With
  // `dialog` as the context, the connection ends when the dialog is destroyed.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, std::move(onAccept));
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

void AskToConfirm(QWidget* parent, const QString& title, const QString& question,
                  const QString& yesText, std::function<void()> onYes, const QString& noText) {
  auto* box = new QMessageBox(QMessageBox::Question, title, question,
                              QMessageBox::Yes | QMessageBox::No, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QAbstractButton* yes = box->button(QMessageBox::Yes);
  yes->setText(yesText);
  box->button(QMessageBox::No)->setText(noText);
  QObject::connect(box, &QMessageBox::buttonClicked, box,
                   [yes, onYes = std::move(onYes)](QAbstractButton* clicked) {
                     // Only the button relabelled with `yesText` runs `onYes`; another answer just
                     // closes the box.
                     if (clicked == yes) {
                       onYes();
                     }
                   });
  box->open();
}

}  // namespace condora::console
