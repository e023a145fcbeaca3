// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/CandidateDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "console/Wording.h"
#include "console/ui/DialogParts.h"
#include "widgetkit/ScreenFit.h"

namespace condora::console {

QString CheckCandidateFields(const CandidateFields& fields, const QDate& today) {
  if (fields.surname.trimmed().isEmpty()) {
    return QStringLiteral("Indiquez le nom du candidat.");
  }
  if (fields.firstName.trimmed().isEmpty()) {
    return QStringLiteral("Indiquez le prénom du candidat.");
  }
  if (!fields.birthDate.isValid()) {
    return QStringLiteral("Indiquez la date de naissance du candidat (jj/mm/aaaa).");
  }
  if (fields.birthDate > today) {
    return QStringLiteral("La date de naissance est dans l’avenir : corrigez-la.");
  }
  if (fields.birthDate == today || fields.birthDate.year() < 1900) {
    return QStringLiteral("La date de naissance n’est pas plausible.");
  }
  if (fields.fileNumber.trimmed().isEmpty()) {
    return QStringLiteral("Indiquez le numéro de dossier.");
  }
  if (!fields.light && !fields.heavy) {
    return QStringLiteral("Choisissez au moins une catégorie de permis.");
  }
  if (fields.examiner.trimmed().isEmpty()) {
    return QStringLiteral("Indiquez le nom de l’examinateur.");
  }
  return QString();
}

int MinimumLicenceAge(const CandidateFields& fields) { return fields.light ? 17 : 18; }

QString YoungCandidateQuestion(const CandidateFields& fields, const QDate& today) {
  if (!fields.birthDate.isValid() || fields.birthDate > today) {
    return QString();
  }
  int age = today.year() - fields.birthDate.year();
  if (today < fields.birthDate.addYears(age)) {
    --age;
  }
  const int minimum = MinimumLicenceAge(fields);
  if (age >= minimum) {
    return QString();
  }
  return QStringLiteral(
             "Né(e) le %1, le candidat a %2 ans : c’est moins que l’âge minimum du permis visé "
             "(%3 ans). Vérifiez la date de naissance. Ouvrir la séance quand même ?")
      .arg(DateText(fields.birthDate))
      .arg(age)
      .arg(minimum);
}

QDate ParseBirthDate(const QString& text) {
  const QString t = text.trimmed();
  // The formats are tried in order and the whole text must match one. "3/5/1990" fails
  // "dd/MM/yyyy" for want of two-digit parts, then matches "d/M/yyyy" as 3 May. A day that does
  // not exist, such as 30/02/1990, matches none and gives an invalid date.
  for (const QString& format : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("d/M/yyyy"),
                                QStringLiteral("dd.MM.yyyy"), QStringLiteral("yyyy-MM-dd")}) {
    const QDate date = QDate::fromString(t, format);
    if (date.isValid()) {
      return date;
    }
  }
  return QDate();
}

