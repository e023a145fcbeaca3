// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/StationListWindow.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "console/tracking/Centre.h"
#include "console/ui/DialogParts.h"
#include "console/ui/StationDialog.h"
#include "widgetkit/Handlers.h"
#include "widgetkit/ScreenFit.h"

namespace condora::console {

namespace {

// Shows the centre's stations in a table and turns clicks into calls on Centre or on the callbacks
// the owner filled in. A table row and a Centre index are the same number, which the whole window
// relies on. A change of the list rewrites the table through Refresh(), while a change of one
// station only queues its row, and a short timer then rewrites the queued rows together. A second
// timer keeps the waiting stations' countdowns moving. The selection decides which buttons are
// enabled, and the handlers that need a row check it again themselves.
QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

StationListWindow::StationListWindow(Platform& platform, Centre& centre)
    : platform_(platform),
      centre_(centre),
      clockTimer_(platform.CreateTimer()),
      repaintTimer_(platform.CreateTimer()) {
  setWindowTitle(QStringLiteral("Console de l’examinateur"));
  auto* central = new QWidget;
  setCentralWidget(central);

  auto* heading = new QLabel(QStringLiteral("Postes du centre"));
  QFont headingFont = heading->font();
  headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
  headingFont.setBold(true);
  heading->setFont(headingFont);

  table = new QTableWidget(0, kColumnCount);
  table->setHorizontalHeaderLabels({QStringLiteral("Poste"), QStringLiteral("Adresse"),
                                    QStringLiteral("Port"), QStringLiteral("Connexion"),
                                    QStringLiteral("Test en cours"),
                                    QStringLiteral("Dernier message"), QStringLiteral("Séance")});
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->verticalHeader()->hide();
  // Sized to their contents when the list changes, and a column fitted again
  // to its own texts when one of them changes: never every column measured
  // again for each message.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The last column takes the width left over, which is why FitColumn() leaves it alone.
  table->horizontalHeader()->setStretchLastSection(true);
  table->setWordWrap(false);
  // UpdateButtons() uses buttons created further down; the table has no rows yet, so no selection
  // can change before they exist.
  connect(table, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (onShowSession) {
      // The tracker is passed without asking whether a session is open, so onShowSession has to
      // accept a station that has none.
      onShowSession(centre_.at(row));
    }
  });

  addButton = new QPushButton(QStringLiteral("Ajouter…"));
  editButton = new QPushButton(QStringLiteral("Modifier…"));
  removeButton = new QPushButton(QStringLiteral("Supprimer"));
  reconnectButton = new QPushButton(QStringLiteral("Reconnecter"));
  reconnectButton->setToolTip(QStringLiteral("Ferme la connexion au poste et la rouvre"));
  openSessionButton = new QPushButton(QStringLiteral("Séance…"));
  openSessionButton->setToolTip(
      QStringLiteral("Ouvre une séance pour un candidat sur ce poste, ou affiche celle en "
                     "cours"));
  pastSessionsButton = new QPushButton(QStringLiteral("Séances passées…"));
  journalButton = new QPushButton(QStringLiteral("Journal…"));
  journalButton->setToolTip(
      QStringLiteral("Ce qui a été fait des dossiers des candidats, quand et par qui"));
  settingsButton = new QPushButton(QStringLiteral("Réglages…"));
  // Through the platform: what a handler throws reaches the error box and
  // the console carries on.
  OnClick(settingsButton, platform_, [this] {
    if (onSettings) {
      onSettings();
    }
  });
  OnClick(addButton, platform_, [this] { AddClick(); });
  OnClick(editButton, platform_, [this] { EditClick(); });
  OnClick(removeButton, platform_, [this] { RemoveClick(); });
  OnClick(reconnectButton, platform_, [this] { ReconnectClick(); });
  OnClick(openSessionButton, platform_, [this] { OpenSessionClick(); });
  OnClick(pastSessionsButton, platform_, [this] {
    if (onPastSessions) {
      onPastSessions();
    }
  });
  OnClick(journalButton, platform_, [this] {
    if (onJournal) {
      onJournal();
    }
  });

  statusLabel = new QLabel;
  statusLabel->setWordWrap(true);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {addButton, editButton, removeButton, reconnectButton}) {
    buttons->addWidget(b);
  }
  // The stretch keeps the buttons that act on the list and its connections at one end, and those
  // that open sessions, journal and settings at the other.
  buttons->addStretch();
  buttons->addWidget(openSessionButton);
  buttons->addWidget(pastSessionsButton);
  buttons->addWidget(journalButton);
  buttons->addWidget(settingsButton);

  auto* layout = new QVBoxLayout(central);
  layout->addWidget(heading);
  layout->addWidget(table, 1);
  layout->addLayout(buttons);
  layout->addWidget(statusLabel);
  ResizeWithinScreen(*this, QSize(1060, 420));

