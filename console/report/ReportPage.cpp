// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "console/report/ReportPage.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>

#include "console/Wording.h"

namespace condora::report {

namespace {

// The layout is measured against this fixed page size, not the size the device reports. Inside the
// margins the content is 182 mm wide (210 less twice 14) and 273 mm high, the margins at top and
// bottom being 2 mm narrower.
constexpr double kPageWidthMm = 210;
constexpr double kPageHeightMm = 297;
constexpr double kMarginMm = 14;
constexpr double kChartWidthMm = 80;

const QColor kHeadingFill(228, 232, 238);
const QColor kWarningColour(176, 0, 0);
const QColor kQuietColour(90, 90, 90);

// How tight a layout is: the roomiest that fits one page wins.
struct Density {
  // Multiplies each point size passed to Flow::Font, the watermark's included: 10 points at 0.85
  // become 8.5.
  double fontScale;
  // Least height of a chart; Section makes it taller when the text beside it is.
  double chartMm;
  // Space left after a block.
  double gapMm;
  // Least height of the remarks box, kept even when there is nothing to print in it.
  double remarksMm;
};
// Ordered from the roomiest to the tightest: LayOutReport stops at the first that gives one page,
// and reports the position here as the compaction.
constexpr Density kDensities[] = {
    {1.00, 54, 3.0, 20},
    {0.95, 48, 2.4, 16},
    {0.90, 42, 2.0, 13},
    {0.85, 36, 1.6, 11},
};

// Lays items out from the top of the page down, a block moving whole to a
// new page when it runs past the bottom. The band at the top of each page
// (the provisional mark) and at its foot (the print date, the page number)
// are kept clear.
class Flow {
 public:
  // The bands are taken off the height here, so the blocks flow between top_ and bottom_ while the
  // bands are written later between the content edge and those limits. With bands of 7 and 8 mm,
  // 258 of the 273 mm are left for the blocks.
  Flow(QPaintDevice& device, const Density& density, double topBandMm, double footBandMm)
      : device_(device), d_(density) {
    // Device units per millimetre, about 11.8 at 300 dpi. The vertical resolution serves for both
    // directions.
    layout_.mm = device.logicalDpiY() / 25.4;
    layout_.page = QRectF(0, 0, kPageWidthMm * layout_.mm, kPageHeightMm * layout_.mm);
    layout_.content =
        layout_.page.adjusted(Mm(kMarginMm), Mm(kMarginMm - 2), -Mm(kMarginMm), -Mm(kMarginMm - 2));
    top_ = layout_.content.top() + Mm(topBandMm);
    bottom_ = layout_.content.bottom() - Mm(footBandMm);
    y_ = top_;
  }

  double Mm(double mm) const { return mm * layout_.mm; }
  double left() const { return layout_.content.left(); }
  double width() const { return layout_.content.width(); }
  double right() const { return layout_.content.right(); }
  double y() const { return y_; }
  // Takes millimetres, whereas SetY and y() work in device units.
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
    // The flags are stored with the item, so that painting wraps the text just as it was measured
    // here.
    const int flags = align | Qt::AlignTop | Qt::TextWordWrap;
    // Metrics tied to the device give sizes in its own units, the same as the rectangles.
    const QFontMetricsF metrics(font, &device_);
    // The height is practically unlimited, so only the width makes the text wrap.
    const QRectF bounds = metrics.boundingRect(QRectF(x, y, w, 1e7), flags, text);
    PageItem item;
    item.kind = PageItem::kText;
    // An empty text still takes one line's height, so a line with an empty value keeps its place.
    // The flow position is not moved: callers chain the returned bottom and call SetY themselves.
    item.rect = QRectF(x, y, w, std::max(bounds.height(), metrics.height()));
    item.text = text;
    item.font = font;
    item.flags = flags;
    item.colour = colour;
    Add(item);
    return item.rect.bottom();
  }

