// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/SessionReportPanel.h"

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "console/Records.h"
#include "console/RecordsReader.h"
#include "console/Wording.h"
#include "console/report/CandidateFile.h"
#include "console/report/Csv.h"
#include "console/report/OnsetTiming.h"
#include "console/report/ReportCharts.h"
#include "console/report/ReportPrinter.h"
#include "console/report/ReportSnapshot.h"
#include "console/report/SessionSource.h"
#include "platform/Platform.h"
#include "widgetkit/Handlers.h"

namespace condora::report {

namespace {

// Gives back a widget without a parent, for the caller to put in a layout. A null chart becomes a
// grey note with the text `none`; otherwise release() passes the chart to the view, which owns it
// from then on.
QWidget* ChartOrNote(std::unique_ptr<QChart> chart, const QString& none) {
  if (!chart) {
    auto* label = new QLabel(none);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #666;"));
    return label;
  }
  auto* view = new QChartView(chart.release());
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(420, 250);
  view->setMaximumHeight(300);
  return view;
}

// Returns at once: open() does not block, and `done` runs later, when a file has been picked. A
// cancelled dialog emits no fileSelected, so `done` is not called and nothing that depends on it
// happens. The dialog deletes itself on closing.
void OpenFileDialog(QWidget* parent, const QString& caption, const QString& suggested,
                    const QString& filter, std::function<void(QString)> done) {
  auto* dialog = new QFileDialog(parent, caption, suggested, filter);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [done = std::move(done)](const QString& path) { done(path); });
  dialog->open();
}

}  // namespace

SessionReportPanel::SessionReportPanel(Platform& platform, console::RecordsReader& reader,
                                       qint64 sessionId, QWidget* parent)
    : QWidget(parent), platform_(platform), reader_(reader), sessionId_(sessionId) {
  // The exports ask for a path through this member and not through OpenFileDialog itself, so
  // whatever is assigned to it must call `done` with the path, or not at all when the user gives
  // up.
  chooseFile = [this](const QString& caption, const QString& suggested, const QString& filter,
                      std::function<void(QString)> done) {
    OpenFileDialog(this, caption, suggested, filter, std::move(done));
  };

  // As tall as its plots: the window scrolls, the panel does not swell.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  setMaximumHeight(380);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* plots = new QVBoxLayout;
  timing = new QLabel;
  timing->setWordWrap(true);
  timing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // Stays hidden until ShowCharts has a chronoscope run to judge.
  timing->hide();
  plots->addWidget(timing);
  // Left empty here; the first Loaded fills it through ShowCharts.
  charts_ = new QHBoxLayout;
  plots->addLayout(charts_, 1);
  layout->addLayout(plots, 3);

  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(QStringLiteral("Observations de l’examinateur :")));
  remarks = new QPlainTextEdit;
  remarks->setReadOnly(true);
  remarks->setMinimumWidth(240);
  side->addWidget(remarks, 1);
  addition = new QPlainTextEdit;
  addition->setPlaceholderText(
      QStringLiteral("Observation à ajouter : elle sera datée, les précédentes restent telles "
                     "quelles."));
  addition->setMaximumHeight(addition->fontMetrics().lineSpacing() * 4);
  side->addWidget(addition);
  saveRemarks = new QPushButton(QStringLiteral("Ajouter l’observation"));
  printButton = new QPushButton(QStringLiteral("Imprimer"));
  pdfButton = new QPushButton(QStringLiteral("Exporter en PDF"));
  candidateButton = new QPushButton(QStringLiteral("Dossier du candidat…"));
  candidateButton->setToolTip(
      QStringLiteral("Tout ce que le centre garde sur ce candidat, dans un dossier : ses "
                     "séances en CSV, leurs comptes rendus en PDF et le journal (droit "
                     "d’accès)."));
  for (QPushButton* b : {saveRemarks, printButton, pdfButton, candidateButton}) {
    side->addWidget(b);
  }
  status = new QLabel;
  status->setWordWrap(true);
  side->addWidget(status);
  layout->addLayout(side, 1);

  OnClick(saveRemarks, platform_, [this] { SaveRemarks(); });
  OnClick(printButton, platform_, [this] { Print(); });
  OnClick(pdfButton, platform_, [this] { ExportPdf(); });
  OnClick(candidateButton, platform_, [this] { ExportCandidate(); });
  // Cuts an overlong text, typed or pasted, to the limit. setPlainText emits textChanged again,
  // but the text then has exactly kRemarksMaxLength characters and the inner call does nothing. It
  // also sends the cursor back to the start, so the cursor is put at the end of what was kept.
  connect(addition, &QPlainTextEdit::textChanged, this, [this] {
    if (addition->toPlainText().size() > kRemarksMaxLength) {
      QTextCursor cursor = addition->textCursor();
      addition->setPlainText(addition->toPlainText().left(kRemarksMaxLength));
      cursor.setPosition(kRemarksMaxLength);
      addition->setTextCursor(cursor);
    }
  });
  // Comes last because Load writes to `status` and sets the buttons, which must exist by then.
  Load();
}

