// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/SessionReportPanel.h"

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "console/Records.h"
#include "console/Wording.h"
#include "console/report/Csv.h"
#include "console/report/OnsetTiming.h"
#include "console/report/ReportCharts.h"
#include "console/report/ReportPrinter.h"
#include "console/report/SessionSource.h"
#include "platform/Platform.h"
#include "widgetkit/Handlers.h"

namespace condora::report {

namespace {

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

SessionReportPanel::SessionReportPanel(Platform& platform, console::Records& records,
                                       qint64 sessionId, QWidget* parent)
    : QWidget(parent), platform_(platform), records_(records), sessionId_(sessionId) {
  chooseFile = [this](const QString& caption, const QString& suggested, const QString& filter,
                      std::function<void(QString)> done) {
    OpenFileDialog(this, caption, suggested, filter, std::move(done));
  };
  Reload();

  // As tall as its plots: the window scrolls, the panel does not swell.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  setMaximumHeight(380);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* plots = new QVBoxLayout;
  timing = new QLabel;
  timing->setWordWrap(true);
  timing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  plots->addWidget(timing);
  auto* charts = new QHBoxLayout;
  const bool chrono = data_ && data_->chronoscope && !data_->chronoscope->steps.empty();
  const bool voiture = data_ && data_->voiture && !data_->voiture->seconds.empty();
  charts->addWidget(ChartOrNote(
      chrono ? MakeChronoscopeChart(*data_->chronoscope, ChartMedium::kScreen) : nullptr,
      QStringLiteral("Chronoscope : ") + console::kNotTaken.toLower() +
          QStringLiteral(", pas de tracé.")));
  charts->addWidget(
      ChartOrNote(voiture ? MakeVoitureChart(*data_->voiture, ChartMedium::kScreen) : nullptr,
                  QStringLiteral("Coordination : ") + console::kNotTaken.toLower() +
                      QStringLiteral(", pas de tracé.")));
  plots->addLayout(charts, 1);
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
  candidateButton = new QPushButton(QStringLiteral("Données du candidat (CSV)"));
  candidateButton->setToolTip(
      QStringLiteral("Tout ce que la console garde sur ce candidat, dans un dossier : un "
                     "tableau CSV par fichier (droit d’accès)."));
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
  connect(addition, &QPlainTextEdit::textChanged, this, [this] {
    if (addition->toPlainText().size() > kRemarksMaxLength) {
      QTextCursor cursor = addition->textCursor();
      addition->setPlainText(addition->toPlainText().left(kRemarksMaxLength));
      cursor.setPosition(kRemarksMaxLength);
      addition->setTextCursor(cursor);
    }
  });
  ShowRemarks();

  if (data_ && data_->chronoscope) {
    const TimingNote note = CheckOnsets(data_->chronoscope->progress);
    timing->setText(QStringLiteral("Chronoscope : ") + note.Text());
    timing->setStyleSheet(note.warn() ? QStringLiteral("color: #b00000; font-weight: bold;")
                                      : QString());
  } else {
    timing->hide();
  }
  const bool ready = data_.has_value();
  for (QPushButton* b : {saveRemarks, printButton, pdfButton, candidateButton}) {
    b->setEnabled(ready);
  }
}

void SessionReportPanel::ShowRemarks() {
  if (!data_) {
    return;
  }
  QString text = data_->remarks;
  for (const RemarkAddition& added : data_->remarkAdditions) {
    const QDateTime local = added.at.toLocalTime();
    text += QStringLiteral("\n\nAjout du %1 à %2 :\n")
                .arg(QLocale().toString(local.date(), QLocale::ShortFormat),
                     QLocale().toString(local.time(), QLocale::ShortFormat)) +
            added.text;
  }
  remarks->setPlainText(text.trimmed());
}

SessionData SessionReportPanel::Printed() const {
  SessionData printed = *data_;
  UseCentreWhenNone(printed, currentCentre());
  printed.printedAt = now();
  return printed;
}

bool SessionReportPanel::Reload() {
  QString error;
  data_ = LoadSession(records_, sessionId_, &error);
  if (!data_) {
    platform_.dialogs().ShowError(this, error);
    return false;
  }
  data_->notes = notes_;
  return true;
}

void SessionReportPanel::ExpectNotes() {
  if (notes_) {
    return;
  }
  printButton->setEnabled(false);
  pdfButton->setEnabled(false);
  status->setText(QStringLiteral("Calcul des normes locales et de l’historique…"));
}

void SessionReportPanel::SetNotes(const std::array<TestNotes, 4>& notes) {
  notes_ = notes;
  if (data_) {
    data_->notes = notes_;
  }
  printButton->setEnabled(true);
  pdfButton->setEnabled(true);
  status->clear();
}

QString SessionReportPanel::SuggestedName(const QString& what, const QString& extension) const {
  // The file number is the centre's own text: only its plain characters go
  // into a file name.
  QString file = data_ ? data_->candidate.fileNumber : QString();
  file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
  QString name = QStringLiteral("%1-%2-seance-%3").arg(what, file).arg(sessionId_);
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
  QString error;
  if (!records_.AddRemark(sessionId_, now(), text, &error)) {
    platform_.dialogs().ShowError(this, error);
    return;
  }
  if (Reload()) {
    addition->clear();
    ShowRemarks();
    status->setText(QStringLiteral("Observation ajoutée, datée d’aujourd’hui."));
  }
}

void SessionReportPanel::ExportPdf() {
  if (!data_) {
    return;
  }
  chooseFile(QStringLiteral("Exporter le rapport en PDF"),
             SuggestedName(QStringLiteral("rapport"), QStringLiteral("pdf")),
             QStringLiteral("Documents PDF (*.pdf)"), [this](QString path) {
               if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
                 path += QStringLiteral(".pdf");
               }
               QString error;
               if (!WriteReportPdf(Printed(), path, &error)) {
                 platform_.dialogs().ShowError(this, error);
                 return;
               }
               status->setText(
                   QStringLiteral("Rapport enregistré : %1").arg(QDir::toNativeSeparators(path)));
             });
}

void SessionReportPanel::Print() {
  if (!data_) {
    return;
  }
  PrintReport(this, Printed(), [this](bool printed) {
    status->setText(printed ? QStringLiteral("Rapport envoyé à l’imprimante.")
                            : QStringLiteral("Impression annulée."));
  });
}

void SessionReportPanel::ExportCandidate() {
  if (!data_) {
    return;
  }
  chooseFile(QStringLiteral("Exporter les données du candidat dans un dossier"),
             SuggestedName(QStringLiteral("candidat"), QString()), QStringLiteral("Dossiers (*)"),
             [this](const QString& path) {
               const std::optional<console::Session> session = records_.FindSession(sessionId_);
               const std::optional<console::Candidate> candidate =
                   session ? records_.FindCandidate(session->candidateId) : std::nullopt;
               if (!candidate) {
                 platform_.dialogs().ShowError(
                     this, QStringLiteral("Ce candidat n’est plus dans les dossiers."));
                 return;
               }
               QString error;
               if (!WriteCandidateExport(path, MakeCandidateInfo(*candidate),
                                         LoadCandidateSessions(records_, candidate->id), &error)) {
                 platform_.dialogs().ShowError(this, error);
                 return;
               }
               status->setText(QStringLiteral("Données du candidat enregistrées : %1")
                                   .arg(QDir::toNativeSeparators(path)));
             });
}

}  // namespace condora::report