  // The height a text takes wrapped within `w`.
  double TextHeight(const QString& text, double w, const QFont& font) const {
    // Must measure as Text does, with the same wrapping and the same one-line minimum, or the foot
    // placed from this height would not match what is written there.
    const QFontMetricsF metrics(font, &device_);
    return std::max(metrics.boundingRect(QRectF(0, 0, w, 1e7), Qt::TextWordWrap, text).height(),
                    metrics.height());
  }

  // The width a one-line text takes.
  double Width(const QString& text, const QFont& font) const {
    return QFontMetricsF(font, &device_).horizontalAdvance(text);
  }

  // An invalid fill asks for an outlined, empty box; a valid one gives a plain band without an
  // outline.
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
  void SignatureLine(double x, double y, double w) {
    PageItem item;
    item.kind = PageItem::kRule;
    item.rect = QRectF(x, y, w, 0);
    item.colour = QColor(60, 60, 60);
    Add(item);
  }
  // Only reserves the place; the drawing itself is done by the callback given to PaintLayout.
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
    // Call this after SetY, since y_ is taken as the block's end, trailing gap included. A block
    // that already starts at the top of a page stays there: a new page would give it no more room.
    if (y_ <= bottom_ || top <= top_) {
      return;
    }
    // Negative, as the block moves up. With top_ at 100, bottom_ at 1000 and a block from 900 to
    // 1100, the shift is -800 and the flow goes on from 300 on the new page.
    const double shift = top_ - top;
    ++page_;
    // Items are only ever appended, so everything from firstItem to the end belongs to this block.
    for (std::size_t i = firstItem; i < layout_.items.size(); ++i) {
      layout_.items[i].page = page_;
      layout_.items[i].rect.translate(0, shift);
    }
    y_ += shift;
  }

  std::size_t ItemCount() const { return layout_.items.size(); }
  int pageCount() const { return page_ + 1; }
  // Places a text on a given page, outside the flow (the bands).
  void TextOnPage(int page, const QString& text, double y, const QFont& font, int align,
                  QColor colour) {
    TextOnPage(page, text, left(), y, width(), font, align, colour);
  }
  void TextOnPage(int page, const QString& text, double x, double y, double w, const QFont& font,
                  int align, QColor colour) {
    // Add stamps items with page_, which also gives the page count, so it is switched for this one
    // text and then put back.
    const int saved = page_;
    page_ = page;
    Text(text, x, y, w, font, align, colour);
    page_ = saved;
  }
  // Pushes its item directly, with the page given, instead of going through Add, which would stamp
  // the current page.
  void WatermarkOnPage(int page, const QString& text) {
    PageItem item;
    item.kind = PageItem::kWatermark;
    item.page = page;
    item.rect = layout_.content;
    item.text = text;
    item.font = Font(72, true);
    // The low alpha, 38 out of 255, keeps the mark faint.
    item.colour = QColor(200, 0, 0, 38);
    layout_.items.push_back(std::move(item));
  }
  double contentTop() const { return layout_.content.top(); }
  double contentBottom() const { return layout_.content.bottom(); }
  // Lets a box be added before its texts, so that it is painted beneath them, and sized once they
  // are measured. An index stays good because items are neither removed nor reordered.
  void SetBoxRect(std::size_t index, const QRectF& rect) { layout_.items[index].rect = rect; }
  PageLayout Finish() {
    layout_.pageCount = page_ + 1;
    return layout_;
  }

 private:
  // Later items are painted over earlier ones on the same page, the watermark apart, so the order
  // of the calls matters.
  void Add(PageItem item) {
    item.page = page_;
    layout_.items.push_back(std::move(item));
  }

  QPaintDevice& device_;
  Density d_;
  PageLayout layout_;
  // The limits of the flow on each page, in device units, with the bands left out.
  double top_ = 0;
  double bottom_ = 0;
  // Where the next block starts. Adding an item does not change it.
  double y_ = 0;
  // Counted from zero, and the last page begun so far.
  int page_ = 0;
};

