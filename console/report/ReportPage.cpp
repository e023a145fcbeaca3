#include "console/report/ReportPage.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace condora::report {

namespace {

constexpr double kPageWidthMm = 210;
constexpr double kPageHeightMm = 297;
constexpr double kMarginMm = 14;
constexpr double kChartWidthMm = 80;

const QColor kHeadingFill(228, 232, 238);
const QColor kWarningColour(176, 0, 0);
const QColor kQuietColour(90, 90, 90);

// How tight a layout is: the roomiest that fits one page wins.
struct Density {
  double fontScale;
  double chartMm;
  double gapMm;
  double remarksMm;
};
constexpr Density kDensities[] = {
    {1.00, 54, 3.0, 20},
    {0.95, 48, 2.4, 16},
    {0.90, 42, 2.0, 13},
    {0.85, 36, 1.6, 11},
};

class Flow {
 public:
  Flow(QPaintDevice& device, const Density& density) : device_(device), d_(density) {
    layout_.mm = device.logicalDpiY() / 25.4;
    layout_.page = QRectF(0, 0, kPageWidthMm * layout_.mm, kPageHeightMm * layout_.mm);
    layout_.content =
        layout_.page.adjusted(Mm(kMarginMm), Mm(kMarginMm - 2), -Mm(kMarginMm), -Mm(kMarginMm - 2));
    y_ = layout_.content.top();
  }

  double Mm(double mm) const { return mm * layout_.mm; }
  double left() const { return layout_.content.left(); }
  double width() const { return layout_.content.width(); }
  double right() const { return layout_.content.right(); }
  double y() const { return y_; }
  void Down(double mm) { y_ += Mm(mm); }
  void SetY(double y) { y_ = y; }
  const Density& density() const { return d_; }

  QFont Font(double points, bool bold = false, bool italic = false) const {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points * d_.fontScale);
    font.setBold(bold);
    font.setItalic(italic);
    // No ligatures: the page's text must read back, and copy, letter for
    // letter ("reflexes", not a glyph for "fl").
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
  }

  // Places a text at (x, y) within `w`, wrapped; returns its bottom.
  double Text(const QString& text, double x, double y, double w, const QFont& font,
              int align = Qt::AlignLeft, QColor colour = Qt::black) {
    const int flags = align | Qt::AlignTop | Qt::TextWordWrap;
    const QFontMetricsF metrics(font, &device_);
    const QRectF bounds = metrics.boundingRect(QRectF(x, y, w, 1e7), flags, text);
    PageItem item;
    item.kind = PageItem::kText;
    item.rect = QRectF(x, y, w, std::max(bounds.height(), metrics.height()));
    item.text = text;
    item.font = font;
    item.flags = flags;
    item.colour = colour;
    Add(item);
    return item.rect.bottom();
  }

  // The width a one-line text takes.
  double Width(const QString& text, const QFont& font) const {
    return QFontMetricsF(font, &device_).horizontalAdvance(text);
  }

  void Box(const QRectF& rect, const QColor& fill) {
    PageItem item;
    item.kind = PageItem::kBox;
    item.rect = rect;
    item.fill = fill;
    item.colour = fill.isValid() ? Qt::transparent : QColor(120, 120, 120);
    Add(item);
  }
  void Rule(double y) {
    PageItem item;
    item.kind = PageItem::kRule;
    item.rect = QRectF(left(), y, width(), 0);
    item.colour = QColor(120, 120, 120);
    Add(item);
  }
  void SignatureLine(double x, double y) {
    PageItem item;
    item.kind = PageItem::kRule;
    item.rect = QRectF(x, y, right() - x, 0);
    item.colour = QColor(60, 60, 60);
    Add(item);
  }
  void Chart(const QRectF& rect, ChartKind kind) {
    PageItem item;
    item.kind = PageItem::kChart;
    item.rect = rect;
    item.chart = kind;
    Add(item);
  }

