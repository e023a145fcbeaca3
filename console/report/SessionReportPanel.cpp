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
#include "console/report/Csv.h"
#include "console/report/OnsetTiming.h"
#include "console/report/ReportCharts.h"
#include "console/report/ReportPrinter.h"
#include "console/report/SessionSource.h"
#include "platform/Platform.h"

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
  view->setMinimumSize(360, 230);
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

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* plots = new QVBoxLayout;
  timing = new QLabel;
  timing->setWordWrap(true);
  plots->addWidget(timing);
  auto* charts = new QHBoxLayout;
  const bool chrono = data_ && data_->chronoscope && !data_->chronoscope->steps.empty();
  const bool voiture = data_ && data_->voiture && !data_->voiture->seconds.empty();
  charts->addWidget(ChartOrNote(
      chrono ? MakeChronoscopeChart(*data_->chronoscope, ChartMedium::kScreen) : nullptr,
      QStringLiteral("Chronoscope non passé : pas de tracé.")));
  charts->addWidget(
      ChartOrNote(voiture ? MakeVoitureChart(*data_->voiture, ChartMedium::kScreen) : nullptr,
                  QStringLiteral("Voiture non passée : pas de tracé.")));
  plots->addLayout(charts, 1);
  layout->addLayout(plots, 3);

  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel(QStringLiteral("Observations de l’examinateur :")));
  remarks = new QPlainTextEdit;
  remarks->setPlaceholderText(QStringLiteral("Remarques portées sur le rapport"));
  remarks->setPlainText(data_ ? data_->remarks : QString());
  remarks->setMinimumWidth(240);
  side->addWidget(remarks, 1);
  saveRemarks = new QPushButton(QStringLiteral("Enregistrer les observations"));
  printButton = new QPushButton(QStringLiteral("Imprimer"));
  pdfButton = new QPushButton(QStringLiteral("Exporter en PDF"));
  candidateButton = new QPushButton(QStringLiteral("Données du candidat (CSV)"));
  candidateButton->setToolTip(
      QStringLiteral("Tout ce que la console garde sur ce candidat, en un fichier (droit "
                     "d’accès)."));
  for (QPushButton* b : {saveRemarks, printButton, pdfButton, candidateButton}) {
    side->addWidget(b);
  }
  status = new QLabel;
  status->setWordWrap(true);
  side->addWidget(status);
  layout->addLayout(side, 1);

  connect(saveRemarks, &QPushButton::clicked, this, [this] { SaveRemarks(); });
  connect(printButton, &QPushButton::clicked, this, [this] { Print(); });
  connect(pdfButton, &QPushButton::clicked, this, [this] { ExportPdf(); });
  connect(candidateButton, &QPushButton::clicked, this, [this] { ExportCandidate(); });
  connect(remarks, &QPlainTextEdit::textChanged, this, [this] {
    if (remarks->toPlainText().size() > kRemarksMaxLength) {
      QTextCursor cursor = remarks->textCursor();
      remarks->setPlainText(remarks->toPlainText().left(kRemarksMaxLength));
      cursor.setPosition(kRemarksMaxLength);
      remarks->setTextCursor(cursor);
    }
  });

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
  const QString name =
      QStringLiteral("%1-%2-seance-%3.%4").arg(what, file).arg(sessionId_).arg(extension);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(name);
}

void SessionReportPanel::SaveRemarks() {
  QString error;
  if (!records_.SetRemarks(sessionId_, remarks->toPlainText(), &error)) {
    platform_.dialogs().ShowError(this, error);
    return;
  }
  if (Reload()) {
    status->setText(QStringLiteral("Observations enregistrées."));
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
               if (!WriteReportPdf(*data_, path, &error)) {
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
  PrintReport(this, *data_, [this](bool printed) {
    status->setText(printed ? QStringLiteral("Rapport envoyé à l’imprimante.")
                            : QStringLiteral("Impression annulée."));
  });
}

void SessionReportPanel::ExportCandidate() {
  if (!data_) {
    return;
  }
  chooseFile(QStringLiteral("Exporter les données du candidat"),
             SuggestedName(QStringLiteral("candidat"), QStringLiteral("csv")),
             QStringLiteral("Fichiers CSV (*.csv)"), [this](QString path) {
               const std::optional<console::Session> session = records_.FindSession(sessionId_);
               const std::optional<console::Candidate> candidate =
                   session ? records_.FindCandidate(session->candidateId) : std::nullopt;
               if (!candidate) {
                 platform_.dialogs().ShowError(
                     this, QStringLiteral("Ce candidat n’est plus dans les dossiers."));
                 return;
               }
               const QByteArray bytes = report::ExportCandidate(
                   MakeCandidateInfo(*candidate), LoadCandidateSessions(records_, candidate->id));
               QString error;
               if (!WritePrivateFile(path, bytes, &error)) {
                 platform_.dialogs().ShowError(this, error);
                 return;
               }
               status->setText(QStringLiteral("Données du candidat enregistrées : %1")
                                   .arg(QDir::toNativeSeparators(path)));
             });
}

}  // namespace condora::report