  connect(&centre_, &Centre::listChanged, this, [this] { Refresh(); });
  connect(&centre_, &Centre::stationChanged, this, [this](int row) {
    // A set, so twenty messages from one station within an interval cost one rewrite of its row.
    changedRows_.insert(row);
    // Started only when idle: the delay runs from the first change of a batch, and a steady flow
    // of messages cannot push the repaint back.
    if (!repaintTimer_->IsActive()) {
      repaintTimer_->Start();
    }
  });
  repaintTimer_->SetInterval(kRepaintMs);
  repaintTimer_->SetHandler([this] {
    // Makes the timer a one-shot: it rests until the next change starts it again, and an idle list
    // causes no repaints.
    repaintTimer_->Stop();
    RefreshChanged();
  });
  // The countdowns to the next attempt move on by themselves: only the rows
  // that wait for one are shown again each second (every other change of a
  // row comes with its station's signal).
  clockTimer_->SetInterval(1000);
  clockTimer_->SetHandler([this] {
    for (int row = 0; row < centre_.count(); ++row) {
      if (centre_.at(row).connection().state() == StationConnection::State::kWaiting) {
        RefreshRow(row);
      }
    }
  });
  clockTimer_->Start();
  // Fills the table for the stations already in the centre, whose arrival gave no signal to this
  // window. It needs the table, the buttons and the status label to exist.
  Refresh();
}

StationListWindow::~StationListWindow() = default;

int StationListWindow::SelectedRow() const {
  // Single selection of whole rows leaves at most one range, so its top row is the row chosen.
  const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
  return ranges.isEmpty() ? -1 : ranges.front().topRow();
}

void StationListWindow::SelectRow(int row) { table->selectRow(row); }

// The selection is kept by row number, not by station: when row 2 of five is removed, the station
// that moves up into row 2 becomes the selected one. If the last row was selected and goes, its
// number is out of range and is not selected again.
void StationListWindow::Refresh() {
  const int selected = SelectedRow();
  // Must come before the loop, since RefreshRow() ignores rows the table does not have yet.
  table->setRowCount(centre_.count());
  for (int row = 0; row < centre_.count(); ++row) {
    RefreshRow(row);
  }
  if (selected >= 0 && selected < centre_.count()) {
    table->selectRow(selected);
  }
  // Measures the columns once, after all texts are in; cells created by RefreshRow() are not
  // fitted there and count on this call.
  table->resizeColumnsToContents();
  statusLabel->setText(centre_.count() == 0
                           ? QStringLiteral("Aucun poste : « Ajouter… » en déclare un.")
                           : QString());
  UpdateButtons();
}

void StationListWindow::RefreshRow(int row) {
  // A queued row can outlive its station: changedRows_ is not emptied when the list shrinks, so a
  // number gathered earlier may point past the end by the time the repaint timer fires.
  if (row < 0 || row >= table->rowCount() || row >= centre_.count()) {
    return;
  }
  StationTracker& tracker = centre_.at(row);
  const StationEntry& entry = tracker.entry();
  const QDateTime last = tracker.lastMessageAt();
  const QString lastText = last.isNull()
                               ? QStringLiteral("—")
                               : last.toLocalTime().time().toString(QStringLiteral("HH:mm:ss"));
  const QString name =
      entry.forThisRun ? entry.name + QStringLiteral(" (pour cette fois)") : entry.name;
  // Indexed by column number, so the order has to follow the Column enum and the header labels.
  const QString texts[kColumnCount] = {name,
                                       entry.host,
                                       QString::number(entry.port),
                                       tracker.ConnectionText(),
                                       tracker.ProgressText(),
                                       lastText,
                                       tracker.SessionText()};
  for (int column = 0; column < kColumnCount; ++column) {
    QTableWidgetItem* item = table->item(row, column);
    if (item == nullptr) {
      table->setItem(row, column, Cell(texts[column]));
    } else if (item->text() != texts[column]) {
      // Only a text that differs is written and its column measured; a message that changes just
      // the time touches one cell.
      item->setText(texts[column]);
      FitColumn(column);
    }
  }
  const bool connected = tracker.connection().state() == StationConnection::State::kConnected;
  // The loop above has created any cell that was lacking, so item() is not null here. Every state
  // other than connected, waiting included, gets the red.
  table->item(row, kConnectionColumn)
      ->setForeground(connected ? QColor(0, 110, 40) : QColor(170, 40, 20));
  // The state of the buttons depends on the tracker's open session as well as on the selection, so
  // a change in the selected row can alter them.
  if (row == SelectedRow()) {
    UpdateButtons();
  }
}