  // Keeps a block that was laid out from `firstItem` at `top` together: when it
  // runs past the page it moves, whole, to the top of a new page.
  void KeepTogether(std::size_t firstItem, double top) {
    if (y_ <= layout_.content.bottom() || top <= layout_.content.top()) {
      return;
    }
    const double shift = layout_.content.top() - top;
    ++page_;
    for (std::size_t i = firstItem; i < layout_.items.size(); ++i) {
      layout_.items[i].page = page_;
      layout_.items[i].rect.translate(0, shift);
    }
    y_ += shift;
  }

  std::size_t ItemCount() const { return layout_.items.size(); }
  void SetBoxRect(std::size_t index, const QRectF& rect) { layout_.items[index].rect = rect; }
  PageLayout Finish() {
    layout_.pageCount = page_ + 1;
    return layout_;
  }

 private:
  void Add(PageItem item) {
    item.page = page_;
    layout_.items.push_back(std::move(item));
  }

  QPaintDevice& device_;
  Density d_;
  PageLayout layout_;
  double y_ = 0;
  int page_ = 0;
};

// A grey band with a heading at the left and a detail at the right.
void Heading(Flow& f, const QString& title, const QString& detail) {
  const QFont titleFont = f.Font(10, true);
  const QFont detailFont = f.Font(8);
  const double pad = f.Mm(1.0);
  const double top = f.y();
  const std::size_t box = f.ItemCount();
  f.Box(QRectF(), kHeadingFill);  // sized below, once the texts are placed
  const double detailWidth = detail.isEmpty() ? 0 : f.Width(detail, detailFont) + f.Mm(1);
  double bottom =
      f.Text(title, f.left() + f.Mm(1.5), top + pad, f.width() - detailWidth - f.Mm(3), titleFont);
  if (!detail.isEmpty()) {
    const double detailTop = top + pad + f.Mm(0.5);
    bottom = std::max(bottom, f.Text(detail, f.right() - f.Mm(1.5) - detailWidth, detailTop,
                                     detailWidth, detailFont, Qt::AlignRight, kQuietColour));
  }
  f.SetY(bottom + pad);
  f.SetBoxRect(box, QRectF(f.left(), top, f.width(), f.y() - top));
}

// "Label : value" lines, the labels in a column of their own.
double Lines(Flow& f, const std::vector<ReportLine>& lines, double x, double y, double w) {
  const QFont labelFont = f.Font(8.5);
  const QFont valueFont = f.Font(8.5, true);
  double labelWidth = 0;
  for (const ReportLine& line : lines) {
    labelWidth = std::max(labelWidth, f.Width(line.label + QStringLiteral(" :"), labelFont));
  }
  labelWidth += f.Mm(1.5);
  for (const ReportLine& line : lines) {
    const double bottom = f.Text(line.label + QStringLiteral(" :"), x, y, labelWidth, labelFont);
    y = std::max(bottom, f.Text(line.value, x + labelWidth, y, w - labelWidth, valueFont));
  }
  return y;
}

void Header(Flow& f, const ReportContent& r) {
  const double top = f.y();
  const double leftWidth = f.width() * 0.58;
  double left = f.Text(r.centreName, f.left(), top, leftWidth, f.Font(12, true));
  if (!r.centreAddress.isEmpty()) {
    left = f.Text(r.centreAddress, f.left(), left + f.Mm(0.5), leftWidth, f.Font(8.5));
  }
  const double rightX = f.left() + leftWidth + f.Mm(4);
  const double rightWidth = f.right() - rightX;
  double right =
      f.Text(r.session, rightX, top + f.Mm(0.8), rightWidth, f.Font(8.5), Qt::AlignRight);
  right = f.Text(QStringLiteral("Examinateur : ") + r.examiner, rightX, right + f.Mm(0.5),
                 rightWidth, f.Font(8.5), Qt::AlignRight);
  f.SetY(std::max(left, right) + f.Mm(f.density().gapMm));
  const double title =
      f.Text(r.title, f.left(), f.y(), f.width(), f.Font(14, true), Qt::AlignHCenter);
  f.SetY(title + f.Mm(1.5));
  f.Rule(f.y());
  f.Down(f.density().gapMm);
}