// A grey band with a heading at the left and a detail at the right.
void Heading(Flow& f, const QString& title, const QString& detail) {
  const QFont titleFont = f.Font(10, true);
  const QFont detailFont = f.Font(8);
  const double pad = f.Mm(1.0);
  const double top = f.y();
  // Remembers the band's index, as its height depends on how the title wraps.
  const std::size_t box = f.ItemCount();
  f.Box(QRectF(), kHeadingFill);  // sized below, once the texts are placed
  // The extra millimetre keeps the detail from wrapping on a rounding difference. The title gets
  // what is left and ends where the detail begins.
  const double detailWidth = detail.isEmpty() ? 0 : f.Width(detail, detailFont) + f.Mm(1);
  double bottom =
      f.Text(title, f.left() + f.Mm(1.5), top + pad, f.width() - detailWidth - f.Mm(3), titleFont);
  if (!detail.isEmpty()) {
    const double detailTop = top + pad + f.Mm(0.5);
    bottom = std::max(bottom, f.Text(detail, f.right() - f.Mm(1.5) - detailWidth, detailTop,
                                     detailWidth, detailFont, Qt::AlignRight, kQuietColour));
  }
  // The band takes in the taller of the two texts, with the same padding below as above.
  f.SetY(bottom + pad);
  f.SetBoxRect(box, QRectF(f.left(), top, f.width(), f.y() - top));
}

// "Label : value" lines, the labels in a column of their own.
double Lines(Flow& f, const std::vector<ReportLine>& lines, double x, double y, double w) {
  const QFont labelFont = f.Font(8.5);
  const QFont valueFont = f.Font(8.5, true);
  // The widest label sets the column for this call only; two calls on the same block may place
  // their values differently.
  double labelWidth = 0;
  for (const ReportLine& line : lines) {
    labelWidth = std::max(labelWidth, f.Width(line.label + QStringLiteral(" :"), labelFont));
  }
  labelWidth += f.Mm(1.5);
  for (const ReportLine& line : lines) {
    const double bottom = f.Text(line.label + QStringLiteral(" :"), x, y, labelWidth, labelFont);
    // The next line starts below the taller of label and value, so a value that wraps does not run
    // into it. With no lines, y comes back unchanged.
    y = std::max(bottom, f.Text(line.value, x + labelWidth, y, w - labelWidth, valueFont));
  }
  return y;
}

void Header(Flow& f, const ReportContent& r) {
  const double top = f.y();
  // Two columns that grow separately: the centre at the left, the session and the examiner at the
  // right, 4 mm apart. The title starts below the longer one.
  const double leftWidth = f.width() * 0.58;
  double left = f.Text(r.centreName, f.left(), top, leftWidth, f.Font(12, true));
  if (!r.centreAddress.isEmpty()) {
    left = f.Text(r.centreAddress, f.left(), left + f.Mm(0.5), leftWidth, f.Font(8.5));
  }
  const double rightX = f.left() + leftWidth + f.Mm(4);
  const double rightWidth = f.right() - rightX;
  double right = f.Text(r.session, rightX, top, rightWidth, f.Font(8.5), Qt::AlignRight);
  right = f.Text(QStringLiteral("Examinateur : ") + r.examiner, rightX, right + f.Mm(0.5),
                 rightWidth, f.Font(8.5), Qt::AlignRight);
  f.SetY(std::max(left, right) + f.Mm(f.density().gapMm));
  const double title =
      f.Text(r.title, f.left(), f.y(), f.width(), f.Font(14, true), Qt::AlignHCenter);
  f.SetY(title + f.Mm(1.5));
  f.Rule(f.y());
  f.Down(f.density().gapMm);
  if (!r.duplicateDifferences.isEmpty()) {
    const double bottom = f.Text(r.duplicateDifferences, f.left(), f.y(), f.width(),
                                 f.Font(8.5, true), Qt::AlignLeft, kWarningColour);
    f.SetY(bottom + f.Mm(f.density().gapMm));
  }
}

