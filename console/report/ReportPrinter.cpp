// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/ReportPrinter.h"

#include <QBuffer>
#include <QChart>
#include <QDateTime>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

#include "console/report/Csv.h"
#include "console/report/ReportCharts.h"
#include "console/report/ReportContent.h"
#include "console/report/ReportSnapshot.h"

namespace condora::report {

namespace {

// The plots are laid out as if on a screen of this many pixels per
// millimetre, which gives their fonts their printed size.
constexpr double kChartPixelsPerMm = 5.0;

// Zero margins are asked of the device so that the layout works on the whole sheet; the text
// margins are the layout's own.
void SetUpA4(QPagedPaintDevice& device) {
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

}  // namespace

PageLayout PaintReport(const SessionData& session, QPagedPaintDevice& device) {
  SetUpA4(device);
  // A copy, since the caller's data may lack a print time. A time already set is kept, which lets
  // a stored report or a duplicate carry the date its maker chose.
  SessionData printed = session;
  if (!printed.printedAt.isValid()) {
    printed.printedAt = QDateTime::currentDateTime();
  }
  const ReportContent content = BuildReport(printed);
  // A run that was taken but holds no points gets no plot. The painting callback dereferences the
  // matching run without a check, so a chart may only be laid out when its flag is true.
  const bool chronoscopeChart = session.chronoscope && !session.chronoscope->steps.empty();
  const bool voitureChart = session.voiture && !session.voiture->seconds.empty();
  PageLayout layout = LayOutReport(content, device, chronoscopeChart, voitureChart);
  PaintLayout(layout, device, [&](ChartKind kind, QPainter& painter, const QRectF& place) {
    std::unique_ptr<QChart> chart =
        kind == ChartKind::kChronoscope
            ? MakeChronoscopeChart(*session.chronoscope, ChartMedium::kPrint)
            : MakeVoitureChart(*session.voiture, ChartMedium::kPrint);
    // `place` is in device units and `layout.mm` is how many of them make a millimetre. At 600 dpi
    // that is about 23.6, so a place 180 mm wide measures about 4252 units and its chart is laid
    // out 900 pixels wide, whatever the device's resolution.
    const QSizeF size(place.width() / layout.mm * kChartPixelsPerMm,
                      place.height() / layout.mm * kChartPixelsPerMm);
    DrawChart(*chart, painter, place, size);
  });
  return layout;
}

namespace {

// The resolution is set before PaintReport, which measures the page in the writer's units. The
// writer is local, so it is gone by the time the caller closes or keeps the file.
void WritePdf(const SessionData& session, QIODevice& file) {
  QPdfWriter writer(&file);
  writer.setResolution(600);
  writer.setTitle(QStringLiteral("Bilan des épreuves psychomotrices"));
  writer.setCreator(QStringLiteral("Condora"));
  PaintReport(session, writer);
}

}  // namespace

bool WriteReportPdf(const SessionData& session, const QString& path, QString* error) {
  return WritePrivateFile(
      path,
      [&](QIODevice& file) {
        WritePdf(session, file);
        return true;  // the writer ends the file as it goes
      },
      error);
}

// `bytes` is declared before the buffer that writes into it, so it outlives it.
QByteArray ReportPdf(const SessionData& session) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  WritePdf(session, buffer);
  buffer.close();
  return bytes;
}

// Snapshot and PDF come from the same copy with the same print time. Left unset, that time would
// be taken from the clock while painting, and the two could disagree. Reprint and addendum are
// cleared because they belong to later printings, not to the report being kept.
console::StoredReport MakeStoredReport(const SessionData& session, const QDateTime& at) {
  SessionData made = session;
  made.printedAt = at;
  made.reprint.reset();
  made.addendum.clear();
  console::StoredReport stored;
  stored.sessionId = session.id;
  stored.madeAt = at.toUTC();
  stored.content = SnapshotOf(made);
  stored.pdf = ReportPdf(made);
  // Taken last, as it covers both the snapshot's bytes and the PDF's.
  stored.digest = console::StoredReport::DigestOf(stored.content, stored.pdf);
  return stored;
}

bool WriteSessionReport(console::Records& records, const SessionData& today, const QString& path,
                        const QDateTime& now, QString* error) {
  if (!today.closed()) {
    return WriteReportPdf(today, path, error);
  }
  // An empty result means either no stored report or a failed read, and only TakeReadError tells
  // them apart. It is asked first, or a read failure would lead to making a second report.
  std::optional<console::StoredReport> stored = records.FindStoredReport(today.id);
  if (QString failed = records.TakeReadError(); !failed.isEmpty()) {
    *error = failed;
    return false;
  }
  if (!stored) {
    // Closed before its report was kept: it is kept as it stands now.
    if (!records.StoreReport(MakeStoredReport(today, now), error)) {
      return false;
    }
    // Read back, so that what follows works from what the records hold. Nothing found and no read
    // error means the session itself is gone.
    stored = records.FindStoredReport(today.id);
    if (!stored) {
      const QString failed = records.TakeReadError();
      *error =
          failed.isEmpty() ? QStringLiteral("Cette séance n’est plus dans les dossiers.") : failed;
      return false;
    }
  }
  const std::optional<ClosedReport> closed = ClosedReportToPrint(*stored, today, now, error);
  if (!closed) {
    return false;
  }
  // The stored bytes are copied out untouched when they still say everything; otherwise the PDF is
  // painted anew from the data that ClosedReportToPrint prepared.
  const bool written = closed->asStored ? WritePrivateFile(path, stored->pdf, error)
                                        : WriteReportPdf(closed->data, path, error);
  // The report is marked as issued only after the file is written, so a failed write leaves the
  // next attempt an original. A duplicate leaves the mark alone.
  return written && (!closed->original || records.MarkReportIssued(today.id, now, error));
}

void PrintReport(QWidget* parent, const SessionData& session,
                 std::function<void(bool, const QString&)> done) {
  auto* printer = new QPrinter(QPrinter::HighResolution);
  SetUpA4(*printer);
  auto* dialog = new QPrintDialog(printer, parent);
  dialog->setWindowTitle(QStringLiteral("Imprimer le rapport"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The printer outlives the dialog that points at it.
  QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
  // The slot runs after this function has returned, so it holds its own copies of the session and
  // of `done`. It is called for a cancelled dialog too.
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [printer, session, done = std::move(done)](int result) {
                     const bool accepted = result == QDialog::Accepted;
                     if (accepted && printer->outputFormat() == QPrinter::PdfFormat &&
                         !printer->outputFileName().isEmpty()) {
                       // A file, like the console's own exports: whole or not
                       // at all, its owner's only.
                       QString error;
                       if (!WriteReportPdf(session, printer->outputFileName(), &error)) {
                         if (done) {
                           done(false, error);
                         }
                         return;
                       }
                     } else if (accepted) {
                       PaintReport(session, *printer);
                     }
                     // Reached after printing and after a cancel, where `accepted` is false and
                     // the message stays empty. `done` may be an empty function.
                     if (done) {
                       done(accepted, QString());
                     }
                   });
  dialog->open();
}

}  // namespace condora::report