void Candidate(Flow& f, const ReportContent& r) {
  const double top = f.y();
  const std::size_t half = (r.candidate.size() + 1) / 2;
  const std::vector<ReportLine> first(r.candidate.begin(), r.candidate.begin() + half);
  const std::vector<ReportLine> second(r.candidate.begin() + half, r.candidate.end());
  const double columnWidth = (f.width() - f.Mm(6)) / 2;
  const double a = Lines(f, first, f.left(), top, columnWidth);
  const double b = Lines(f, second, f.left() + columnWidth + f.Mm(6), top, columnWidth);
  f.SetY(std::max(a, b) + f.Mm(f.density().gapMm));
}

void Section(Flow& f, const TestSection& t, ChartKind chart) {
  const double top = f.y();
  const std::size_t first = f.ItemCount();
  QString detail;
  if (t.taken) {
    detail = t.takenAt;
    if (!t.station.isEmpty()) {
      detail += (detail.isEmpty() ? QString() : QStringLiteral(" · ")) + QStringLiteral("poste ") +
                t.station;
    }
  }
  Heading(f, t.title, detail);
  f.Down(1.0);
  const double bodyTop = f.y();
  const double gap = f.Mm(4);
  const double textWidth =
      chart == ChartKind::kNone ? f.width() : f.width() - f.Mm(kChartWidthMm) - gap;
  const double x = f.left() + f.Mm(1.5);
  const double w = textWidth - f.Mm(1.5);
  double y = bodyTop;
  if (!t.taken) {
    y = f.Text(t.verdict, x, y, w, f.Font(9, false, true), Qt::AlignLeft, kQuietColour);
  } else {
    y = Lines(f, t.scores, x, y, w);
    if (!t.level.isEmpty()) {
      y = Lines(f, {{QStringLiteral("Niveau retenu"), t.level}}, x, y, w);
    }
    y = f.Text(t.verdict, x, y + f.Mm(0.8), w, f.Font(9.5, t.stationVerdict, !t.stationVerdict));
    for (const QString& flag : t.flags) {
      y = f.Text(flag, x, y + f.Mm(0.6), w, f.Font(8.5, true), Qt::AlignLeft, kWarningColour);
    }
    for (const QString& rank : t.ranks) {
      y = f.Text(rank, x, y + f.Mm(0.4), w, f.Font(7.5), Qt::AlignLeft, kQuietColour);
    }
    if (!t.history.isEmpty()) {
      y = f.Text(t.history, x, y + f.Mm(0.6), w, f.Font(7.5), Qt::AlignLeft, kQuietColour);
    }
    for (const QString& note : t.notes) {
      y = f.Text(note, x, y + f.Mm(0.8), w, f.Font(7.5, t.warning), Qt::AlignLeft,
                 t.warning ? kWarningColour : kQuietColour);
    }
  }
  if (chart != ChartKind::kNone) {
    const double chartHeight = std::max(f.Mm(f.density().chartMm), y - bodyTop);
    const QRectF place(f.right() - f.Mm(kChartWidthMm), bodyTop, f.Mm(kChartWidthMm), chartHeight);
    f.Chart(place, chart);
    y = std::max(y, place.bottom());
  }
  f.SetY(y + f.Mm(f.density().gapMm));
  f.KeepTogether(first, top);
}

void Conclusion(Flow& f, const ReportContent& r) {
  const double top = f.y();
  const std::size_t first = f.ItemCount();
  Heading(f, QStringLiteral("Conclusion"), QString());
  const double x = f.left() + f.Mm(1.5);
  const double w = f.width() - f.Mm(3);
  double y = f.Text(r.conclusion, x, f.y() + f.Mm(1), w,
                    f.Font(10, r.stationConclusion, !r.stationConclusion));
  y = f.Text(r.disclaimer, x, y + f.Mm(1), w, f.Font(7), Qt::AlignLeft, kQuietColour);
  f.SetY(y + f.Mm(f.density().gapMm));
  f.KeepTogether(first, top);
}

