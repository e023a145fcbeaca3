// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/ui/PastSessionsWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "console/Records.h"
#include "console/RecordsReader.h"
#include "console/Wording.h"
#include "console/norms/History.h"
#include "console/norms/NormsNotes.h"
#include "console/report/CandidateFile.h"
#include "console/ui/DialogParts.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "widgetkit/Handlers.h"
#include "widgetkit/ScreenFit.h"

namespace condora::console {

// One search's answer, read on the reader's thread: each session with its
// candidate and levels, in the order shown.
struct PastSessionRows {
  // Holds whole records by value, so the window can fill its table on its own thread without going
  // back to the records.
  struct Row {
    Session session;
    Candidate candidate;
    SessionLevels levels;
  };
  std::vector<Row> rows;
};

namespace {

// "03/01/2027 10:12", local time, whatever the system's locale.
QString ShortMoment(const QDateTime& at) {
  const QDateTime local = at.toLocalTime();
  return DateText(local.date()) + u' ' + local.time().toString(QStringLiteral("HH:mm"));
}

// A cell that sorts by its key when it has one, else by its text as the
// system's language orders words.
class SortedItem : public QTableWidgetItem {
 public:
  SortedItem(const QString& text, QVariant key) : QTableWidgetItem(text), key_(std::move(key)) {}

  bool operator<(const QTableWidgetItem& other) const override {
    const auto* sorted = dynamic_cast<const SortedItem*>(&other);
    // Both cells need a key; if either lacks one, the text decides. Times are milliseconds since
    // 1970, too large for 32 bits, hence toLongLong.
    if (sorted != nullptr && key_.isValid() && sorted->key_.isValid()) {
      return key_.toLongLong() < sorted->key_.toLongLong();
    }
    return QString::localeAwareCompare(text(), other.text()) < 0;
  }