void Candidate(Flow& f, const ReportContent& r) {
  const double top = f.y();
  // Rounds up, so the left column takes the odd entry: five entries give three and two, one gives
  // one and none.
  const std::size_t half = (r.candidate.size() + 1) / 2;
  const std::vector<ReportLine> first(r.candidate.begin(), r.candidate.begin() + half);
  const std::vector<ReportLine> second(r.candidate.begin() + half, r.candidate.end());
  const double columnWidth = (f.width() - f.Mm(6)) / 2;
  const double a = Lines(f, first, f.left(), top, columnWidth);
  const double b = Lines(f, second, f.left() + columnWidth + f.Mm(6), top, columnWidth);
  f.SetY(std::max(a, b) + f.Mm(f.density().gapMm));
}

void Section(Flow& f, const TestSection& t, const QString& station, ChartKind chart) {
  // Position and item count are taken before anything is added, so that KeepTogether can move the
  // heading, the text and the chart as one.
  const double top = f.y();
  const std::size_t first = f.ItemCount();
  // The station is named once, in the header; a run taken elsewhere says so.
  QString detail;
  if (t.taken) {
    detail = t.takenAt;
    // The comparison is between labels, so `station` must be in the form StationLabel returns, not
    // the raw value held in the section.
    if (!t.station.isEmpty() && console::StationLabel(t.station) != station) {
      detail +=
          (detail.isEmpty() ? QString() : QStringLiteral(" · ")) + console::StationLabel(t.station);
    }
  }
  Heading(f, t.title, detail);
  f.Down(1.0);
  const double bodyTop = f.y();
  const double gap = f.Mm(4);
  // Without a chart the text has the full width; with one it gives up 80 mm and a gap of 4.
  const double textWidth =
      chart == ChartKind::kNone ? f.width() : f.width() - f.Mm(kChartWidthMm) - gap;
  const double x = f.left() + f.Mm(1.5);
  const double w = textWidth - f.Mm(1.5);
  double y = bodyTop;
  // A test not taken shows its verdict text alone, in quiet italics, with no scores, flags, ranks
  // or notes. Its other runs can still follow.
  if (!t.taken) {
    y = f.Text(t.verdict, x, y, w, f.Font(9, false, true), Qt::AlignLeft, kQuietColour);
  } else {
    y = Lines(f, t.scores, x, y, w);
    if (!t.level.isEmpty()) {
      // A call of its own, so this value follows its own label and need not line up with the
      // scores above.
      y = Lines(f, {{QStringLiteral("Niveau retenu"), t.level}}, x, y, w);
    }
    // Bold when stationVerdict is set, italic otherwise; the conclusion makes the same
    // distinction.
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
  if (!t.otherRuns.empty()) {
    y = f.Text(t.taken ? QStringLiteral("Autres passages (non retenus) :")
                       : QStringLiteral("Passages non notés :"),
               x, y + f.Mm(0.8), w, f.Font(7.5, true), Qt::AlignLeft, kQuietColour);
    for (const QString& line : t.otherRuns) {
      y = f.Text(QStringLiteral("– ") + line, x + f.Mm(2), y, w - f.Mm(2), f.Font(7.5),
                 Qt::AlignLeft, kQuietColour);
    }
  }
  if (chart != ChartKind::kNone) {
    // The chart is as tall as the text beside it, but no less than the density's minimum: at the
    // roomiest, text of 40 mm gives a chart of 54, and text of 60 mm one of 60.
    const double chartHeight = std::max(f.Mm(f.density().chartMm), y - bodyTop);
    const QRectF place(f.right() - f.Mm(kChartWidthMm), bodyTop, f.Mm(kChartWidthMm), chartHeight);
    f.Chart(place, chart);
    y = std::max(y, place.bottom());
  }
  // The flow must reach the end of the block before KeepTogether, which judges from it whether the
  // page was overrun.
  f.SetY(y + f.Mm(f.density().gapMm));
  f.KeepTogether(first, top);
}

void Conclusion(Flow& f, const ReportContent& r) {
  const double top = f.y();
  const std::size_t first = f.ItemCount();
  Heading(f, QStringLiteral("Conclusion"), QString());
  const double x = f.left() + f.Mm(1.5);
  const double w = f.width() - f.Mm(3);
  // Starts from the flow position that Heading left just under its band; the texts below are then
  // chained by their returned bottoms.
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
  // Added before the remarks and sized after them, as in Heading, here as an outline because the
  // colour is invalid.
  const std::size_t box = f.ItemCount();
  f.Box(QRectF(), QColor());
  const double pad = f.Mm(1.5);
  // Starting at the padding lets an addition follow directly when there are no remarks, and leaves
  // an empty box at its minimum height when there are neither.
  double textBottom = boxTop + pad;
  if (!r.remarks.isEmpty()) {
    textBottom = f.Text(r.remarks, f.left() + pad, boxTop + pad, f.width() - 2 * pad, f.Font(9));
  }
  for (const ReportLine& addition : r.remarkAdditions) {
    textBottom = f.Text(addition.label + QStringLiteral(" :"), f.left() + pad, textBottom + f.Mm(1),
                        f.width() - 2 * pad, f.Font(8, true, true), Qt::AlignLeft, kQuietColour);
    textBottom = f.Text(addition.value, f.left() + pad, textBottom, f.width() - 2 * pad, f.Font(9));
  }
  // The box grows with its text, from at least 20 mm at the roomiest density down to 11 at the
  // tightest.
  const double boxBottom = std::max(textBottom + pad, boxTop + f.Mm(f.density().remarksMm));
  f.SetBoxRect(box, QRectF(f.left(), boxTop, f.width(), boxBottom - boxTop));
  y = boxBottom + f.Mm(f.density().gapMm + 1);

  // The units first, then the candidate's signature at the left and the
  // examiner's at the right.
  if (!r.unitsNote.isEmpty()) {
    y = f.Text(r.unitsNote, f.left(), y, f.width(), f.Font(7), Qt::AlignLeft, kQuietColour) +
        f.Mm(f.density().gapMm);
  }
  const double columnWidth = f.width() * 0.42;
  const double examinerX = f.right() - columnWidth;
  const double candidateBottom = f.Text(r.candidateSignature + QStringLiteral(" :"), f.left(), y,
                                        columnWidth, f.Font(9, true));
  const double examinerBottom =
      f.Text(r.signature + QStringLiteral(" :"), examinerX, y, columnWidth, f.Font(9, true));
  // Both lines stand at one height, 12 mm under the taller label, which leaves room to sign even
  // when one label wraps. This room does not shrink with the density.
  const double lineY = std::max(candidateBottom, examinerBottom) + f.Mm(12);
  f.SignatureLine(f.left(), lineY, columnWidth);
  f.SignatureLine(examinerX, lineY, columnWidth);
  f.SetY(lineY + f.Mm(1));
  // Remarks, units and signatures move together, so the signatures are not left alone on a new
  // page.
  f.KeepTogether(first, top);
}

// What was added to the session after its stored report was made, after
// that report and apart from it.
void Addendum(Flow& f, const ReportContent& r) {
  // No heading and no extra space when nothing was added.
  if (r.addendum.empty()) {
    return;
  }
  // The space comes before `top` is read, so it is not part of the block: moved to a new page, the
  // heading starts at the very top.
  f.Down(f.density().gapMm + 1);
  const double top = f.y();
  const std::size_t first = f.ItemCount();
  Heading(f, r.addendumTitle, QString());
  const double x = f.left() + f.Mm(1.5);
  const double w = f.width() - f.Mm(3);
  double y = f.y();
  for (const ReportLine& addition : r.addendum) {
    y = f.Text(addition.label + QStringLiteral(" :"), x, y + f.Mm(1), w, f.Font(8, true, true),
               Qt::AlignLeft, kQuietColour);
    y = f.Text(addition.value, x, y, w, f.Font(9));
  }
  f.SetY(y + f.Mm(1));
  f.KeepTogether(first, top);
}

// What every page carries outside the flow: the provisional mark at the top
// (and across the page) or a duplicate's, the candidate, the session, the
// print date and the page number at the foot.
constexpr double kTopBandMm = 7;
// Taken off the flow when it is built, before the foot's real height is known; Bands then writes
// upwards from the bottom of the content.
constexpr double kFootBandMm = 8;

void Bands(Flow& f, const ReportContent& r) {
  // The total must be final, so this runs after every block has been placed.
  const int pages = f.pageCount();
  const QFont footFont = f.Font(7);
  // Both markers are %1 and a single arg() fills them both, giving for instance "Page 12 sur 12".
  // The last page's text stands for the widest, so one column width serves all pages.
  QString longest = QStringLiteral("Page %1 sur %1").arg(pages);
  if (!r.printed.isEmpty()) {
    longest = r.printed + QStringLiteral(" · ") + longest;
  }
  // The date and the page keep one line at the right; who and which session
  // take the rest, on two lines when they need them.
  const double footWidth = f.Width(longest, footFont) + f.Mm(1);
  const double identityWidth = f.width() - footWidth - f.Mm(4);
  const double line = f.TextHeight(QStringLiteral("Page"), f.width(), footFont);
  const double identityHeight = f.TextHeight(r.pageIdentity, identityWidth, footFont);
  // The taller of the two foot texts ends exactly at the bottom of the content.
  const double footY = f.contentBottom() - std::max(line, identityHeight);
  for (int page = 0; page < pages; ++page) {
    // The provisional mark wins over a duplicate's: both use the same place at the top, and only
    // the provisional one has a watermark.
    if (!r.provisional.isEmpty()) {
      f.WatermarkOnPage(page, QStringLiteral("PROVISOIRE"));
      f.TextOnPage(page, r.provisional, f.contentTop(), f.Font(9, true), Qt::AlignHCenter,
                   kWarningColour);
    } else if (!r.duplicate.isEmpty()) {
      f.TextOnPage(page, r.duplicate, f.contentTop(), f.Font(8.5, true), Qt::AlignHCenter,
                   Qt::black);
    }
    // Who and which session at the left, so that a page apart from the
    // others still says whose it is; the print date and the page at the
    // right.
    f.TextOnPage(page, r.pageIdentity, f.left(), footY, identityWidth, footFont, Qt::AlignLeft,
                 kQuietColour);
    QString foot = QStringLiteral("Page %1 sur %2").arg(page + 1).arg(pages);
    if (!r.printed.isEmpty()) {
      foot = r.printed + QStringLiteral(" · ") + foot;
    }
    // Drops the date and page to the level of the identity's last line: when that takes two lines,
    // the offset is one line; when it takes one, it is zero.
    f.TextOnPage(page, foot, f.right() - footWidth, footY + std::max(0.0, identityHeight - line),
                 footWidth, footFont, Qt::AlignRight, kQuietColour);
  }
}

PageLayout LayOutOnce(const ReportContent& r, QPaintDevice& device, bool chronoscopeChart,
                      bool voitureChart, const Density& density) {
  // The top band is reserved under the same conditions in which Bands writes there; otherwise the
  // flow starts at the content's top.
  const bool topBand = !r.provisional.isEmpty() || !r.duplicate.isEmpty();
  // A fresh Flow for each attempt, so nothing carries over from a density that did not fit.
  Flow f(device, density, topBand ? kTopBandMm : 0, kFootBandMm);
  Header(f, r);
  Candidate(f, r);
  // A chart needs both the caller's flag and a test that was taken; otherwise the section uses the
  // full width for its text.
  const bool taken[] = {r.tests[kChronoscopeSection].taken, r.tests[kVcmSection].taken,
                        r.tests[kVoitureSection].taken, r.tests[kLahySection].taken};
  Section(f, r.tests[kChronoscopeSection], r.station,
          chronoscopeChart && taken[0] ? ChartKind::kChronoscope : ChartKind::kNone);
  Section(f, r.tests[kVcmSection], r.station, ChartKind::kNone);
  Section(f, r.tests[kVoitureSection], r.station,
          voitureChart && taken[2] ? ChartKind::kVoiture : ChartKind::kNone);
  Section(f, r.tests[kLahySection], r.station, ChartKind::kNone);
  Conclusion(f, r);
  RemarksAndSignature(f, r);
  Addendum(f, r);
  // Must come last, as it needs the final page count and adds its items to pages already filled.
  Bands(f, r);
  return f.Finish();
}

}  // namespace