CandidateDialog::CandidateDialog(QWidget* parent, const QString& stationName,
                                 std::vector<CandidateChoice> registered,
                                 const QString& examinerName,
                                 std::function<QString(const CandidateFields&)> check, Opener open)
    : QDialog(parent),
      registered_(std::move(registered)),
      check_(std::move(check)),
      open_(std::move(open)) {
  setWindowTitle(QStringLiteral("Ouvrir une séance sur %1").arg(stationName));
  setAttribute(Qt::WA_DeleteOnClose);

  pickExisting = new QRadioButton(QStringLiteral("Candidat déjà inscrit"));
  registerNew = new QRadioButton(QStringLiteral("Nouveau candidat"));
  auto* modes = new QButtonGroup(this);
  modes->addButton(pickExisting);
  modes->addButton(registerNew);

  search = new QLineEdit;
  search->setPlaceholderText(QStringLiteral("Rechercher un nom ou un numéro de dossier"));
  list = new QListWidget;
  // A long name wraps onto a second line rather than pushing the file
  // number, which tells two namesakes apart, out of sight.
  list->setWordWrap(true);
  list->setResizeMode(QListView::Adjust);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FillList();
  connect(search, &QLineEdit::textChanged, this, [this](const QString& t) { Filter(t); });

  surname = new QLineEdit;
  firstName = new QLineEdit;
  // Empty until typed: no default date can be accepted unseen.
  birthDate = new QLineEdit;
  birthDate->setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
  birthDate->setMaxLength(10);
  fileNumber = new QLineEdit;
  light = new QRadioButton(QStringLiteral("Légers"));
  heavy = new QRadioButton(QStringLiteral("Lourds"));
  both = new QRadioButton(QStringLiteral("Les deux"));
  light->setChecked(true);
  auto* categories = new QHBoxLayout;
  categories->addWidget(light);
  categories->addWidget(heavy);
  categories->addWidget(both);
  categories->addStretch();

  auto* newForm = new QFormLayout;
  newForm->addRow(QStringLiteral("Nom :"), surname);
  newForm->addRow(QStringLiteral("Prénom :"), firstName);
  newForm->addRow(QStringLiteral("Date de naissance :"), birthDate);
  newForm->addRow(QStringLiteral("N° de dossier :"), fileNumber);
  newForm->addRow(QStringLiteral("Permis :"), categories);

  examiner = new QLineEdit(examinerName);
  auto* examinerForm = new QFormLayout;
  examinerForm->addRow(QStringLiteral("Examinateur :"), examiner);
  // The examiner's row is apart (it serves both modes) but shares the
  // candidate's label column, so that its field lines up with theirs.
  int labelWidth = 0;
  for (QFormLayout* form : {newForm, examinerForm}) {
    for (int row = 0; row < form->rowCount(); ++row) {
      labelWidth = std::max(
          labelWidth, form->itemAt(row, QFormLayout::LabelRole)->widget()->sizeHint().width());
    }
  }
  for (QFormLayout* form : {newForm, examinerForm}) {
    for (int row = 0; row < form->rowCount(); ++row) {
      form->itemAt(row, QFormLayout::LabelRole)->widget()->setMinimumWidth(labelWidth);
    }
  }

  problem = MakeProblemLabel();

  QDialogButtonBox* buttons =
      MakeFormButtons(this, QStringLiteral("Ouvrir la séance"), [this] { OpenClick(); });
  // Off while the session is being opened; "Annuler" stays.
  buttons_ = buttons->buttons().front();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pickExisting);
  layout->addWidget(search);
  layout->addWidget(list, 1);
  layout->addWidget(registerNew);
  layout->addLayout(newForm);
  layout->addLayout(examinerForm);
  layout->addWidget(problem);
  layout->addWidget(buttons);

  connect(pickExisting, &QRadioButton::toggled, this, [this] { UpdateMode(); });
  connect(list, &QListWidget::itemSelectionChanged, this, [this] {
    if (!list->selectedItems().isEmpty()) {
      pickExisting->setChecked(true);
    }
  });
  // A session is most often opened for a new candidate: the form is ready
  // to type into; choosing in the list switches to a registered one.
  registerNew->setChecked(true);
  UpdateMode();
  surname->setFocus();
  // Room for the list of registered candidates beside the form, where the
  // screen has it.
  ResizeWithinScreen(*this, QSize(520, 560));
}

void CandidateDialog::FillList() {
  list->clear();
  for (const CandidateChoice& c : registered_) {
    auto* item = new QListWidgetItem(c.label, list);
    // The id travels with its row, so OpenClick finds it whatever the label says or the filter
    // hides.
    item->setData(Qt::UserRole, c.id);
  }
  // New rows start visible, so the search text already typed is applied to them again.
  Filter(search->text());
}

void CandidateDialog::ShowListNote(const QString& text) {
  list->clear();
  auto* item = new QListWidgetItem(text, list);
  // The note cannot be selected. If it were, OpenClick would read an id of 0 from it, which means
  // a new candidate.
  item->setFlags(Qt::NoItemFlags);
  item->setToolTip(text);
}

void CandidateDialog::ShowChoicesPending() {
  // The mode is left as it is. If pickExisting was checked it stays so, and OpenClick refuses for
  // lack of a selected row until the choices arrive.
  choicesReady_ = false;
  registered_.clear();
  ShowListNote(QStringLiteral("Chargement des candidats inscrits…"));
  UpdateMode();
}

