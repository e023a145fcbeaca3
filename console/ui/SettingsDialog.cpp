// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/SettingsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "console/Wording.h"
#include "console/ui/DialogParts.h"
#include "link/LinkKey.h"

namespace condora::console {

// Builds a form over a copy of the current settings and hands the edited result to the `save`
// callback, closing only when that callback answers with an empty string. Settings() starts from
// the copy and overwrites the four fields the form edits, so whatever else ConsoleSettings holds
// goes through unchanged. A key file can be named by hand or created here; the new key is on disk
// at once, but it becomes part of the settings only through SaveClick(). Labels whose text may
// lengthen are followed by FitContents(), which enlarges the window.
SettingsDialog::SettingsDialog(QWidget* parent, const ConsoleSettings& current,
                               std::function<QString(const ConsoleSettings&)> save)
    : QDialog(parent), current_(current), save_(std::move(save)) {
  setWindowTitle(QStringLiteral("Réglages de la console"));
  // Qt deletes the dialog once it closes, accept() included, so nobody may keep using the pointer
  // after that.
  setAttribute(Qt::WA_DeleteOnClose);
  centreName = new QLineEdit(current.centreName);
  centreAddress = new QPlainTextEdit(current.centreAddress);
  // Tab moves on to the next field instead of typing a tab into the address.
  centreAddress->setTabChangesFocus(true);
  // Room for four lines and 12 pixels of frame; a longer address scrolls.
  centreAddress->setFixedHeight(centreAddress->fontMetrics().lineSpacing() * 4 + 12);
  purgeDays = new QSpinBox;
  purgeDays->setRange(0, 36500);
  purgeDays->setValue(current.purgeDays);
  // Qt shows this text in place of number and suffix at the minimum of the range: 0 reads
  // "jamais", 30 reads "30 jours".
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

  keyFile = new QLineEdit(current.examinerKeyFile);
  keyFile->setPlaceholderText(QStringLiteral("aucune (liaison en clair)"));
  newKey = new QPushButton(QStringLiteral("Créer une nouvelle clé"));
  connect(newKey, &QPushButton::clicked, this, [this] { NewKeyClick(); });
  // Fires on Enter or when the field loses focus, so the key file is not read at each keystroke.
  connect(keyFile, &QLineEdit::editingFinished, this, [this] { ShowKeyStatus(); });
  keyStatus = new QLabel;
  keyStatus->setWordWrap(true);
  keyStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* keyRow = new QHBoxLayout;
  keyRow->addWidget(keyFile, 1);
  keyRow->addWidget(newKey);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Nom du centre :"), centreName);
  form->addRow(QStringLiteral("Adresse du centre :"), centreAddress);
  form->addRow(QStringLiteral("Effacer les séances après :"), purgeDays);
  form->addRow(QString(), purgeHelp);
  form->addRow(QStringLiteral("Clé de la liaison :"), keyRow);
  form->addRow(QString(), keyStatus);
  QDialogButtonBox* buttons =
      MakeFormButtons(this, QStringLiteral("Enregistrer"), [this] { SaveClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addWidget(problem);
  layout->addWidget(buttons);
  setMinimumWidth(560);
  // Comes last: it writes to keyStatus, and FitContents() needs the layout installed above.
  ShowKeyStatus();
}

void SettingsDialog::ShowKeyStatus() {
  const QString path = keyFile->text().trimmed();
  if (path.isEmpty()) {
    keyStatus->setText(QStringLiteral(
        "Sans clé, la liaison passe en clair et les postes ne l’acceptent que depuis leur propre "
        "machine. Créez une clé pour suivre les postes du réseau."));
    return;
  }
  KeyFileError why = KeyFileError::kNone;
  // The file is read again on each call, so the label tells its present state; `why` is used only
  // when no key came back.
  const std::optional<LinkKey> key = ReadLinkKeyFile(path, &why);
  keyStatus->setText(
      key ? QStringLiteral("Liaison chiffrée : seuls les postes qui détiennent la clé d’empreinte "
                           "%1 sont suivis.")
                .arg(key->Fingerprint())
          : QStringLiteral("Cette clé ne peut pas servir : %1.").arg(KeyFileProblemFr(why)));
  FitContents();
}

void SettingsDialog::NewKeyClick() {
  QString path = keyFile->text().trimmed();
  if (path.isEmpty()) {
    // The typed path wins over the suggestion; with both blank, no key is generated.
    path = keySuggestion_;
  }
  if (path.isEmpty()) {
    problem->setText(QStringLiteral("Indiquez le fichier où écrire la nouvelle clé."));
    return;
  }
  const LinkKey key = LinkKey::Generate();
  QString error;
  // The field takes the new path only after the write has succeeded; on failure it keeps what the
  // user typed and the reason goes to `problem`.
  if (!WriteNewLinkKeyFile(path, key, &error)) {
    problem->setText(
        QStringLiteral("La clé ne peut pas être écrite dans %1 (%2). Pour remplacer une clé, "
                       "choisissez un nouveau fichier.")
            .arg(path, error));
    FitContents();
    return;
  }
  problem->clear();
  keyFile->setText(path);
  keyStatus->setText(HowToShareKeyText(path, key.Fingerprint()) +
                     QStringLiteral("\nEnregistrez les réglages pour que la console s’en serve."));
  FitContents();
}

void SettingsDialog::FitContents() {
  // The texts below the form grow: the dialog grows with them rather than
  // cut them.
  layout()->activate();
  // The width stays and the height never shrinks: at 500 high, a hint of 540 gives 540, a hint of
  // 460 leaves 500.
  resize(width(), std::max(height(), sizeHint().height()));
}

ConsoleSettings SettingsDialog::Settings() const {
  ConsoleSettings s = current_;
  s.centreName = centreName->text().trimmed();
  s.centreAddress = centreAddress->toPlainText().trimmed();
  s.purgeDays = purgeDays->value();
  s.examinerKeyFile = keyFile->text().trimmed();
  return s;
}

void SettingsDialog::SetIntro(const QString& text) {
  intro->setText(text);
  intro->setVisible(!text.isEmpty());
}

void SettingsDialog::SaveClick() {
  const QString why = save_(Settings());
  // Set before the test, so that an empty answer also wipes the message of an earlier failed
  // attempt.
  problem->setText(why);
  FitContents();
  if (why.isEmpty()) {
    accept();
  }
}

}  // namespace condora::console