// Reads the session and its stored report in one pass. The reading function captures the id by
// value and touches no member of the panel; the members change in the two callbacks. Both
// callbacks lower busy_, which was raised here, or the buttons would stay disabled.
void SessionReportPanel::Load() {
  ++busy_;
  status->setText(QStringLiteral("Chargement du dossier…"));
  UpdateButtons();
  const qint64 id = sessionId_;
  reader_.Read(
      this,
      [id](const console::Records& records, QString* error) {
        // Without session data the default Read goes back, and `error` carries the reason.
        Read read;
        std::optional<SessionData> data = LoadSession(records, id, error);
        if (data) {
          read.data = std::move(*data);
          read.stored = records.FindStoredReport(id);
        }
        return read;
      },
      [this](Read read) {
        --busy_;
        status->clear();
        // Set before Loaded, which calls KeepReport: with stored_ still empty, that would make a
        // second report for a session that already has one.
        stored_ = std::move(read.stored);
        Loaded(std::move(read.data));
      },
      [this](const QString& error) {
        --busy_;
        status->setText(QStringLiteral("Le dossier n’a pas pu être lu."));
        // data_ is still empty after a failed first load, so this leaves all the buttons disabled.
        UpdateButtons();
        platform_.dialogs().ShowError(this, error);
      });
}

// Takes in freshly read data, at the first load and again after each added remark. Charts and the
// keeping of the report belong to the first time alone.
void SessionReportPanel::Loaded(SessionData data) {
  // Must be asked before data_ is assigned on the next line.
  const bool first = !data_.has_value();
  data_ = std::move(data);
  // The notes come through SetNotes, not with this reading, so they are put back each time data_
  // is replaced.
  data_->notes = notes_;
  if (first) {
    ShowCharts();
  }
  ShowRemarks();
  // The status is tested for emptiness so that the message SaveRemarks has just set is not
  // overwritten.
  if (notesExpected_ && !notes_ && status->text().isEmpty()) {
    status->setText(QStringLiteral("Calcul des normes locales et de l’historique…"));
  }
  UpdateButtons();
  if (first) {
    KeepReport();
  }
}

// Stores a closed session's report if none is stored yet, then runs `then`. When there is nothing
// to store (session open, notes still expected, or report already kept) `then` runs at once, so it
// must not assume that stored_ is set. It is dropped when a keeping is already under way or when
// this one fails.
void SessionReportPanel::KeepReport(std::function<void()> then) {
  const bool ready = data_ && data_->closed() && (!notesExpected_ || notes_);
  if (!ready || stored_) {
    if (then) {
      then();
    }
    return;
  }
  if (keeping_) {
    return;  // the one under way runs on; a print asked meanwhile is asked again
  }
  // busy_ counts every kind of work; this flag marks the keeping itself, so that Loaded, SetNotes
  // and a click on print cannot start it twice.
  keeping_ = true;
  ++busy_;
  UpdateButtons();
  // Made here from the panel's current data and passed by value: what happens to data_ while the
  // write runs does not change the stored report.
  const console::StoredReport made = MakeStoredReport(Printed(), now());
  const qint64 id = sessionId_;
  // Kept once: a report another console kept first is the one read back.
  reader_.Read(
      this,
      [made, id](console::Records& records, QString* error) {
        if (!records.StoreReport(made, error)) {
          return std::optional<console::StoredReport>();
        }
        return records.FindStoredReport(id);
      },
      [this, then = std::move(then)](std::optional<console::StoredReport> stored) {
        --busy_;
        keeping_ = false;
        // What was read back replaces the local copy, so the panel prints what the records hold,
        // even if that is not the report made above.
        stored_ = std::move(stored);
        UpdateButtons();
        if (then) {
          then();
        }
      },
      [this](const QString& error) {
        // With keeping_ down and stored_ still empty, the next print or export tries again.
        --busy_;
        keeping_ = false;
        UpdateButtons();
        platform_.dialogs().ShowError(this, error);
      });
}

