// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/PastSessionsWindow.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "console/Records.h"
#include "console/norms/History.h"
#include "console/norms/NormsNotes.h"
#include "console/ui/DialogParts.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "widgetkit/Handlers.h"

namespace condora::console {

PastSessionsWindow::PastSessionsWindow(Records& records, Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window),
      records_(records),
      platform_(platform),
      dialogs_(platform.dialogs()) {
  setWindowTitle(QStringLiteral("Séances passées"));
  search = new QLineEdit;
  search->setPlaceholderText(QStringLiteral("Rechercher un candidat (nom, prénom, dossier)"));
  connect(search, &QLineEdit::textChanged, this, [this] { Refresh(); });
  table = new QTableWidget(0, 10);
  table->setHorizontalHeaderLabels({QStringLiteral("Candidat"), QStringLiteral("Dossier"),
                                    QStringLiteral("Poste"), QStringLiteral("Examinateur"),
                                    QStringLiteral("Ouverte"), QStringLiteral("Close"),
                                    TestName(TestId::kChronoscope), TestName(TestId::kVcm),
                                    TestName(TestId::kCoordination), TestName(TestId::kLahy)});
  table->setToolTip(
      QStringLiteral("Les séances de chaque candidat, de la plus ancienne à la plus récente, "
                     "avec le niveau de chaque test"));
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setStretchLastSection(true);
  connect(table, &QTableWidget::cellDoubleClicked, this, [this] { ShowClick(); });

  showButton = new QPushButton(QStringLiteral("Afficher la séance"));
  deleteButton = new QPushButton(QStringLiteral("Supprimer le candidat…"));
  deleteButton->setToolTip(
      QStringLiteral("Efface le candidat et toutes ses séances, avec leurs messages"));
  OnClick(showButton, platform_, [this] { ShowClick(); });
  OnClick(deleteButton, platform_, [this] { DeleteCandidateClick(); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(showButton);
  buttons->addStretch();
  buttons->addWidget(deleteButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(search);
  layout->addWidget(table, 1);
  layout->addLayout(buttons);
  resize(1200, 480);
  Refresh();
}

void PastSessionsWindow::Refresh() {
  const QString text = search->text().trimmed();
  std::vector<Session> sessions;
  std::map<qint64, Candidate> candidates;
  for (const Candidate& c : records_.SearchCandidates(text)) {
    candidates[c.id] = c;
    for (const Session& s : records_.SessionsOfCandidate(c.id)) {
      sessions.push_back(s);
    }
  }
  // Each candidate's sessions together, oldest first, so that a retake
  // reads below the session before it.
  std::sort(sessions.begin(), sessions.end(), [&](const Session& a, const Session& b) {
    const Candidate& ca = candidates[a.candidateId];
    const Candidate& cb = candidates[b.candidateId];
    const int bySurname = QString::localeAwareCompare(ca.surname, cb.surname);
    if (bySurname != 0) return bySurname < 0;
    if (ca.id != cb.id) return ca.id < cb.id;
    return a.openedAt != b.openedAt ? a.openedAt < b.openedAt : a.id < b.id;
  });
  const std::vector<SessionLevels> levelsOf = LevelsOfSessions(records_, sessions);
  table->setRowCount(int(sessions.size()));
  for (int row = 0; row < int(sessions.size()); ++row) {
    const Session& s = sessions[size_t(row)];
    const Candidate& c = candidates[s.candidateId];
    const SessionLevels& levels = levelsOf[size_t(row)];
    const auto level = [&](TestId test) {
      const QString name = NotesLevelName(levels.levels[size_t(test)]);
      return name.isEmpty() ? QStringLiteral("—") : name;
    };
    const QString texts[] = {
        c.surname.toUpper() + u' ' + c.firstName,
        c.fileNumber,
        s.stationName,
        s.examiner,
        QLocale().toString(s.openedAt.toLocalTime(), QLocale::ShortFormat),
        s.open() ? QStringLiteral("en cours")
                 : QLocale().toString(s.closedAt.toLocalTime(), QLocale::ShortFormat),
        level(TestId::kChronoscope),
        level(TestId::kVcm),
        level(TestId::kCoordination),
        level(TestId::kLahy)};
    for (int column = 0; column < 10; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      item->setData(Qt::UserRole, s.id);
      item->setData(Qt::UserRole + 1, s.candidateId);
      table->setItem(row, column, item);
    }
  }
}

qint64 PastSessionsWindow::SelectedSession() const {
  const QList<QTableWidgetItem*> items = table->selectedItems();
  return items.isEmpty() ? 0 : items.front()->data(Qt::UserRole).toLongLong();
}

void PastSessionsWindow::ShowClick() {
  const qint64 id = SelectedSession();
  if (id != 0 && onShowSession) {
    onShowSession(id);
  }
}

void PastSessionsWindow::DeleteCandidateClick() {
  const QList<QTableWidgetItem*> items = table->selectedItems();
  if (items.isEmpty()) {
    return;
  }
  const qint64 candidateId = items.front()->data(Qt::UserRole + 1).toLongLong();
  const std::optional<Candidate> c = records_.FindCandidate(candidateId);
  if (!c) {
    return;
  }
  const std::vector<Session> theirs = records_.SessionsOfCandidate(candidateId);
  if (std::any_of(theirs.begin(), theirs.end(), [](const Session& s) { return s.open(); })) {
    dialogs_.ShowMessage(
        this, QStringLiteral("Une séance de ce candidat est en cours : clôturez-la d’abord."));
    return;
  }
  AskToConfirm(this, QStringLiteral("Supprimer le candidat"),
               QStringLiteral("Effacer définitivement %1 %2 (dossier %3), toutes ses séances et "
                              "leurs messages ?")
                   .arg(c->surname.toUpper(), c->firstName, c->fileNumber),
               QStringLiteral("Supprimer"), [this, candidateId] {
                 QString error;
                 if (!records_.DeleteCandidate(candidateId, &error)) {
                   dialogs_.ShowError(this, error);
                   return;
                 }
                 if (onCandidateDeleted) {
                   onCandidateDeleted(candidateId);
                 }
                 Refresh();
               });
}

}  // namespace condora::console