void CandidateDialog::SetChoices(std::vector<CandidateChoice> registered) {
  // The flag and the choices are both set before UpdateMode reads them. An empty list counts as
  // ready but still leaves pickExisting disabled.
  choicesReady_ = true;
  registered_ = std::move(registered);
  FillList();
  UpdateMode();
}

void CandidateDialog::ShowChoicesError(const QString& error) {
  choicesReady_ = false;
  registered_.clear();
  ShowListNote(QStringLiteral("Liste des candidats indisponible."));
  problem->setText(
      QStringLiteral("La liste des candidats inscrits n’a pas pu être lue : %1. Un nouveau "
                     "candidat peut être inscrit.")
          .arg(error));
  // With no choices left the existing mode could not be completed, so the form goes back to
  // registering.
  if (pickExisting->isChecked()) {
    registerNew->setChecked(true);
  }
  // The switch above reaches UpdateMode only when the mode really changes; this call also disables
  // pickExisting when registerNew was already checked.
  UpdateMode();
}

void CandidateDialog::Filter(const QString& text) {
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    // Empty or blank text is contained in every label, so it shows all rows. Case is ignored but
    // accents count: "léa" finds "Léa", "lea" does not.
    item->setHidden(!item->text().contains(text.trimmed(), Qt::CaseInsensitive));
  }
}

void CandidateDialog::UpdateMode() {
  const bool existing = pickExisting->isChecked();
  pickExisting->setEnabled(choicesReady_ && !registered_.empty());
  search->setEnabled(existing);
  list->setEnabled(existing);
  // The examiner's field is left out because both modes need it.
  for (QWidget* w : std::initializer_list<QWidget*>{surname, firstName, birthDate, fileNumber,
                                                    light, heavy, both}) {
    w->setEnabled(!existing);
  }
}

CandidateFields CandidateDialog::Fields() const {
  CandidateFields f;
  f.surname = surname->text().trimmed();
  f.firstName = firstName->text().trimmed();
  f.birthDate = ParseBirthDate(birthDate->text());
  f.fileNumber = fileNumber->text().trimmed();
  // "Les deux" is a button of its own, so it has to set both flags; light and heavy are unchecked
  // while it is on.
  f.light = light->isChecked() || both->isChecked();
  f.heavy = heavy->isChecked() || both->isChecked();
  f.examiner = examiner->text().trimmed();
  return f;
}

void CandidateDialog::OpenClick() {
  if (opening_) {
    return;
  }
  const CandidateFields fields = Fields();
  qint64 id = 0;
  QString why;
  if (pickExisting->isChecked()) {
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    if (chosen.isEmpty()) {
      why = QStringLiteral("Choisissez un candidat dans la liste.");
    } else if (fields.examiner.isEmpty()) {
      why = QStringLiteral("Indiquez le nom de l’examinateur.");
    } else {
      id = chosen.front()->data(Qt::UserRole).toLongLong();
    }
  } else {
    why = check_ ? check_(fields) : QString();
  }
  problem->setText(why);
  if (!why.isEmpty()) {
    return;
  }
  if (id == 0 && fields.birthDate != confirmedYoung_) {
    if (const QString question = YoungCandidateQuestion(fields, today()); !question.isEmpty()) {
      AskToConfirm(this, QStringLiteral("Date de naissance"), question,
                   QStringLiteral("Ouvrir quand même"), [this, birth = fields.birthDate] {
                     confirmedYoung_ = birth;
                     OpenClick();
                   });
      return;
    }
  }
  Open(id, fields);
}

void CandidateDialog::Open(qint64 id, const CandidateFields& fields) {
  opening_ = true;
  buttons_->setEnabled(false);
  problem->setText(QStringLiteral("Ouverture de la séance…"));
  QPointer<CandidateDialog> self(this);
  open_(id, fields, [self](const QString& refused) {
    if (!self) {
      return;
    }
    self->opening_ = false;
    self->buttons_->setEnabled(true);
    if (refused.isEmpty()) {
      self->problem->clear();
      self->accept();
      return;
    }
    // Everything typed stays, to be mended or tried again.
    self->problem->setText(QStringLiteral("La séance n’a pas été ouverte : ") + refused);
  });
}

}  // namespace condora::console