// Chooses what goes on paper. An open session gives its current data, with both flags false; a
// closed one gives its stored report through ClosedReportToPrint. On failure the message has
// already been shown, so callers just return on an empty result. data_ must be set.
std::optional<SessionData> SessionReportPanel::ToPrint(bool* original, bool* asStored) {
  *original = false;
  *asStored = false;
  if (!data_->closed()) {
    return Printed();
  }
  // Reached, for instance, when KeepReport let a closed session through because its notes were
  // still expected. Printing today's figures instead would give out a report that was not kept.
  if (!stored_) {
    platform_.dialogs().ShowError(
        this, QStringLiteral("Le rapport de cette séance n’a pas encore été gardé dans les "
                             "dossiers : réessayez dans un instant."));
    return std::nullopt;
  }
  QString error;
  // Printed() stands for today's data here: it supplies the remarks added since and the
  // differences a duplicate mentions.
  std::optional<ClosedReport> closed = ClosedReportToPrint(*stored_, Printed(), now(), &error);
  if (!closed) {
    platform_.dialogs().ShowError(this, error);
    return std::nullopt;
  }
  *original = closed->original;
  *asStored = closed->asStored;
  return std::move(closed->data);
}

// The original has been given out: every print after it is a duplicate.
void SessionReportPanel::NoteIssued() {
  // One time serves the panel and the records. The panel's copy is marked at once, so a second
  // print asked before the write ends is already a duplicate. If the write fails the message is
  // shown and the panel's mark stays. Callers make sure that stored_ is set.
  const QDateTime at = now();
  stored_->issuedAt = at;
  const qint64 id = sessionId_;
  reader_.Read(
      this,
      [id, at](console::Records& records, QString* error) {
        return records.MarkReportIssued(id, at, error);
      },
      [](bool) {}, [this](const QString& error) { platform_.dialogs().ShowError(this, error); });
}

// The plots and the timing note: a closed session's raw log no longer
// changes, so they are drawn once.
void SessionReportPanel::ShowCharts() {
  // A run that exists but has no steps, or no seconds, has nothing to plot and gets the note as
  // well.
  const bool chrono = data_->chronoscope && !data_->chronoscope->steps.empty();
  const bool voiture = data_->voiture && !data_->voiture->seconds.empty();
  charts_->addWidget(ChartOrNote(
      chrono ? MakeChronoscopeChart(*data_->chronoscope, ChartMedium::kScreen) : nullptr,
      QStringLiteral("Chronoscope : ") + console::kNotTaken.toLower() +
          QStringLiteral(", pas de tracé.")));
  charts_->addWidget(
      ChartOrNote(voiture ? MakeVoitureChart(*data_->voiture, ChartMedium::kScreen) : nullptr,
                  QStringLiteral("Coordination : ") + console::kNotTaken.toLower() +
                      QStringLiteral(", pas de tracé.")));
  // Depends on the run alone, not on its steps: the timing is judged from the progress times, and
  // shown in bold red when the note warns.
  if (data_->chronoscope) {
    const TimingNote note = CheckOnsets(data_->chronoscope->progress);
    timing->setText(QStringLiteral("Chronoscope : ") + note.Text());
    timing->setStyleSheet(note.warn() ? QStringLiteral("color: #b00000; font-weight: bold;")
                                      : QString());
    timing->show();
  }
}

// Has to be called after each change of busy_, data_, notes_ or notesExpected_, since nothing else
// refreshes the buttons. Adding a remark and exporting the candidate need the data alone; printing
// also waits for notes that were announced, so that no report goes out without them.
void SessionReportPanel::UpdateButtons() {
  const bool ready = data_.has_value() && !busy();
  saveRemarks->setEnabled(ready);
  candidateButton->setEnabled(ready);
  const bool printable = ready && (!notesExpected_ || notes_.has_value());
  printButton->setEnabled(printable);
  pdfButton->setEnabled(printable);
}

void SessionReportPanel::ShowRemarks() {
  if (!data_) {
    return;
  }
  // The remarks made during the session come first, then the additions in their stored order, each
  // under its date.
  QString text = data_->remarks;
  for (const RemarkAddition& added : data_->remarkAdditions) {
    text += QStringLiteral("\n\nAjout du %1 :\n").arg(console::DateTimeText(added.at)) + added.text;
  }
  // With no initial remarks the text would begin with the blank lines of the first addition;
  // trimming removes them.
  remarks->setPlainText(text.trimmed());
}

// Works on a copy, so the centre filled in and the print time do not reach data_. Each call stamps
// its own time. data_ must be set: it is dereferenced unchecked.
SessionData SessionReportPanel::Printed() const {
  SessionData printed = *data_;
  UseCentreWhenNone(printed, currentCentre());
  printed.printedAt = now();
  return printed;
}