// The device is only measured on here, not painted. The rectangles come out in its units, so
// PaintLayout needs a device of the same resolution.
PageLayout LayOutReport(const ReportContent& content, QPaintDevice& device, bool chronoscopeChart,
                        bool voitureChart) {
  PageLayout layout;
  int level = 0;
  // Each density is laid out in full. If the third is the first to fit, compaction is 2; if none
  // fits, the tightest layout is kept, with compaction 3 and more than one page.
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
    // Called between pages only, since the device starts on its first: three pages make two calls,
    // and no blank one follows the last.
    if (page > 0) {
      device.newPage();
    }
    // The watermark first, so that every text is drawn over it.
    std::vector<const PageItem*> items;
    // Two passes are needed because Bands appends the watermark after the body, so in the stored
    // order it would cover the text. The pointers stay good as the layout is not changed here.
    for (const PageItem& item : layout.items) {
      if (item.page == page && item.kind == PageItem::kWatermark) {
        items.push_back(&item);
      }
    }
    for (const PageItem& item : layout.items) {
      if (item.page == page && item.kind != PageItem::kWatermark) {
        items.push_back(&item);
      }
    }
    for (const PageItem* drawn : items) {
      const PageItem& item = *drawn;
      switch (item.kind) {
        case PageItem::kText:
          painter.setFont(item.font);
          painter.setPen(item.colour);
          // Font, flags and rectangle are those used for measuring, so the lines break where the
          // layout expected.
          painter.drawText(item.rect, item.flags, item.text);
          break;
        case PageItem::kBox:
          // Pen and brush are both set each time, since the painter keeps whatever the previous
          // item left. Line widths are in millimetres turned into device units.
          painter.setPen(item.fill.isValid() ? QPen(Qt::NoPen)
                                             : QPen(item.colour, layout.mm * 0.25));
          painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
          painter.drawRect(item.rect);
          break;
        case PageItem::kRule:
          painter.setPen(QPen(item.colour, layout.mm * 0.3));
          // The rectangle has no height; its top edge is the line.
          painter.drawLine(item.rect.topLeft(), item.rect.topRight());
          break;
        case PageItem::kWatermark: {
          // Across the page, faint, under nothing that must be read.
          painter.save();
          painter.setFont(item.font);
          painter.setPen(item.colour);
          painter.translate(item.rect.center());
          painter.rotate(-35);
          // Centred on the new origin and as wide as the content is high, so the word has the
          // longer side to run along: 273 mm by 91.
          const QRectF around(-item.rect.height() / 2, -item.rect.width() / 4, item.rect.height(),
                              item.rect.width() / 2);
          painter.drawText(around, Qt::AlignCenter, item.text);
          painter.restore();
          break;
        }
        case PageItem::kChart:
          // The callback may change the painter's state freely; restore keeps that from the items
          // that follow.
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