void StationListWindow::RefreshChanged() {
  std::set<int> rows;
  // The set is emptied before any row is rewritten: a row that changes meanwhile joins the next
  // batch and does not disturb the loop.
  rows.swap(changedRows_);
  for (int row : rows) {
    RefreshRow(row);
  }
}

void StationListWindow::FitColumn(int column) {
  if (column == kColumnCount - 1) {
    return;  // the last one stretches
  }
  // The column's own texts measured, as they are now: a column grows for a
  // longer text and gives the room back once it is gone ("Connexion"
  // passes through long states), never every column for each message.
  const int margin =
      2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 12;
  // The header's own width is the floor. With a margin of 16 and a hint of 70, a longest text of
  // 90 pixels gives 106; once it falls to 40, the texts need only 56 and the column returns to 70.
  int needed = table->horizontalHeader()->sectionSizeHint(column);
  for (int row = 0; row < table->rowCount(); ++row) {
    if (const QTableWidgetItem* item = table->item(row, column)) {
      needed = std::max(needed, table->fontMetrics().horizontalAdvance(item->text()) + margin);
    }
  }
  if (needed != table->columnWidth(column)) {
    table->setColumnWidth(column, needed);
  }
}

void StationListWindow::UpdateButtons() {
  const int row = SelectedRow();
  // The centre's count is checked too, because the table may still hold a row the centre has
  // already dropped; `chosen` must be tested before each at(row) below.
  const bool chosen = row >= 0 && row < centre_.count();
  editButton->setEnabled(chosen);
  // A station with an open session cannot be removed; RemoveClick() applies the same rule.
  removeButton->setEnabled(chosen && !centre_.at(row).HasOpenSession());
  reconnectButton->setEnabled(chosen);
  openSessionButton->setEnabled(chosen);
  openSessionButton->setText(chosen && centre_.at(row).HasOpenSession()
                                 ? QStringLiteral("Afficher la séance")
                                 : QStringLiteral("Ouvrir une séance…"));
}

void StationListWindow::AddClick() {
  StationEntry initial;
  // Only a proposal: with three stations it reads "Poste 4", and `check` still judges what the
  // user enters.
  initial.name = QStringLiteral("Poste %1").arg(centre_.count() + 1);
  auto* dialog = new StationDialog(
      this, QStringLiteral("Ajouter un poste"), initial,
      [this](const StationEntry& e) { return centre_.Check(e); },
      [this](const StationEntry& e) {
        centre_.Add(e);
        // Counts on Add() placing the station at the end, and on listChanged having given the
        // table its new row by then.
        SelectRow(centre_.count() - 1);
      });
  dialog->open();
}

void StationListWindow::EditClick() {
  const int row = SelectedRow();
  if (row < 0) {
    return;
  }
  // The row is captured when the dialog opens, so selecting another station later does not
  // redirect the edit. It stays a plain number, and is passed to Check() along with the entry.
  auto* dialog = new StationDialog(
      this, QStringLiteral("Modifier le poste"), centre_.at(row).entry(),
      [this, row](const StationEntry& e) { return centre_.Check(e, row); },
      [this, row](const StationEntry& e) { centre_.Edit(row, e); });
  dialog->open();
}

void StationListWindow::RemoveClick() {
  const int row = SelectedRow();
  if (row < 0 || centre_.at(row).HasOpenSession()) {
    return;
  }
  const QString name = centre_.at(row).entry().name;
  // The answer comes later, when rows may have shifted, so the station is looked up again by name
  // and not by the row seen at the click. The open session is tested again as well, since one may
  // have started while the question was on screen; if nothing matches, nothing is removed.
  AskToConfirm(this, QStringLiteral("Supprimer le poste"),
               QStringLiteral("Retirer « %1 » de la liste des postes ? Les séances passées sur "
                              "ce poste restent enregistrées.")
                   .arg(name),
               QStringLiteral("Supprimer"), [this, name] {
                 for (int i = 0; i < centre_.count(); ++i) {
                   if (centre_.at(i).entry().name == name && !centre_.at(i).HasOpenSession()) {
                     centre_.Remove(i);
                     // Leaves at once: the removal has changed the indexes the loop runs over.
                     return;
                   }
                 }
               });
}

void StationListWindow::ReconnectClick() {
  const int row = SelectedRow();
  if (row >= 0) {
    centre_.at(row).connection().Reconnect();
  }
}

void StationListWindow::OpenSessionClick() {
  const int row = SelectedRow();
  if (row < 0) {
    return;
  }
  StationTracker& tracker = centre_.at(row);
  // One button, two callbacks: an open session is shown, otherwise a new one is asked for, in step
  // with the caption UpdateButtons() chose.
  if (tracker.HasOpenSession()) {
    if (onShowSession) {
      onShowSession(tracker);
    }
  } else if (onOpenSession) {
    onOpenSession(tracker);
  }
}

}  // namespace condora::console
