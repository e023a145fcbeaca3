// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/StationDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "console/ui/DialogParts.h"

namespace condora::console {

// Asks for a station's name, host and port, and passes the entry on once it is accepted. Entry()
// builds a value from the widgets; Save() puts it through `check_`, then gives that same value to
// `done_` and closes. A refusal leaves the dialog open with its reason shown. `check_` may be
// empty but `done_` may not, and closing deletes the dialog.
StationDialog::StationDialog(QWidget* parent, const QString& title, const StationEntry& initial,
                             std::function<QString(const StationEntry&)> check,
                             std::function<void(const StationEntry&)> done)
    : QDialog(parent), check_(std::move(check)), done_(std::move(done)) {
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  nameEdit = new QLineEdit(initial.name);
  hostEdit = new QLineEdit(initial.host);
  hostEdit->setPlaceholderText(QStringLiteral("192.168.1.20 ou poste-1.centre.local"));
  portEdit = new QSpinBox;
  portEdit->setRange(1, 65535);
  // Port 0 stands for none given and becomes 1233; left as it is, the range would turn it into 1.
  portEdit->setValue(initial.port == 0 ? 1233 : initial.port);
  problemLabel = MakeProblemLabel();

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Nom :"), nameEdit);
  form->addRow(QStringLiteral("Adresse :"), hostEdit);
  form->addRow(QStringLiteral("Port :"), portEdit);
  QDialogButtonBox* buttons =
      MakeFormButtons(this, QStringLiteral("Enregistrer"), [this] { Save(); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(problemLabel);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

StationEntry StationDialog::Entry() const {
  StationEntry entry;
  entry.name = nameEdit->text().trimmed();
  entry.host = hostEdit->text().trimmed();
  // The spin box stops at 65535, so the narrowing loses nothing.
  entry.port = quint16(portEdit->value());
  return entry;
}

void StationDialog::Save() {
  const StationEntry entry = Entry();
  const QString problem = check_ ? check_(entry) : QString();
  problemLabel->setText(problem);
  if (!problem.isEmpty()) {
    return;
  }
  // Runs before accept(): should it throw, the dialog is still open with what was typed.
  done_(entry);
  accept();
}

}  // namespace condora::console