// Announces that SetNotes will follow, which holds back printing and the keeping of the report.
// Call it before the first load ends: a closed session loaded with no notes expected has its
// report kept straight away, without them.
void SessionReportPanel::ExpectNotes() {
  if (notes_) {
    return;
  }
  notesExpected_ = true;
  // While busy, the message of the work under way stays; Loaded puts this one up later if the
  // notes are still awaited.
  if (!busy()) {
    status->setText(QStringLiteral("Calcul des normes locales et de l’historique…"));
  }
  UpdateButtons();
}

// May come before or after the load. Before it, the notes wait in notes_ until Loaded attaches
// them; after it, they go straight into data_. Both paths end in KeepReport, so the report is kept
// by whichever comes last.
void SessionReportPanel::SetNotes(const std::array<TestNotes, 4>& notes) {
  notes_ = notes;
  if (data_) {
    data_->notes = notes_;
  }
  if (!busy()) {
    status->clear();
  }
  UpdateButtons();
  KeepReport();
}

QString SessionReportPanel::SuggestedName(const QString& what, const QString& extension) const {
  // The file number is the centre's own text: only its plain characters go
  // into a file name.
  QString file = data_ ? data_->candidate.fileNumber : QString();
  // A whole run of other characters becomes one underscore: "12 / 34" gives "12_34". This also
  // removes slashes, which would otherwise act as folders in the path.
  file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
  // With file number PSY-2026-0815 and session 42, an exported report is proposed as
  // "rapport-PSY-2026-0815-seance-42.pdf".
  QString name = QStringLiteral("%1-%2-seance-%3").arg(what, file).arg(sessionId_);
  // An empty extension is for the candidate's export, whose target is a folder.
  if (!extension.isEmpty()) {
    name += QLatin1Char('.') + extension;
  }
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(name);
}

void SessionReportPanel::SaveRemarks() {
  const QString text = addition->toPlainText().trimmed();
  if (text.isEmpty()) {
    status->setText(QStringLiteral("Écrivez d’abord l’observation à ajouter."));
    return;
  }
  if (busy()) {
    return;
  }
  ++busy_;
  status->setText(QStringLiteral("Enregistrement de l’observation…"));
  UpdateButtons();
  const qint64 id = sessionId_;
  // The remark is dated at the click, not when the reader gets round to writing it.
  const QDateTime at = now();
  // Added and read back in one go, on the reader's connection.
  reader_.Read(
      this,
      [id, at, text](console::Records& records, QString* error) {
        // The empty SessionData is just a value to return; `error` tells why the remark was not
        // added.
        if (!records.AddRemark(id, at, text, error)) {
          return SessionData();
        }
        std::optional<SessionData> data = LoadSession(records, id, error);
        return data ? std::move(*data) : SessionData();
      },
      [this](SessionData data) {
        --busy_;
        // Cleared on success alone: after a failure the examiner's text is still there to send
        // again.
        addition->clear();
        // Set before Loaded, which leaves a status that is not empty as it is.
        status->setText(QStringLiteral("Observation ajoutée, datée d’aujourd’hui."));
        Loaded(std::move(data));
      },
      [this](const QString& error) {
        --busy_;
        status->clear();
        UpdateButtons();
        platform_.dialogs().ShowError(this, error);
      });
}

void SessionReportPanel::ExportPdf() {
  if (!data_) {
    return;
  }
  // The steps follow one another through callbacks: keep the report, ask for a path, then decide
  // what to write. Cancelling the dialog ends the chain with nothing written, marked or
  // journalled.
  KeepReport([this] {
    chooseFile(QStringLiteral("Exporter le rapport en PDF"),
               SuggestedName(QStringLiteral("rapport"), QStringLiteral("pdf")),
               QStringLiteral("Documents PDF (*.pdf)"), [this](QString path) {
                 // "rapport" becomes "rapport.pdf", while "rapport.PDF" is left as it is.
                 if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
                   path += QStringLiteral(".pdf");
                 }
                 bool original = false;
                 bool asStored = false;
                 // Asked once the path is known, so the print time and the choice between original
                 // and duplicate are those of the writing, not of the click.
                 const std::optional<SessionData> printed = ToPrint(&original, &asStored);
                 if (!printed) {
                   return;
                 }
                 QString error;
                 // The original, with nothing added since, is the very PDF
                 // kept at the close.
                 const bool written = asStored ? WritePrivateFile(path, stored_->pdf, &error)
                                               : WriteReportPdf(*printed, path, &error);
                 // Leaves before NoteIssued: a file that could not be written does not use up the
                 // original.
                 if (!written) {
                   platform_.dialogs().ShowError(this, error);
                   return;
                 }
                 // ToPrint sets `original` only after finding stored_, which NoteIssued needs.
                 if (original) {
                   NoteIssued();
                 }
                 // A closed session's report given again is a duplicate.
                 Journal(original || !stored_ ? console::JournalAction::kReportSavedPdf
                                              : console::JournalAction::kReportReprinted);
                 status->setText(
                     QStringLiteral("Rapport enregistré : %1").arg(QDir::toNativeSeparators(path)));
               });
  });
}

