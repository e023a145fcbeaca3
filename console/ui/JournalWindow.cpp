// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/JournalWindow.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

#include "console/Records.h"
#include "console/RecordsReader.h"
#include "console/report/Csv.h"
#include "console/report/JournalExport.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "widgetkit/Handlers.h"
#include "widgetkit/ScreenFit.h"

namespace condora::console {

// Shows the records' journal as a filtered table and exports it as CSV. A change in a filter field
// calls Refresh, which numbers the request, reads on the reader's thread and lets only the newest
// request's answer reach the table. An export does not take its rows from the table: it asks for a
// path, then queries the journal again with the filter as it stands at that moment. Both reads
// copy the filter first, because their work must not touch the widgets from the reader's thread.
QStringList JournalCells(const JournalRow& row) {
  const QLocale french(QLocale::French, QLocale::France);
  const JournalEntry& e = row.entry;
  QString who = row.candidate;
  if (row.erased) {
    who = QStringLiteral("(candidat effacé)");
  }
  // The order must match the column titles set in the constructor. A session id of 0 gives an
  // empty cell, while 12 gives "n° 12"; the account is shown when the entry has no examiner name.
  return {french.toString(e.at.toLocalTime(), QStringLiteral("dd/MM/yyyy HH:mm:ss")),
          JournalActionText(e.action),
          who,
          e.sessionId != 0 ? QStringLiteral("n° %1").arg(e.sessionId) : QString(),
          e.examiner.isEmpty() ? e.account : e.examiner,
          e.detail};
}

JournalWindow::JournalWindow(RecordsReader& reader, Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window), reader_(reader), platform_(platform) {
  setWindowTitle(QStringLiteral("Journal des dossiers"));
  // A replaceable member, so that ExportClick does not depend on a real dialog. On cancel `done`
  // is not called, because fileSelected is emitted only when a file is accepted.
  chooseFile = [this](std::function<void(QString)> done) {
    auto* dialog = new QFileDialog(this, QStringLiteral("Exporter le journal"),
                                   QDir::home().filePath(QStringLiteral("journal.csv")),
                                   QStringLiteral("Tableaux CSV (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, dialog,
            [done = std::move(done)](const QString& path) { done(path); });
    dialog->open();
  };

  candidate = new QLineEdit;
  candidate->setPlaceholderText(QStringLiteral("nom, prénom ou dossier"));
  examiner = new QLineEdit;
  examiner->setPlaceholderText(QStringLiteral("nom de l’examinateur"));
  const QDate today = QDate::currentDate();
  // Opened on 31 March, the window starts with 1 March to 31 March. These dates are set before the
  // signals are connected, so they start no read while the table and the status line do not exist
  // yet.
  from = new QDateEdit(today.addDays(-30));
  to = new QDateEdit(today);
  for (QDateEdit* date : {from, to}) {
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    connect(date, &QDateEdit::dateChanged, this, [this] { Refresh(); });
  }
  for (QLineEdit* text : {candidate, examiner}) {
    connect(text, &QLineEdit::textChanged, this, [this] { Refresh(); });
  }
  auto* filters = new QHBoxLayout;
  auto* left = new QFormLayout;
  left->addRow(QStringLiteral("Candidat :"), candidate);
  left->addRow(QStringLiteral("Examinateur :"), examiner);
  auto* right = new QFormLayout;
  right->addRow(QStringLiteral("Du :"), from);
  right->addRow(QStringLiteral("Au :"), to);
  filters->addLayout(left, 2);
  filters->addLayout(right, 1);

  table = new QTableWidget(0, 6);
  table->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Action"),
                                    QStringLiteral("Candidat"), QStringLiteral("Séance"),
                                    QStringLiteral("Par"), QStringLiteral("Détail")});
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  // Each column as wide as its texts, but the candidate's name, the one who
  // acted and the detail, which share the rest and go onto more lines where
  // the window is narrow (a large display scale): no column is pushed out.
  table->setWordWrap(true);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // These must come after the call for the whole header, which would otherwise overwrite them.
  for (const int column : {2, 4, 5}) {
    table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
  }
  table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  status = new QLabel;
  status->setWordWrap(true);
  exportButton = new QPushButton(QStringLiteral("Exporter (CSV)…"));
  exportButton->setToolTip(QStringLiteral("Écrit les lignes affichées dans un fichier CSV"));
  OnClick(exportButton, platform_, [this] { ExportClick(); });
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status, 1);
  bottom->addWidget(exportButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(table, 1);
  layout->addLayout(bottom);
  ResizeWithinScreen(*this, QSize(1300, 560));
  // Comes last because Refresh uses the filter fields, the status line and the export button.
  Refresh();
}