 private:
  QVariant key_;
};

// Runs on the reader's thread and touches no widget. It gathers the sessions of the candidates
// that match, sorts them, then looks up the levels. A candidate without a session gives no row.
PastSessionRows ReadRows(const Records& records, const QString& text) {
  std::vector<Session> sessions;
  std::map<qint64, Candidate> candidates;
  for (const Candidate& c : records.SearchCandidates(text)) {
    candidates[c.id] = c;
    for (const Session& s : records.SessionsOfCandidate(c.id)) {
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
    // Two candidates may share a surname. With ids 3 and 8 both named Durand, all the sessions of
    // 3 come before the first of 8, and the two are never mixed by date.
    if (ca.id != cb.id) return ca.id < cb.id;
    // Sessions opened at the same instant fall back on their id, so the order is the same at each
    // search although std::sort is not stable.
    return a.openedAt != b.openedAt ? a.openedAt < b.openedAt : a.id < b.id;
  });
  // Must follow the sort: the loop below pairs levels[i] with sessions[i] by position alone.
  const std::vector<SessionLevels> levels = LevelsOfSessions(records, sessions);
  PastSessionRows out;
  for (size_t i = 0; i < sessions.size(); ++i) {
    out.rows.push_back({sessions[i], candidates[sessions[i].candidateId], levels[i]});
  }
  return out;
}

// What a deletion must know first: the candidate as stored now, and whether
// a session of theirs is still open.
struct DeletionCheck {
  // Empty when the candidate has left the records since the rows were read.
  std::optional<Candidate> candidate;
  bool sessionOpen = false;
};

}  // namespace

PastSessionsWindow::PastSessionsWindow(RecordsReader& reader, Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window),
      reader_(reader),
      platform_(platform),
      dialogs_(platform.dialogs()),
      slow_(platform.CreateTimer()) {
  setWindowTitle(QStringLiteral("Séances passées"));
  search = new QLineEdit;
  search->setPlaceholderText(QStringLiteral("Rechercher un candidat (nom, prénom, dossier)"));
  connect(search, &QLineEdit::textChanged, this, [this] { Refresh(); });
  status = new QLabel;
  status->setWordWrap(true);
  table = new QTableWidget(0, 10);
  table->setHorizontalHeaderLabels({QStringLiteral("Candidat"), QStringLiteral("Dossier"),
                                    QStringLiteral("Poste"), QStringLiteral("Examinateur"),
                                    QStringLiteral("Ouverte"), QStringLiteral("Close"),
                                    TestName(TestId::kChronoscope), TestName(TestId::kVcm),
                                    TestName(TestId::kCoordination), TestName(TestId::kLahy)});
  table->setToolTip(
      QStringLiteral("Les séances de chaque candidat, de la plus ancienne à la plus récente, "
                     "avec le niveau de chaque test ; un clic sur le titre d’une colonne les "
                     "trie"));
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  // Each column as wide as its texts, but the candidate's and the
  // examiner's names, which share the rest and go onto more lines where the
  // window is narrow (a large display scale): no column is pushed out.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  table->setWordWrap(true);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // No order but the records' until a column's title is clicked; a click
  // sorts by that column, a second one the other way. (No arrow in the
  // titles: the room it takes in every column would push the last one out
  // of the window.)
  QHeaderView* titles = table->horizontalHeader();
  titles->setSectionsClickable(true);
  titles->setSortIndicatorShown(false);
  titles->setSortIndicator(-1, Qt::AscendingOrder);
  connect(titles, &QHeaderView::sectionClicked, this, [this, titles](int column) {
    const bool again = titles->sortIndicatorSection() == column;
    table->sortByColumn(column, again && titles->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder);
  });
  connect(table, &QTableWidget::cellDoubleClicked, this, [this] { ShowClick(); });

  showButton = new QPushButton(QStringLiteral("Afficher la séance"));
  deleteButton = new QPushButton(QStringLiteral("Supprimer le candidat…"));
  deleteButton->setToolTip(
      QStringLiteral("Efface le candidat et toutes ses séances, avec leurs messages"));
  candidateFileButton = new QPushButton(QStringLiteral("Dossier du candidat…"));
  candidateFileButton->setToolTip(
      QStringLiteral("Tout ce que le centre garde sur ce candidat, dans un dossier : ses "
                     "séances en CSV, leurs comptes rendus en PDF et le journal (droit "
                     "d’accès)"));
  OnClick(showButton, platform_, [this] { ShowClick(); });
  OnClick(deleteButton, platform_, [this] { DeleteCandidateClick(); });
  OnClick(candidateFileButton, platform_, [this] { CandidateFileClick(); });
  chooseFolder = [this](std::function<void(QString)> done) {
    auto* dialog = new QFileDialog(this, QStringLiteral("Dossier du candidat : où l’écrire"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, dialog,
            [done = std::move(done)](const QString& path) { done(path); });
    dialog->open();
  };

  // Said once a search has waited a while: the records are slow or cannot
  // be reached, and the window is not stuck.
  slow_->SetInterval(1000);
  slow_->SetHandler([this] {
    ++waitedS_;
    UpdateState();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(showButton);
  buttons->addWidget(candidateFileButton);
  buttons->addStretch();
  buttons->addWidget(deleteButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(search);
  layout->addWidget(status);
  layout->addWidget(table, 1);
  layout->addLayout(buttons);
  ResizeWithinScreen(*this, QSize(1200, 480));
  Refresh();
}

// Defined here because the header only declares Timer, and destroying a unique_ptr needs the
// complete type.
PastSessionsWindow::~PastSessionsWindow() = default;

// At most one search is in flight. During one, this only raises asked_, and the answer's callback
// sees that running_ is behind and starts again. Three letters typed during the first search take
// asked_ from 1 to 4 with running_ still at 1, and cost one more read instead of three.
void PastSessionsWindow::Refresh() {
  ++asked_;
  if (!searching_) {
    StartSearch();
  }
}

void PastSessionsWindow::StartSearch() {
  searching_ = true;
  running_ = asked_;
  // A search that replaces an outdated one counts from zero, so the seconds shown are its own.
  waitedS_ = 0;
  slow_->Start();
  UpdateState();
  // Copied on the window's thread, since the job below runs on the reader's and must not touch a
  // widget. A restarted search picks up the text as it stands now.
  const QString text = search->text().trimmed();
  // The window is the receiver, so no answer is delivered once it is destroyed, and the callbacks
  // can use `this`.
  reader_.Read(
      this, [text](Records& records, QString*) { return ReadRows(records, text); },
      [this](const PastSessionRows& rows) {
        if (running_ != asked_) {
          StartSearch();  // typed meanwhile: the newest wins
          return;
        }
        ShowRows(rows);
      },
      [this](const QString& error) {
        // An outdated failure is dropped like outdated rows: no box is shown and failed_ keeps its
        // value.
        if (running_ != asked_) {
          StartSearch();
          return;
        }
        SearchFailed(error);
      });
}

void PastSessionsWindow::ShowRows(const PastSessionRows& rows) {
  searching_ = false;
  failed_ = false;
  slow_->Stop();
  table->setRowCount(int(rows.rows.size()));
  for (int row = 0; row < int(rows.rows.size()); ++row) {
    const Session& s = rows.rows[size_t(row)].session;
    const Candidate& c = rows.rows[size_t(row)].candidate;
    const SessionLevels& levels = rows.rows[size_t(row)].levels;
    const auto level = [&](TestId test) {
      const QString name = LevelName(levels.levels[size_t(test)]);
      return name.isEmpty() ? QStringLiteral("—") : name;
    };
    const QString texts[] = {c.surname.toUpper() + u' ' + c.firstName,
                             c.fileNumber,
                             s.stationName,
                             s.examiner,
                             ShortMoment(s.openedAt),
                             s.open() ? QStringLiteral("en cours") : ShortMoment(s.closedAt),
                             level(TestId::kChronoscope),
                             level(TestId::kVcm),
                             level(TestId::kCoordination),
                             level(TestId::kLahy)};
    // What a click on a column's title sorts by: times and levels by their
    // value, never by their text ("02/01" after "01/12"); an open session
    // after every closed one.
    const QVariant keys[] = {
        QVariant(),
        QVariant(),
        QVariant(),
        QVariant(),
        s.openedAt.toMSecsSinceEpoch(),
        s.open() ? std::numeric_limits<qint64>::max() : s.closedAt.toMSecsSinceEpoch(),
        levels.levels[size_t(TestId::kChronoscope)],
        levels.levels[size_t(TestId::kVcm)],
        levels.levels[size_t(TestId::kCoordination)],
        levels.levels[size_t(TestId::kLahy)]};
    for (int column = 0; column < 10; ++column) {
      auto* item = new SortedItem(texts[column], keys[column]);
      item->setData(Qt::UserRole, s.id);
      item->setData(Qt::UserRole + 1, s.candidateId);
      table->setItem(row, column, item);
    }
  }
  // Sorted again as the examiner last asked, if they did.
  if (const int column = table->horizontalHeader()->sortIndicatorSection(); column >= 0) {
    table->sortByColumn(column, table->horizontalHeader()->sortIndicatorOrder());
  }
  UpdateState();
  Settled();
}

void PastSessionsWindow::SearchFailed(const QString& error) {
  searching_ = false;
  slow_->Stop();
  // Rows of an earlier search would read as this one's answer.
  table->setRowCount(0);
  // Read before it is set again. Only ShowRows clears failed_, so a box appears for the first
  // failure after a search that worked.
  const bool again = failed_;
  failed_ = true;
  UpdateState();
  // Must come after UpdateState, which finds an empty table and would write that no session was
  // found.
  status->setText(QStringLiteral("La recherche n’a pas pu être faite : %1").arg(error));
  status->setStyleSheet(QStringLiteral("color: #b00000;"));
  // One box for a failure, not one per letter typed while it lasts.
  if (!again) {
    dialogs_.ShowError(this, QStringLiteral("Les dossiers n’ont pas pu être lus : %1").arg(error));
  }
  Settled();
}

void PastSessionsWindow::UpdateState() {
  showButton->setEnabled(!busy());
  deleteButton->setEnabled(!busy());
  candidateFileButton->setEnabled(!busy());
  status->setStyleSheet(QString());
  if (deleting_) {
    status->setText(QStringLiteral("Suppression en cours…"));
  } else if (exporting_) {
    status->setText(QStringLiteral("Export du dossier du candidat…"));
  } else if (searching_ && waitedS_ * 1000 >= kSlowMs) {
    status->setText(QStringLiteral("Recherche en cours… les dossiers ne répondent pas depuis %1 s.")
                        .arg(waitedS_));
    status->setStyleSheet(QStringLiteral("color: #b00000;"));
  } else if (searching_) {
    status->setText(QStringLiteral("Recherche en cours…"));
  } else {
    const int count = table->rowCount();
    status->setText(count == 0   ? QStringLiteral("Aucune séance trouvée.")
                    : count == 1 ? QStringLiteral("1 séance.")
                                 : QStringLiteral("%1 séances.").arg(count));
  }
}

void PastSessionsWindow::Settled() {
  if (onSettled) {
    onSettled();
  }
}

qint64 PastSessionsWindow::SelectedSession() const {
  const QList<QTableWidgetItem*> items = table->selectedItems();
  // 0 stands for no selection, and ShowClick relies on it.
  return items.isEmpty() ? 0 : items.front()->data(Qt::UserRole).toLongLong();
}

void PastSessionsWindow::ShowClick() {
  const qint64 id = SelectedSession();
  // The button is off while busy, but a double-click on a row still arrives here, so busy() is
  // tested again.
  if (id != 0 && !busy() && onShowSession) {
    onShowSession(id);
  }
}

void PastSessionsWindow::DeleteCandidateClick() {
  const QList<QTableWidgetItem*> items = table->selectedItems();
  if (items.isEmpty() || busy()) {
    return;
  }
  const qint64 candidateId = items.front()->data(Qt::UserRole + 1).toLongLong();
  deleting_ = true;
  UpdateState();
  // Asked of the records as they are now, not of the rows on screen.
  reader_.Read(
      this,
      [candidateId](Records& records, QString*) {
        DeletionCheck check;
        check.candidate = records.FindCandidate(candidateId);
        for (const Session& s : records.SessionsOfCandidate(candidateId)) {
          check.sessionOpen = check.sessionOpen || s.open();
        }
        return check;
      },
      [this, candidateId](const DeletionCheck& check) {
        deleting_ = false;
        UpdateState();
        if (!check.candidate) {
          dialogs_.ShowMessage(this, QStringLiteral("Ce candidat n’est plus dans les dossiers."));
          Refresh();
        } else if (check.sessionOpen) {
          dialogs_.ShowMessage(
              this,
              QStringLiteral("Une séance de ce candidat est en cours : clôturez-la d’abord."));
        } else {
          const Candidate& c = *check.candidate;
          AskToConfirm(this, QStringLiteral("Supprimer le candidat"),
                       QStringLiteral("Effacer définitivement %1 %2 (dossier %3), toutes ses "
                                      "séances, leurs messages et leurs comptes rendus ? "
                                      "Le journal gardera l’action, sans son nom.")
                           .arg(c.surname.toUpper(), c.firstName, c.fileNumber),
                       QStringLiteral("Supprimer"), [this, candidateId] { Delete(candidateId); });
        }
        Settled();
      },
      [this](const QString& error) {
        deleting_ = false;
        UpdateState();
        dialogs_.ShowError(this,
                           QStringLiteral("Les dossiers n’ont pas pu être lus : %1").arg(error));
        Settled();
      });
}

void PastSessionsWindow::CandidateFileClick() {
  const QList<QTableWidgetItem*> items = table->selectedItems();
  if (items.isEmpty() || busy()) {
    return;
  }
  const qint64 candidateId = items.front()->data(Qt::UserRole + 1).toLongLong();
  chooseFolder([this, candidateId](const QString& folder) {
    if (busy()) {
      return;
    }
    exporting_ = true;
    UpdateState();
    // The records read and the tables written on the reader's thread; the
    // reports drawn here, where the charts are.
    reader_.Read(
        this,
        [candidateId, folder](Records& records, QString* error) {
          std::optional<report::CandidateFile> file =
              report::StartCandidateFile(records, candidateId, folder, error);
          return file ? std::move(*file) : report::CandidateFile();
        },
        [this, folder](report::CandidateFile file) {
          exporting_ = false;
          QString error;
          if (report::FinishCandidateFile(std::move(file), currentCentre(), &error)) {
            UpdateState();
            status->setText(QStringLiteral("Dossier du candidat enregistré : %1")
                                .arg(QDir::toNativeSeparators(folder)));
          } else {
            UpdateState();
            dialogs_.ShowError(this, error);
          }
          Settled();
        },
        [this](const QString& error) {
          exporting_ = false;
          UpdateState();
          dialogs_.ShowError(this, error);
          Settled();
        });
  });
}

void PastSessionsWindow::Delete(qint64 candidateId) {
  if (deleting_) {
    return;
  }
  deleting_ = true;
  UpdateState();
  reader_.Read(
      this,
      [candidateId](Records& records, QString* error) {
        // Gone from the rows; then from the files' free space, which may
        // have to wait for another connection to let go.
        QString traces;
        if (records.DeleteCandidate(candidateId, error) && !records.EraseFreedTraces(&traces)) {
          return traces;
        }
        return QString();
      },
      [this, candidateId](const QString& traces) {
        deleting_ = false;
        if (!traces.isEmpty()) {
          dialogs_.ShowMessage(this, QStringLiteral("Le candidat est effacé. ") + traces);
        }
        if (onCandidateDeleted) {
          onCandidateDeleted(candidateId);
        }
        Refresh();
      },
      [this](const QString& error) {
        deleting_ = false;
        UpdateState();
        dialogs_.ShowError(this, error);
        Settled();
      });
}

}  // namespace condora::console
