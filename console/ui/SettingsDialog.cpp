// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/SettingsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "console/ui/DialogParts.h"

namespace condora::console {

// Edits a copy of the console's settings and hands the result to `save_` when the user confirms.
// The constructor fills the widgets, Settings() reads them back over `current_`, and SaveClick()
// closes the dialog or shows why the settings were refused. `save_` is called without a test, so
// the caller must supply one. Once closed the dialog deletes itself, and a pointer to it must not
// be used after that.
SettingsDialog::SettingsDialog(QWidget* parent, const ConsoleSettings& current,
                               std::function<QString(const ConsoleSettings&)> save)
    : QDialog(parent), current_(current), save_(std::move(save)) {
  setWindowTitle(QStringLiteral("Réglages de la console"));
  setAttribute(Qt::WA_DeleteOnClose);
  centreName = new QLineEdit(current.centreName);
  centreAddress = new QPlainTextEdit(current.centreAddress);
  centreAddress->setTabChangesFocus(true);
  // Room for four lines in the widget's own font: with a line spacing of 17 the height is 4 * 17 +
  // 12 = 80.
  centreAddress->setFixedHeight(centreAddress->fontMetrics().lineSpacing() * 4 + 12);
  purgeDays = new QSpinBox;
  purgeDays->setRange(0, 36500);
  purgeDays->setValue(current.purgeDays);
  // Shown in place of the range's minimum, so 0 reads "jamais" with no suffix; raising the minimum
  // would move that text to another value.
  purgeDays->setSpecialValueText(QStringLiteral("jamais"));
  purgeDays->setSuffix(QStringLiteral(" jours"));
  auto* purgeHelp =
      new QLabel(QStringLiteral("Les séances plus anciennes sont effacées, avec leurs messages, au "
                                "démarrage de la console."));
  purgeHelp->setWordWrap(true);
  problem = MakeProblemLabel();
  intro = new QLabel;
  intro->setWordWrap(true);
  intro->hide();

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Nom du centre :"), centreName);
  form->addRow(QStringLiteral("Adresse du centre :"), centreAddress);
  form->addRow(QStringLiteral("Effacer les séances après :"), purgeDays);
  form->addRow(QString(), purgeHelp);
  QDialogButtonBox* buttons =
      MakeFormButtons(this, QStringLiteral("Enregistrer"), [this] { SaveClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addWidget(problem);
  layout->addWidget(buttons);
  setMinimumWidth(520);
}

ConsoleSettings SettingsDialog::Settings() const {
  // Starting from the copy keeps any setting that has no widget here.
  ConsoleSettings s = current_;
  s.centreName = centreName->text().trimmed();
  s.centreAddress = centreAddress->toPlainText().trimmed();
  s.purgeDays = purgeDays->value();
  return s;
}

void SettingsDialog::SetIntro(const QString& text) {
  intro->setText(text);
  // A hidden label takes no room in the layout.
  intro->setVisible(!text.isEmpty());
}

void SettingsDialog::SaveClick() {
  const QString why = save_(Settings());
  // Set on success too, which clears the text of an earlier refusal.
  problem->setText(why);
  if (why.isEmpty()) {
    accept();
  }
}

}  // namespace condora::console