JournalFilter JournalWindow::Filter() const {
  JournalFilter filter;
  filter.candidate = candidate->text();
  filter.examiner = examiner->text();
  filter.from = from->date();
  filter.to = to->date();
  return filter;
}

void JournalWindow::Refresh() {
  // An answer is shown only if its number is still the current one. The constructor's read is 1;
  // two letters typed quickly start 2 and 3, and the answer to 2 is dropped because asked_ is
  // already 3.
  const int asked = ++asked_;
  status->setText(QStringLiteral("Lecture du journal…"));
  exportButton->setEnabled(false);
  const JournalFilter filter = Filter();
  reader_.Read(
      this,
      [filter](Records& records, QString* error) {
        std::optional<std::vector<JournalRow>> rows = records.Journal(filter, error);
        return rows.value_or(std::vector<JournalRow>{});
      },
      [this, asked](const std::vector<JournalRow>& rows) {
        if (asked == asked_) {
          Show(rows);
        }
        // Called for outdated answers too, so a test waiting on it may be woken before the newest
        // rows are shown.
        if (onSettled) {
          onSettled();
        }
      },
      [this, asked](const QString& error) {
        // Old rows would pass for the answer to the new filter, so they are removed. The export
        // button stays disabled until a later read finds rows.
        if (asked == asked_) {
          table->setRowCount(0);
          status->setText(error);
        }
        if (onSettled) {
          onSettled();
        }
      });
}

void JournalWindow::Show(const std::vector<JournalRow>& rows) {
  table->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    const QStringList cells = JournalCells(rows[size_t(r)]);
    for (int c = 0; c < cells.size(); ++c) {
      table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
  }
  status->setText(rows.empty() ? QStringLiteral("Aucune action pour ce filtre.")
                               : QStringLiteral("%1 action(s).").arg(rows.size()));
  exportButton->setEnabled(!rows.empty());
}

void JournalWindow::ExportClick() {
  chooseFile([this](QString path) {
    // "mars" becomes "mars.csv", while "mars.CSV" is kept as typed.
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
      path += QStringLiteral(".csv");
    }
    const JournalFilter filter = Filter();
    status->setText(QStringLiteral("Export du journal…"));
    reader_.Read(
        this,
        [filter, path](Records& records, QString* error) {
          // The chain below stops at the first failure: without rows no entry is recorded, and
          // without the entry no file is written. The rows are read before the entry is added, so
          // the file does not list its own export.
          std::optional<std::vector<JournalRow>> rows = records.Journal(filter, error);
          // The export is itself in the journal, before the file is written.
          return rows &&
                 records.RecordAction(
                     MakeJournalEntry(JournalAction::kJournalExported, 0, 0,
                                      QStringLiteral("%1 ligne(s)").arg(rows->size())),
                     error) &&
                 report::WritePrivateFile(path, report::JournalCsv(*rows), error);
        },
        [this, path](bool) {
          status->setText(
              QStringLiteral("Journal enregistré : %1").arg(QDir::toNativeSeparators(path)));
          if (onSettled) {
            onSettled();
          }
        },
        [this](const QString& error) {
          // The rows on screen are left as they were, since a failed export says nothing about
          // them.
          status->clear();
          platform_.dialogs().ShowError(this, error);
          if (onSettled) {
            onSettled();
          }
        });
  });
}

}  // namespace condora::console
