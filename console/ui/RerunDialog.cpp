// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/RerunDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace condora::console {

namespace {

// The reason's sentence case for its button: "Incident technique".
QString Capitalized(const QString& text) { return text.left(1).toUpper() + text.mid(1); }

}  // namespace

// Builds the whole form, then lets UpdateButton set its first state. `onAgain` runs only from the
// confirm button's handler; cancelling or closing the dialog drops it.
RerunDialog::RerunDialog(QWidget* parent, TestId test,
                         std::function<void(const QString& note)> onAgain)
    : QDialog(parent), onAgain_(std::move(onAgain)) {
  setWindowTitle(QStringLiteral("Recommencer le test"));
  // The dialog must be created with new, and a pointer to it is not valid once it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* question = new QLabel(
      QStringLiteral("Le test %1 a déjà été passé en entier dans cette séance. Le recommencer ? "
                     "Le nouveau passage remplacera le précédent dans les verdicts ; le précédent "
                     "reste dans les dossiers.")
          .arg(TestName(test)));
  question->setWordWrap(true);
  auto* why = new QLabel(QStringLiteral("Pourquoi ? (noté avec le passage et dans le journal)"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(question);
  layout->addWidget(why);
  // The group makes the choice exclusive. It is not a widget, so no layout adopts it: the dialog
  // as parent is what frees it.
  auto* group = new QButtonGroup(this);
  // Index i ties a button to its reason here and in the confirm handler, so both arrays must keep
  // the same order and length.
  for (size_t i = 0; i < kAllRerunReasons.size(); ++i) {
    reasons[i] = new QRadioButton(Capitalized(RerunReasonText(kAllRerunReasons[i])));
    group->addButton(reasons[i]);
    layout->addWidget(reasons[i]);
    connect(reasons[i], &QRadioButton::toggled, this, [this] { UpdateButton(); });
  }
  other = new QLineEdit;
  other->setPlaceholderText(QStringLiteral("Précisez en quelques mots"));
  other->setMaxLength(200);
  connect(other, &QLineEdit::textChanged, this, [this] { UpdateButton(); });
  layout->addWidget(other);
  auto* buttons = new QDialogButtonBox;
  againButton = buttons->addButton(QStringLiteral("Recommencer"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
  // The note is built and handed over before accept() closes the dialog, while the field can still
  // be read. RerunNote gets the field's text as typed, whichever reason is checked.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    for (size_t i = 0; i < reasons.size(); ++i) {
      if (reasons[i]->isChecked()) {
        onAgain_(RerunNote(kAllRerunReasons[i], other->text()));
        accept();
        return;
      }
    }
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(460);
  // No reason is checked yet, so both the text field and the confirm button start disabled.
  UpdateButton();
}

void RerunDialog::UpdateButton() {
  // The free-text reason is recognised by its place: it must stay last in kAllRerunReasons.
  const bool isOther = reasons.back()->isChecked();
  other->setEnabled(isOther);
  bool chosen = false;
  for (QRadioButton* reason : reasons) {
    chosen = chosen || reason->isChecked();
  }
  // With the last reason checked, "  " trims to nothing and keeps the button disabled, while
  // "bruit" enables it; the other reasons need no text.
  againButton->setEnabled(chosen && (!isOther || !other->text().trimmed().isEmpty()));
}

}  // namespace condora::console
