// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/render/ReportCharts.h"

#include <QChart>
#include <QGraphicsScene>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include "console/report/PlotData.h"

namespace condora::report {

namespace {

// Turns a session's runs into two Qt Charts, a scatter of reaction times and a line chart with two
// vertical axes, and paints a finished chart into a rectangle of any painter. The points and the
// axis tops come from the plot data built out of each run; the helpers here give them fonts,
// colours and axes for screen or print. Axes are added to the chart first, then each series is
// joined to them, because Qt attaches a series only to axes its chart already holds. The caller
// owns the chart returned, and drawing only borrows it.
const QColor kCar1Colour(31, 90, 180);
const QColor kCar2Colour(214, 110, 20);
const QColor kLightColour(200, 30, 30);
const QColor kSoundColour(30, 110, 190);
const QColor kWrongColour(20, 20, 20);
const QColor kMissColour(130, 130, 130);
const QColor kNotReceivedColour(190, 190, 190);

// Sizes are in pixels, not points, so that text keeps its proportion to the layout size given to
// `DrawChart`, whatever the resolution of the device painted on.
QFont ChartFont(ChartMedium medium, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(medium == ChartMedium::kPrint ? 11 : 12);
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

std::unique_ptr<QChart> NewChart(const QString& title, ChartMedium medium) {
  auto chart = std::make_unique<QChart>();
  chart->setTitle(title);
  chart->setTitleFont(ChartFont(medium, true));
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setLocalizeNumbers(true);
  chart->setLocale(QLocale(QLocale::French, QLocale::France));
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setFont(ChartFont(medium));
  if (medium == ChartMedium::kPrint) {
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setBackgroundPen(QPen(QColor(160, 160, 160), 0.8));
    chart->setMargins(QMargins(2, 2, 2, 2));
  }
  // The legend repeats each series' own marker, so that circle, square and triangle can still be
  // told apart without colour.
  chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  return chart;
}

// The axis has no owner until `addAxis` hands it to a chart, so each one made here must be added.
QValueAxis* NewAxis(const QString& title, double min, double max, ChartMedium medium,
                    const QString& format) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setTitleFont(ChartFont(medium));
  axis->setLabelsFont(ChartFont(medium));
  axis->setRange(min, max);
  axis->setLabelFormat(format);
  axis->setGridLineColor(QColor(215, 215, 215));
  return axis;
}

QScatterSeries* Scatter(const QString& name, const std::vector<QPointF>& points,
                        QScatterSeries::MarkerShape shape, const QColor& colour, double size) {
  auto* series = new QScatterSeries;
  series->setName(name);
  series->setMarkerShape(shape);
  series->setMarkerSize(size);
  series->setColor(colour);
  series->setBorderColor(colour.darker(140));
  for (const QPointF& p : points) {
    series->append(p);
  }
  return series;
}

QLineSeries* Line(const QString& name, const std::vector<QPointF>& points, const QColor& colour,
                  Qt::PenStyle style, double width) {
  auto* series = new QLineSeries;
  series->setName(name);
  QPen pen(colour, width, style);
  series->setPen(pen);
  for (const QPointF& p : points) {
    series->append(p);
  }
  return series;
}

// The order matters: a series can take an axis only once it is in the same chart. The chart then
// owns the series.
void Attach(QChart& chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
  chart.addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

}  // namespace

std::unique_ptr<QChart> MakeChronoscopeChart(const ChronoscopeRun& run, ChartMedium medium) {
  const ChronoscopePlot plot = MakeChronoscopePlot(run);
  auto chart = NewChart(QStringLiteral("Temps de réaction par stimulus"), medium);
  // A short run is still drawn on 17 places, from 0.5 to 17.5; the half step at each end keeps the
  // first and last markers off the frame.
  const int steps = std::max(plot.stepCount, 17);
  auto* x = NewAxis(QStringLiteral("Stimulus"), 0.5, steps + 0.5, medium, QStringLiteral("%.0f"));
  // Ticks are counted from 1 by 2, giving 1, 3, 5 up to 17. Ticks spread evenly over the range
  // would start at 0.5 and fall between stimuli.
  x->setTickType(QValueAxis::TicksDynamic);
  x->setTickAnchor(1);
  x->setTickInterval(2);
  x->setGridLineVisible(false);
  auto* y = NewAxis(QStringLiteral("ms"), 0, plot.topMs, medium, QStringLiteral("%.0f"));
  y->setTickCount(kAxisSteps + 1);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  const double size = medium == ChartMedium::kPrint ? 9 : 11;
  // Lights and sounds are added even when they have no points, so the legend has both; the three
  // series below are added only when they have something to show.
  Attach(*chart,
         Scatter(QStringLiteral("Voyant"), plot.lights, QScatterSeries::MarkerShapeCircle,
                 kLightColour, size),
         x, y);
  Attach(*chart,
         Scatter(QStringLiteral("Son"), plot.sounds, QScatterSeries::MarkerShapeRectangle,
                 kSoundColour, size),
         x, y);
  if (!plot.wrongKeys.empty()) {
    Attach(*chart,
           Scatter(QStringLiteral("Mauvaise touche"), plot.wrongKeys,
                   QScatterSeries::MarkerShapeTriangle, kWrongColour, size + 1),
           x, y);
  }
  if (!plot.misses.empty()) {
    Attach(*chart,
           Scatter(QStringLiteral("Omission"), plot.misses, QScatterSeries::MarkerShapeStar,
                   kMissColour, size + 3),
           x, y);
  }
  if (!plot.notReceived.empty()) {
    Attach(*chart,
           Scatter(QStringLiteral("Non reçu"), plot.notReceived,
                   QScatterSeries::MarkerShapeRotatedRectangle, kNotReceivedColour, size),
           x, y);
  }
  return chart;
}

std::unique_ptr<QChart> MakeVoitureChart(const VoitureRun& run, ChartMedium medium) {
  const VoiturePlot plot = MakeVoiturePlot(run);
  auto chart = NewChart(QStringLiteral("Hors route, seconde par seconde"), medium);
  // The axis covers at least 50 seconds, where six ticks fall on 0, 10, 20 up to 50; a run of 60
  // spaces them by 12.
  auto* x = NewAxis(QStringLiteral("Temps du test (s)"), 0, std::max(plot.lastSecond, 50), medium,
                    QStringLiteral("%.0f"));
  x->setTickCount(6);
  // Under 4 seconds the ticks can fall between whole seconds, and labels without decimals would
  // repeat: a top of 1 would show nothing but 0s and 1s.
  auto* time = NewAxis(QStringLiteral("Hors route (s)"), 0, plot.topSeconds, medium,
                       plot.topSeconds < 4 ? QStringLiteral("%.2f") : QStringLiteral("%.0f"));
  time->setTickCount(kAxisSteps + 1);
  auto* exits =
      NewAxis(QStringLiteral("Sorties"), 0, plot.topExits, medium, QStringLiteral("%.0f"));
  // Both vertical axes have the same number of ticks, so these stand at the same heights and one
  // set of grid lines, that of the time axis, serves both.
  exits->setTickCount(kAxisSteps + 1);
  exits->setGridLineVisible(false);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(time, Qt::AlignLeft);
  chart->addAxis(exits, Qt::AlignRight);
  const double width = medium == ChartMedium::kPrint ? 1.4 : 2.0;
  Attach(*chart,
         Line(QStringLiteral("Temps V1"), plot.offRoadCar1, kCar1Colour, Qt::SolidLine, width), x,
         time);
  Attach(*chart,
         Line(QStringLiteral("Temps V2"), plot.offRoadCar2, kCar2Colour, Qt::SolidLine, width), x,
         time);
  // Colour tells the car and line style the quantity: solid lines are read on the left axis,
  // dashed and dotted ones on the right.
  Attach(*chart,
         Line(QStringLiteral("Sorties V1"), plot.exitsCar1, kCar1Colour, Qt::DashLine, width), x,
         exits);
  Attach(*chart,
         Line(QStringLiteral("Sorties V2"), plot.exitsCar2, kCar2Colour, Qt::DotLine, width), x,
         exits);
  return chart;
}

void DrawChart(QChart& chart, QPainter& painter, const QRectF& target, const QSizeF& layoutSize) {
  QGraphicsScene scene;
  scene.addItem(&chart);
  // The chart is laid out at the size its fonts suit, then scaled as a whole: a layout of 400 by
  // 200 in a target of 800 by 600 is drawn at twice its size, 800 by 400, and the rest of the
  // target is left as it was.
  chart.setGeometry(QRectF(QPointF(0, 0), layoutSize));
  scene.setSceneRect(QRectF(QPointF(0, 0), layoutSize));
  scene.render(&painter, target, scene.sceneRect(), Qt::KeepAspectRatio);
  // A scene deletes the items it still holds when it is destroyed. The chart belongs to the
  // caller, so it must be taken out first or it would be freed twice.
  scene.removeItem(&chart);
}

}  // namespace condora::report