void RemarksAndSignature(Flow& f, const ReportContent& r) {
  const double top = f.y();
  const std::size_t first = f.ItemCount();
  double y =
      f.Text(r.remarksLabel + QStringLiteral(" :"), f.left(), top, f.width(), f.Font(9, true));
  const double boxTop = y + f.Mm(1);
  const std::size_t box = f.ItemCount();
  f.Box(QRectF(), QColor());
  const double pad = f.Mm(1.5);
  double textBottom = boxTop + pad;
  if (!r.remarks.isEmpty()) {
    textBottom = f.Text(r.remarks, f.left() + pad, boxTop + pad, f.width() - 2 * pad, f.Font(9));
  }
  const double boxBottom = std::max(textBottom + pad, boxTop + f.Mm(f.density().remarksMm));
  f.SetBoxRect(box, QRectF(f.left(), boxTop, f.width(), boxBottom - boxTop));
  y = boxBottom + f.Mm(f.density().gapMm + 1);

  // The signature at the right, the units at the left.
  const double signX = f.left() + f.width() * 0.55;
  const double signBottom =
      f.Text(r.signature + QStringLiteral(" :"), signX, y, f.right() - signX, f.Font(9, true));
  const double lineY = signBottom + f.Mm(12);
  double unitsBottom = y;
  if (!r.unitsNote.isEmpty()) {
    unitsBottom =
        f.Text(r.unitsNote, f.left(), y, f.width() * 0.5, f.Font(7), Qt::AlignLeft, kQuietColour);
  }
  f.SetY(lineY);
  f.SignatureLine(signX, lineY);
  f.SetY(std::max(lineY + f.Mm(1), unitsBottom));
  f.KeepTogether(first, top);
}

PageLayout LayOutOnce(const ReportContent& r, QPaintDevice& device, bool chronoscopeChart,
                      bool voitureChart, const Density& density) {
  Flow f(device, density);
  Header(f, r);
  Candidate(f, r);
  const bool taken[] = {r.tests[kChronoscopeSection].taken, r.tests[kVcmSection].taken,
                        r.tests[kVoitureSection].taken, r.tests[kLahySection].taken};
  Section(f, r.tests[kChronoscopeSection],
          chronoscopeChart && taken[0] ? ChartKind::kChronoscope : ChartKind::kNone);
  Section(f, r.tests[kVcmSection], ChartKind::kNone);
  Section(f, r.tests[kVoitureSection],
          voitureChart && taken[2] ? ChartKind::kVoiture : ChartKind::kNone);
  Section(f, r.tests[kLahySection], ChartKind::kNone);
  Conclusion(f, r);
  RemarksAndSignature(f, r);
  return f.Finish();
}

}  // namespace

PageLayout LayOutReport(const ReportContent& content, QPaintDevice& device, bool chronoscopeChart,
                        bool voitureChart) {
  PageLayout layout;
  int level = 0;
  for (const Density& density : kDensities) {
    layout = LayOutOnce(content, device, chronoscopeChart, voitureChart, density);
    layout.compaction = level++;
    if (layout.pageCount == 1) {
      break;
    }
  }
  return layout;
}

void PaintLayout(const PageLayout& layout, QPagedPaintDevice& device,
                 const ChartPainter& drawChart) {
  QPainter painter(&device);
  for (int page = 0; page < layout.pageCount; ++page) {
    if (page > 0) {
      device.newPage();
    }
    for (const PageItem& item : layout.items) {
      if (item.page != page) {
        continue;
      }
      switch (item.kind) {
        case PageItem::kText:
          painter.setFont(item.font);
          painter.setPen(item.colour);
          painter.drawText(item.rect, item.flags, item.text);
          break;
        case PageItem::kBox:
          painter.setPen(item.fill.isValid() ? QPen(Qt::NoPen)
                                             : QPen(item.colour, layout.mm * 0.25));
          painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
          painter.drawRect(item.rect);
          break;
        case PageItem::kRule:
          painter.setPen(QPen(item.colour, layout.mm * 0.3));
          painter.drawLine(item.rect.topLeft(), item.rect.topRight());
          break;
        case PageItem::kChart:
          painter.save();
          painter.setBrush(Qt::NoBrush);  // the plots' lines are never filled
          drawChart(item.chart, painter, item.rect);
          painter.restore();
          break;
      }
    }
  }
}

}  // namespace condora::report
