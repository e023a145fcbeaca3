// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/ReportPrinter.h"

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

namespace condora::report {

namespace {

// The plots are laid out as if on a screen of this many pixels per
// millimetre, which gives their fonts their printed size.
constexpr double kChartPixelsPerMm = 5.0;

// The layout counts from the corner of the sheet and keeps its own margins, so the device is asked
// for none.
void SetUpA4(QPagedPaintDevice& device) {
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

}  // namespace

PageLayout PaintReport(const SessionData& session, QPagedPaintDevice& device) {
  SetUpA4(device);
  // The printing time is filled in on a copy, and only when none was given, so the caller's
  // session stays as it was.
  SessionData printed = session;
  if (!printed.printedAt.isValid()) {
    printed.printedAt = QDateTime::currentDateTime();
  }
  const ReportContent content = BuildReport(printed);
  // A run without steps gets no plot. These two flags also guard the dereferences below, since a
  // plot is placed only where its flag is set.
  const bool chronoscopeChart = session.chronoscope && !session.chronoscope->steps.empty();
  const bool voitureChart = session.voiture && !session.voiture->seconds.empty();
  PageLayout layout = LayOutReport(content, device, chronoscopeChart, voitureChart);
  PaintLayout(layout, device, [&](ChartKind kind, QPainter& painter, const QRectF& place) {
    std::unique_ptr<QChart> chart =
        kind == ChartKind::kChronoscope
            ? MakeChronoscopeChart(*session.chronoscope, ChartMedium::kPrint)
            : MakeVoitureChart(*session.voiture, ChartMedium::kPrint);
    // From device units to millimetres to pixels: a place of 80 by 54 mm becomes 400 by 270
    // pixels, in the same proportions, so the plot is not distorted.
    const QSizeF size(place.width() / layout.mm * kChartPixelsPerMm,
                      place.height() / layout.mm * kChartPixelsPerMm);
    DrawChart(*chart, painter, place, size);
  });
  return layout;
}

bool WriteReportPdf(const SessionData& session, const QString& path, QString* error) {
  return WritePrivateFile(
      path,
      [&](QIODevice& file) {
        QPdfWriter writer(&file);
        // Set before painting, because the layout is measured in the writer's units.
        writer.setResolution(600);
        writer.setTitle(QStringLiteral("Bilan des épreuves psychomotrices"));
        writer.setCreator(QStringLiteral("Condora"));
        PaintReport(session, writer);
        return true;  // the writer ends the file as it goes
      },
      error);
}

void PrintReport(QWidget* parent, const SessionData& session, std::function<void(bool)> done) {
  auto* printer = new QPrinter(QPrinter::HighResolution);
  SetUpA4(*printer);
  auto* dialog = new QPrintDialog(printer, parent);
  dialog->setWindowTitle(QStringLiteral("Imprimer le rapport"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The printer outlives the dialog that points at it.
  QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
  // The session is captured by copy because this function returns while the dialog is still open,
  // and the caller's own may be gone by then.
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [printer, session, done = std::move(done)](int result) {
                     const bool accepted = result == QDialog::Accepted;
                     if (accepted) {
                       PaintReport(session, *printer);
                     }
                     if (done) {
                       // Called on cancelling too, with false. True means the dialog was accepted
                       // and the report painted, not that the paper came out.
                       done(accepted);
                     }
                   });
  dialog->open();
}

}  // namespace condora::report