void SessionReportPanel::Print() {
  if (!data_) {
    return;
  }
  // Same chain as ExportPdf, but the page is drawn from the data even when the stored PDF would
  // do.
  KeepReport([this] {
    bool original = false;
    bool asStored = false;
    const std::optional<SessionData> printed = ToPrint(&original, &asStored);
    if (!printed) {
      return;
    }
    // The outcome arrives in a callback, and the original counts as given out only if `done` is
    // true; a cancelled print leaves it the original for the next time.
    PrintReport(this, *printed, [this, original](bool done, const QString& error) {
      if (!error.isEmpty()) {
        platform_.dialogs().ShowError(this, error);
      }
      if (done && original && stored_) {
        NoteIssued();
      }
      if (done) {
        // No stored report here means an open session, whose prints are journalled as plain prints
        // however often they are repeated.
        Journal(original || !stored_ ? console::JournalAction::kReportPrinted
                                     : console::JournalAction::kReportReprinted);
      }
      // Three outcomes: sent, cancelled (not done, no error) and failed (not done, with an error
      // already shown).
      status->setText(done              ? QStringLiteral("Rapport envoyé à l’imprimante.")
                      : error.isEmpty() ? QStringLiteral("Impression annulée.")
                                        : QStringLiteral("Rapport non imprimé."));
    });
  });
}

// Called after the report has gone out, so a failure to journal is shown but undoes nothing.
void SessionReportPanel::Journal(console::JournalAction action) {
  reader_.RecordAction(
      this, console::MakeJournalEntry(action, 0, sessionId_),
      [this](const QString& error) { platform_.dialogs().ShowError(this, error); });
}

void SessionReportPanel::ExportCandidate() {
  if (!data_) {
    return;
  }
  chooseFile(QStringLiteral("Exporter le dossier du candidat dans un dossier"),
             SuggestedName(QStringLiteral("candidat"), QString()), QStringLiteral("Dossiers (*)"),
             [this](const QString& path) {
               // Checked again here, because the dialog does not block and other work may have
               // started while it was open.
               if (busy()) {
                 return;
               }
               ++busy_;
               status->setText(QStringLiteral("Export du dossier du candidat…"));
               UpdateButtons();
               const qint64 id = sessionId_;
               // Read and written off the window's thread: every session of
               // the candidate is read again from its raw log. Its reports
               // are drawn here, where the charts are.
               reader_.Read(
                   this,
                   [id, path](console::Records& records, QString* error) {
                     // The panel knows just its session; the candidate is found through it.
                     const std::optional<console::Session> session = records.FindSession(id);
                     std::optional<CandidateFile> file =
                         session ? StartCandidateFile(records, session->candidateId, path, error)
                                 : std::nullopt;
                     // A session that is no longer found may come without a message of its own;
                     // this supplies one and keeps a message already set by the lookup.
                     if (!session && error->isEmpty()) {
                       *error = QStringLiteral("Cette séance n’est plus dans les dossiers.");
                     }
                     return file ? std::move(*file) : CandidateFile();
                   },
                   [this, path](CandidateFile file) {
                     --busy_;
                     UpdateButtons();
                     QString error;
                     // Second half of the export, run in the window's callback: it completes what
                     // StartCandidateFile began. If it fails, the status is cleared so that it
                     // does not go on announcing an export.
                     if (!FinishCandidateFile(std::move(file), currentCentre(), &error)) {
                       status->clear();
                       platform_.dialogs().ShowError(this, error);
                       return;
                     }
                     status->setText(QStringLiteral("Dossier du candidat enregistré : %1")
                                         .arg(QDir::toNativeSeparators(path)));
                   },
                   [this](const QString& error) {
                     --busy_;
                     status->clear();
                     UpdateButtons();
                     platform_.dialogs().ShowError(this, error);
                   });
             });
}

}  // namespace condora::report
