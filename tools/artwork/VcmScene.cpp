// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "tools/artwork/VcmScene.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace condora::art::vcm {

namespace {

// Builds a road scene in perspective and paints it with QPainter. The Set and Add calls describe
// the scene: the road and sky data are kept as plain fields, while buildings, plants, signs,
// vehicles and people become drawing closures stored with their depth. Render() then paints the
// sky, the ground and those closures from far to near. Random numbers come from one seeded
// generator and are drawn while the scene is being built, not while it is painted, so the same
// calls in the same order give the same picture. Objects that belong to a question category also
// leave a record, which content() turns into the answer.
constexpr double kPi = 3.14159265358979323846;
// Project() divides by the depth, so the ground must start at a depth above zero. Strip() also
// needs this, since it raises the ratio of the two depths to a power.
constexpr double kNearest = 0.6;  // the nearest depth drawn
// The ground's distance below the horizon shrinks as 1/z, so at 600 it is a thousandth of what it
// is at 0.6. The end of the road is therefore hard to tell from the horizon.
constexpr double kFarthest = 600;

// The objects the candidate looks for are drawn somewhat larger than life,
// as in a road-safety illustration, so that they read at a glance on the
// small picture of the test.
constexpr double kLightSize = 1.3;
constexpr double kSignSize = 1.35;
constexpr double kVehicleSize = 1.1;
constexpr double kCycleSize = 1.25;
constexpr double kPersonSize = 1.2;

// Blends the channels one by one, alpha included: t = 0 gives a, t = 1 gives b. There is no
// clamping, so t has to stay within 0 to 1; the callers pass a constant or a value from Random().
QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Darkens with a factor below 1 and lightens above it. The clamp is needed for lightening: a
// channel of 0.9 times 1.22 would be 1.098, which is out of range for fromRgbF. Alpha is left
// alone.
QColor Shade(const QColor& c, double factor) {
  return QColor::fromRgbF(float(std::clamp(c.redF() * factor, 0.0, 1.0)),
                          float(std::clamp(c.greenF() * factor, 0.0, 1.0)),
                          float(std::clamp(c.blueF() * factor, 0.0, 1.0)), c.alphaF());
}

// Round caps and joins let a single thick line serve as an arm, a leg or a tube. A cap reaches
// half the width past each end point, so a line looks longer than its coordinates say.
QPen Stroke(const QColor& c, double width) {
  return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A light that fades outwards: alpha 0.85 in the middle, 110 of 255 at 35% of the radius, and 0 at
// the rim. The rim keeps the same red, green and blue, so the fade does not pass through another
// colour. The painter is left with no pen and the gradient as its brush, so a caller must set its
// own brush before it draws on.
void Glow(QPainter& p, QPointF centre, double radius, const QColor& color) {
  QRadialGradient g(centre, radius);
  QColor inner = color;
  inner.setAlphaF(0.85f);
  QColor outer = color;
  outer.setAlphaF(0);
  g.setColorAt(0, inner);
  g.setColorAt(0.35, QColor(color.red(), color.green(), color.blue(), 110));
  g.setColorAt(1, outer);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(centre, radius, radius);
}

// Lies around the local origin, which is the foot of the figure, so half of the ellipse falls in
// front of the foot line. It has to be drawn before the object that stands on it. It also switches
// the pen off.
void GroundShadow(QPainter& p, double halfWidth, double depth = 0.14) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawEllipse(QPointF(0, 0), halfWidth, depth);
}

// Digits drawn with a pen, in a box one unit wide and 1.6 tall whose
// top-left corner is at the origin.
void DrawDigit(QPainter& p, char digit) {
  QPainterPath path;
  switch (digit) {
    case '0':
      path.addEllipse(QRectF(0.05, 0.05, 0.9, 1.5));
      break;
    case '3':
      path.moveTo(0.1, 0.3);
      path.cubicTo(0.2, -0.05, 0.95, -0.05, 0.9, 0.4);
      path.cubicTo(0.88, 0.7, 0.55, 0.75, 0.4, 0.76);
      path.cubicTo(1.05, 0.78, 1.0, 1.5, 0.5, 1.55);
      path.cubicTo(0.25, 1.56, 0.1, 1.45, 0.05, 1.25);
      break;
    case '5':
      path.moveTo(0.9, 0.05);
      path.lineTo(0.2, 0.05);
      path.lineTo(0.12, 0.72);
      path.cubicTo(0.5, 0.45, 1.0, 0.6, 0.95, 1.08);
      path.cubicTo(0.92, 1.6, 0.2, 1.65, 0.05, 1.3);
      break;
    case '7':
      path.moveTo(0.05, 0.05);
      path.lineTo(0.95, 0.05);
      path.lineTo(0.35, 1.55);
      break;
    case '9':
      path.addEllipse(QRectF(0.08, 0.05, 0.84, 0.8));
      path.moveTo(0.92, 0.45);
      path.cubicTo(0.95, 1.2, 0.7, 1.6, 0.1, 1.5);
      break;
    default:
      break;
  }
  p.drawPath(path);
}

}  // namespace

// The seed is spread over the whole state by an unsigned multiplication, which may wrap, so
// neighbouring seeds start far apart and seed 0 works too. The time of day fixes the ambient
// colour that Lit() applies. Dusk is the one time that also sets night_, which turns on lit
// windows and the glow of lamps.
RoadScene::RoadScene(const View& view, TimeOfDay time, unsigned seed)
    : view_(view), time_(time), state_(seed * 2654435761u + 12345u) {
  switch (time_) {
    case TimeOfDay::kDay:
      ambient_ = QColor(255, 255, 255);
      break;
    case TimeOfDay::kNoon:
      ambient_ = QColor(255, 255, 248);
      break;
    case TimeOfDay::kMorning:
      ambient_ = QColor(255, 232, 205);
      break;
    case TimeOfDay::kDusk:
      ambient_ = QColor(150, 138, 170);
      night_ = true;
      break;
    case TimeOfDay::kOvercast:
      ambient_ = QColor(212, 214, 220);
      break;
    case TimeOfDay::kWinter:
      ambient_ = QColor(236, 240, 250);
      break;
  }
}

// A linear congruential step on unsigned arithmetic, where wrapping is intended. The low eight
// bits are dropped because they repeat after short cycles in such a generator. The result is one
// of 65536 steps from 0 up to, but not including, 1. Each call moves the shared state, so one more
// or one fewer call changes all random details added afterwards.
double RoadScene::Random() {
  state_ = state_ * 1103515245u + 12345u;
  return double((state_ >> 8) & 0xFFFFu) / 65536.0;
}

// Multiplies each channel by the ambient light, rounding down: at dusk a red value of 84 becomes
// 84 * 150 / 255 = 49. Surfaces go through this; lamps and lit windows skip it, since they shine
// by themselves. Lighting a colour twice would darken it twice.
QColor RoadScene::Lit(const QColor& c) const {
  return QColor(c.red() * ambient_.red() / 255, c.green() * ambient_.green() / 255,
                c.blue() * ambient_.blue() / 255, c.alpha());
}

// Turns a place in the scene into a pixel: u is the offset across the road, y the height above
// ground, z the depth, which must be above zero. The bend adds curve * z * z to the offset, so it
// hardly shows near the eye and grows with distance. A point at y = eyeHeight falls on the horizon
// at whatever depth, and a ground point moves up towards it as z grows.
QPointF RoadScene::Project(double u, double y, double z) const {
  const double x = view_.curve * z * z + u - view_.eyeX;
  return QPointF(kWidth / 2.0 + view_.look + view_.focal * x / z,
                 view_.horizon + view_.focal * (view_.eyeHeight - y) / z);
}

// These values are read when the ground is painted, so the call may come before or after the Add
// calls. The town flag selects the pavement colour, adds kerbs and leaves out the edge lines.
void RoadScene::SetRoad(double halfWidth, int lanesEachWay, bool town, double vergeWidth) {
  halfWidth_ = halfWidth;
  lanes_ = lanesEachWay;
  town_ = town;
  verge_ = vergeWidth;
}

void RoadScene::SetField(const QColor& near, const QColor& far) {
  fieldNear_ = near;
  fieldFar_ = far;
}

// The height is in pixels above the horizon, unlike the heights of trees and buildings. Zero or
// less means no hills.
void RoadScene::AddHills(double height, const QColor& color) {
  hills_ = height;
  hillColor_ = color;
}

void RoadScene::AddTreeLine(const QColor& color) {
  treeLine_ = true;
  treeLineColor_ = color;
}

// Each cloud starts in its own slice of the picture's width, shifted by up to 0.6 of a slice, so
// the clouds spread out instead of bunching. The width runs from 90 to 230 pixels. A count of zero
// skips the loop and so the division. Each cloud takes four random numbers.
void RoadScene::AddClouds(int count) {
  for (int i = 0; i < count; ++i) {
    const double w = 90 + Random() * 140;
    const double x = (i + Random() * 0.6) * kWidth / count - w * 0.3;
    // The max keeps some spread, 10 pixels, when the horizon lies so high that horizon - 120 would
    // be small or negative.
    const double y = 20 + Random() * std::max(10.0, view_.horizon - 120);
    clouds_.push_back(QRectF(x, y, w, w * (0.22 + Random() * 0.1)));
  }
}

// Position and radius are in pixels of the finished picture. PaintSky() draws a sun only if the
// radius is above zero.
void RoadScene::AddSun(double x, double y, double radius) {
  sunX_ = x;
  sunY_ = y;
  sunR_ = radius;
}

// The depth is that of the side road's middle. Side roads have to be added from near to far
// without overlap, because PaintGround() walks this list in order when it breaks the edge lines at
// each mouth. The near edge, z - width / 2, must stay above zero.
void RoadScene::AddSideRoad(double z, double width) { sideRoads_.push_back({z, width}); }
void RoadScene::AddZebra(double z) { zebras_.push_back(z); }
void RoadScene::AddStopLine(double z, double fromU, double toU) {
  stopLines_.push_back({z, fromU, toU});
}

// One flag per category. Several objects of the same category set the same flag again, so the
// result says what is present and not how many.
std::array<bool, kCategoryCount> RoadScene::content() const {
  std::array<bool, kCategoryCount> has{};
  for (const Placed& placed : placed_) {
    has[std::size_t(placed.category)] = true;
  }
  return has;
}

// The closure gets the painter in plain picture coordinates and has to project for itself. Nothing
// restores the painter after it, so each such closure sets the pen and brush it needs. The depth
// decides which sprites it covers.
void RoadScene::AddSprite(double depth, std::function<void(QPainter&)> draw) {
  sprites_.push_back({depth, std::move(draw)});
}

// Wraps a drawing made in local units: the origin is the foot on the ground, and y points down, so
// heights are negative. The foot and the scale are worked out now and stored in the closure. The
// save and restore keep the shift, the scale, a mirroring done by the drawing, and its pen and
// brush from reaching the next sprite.
void RoadScene::AddFigure(double u, double z, double size, std::function<void(QPainter&)> draw) {
  const QPointF foot = Project(u, 0, z);
  const double s = Scale(z) * size;
  AddSprite(z, [foot, s, draw = std::move(draw)](QPainter& p) {
    p.save();
    p.translate(foot);
    p.scale(s, s);
    draw(p);
    p.restore();
  });
}

// Keeps the picture rectangle of an object next to its category and depth. It repeats the foot and
// scale of AddFigure(), so both calls need the same u, z and size, or the box no longer lies on
// the drawing. The local box has a negative y, because the object stands above its foot.
void RoadScene::Record(Category category, double u, double z, const QRectF& local, double size) {
  const QPointF foot = Project(u, 0, z);
  const double s = Scale(z) * size;
  placed_.push_back({category, z,
                     QRectF(foot.x() + local.x() * s, foot.y() + local.y() * s, local.width() * s,
                            local.height() * s)});
}

// ---------------------------------------------------------------------------
// Sky and ground

void RoadScene::PaintSky(QPainter& p) const {
  QLinearGradient sky(0, 0, 0, view_.horizon);
  switch (time_) {
    case TimeOfDay::kDay:
      sky.setColorAt(0, QColor(88, 146, 218));
      sky.setColorAt(1, QColor(196, 220, 242));
      break;
    case TimeOfDay::kNoon:
      sky.setColorAt(0, QColor(40, 110, 205));
      sky.setColorAt(1, QColor(160, 200, 240));
      break;
    case TimeOfDay::kMorning:
      sky.setColorAt(0, QColor(118, 150, 205));
      sky.setColorAt(0.6, QColor(228, 196, 180));
      sky.setColorAt(1, QColor(252, 206, 140));
      break;
    case TimeOfDay::kDusk:
      sky.setColorAt(0, QColor(36, 44, 96));
      sky.setColorAt(0.55, QColor(150, 90, 130));
      sky.setColorAt(1, QColor(250, 150, 80));
      break;
    case TimeOfDay::kOvercast:
      sky.setColorAt(0, QColor(146, 152, 164));
      sky.setColorAt(1, QColor(206, 208, 212));
      break;
    case TimeOfDay::kWinter:
      sky.setColorAt(0, QColor(176, 192, 212));
      sky.setColorAt(1, QColor(232, 236, 242));
      break;
  }
  // The extra pixel overlaps the field, which PaintGround() fills from the horizon down, so no
  // black line from the image's fill shows between them.
  p.fillRect(QRectF(0, 0, kWidth, view_.horizon + 1), sky);

  // The sun comes before the clouds and hills, so both can pass in front of it.
  if (sunR_ > 0) {
    const QColor sun = time_ == TimeOfDay::kDusk ? QColor(255, 180, 90) : QColor(255, 236, 170);
    Glow(p, QPointF(sunX_, sunY_), sunR_ * 4, sun);
    p.setBrush(QColor(255, 246, 215));
    p.drawEllipse(QPointF(sunX_, sunY_), sunR_, sunR_);
  }

  QColor cloud = time_ == TimeOfDay::kDusk       ? QColor(200, 130, 140, 200)
                 : time_ == TimeOfDay::kOvercast ? QColor(226, 227, 230, 230)
                 : time_ == TimeOfDay::kMorning  ? QColor(255, 236, 226, 220)
                                                 : QColor(255, 255, 255, 225);
  p.setPen(Qt::NoPen);
  // A cloud is one flat ellipse with two smaller puffs raised on its top. The colour is partly
  // transparent, so the overlaps look denser than the edges.
  for (const QRectF& c : clouds_) {
    p.setBrush(cloud);
    p.drawEllipse(c);
    p.drawEllipse(QRectF(c.x() + c.width() * 0.15, c.y() - c.height() * 0.45, c.width() * 0.45,
                         c.height() * 1.2));
    p.drawEllipse(QRectF(c.x() + c.width() * 0.42, c.y() - c.height() * 0.3, c.width() * 0.38,
                         c.height() * 1.1));
  }

  if (hills_ > 0) {
    // The far layer goes first and is taller, with 45% haze mixed into its colour; the near one
    // has 0.55 of the height and covers its foot. The phase differs by 1.7 between them so that
    // their ridges do not run in parallel, and it follows the view's look so the hills vary from
    // view to view.
    for (int layer = 0; layer < 2; ++layer) {
      const double h = hills_ * (layer == 0 ? 1.0 : 0.55);
      const double phase = layer * 1.7 + view_.look * 0.01;
      QPolygonF hill;
      hill << QPointF(0, view_.horizon + 2);
      for (int x = 0; x <= kWidth; x += 8) {
        const double t = x / double(kWidth);
        // The two waves add at most 0.45 to 0.55 or take it away, so the shape stays between 0.1
        // and 1.0. The ridge therefore does not sink below the horizon or rise above h.
        const double shape =
            0.55 + 0.25 * std::sin(t * 5.1 + phase) + 0.2 * std::sin(t * 11.3 + phase * 2.0);
        hill << QPointF(x, view_.horizon - h * shape);
      }
      hill << QPointF(kWidth, view_.horizon + 2);
      p.setBrush(Lit(layer == 0 ? Mix(hillColor_, QColor(170, 190, 210), 0.45) : hillColor_));
      p.drawPolygon(hill);
    }
  }
  if (treeLine_) {
    p.setBrush(Lit(treeLineColor_));
    // The radius varies from 4 to 7 pixels and the circles stand 7 apart, so neighbours overlap
    // and form one unbroken line of trees. Their lower parts reach below the horizon and are
    // covered by the field.
    for (int x = -6; x < kWidth + 6; x += 7) {
      const double r = 4 + 3 * std::fabs(std::sin(x * 0.37));
      p.drawEllipse(QPointF(x, view_.horizon - r * 0.6), r, r);
    }
  }
}

namespace {

// A band of ground between two lateral offsets, from depth z0 to z1.
QPolygonF Strip(const std::function<QPointF(double, double, double)>& project, double u0, double u1,
                double z0, double z1) {
  // Goes out along u0 and comes back along u1, so the outline does not cross itself. The depths
  // grow by a constant factor instead of a constant step: from 0.6 to 600 each of the 48 steps
  // multiplies z by about 1.15. This puts many points close to the eye, where the picture changes
  // fastest, and still follows a bend far away. Both depths must be above zero.
  QPolygonF strip;
  constexpr int kSteps = 48;
  for (int i = 0; i <= kSteps; ++i) {
    const double z = z0 * std::pow(z1 / z0, double(i) / kSteps);
    strip << project(u0, 0, z);
  }
  for (int i = kSteps; i >= 0; --i) {
    const double z = z0 * std::pow(z1 / z0, double(i) / kSteps);
    strip << project(u1, 0, z);
  }
  return strip;
}

}  // namespace

// Paints from the bottom layer up: field, verges, kerbs, asphalt, side roads, then markings. The
// order matters, since each layer hides part of the ones before it; a side road, for instance,
// covers the verge and the kerb where it joins.
void RoadScene::PaintGround(QPainter& p) const {
  const auto project = [this](double u, double y, double z) { return Project(u, y, z); };
  QLinearGradient field(0, view_.horizon, 0, kHeight);
  field.setColorAt(0, Lit(fieldFar_));
  field.setColorAt(1, Lit(fieldNear_));
  p.setPen(Qt::NoPen);
  p.fillRect(QRectF(0, view_.horizon, kWidth, kHeight - view_.horizon), field);

  const QColor asphalt = Lit(QColor(84, 86, 92));
  const QColor verge =
      town_ ? Lit(QColor(178, 174, 168))
            : Lit(time_ == TimeOfDay::kWinter ? QColor(236, 238, 242) : QColor(112, 160, 72));
  const QColor kerb = Lit(QColor(140, 136, 130));
  const QColor paint = Lit(QColor(240, 240, 236));

  // Verges or pavements, then the road between them.
  p.setBrush(verge);
  p.drawPolygon(Strip(project, halfWidth_, halfWidth_ + verge_, kNearest, kFarthest));
  p.drawPolygon(Strip(project, -halfWidth_ - verge_, -halfWidth_, kNearest, kFarthest));
  if (town_) {
    p.setBrush(kerb);
    p.drawPolygon(Strip(project, halfWidth_, halfWidth_ + 0.25, kNearest, kFarthest));
    p.drawPolygon(Strip(project, -halfWidth_ - 0.25, -halfWidth_, kNearest, kFarthest));
  }
  p.setBrush(asphalt);
  p.drawPolygon(Strip(project, -halfWidth_, halfWidth_, kNearest, kFarthest));

  // Four corners are enough here, because at one depth the projection is linear in u and the long
  // edges stay straight even on a bend. The band also crosses the main road, in the same colour,
  // and so opens the kerbs on both sides.
  for (const auto& [z, width] : sideRoads_) {
    const double z0 = z - width / 2;
    const double z1 = z + width / 2;
    QPolygonF band;
    band << Project(-400, 0, z0) << Project(400, 0, z0) << Project(400, 0, z1)
         << Project(-400, 0, z1);
    p.setBrush(asphalt);
    p.drawPolygon(band);
    if (town_) {
      // The kerbs along the side road, on both sides of the main road.
      for (const int side : {-1, 1}) {
        // The kerbs start at the edge of the main road and run outwards, so the crossing itself
        // stays free. Each is 0.25 deep and lies just outside the band, one before it and one
        // behind.
        const double a = side * halfWidth_;
        const double b = side * 400;
        for (const auto& [from, to] : {std::pair{z0 - 0.25, z0}, std::pair{z1, z1 + 0.25}}) {
          QPolygonF k;
          k << Project(a, 0, from) << Project(b, 0, from) << Project(b, 0, to) << Project(a, 0, to);
          p.setBrush(kerb);
          p.drawPolygon(k);
        }
      }
    }
  }

  // Markings: the edge lines in the country, the dashed lane lines.
  const auto inSideRoad = [this](double z0, double z1) {
    for (const auto& [z, width] : sideRoads_) {
      if (z1 > z - width / 2 && z0 < z + width / 2) {
        return true;
      }
    }
    return false;
  };
  p.setBrush(paint);
  if (!town_) {
    for (const int side : {-1, 1}) {
      const double u = side * (halfWidth_ - 0.3);
      // The edge line is drawn in pieces: up to the near side of a side road, then on from its far
      // side. z0 carries the end of the last gap, which is why the side roads must be in order of
      // depth. Without side roads the last call draws the whole line.
      double z0 = kNearest;
      for (const auto& [z, width] : sideRoads_) {
        p.drawPolygon(Strip(project, u - 0.08, u + 0.08, z0, z - width / 2));
        z0 = z + width / 2;
      }
      p.drawPolygon(Strip(project, u - 0.08, u + 0.08, z0, kFarthest));
    }
  }
  // There is a centre line in all cases. Two lanes each way add a line halfway across each side: a
  // half width of 7 gives lines at -3.5, 0 and 3.5. The centre line is then the wider one, 0.24
  // against 0.14, to set the directions apart.
  std::vector<double> laneLines{0};
  if (lanes_ == 2) {
    laneLines = {-halfWidth_ / 2, 0, halfWidth_ / 2};
  }
  for (const double u : laneLines) {
    const double half = u == 0 && lanes_ == 2 ? 0.12 : 0.07;
    // Dashes of 3 with gaps of 6, starting at depths 1, 10, 19 and so on up to 316. Beyond that
    // they would be too small to matter. A dash is left out whole if it touches a side road, not
    // cut.
    for (double z = 1.0; z < 320; z += 9.0) {
      if (!inSideRoad(z, z + 3)) {
        p.drawPolygon(Strip(project, u - half, u + half, z, z + 3));
      }
    }
  }
  for (const double z : zebras_) {
    // The stripes run along the road, 0.5 wide with gaps of 0.5, and cover 3 in depth from z on.
    // With a half width of 3.5 they start at -3.2, -2.2 and so on up to 2.8, which makes seven.
    for (double u = -halfWidth_ + 0.3; u < halfWidth_ - 0.3; u += 1.0) {
      p.drawPolygon(Strip(project, u, u + 0.5, z, z + 3));
    }
  }
  for (const StopLine& line : stopLines_) {
    p.drawPolygon(Strip(project, line.from, line.to, line.z, line.z + 0.4));
  }
}

// Starts from a new image each time and changes nothing in the scene, so repeated calls give equal
// pictures. The order is fixed: the ground covers the feet of the hills, and the objects stand on
// the ground.
QImage RoadScene::Render() const {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  PaintSky(p);
  PaintGround(p);
  PaintObjects(p);
  // Painting is ended by hand because the return value can be made before the painter goes out of
  // scope, and an image should not be handed over while it is still being painted on.
  p.end();
  return image;
}

// Painter's algorithm: the farthest sprite first, so nearer ones cover it. Pointers are sorted
// instead of the sprites, as this method is const and the closures need not be copied. The sort is
// stable, so at equal depth the sprite added later lies on top.
void RoadScene::PaintObjects(QPainter& p) const {
  std::vector<const Sprite*> order;
  for (const Sprite& sprite : sprites_) {
    order.push_back(&sprite);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const Sprite* a, const Sprite* b) { return a->depth > b->depth; });
  for (const Sprite* sprite : order) {
    sprite->draw(p);
  }
}

// ---------------------------------------------------------------------------
// Buildings, trees, hedges

void RoadScene::AddBuilding(int side, double z0, double z1, double setback, double height,
                            const QColor& wall, Building style) {
  const double depth = style == Building::kHouse ? 9 : 12;
  const double roof = style == Building::kHouse ? 3.2 : 0;
  // Which windows are lit at dusk, drawn now so the picture does not depend
  // on the order of painting.
  std::vector<bool> lit;
  // All 400 numbers are drawn whatever the size, style or time of day, plus one each for the roof
  // and the awning. Changing a building's style or height therefore leaves the random details of
  // later objects as they were.
  for (int i = 0; i < 400; ++i) {
    lit.push_back(Random() < 0.45);
  }
  const QColor roofColor = Random() < 0.5 ? QColor(150, 70, 50) : QColor(110, 90, 80);
  const QColor awning = Random() < 0.5 ? QColor(180, 40, 40) : QColor(40, 110, 70);
  // The sprite takes the depth of the far end. People, cars and trees that stand anywhere along
  // the building are nearer than that, so they are painted after it and are not hidden by its
  // wall.
  AddSprite(z1, [=, this](QPainter& p) {
    const double u = side * setback;
    const double uo = side * (setback + depth);
    const double um = side * (setback + depth / 2);
    p.setPen(Qt::NoPen);
    // The wall facing the eye, then the one along the road.
    QPolygonF front;
    front << Project(u, 0, z0) << Project(uo, 0, z0) << Project(uo, height, z0)
          << Project(u, height, z0);
    p.setBrush(Lit(Shade(wall, 0.8)));
    p.drawPolygon(front);
    QPolygonF face;
    // The long wall is cut into 12 parts so that its foot and top follow the bend of the road;
    // four corners would give straight edges.
    constexpr int kSteps = 12;
    for (int i = 0; i <= kSteps; ++i) {
      face << Project(u, 0, z0 + (z1 - z0) * i / kSteps);
    }
    for (int i = kSteps; i >= 0; --i) {
      face << Project(u, height, z0 + (z1 - z0) * i / kSteps);
    }
    p.setBrush(Lit(wall));
    p.drawPolygon(face);

    // A patch on the wall along the road, given by two heights and two depths. frontQuad() below
    // does the same on the wall that faces the eye, given by two offsets and two heights at depth
    // z0.
    const auto quad = [&](double ua, double y0, double y1, double za, double zb) {
      QPolygonF q;
      q << Project(ua, y0, za) << Project(ua, y0, zb) << Project(ua, y1, zb) << Project(ua, y1, za);
      return q;
    };
    const auto frontQuad = [&](double ua, double ub, double y0, double y1) {
      QPolygonF q;
      q << Project(ua, y0, z0) << Project(ub, y0, z0) << Project(ub, y1, z0) << Project(ua, y1, z0);
      return q;
    };
    const QColor glass = Lit(QColor(62, 78, 98));
    // The colour of a lit window does not pass through Lit(), so it stays bright when the wall
    // around it is darkened at dusk.
    const QColor warm(255, 214, 130);
    const QColor frame = Lit(Shade(wall, 1.18));
    // Counts the windows across all floors and both walls, so each takes its own entry of lit. The
    // modulo where it is used keeps the index in range if there are more than 400.
    int w = 0;
    // A floor takes 3 of height after 0.8 is set aside: a height of 7 gives 6.2 / 3, so two
    // floors. A very low building would come to zero, and the max still gives it one.
    const int floors = std::max(1, int((height - 0.8) / 3.0));
    for (int f = 0; f < floors; ++f) {
      const double y0 = f * 3.0 + 0.9;
      const bool shop = style == Building::kShops && f == 0;
      // Windows start 1.0 in from the near end and need 1.3 before the far one. With z0 = 10 and
      // z1 = 20 an ordinary floor has them at 11, 14 and 17. The count in the loop header also
      // moves on when the door branch continues.
      for (double z = z0 + 1.0; z + 1.3 < z1; z += shop ? 4.0 : 3.0, ++w) {
        const bool light = night_ && lit[std::size_t(w) % lit.size()];
        // On the ground floor of a house every third opening becomes a door, beginning with the
        // second: in the example of depths 11, 14 and 17 it is the one at 14. It starts at the
        // ground instead of at window height.
        if (style == Building::kHouse && f == 0 && w % 3 == 1) {
          p.setBrush(Lit(QColor(110, 70, 45)));  // a door
          p.drawPolygon(quad(u, 0, 2.1, z + 0.1, z + 1.1));
          continue;
        }
        p.setBrush(frame);
        p.drawPolygon(quad(u, y0 - 0.12, y0 + (shop ? 2.0 : 1.5) + 0.12, z - 0.1,
                           z + (shop ? 3.2 : 1.3) + 0.1));
        p.setBrush(light ? warm : glass);
        p.drawPolygon(quad(u, shop ? 0.3 : y0, y0 + (shop ? 2.0 : 1.5), z, z + (shop ? 3.2 : 1.3)));
      }
      // A few windows on the facing wall.
      for (double a = setback + 1.5; a + 1.3 < setback + depth; a += 3.0, ++w) {
        const bool light = night_ && lit[std::size_t(w) % lit.size()];
        p.setBrush(light ? warm : Shade(glass, 0.85));
        p.drawPolygon(frontQuad(side * a, side * (a + 1.2), y0, y0 + 1.5));
      }
    }
    if (style == Building::kShops) {
      // The shops' awnings.
      p.setBrush(Lit(awning));
      p.drawPolygon(quad(u, 2.55, 3.05, z0, z1));
    }
    // A house gets a pitched roof whose ridge runs along the road above the middle of the
    // building, 3.2 over the walls. The visible slope is cut into the same 12 parts as the wall so
    // that the eaves meet its top on a bend. The other styles have roof = 0 and get a darker band
    // along the top of both walls.
    if (roof > 0) {
      QPolygonF slope;
      for (int i = 0; i <= kSteps; ++i) {
        slope << Project(u, height, z0 + (z1 - z0) * i / kSteps);
      }
      for (int i = kSteps; i >= 0; --i) {
        slope << Project(um, height + roof, z0 + (z1 - z0) * i / kSteps);
      }
      p.setBrush(Lit(roofColor));
      p.drawPolygon(slope);
      QPolygonF gable;
      gable << Project(u, height, z0) << Project(uo, height, z0) << Project(um, height + roof, z0);
      p.setBrush(Lit(Shade(wall, 0.75)));
      p.drawPolygon(gable);
      p.setPen(Stroke(Lit(Shade(roofColor, 0.7)), 2));
      p.drawLine(Project(u, height, z0), Project(um, height + roof, z0));
      p.drawLine(Project(uo, height, z0), Project(um, height + roof, z0));
      p.setPen(Qt::NoPen);
    } else {
      p.setBrush(Lit(Shade(wall, 0.65)));
      p.drawPolygon(quad(u, height - 0.45, height, z0, z1));
      p.drawPolygon(frontQuad(u, uo, height - 0.45, height));
    }
  });
}

// The lean, the hue and twelve jitter values are drawn for all kinds, though no kind uses all
// twelve. A tree thus takes 14 random numbers whatever it is, and changing its kind does not
// disturb what is added after it.
void RoadScene::AddTree(double u, double z, Tree kind, double height) {
  const double lean = (Random() - 0.5) * 0.3;
  const double hue = Random();
  std::array<double, 12> jitter{};
  for (double& j : jitter) {
    j = Random();
  }
  AddFigure(u, z, 1.0, [=, this](QPainter& p) {
    const QColor bark = Lit(QColor(96, 70, 48));
    const QColor leaf = Lit(Mix(QColor(52, 110, 44), QColor(96, 140, 52), hue));
    const QColor dark = Shade(leaf, 0.72);
    const QColor light = Shade(leaf, 1.22);
    p.setPen(Qt::NoPen);
    GroundShadow(p, height * 0.25, height * 0.03);
    switch (kind) {
      case Tree::kLeafy: {
        p.setBrush(bark);
        QPolygonF trunk;
        trunk << QPointF(-0.22, 0) << QPointF(0.22, 0) << QPointF(0.12 + lean, -height * 0.55)
              << QPointF(-0.12 + lean, -height * 0.55);
        p.drawPolygon(trunk);
        // The crown is six blobs in a ring, turned by up to one radian each, then a large one over
        // the middle and a light patch towards the upper left. At height 10 the centre is at 6.6
        // and r is 2.6, so the highest blob can reach 6.6 + 1.3 + 1.82 = 9.72 and stays within the
        // height.
        const double r = height * 0.26;
        const QPointF c(lean, -height * 0.66);
        for (int i = 0; i < 6; ++i) {
          const double a = i * kPi / 3 + jitter[std::size_t(i)];
          p.setBrush(i % 2 == 0 ? dark : leaf);
          p.drawEllipse(c + QPointF(std::cos(a) * r * 0.6, std::sin(a) * r * 0.5), r * 0.75,
                        r * 0.7);
        }
        p.setBrush(leaf);
        p.drawEllipse(c, r * 0.85, r * 0.8);
        p.setBrush(light);
        p.drawEllipse(c + QPointF(-r * 0.3, -r * 0.35), r * 0.4, r * 0.35);
        break;
      }
      case Tree::kPoplar: {
        p.setBrush(bark);
        p.drawRect(QRectF(-0.15, -height * 0.2, 0.3, height * 0.2));
        p.setBrush(dark);
        p.drawEllipse(QRectF(-height * 0.12, -height, height * 0.24, height * 0.86));
        p.setBrush(leaf);
        // The lighter ellipse sits off centre to the left, which leaves a dark edge on the right
        // and makes the crown look round.
        p.drawEllipse(QRectF(-height * 0.09, -height * 0.97, height * 0.13, height * 0.75));
        break;
      }
      case Tree::kConifer: {
        p.setBrush(bark);
        p.drawRect(QRectF(-0.18, -height * 0.15, 0.36, height * 0.15));
        const QColor needle = Lit(Mix(QColor(30, 80, 50), QColor(50, 100, 60), hue));
        // Four tiers from the bottom up, each narrower than the last. A tier is 0.36 of the height
        // tall but the next starts 0.2 higher, so they overlap without gaps, and the upper one
        // covers the tip of the lower.
        for (int i = 0; i < 4; ++i) {
          const double base = -height * (0.1 + i * 0.2);
          const double half = height * (0.3 - i * 0.06);
          QPolygonF tier;
          tier << QPointF(-half, base) << QPointF(half, base) << QPointF(0, base - height * 0.36);
          p.setBrush(i % 2 == 0 ? needle : Shade(needle, 0.85));
          p.drawPolygon(tier);
        }
        break;
      }
      case Tree::kBare: {
        p.setPen(Stroke(Lit(QColor(80, 66, 56)), 0.3));
        p.drawLine(QPointF(0, 0), QPointF(lean, -height * 0.6));
        p.setPen(Stroke(Lit(QColor(80, 66, 56)), 0.12));
        for (int i = 0; i < 7; ++i) {
          const double y = -height * (0.4 + 0.08 * i);
          const double dir = i % 2 == 0 ? 1 : -1;
          // Branches become shorter towards the top, from 0.32 to 0.17 of the height, before the
          // jitter scales them by 0.7 to 1.2.
          const double len = height * (0.32 - 0.025 * i) * (0.7 + 0.5 * jitter[std::size_t(i)]);
          // Moves the start of the branch sideways by the same slant as the trunk, which reaches
          // the full lean at 0.6 of the height.
          const QPointF from(lean * (0.4 + 0.08 * i) / 0.6, y);
          const QPointF to = from + QPointF(dir * len, -len * 0.8);
          p.drawLine(from, to);
          p.drawLine(from + (to - from) * 0.55,
                     from + (to - from) * 0.55 + QPointF(dir * len * 0.2, -len * 0.5));
        }
        p.setPen(Qt::NoPen);
        break;
      }
    }
  });
}

// Plants a tree at each step from z0 to z1, the end included if a step falls on it. The step must
// be above zero or the loop does not end. Heights vary by 15% either way, offsets by 0.6, and
// depths by a fifth of a step, so two neighbours stay at least 0.6 of a step apart and cannot
// change places.
void RoadScene::AddTreeRow(double u, double z0, double z1, double step, Tree kind, double height) {
  for (double z = z0; z <= z1; z += step) {
    // Drawn one by one: the order of a call's arguments is the compiler's
    // choice, and the pictures must not depend on it. (This is the order the
    // committed pictures were drawn in.)
    const double grow = Random();
    const double shiftZ = Random();
    const double shiftU = Random();
    AddTree(u + (shiftU - 0.5) * 1.2, z + (shiftZ - 0.5) * step * 0.4, kind,
            height * (0.85 + grow * 0.3));
  }
}

// A single upright face along the road with no thickness, sorted by its far end like a building so
// that things beside it are painted over it. It takes one random number.
void RoadScene::AddHedge(double u, double z0, double z1, double height) {
  const double hue = Random();
  AddSprite(z1, [=, this](QPainter& p) {
    const QColor leaf = Lit(Mix(QColor(46, 96, 40), QColor(70, 120, 48), hue));
    QPolygonF face;
    constexpr int kSteps = 16;
    for (int i = 0; i <= kSteps; ++i) {
      face << Project(u, 0, z0 + (z1 - z0) * i / kSteps);
    }
    for (int i = kSteps; i >= 0; --i) {
      face << Project(u, height, z0 + (z1 - z0) * i / kSteps);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(leaf);
    p.drawPolygon(face);
    // A bumpy top.
    p.setBrush(Shade(leaf, 1.15));
    // The bumps hide the straight upper edge. Their radius is projected at their own depth, so
    // they shrink along with the hedge.
    for (double z = z0; z < z1; z += 1.4) {
      const QPointF top = Project(u, height, z);
      const double r = Scale(z) * 0.45;
      p.drawEllipse(top, r, r * 0.7);
    }
  });
}

// ---------------------------------------------------------------------------
// Traffic lights and signs

void RoadScene::AddTrafficLight(double u, double z, Lamp lit, double armReach) {
  // Over the road the housing hangs from the arm's end, otherwise it sits
  // on top of the pole.
  const double hx = armReach;
  const double top = armReach != 0 ? -5.6 : -3.35;
  Record(kLights, u, z, QRectF(hx - 0.24, top, 0.48, 1.2), kLightSize);
  const bool night = night_;
  AddFigure(u, z, kLightSize, [=, this](QPainter& p) {
    const QColor metal = Lit(QColor(70, 74, 80));
    p.setPen(Qt::NoPen);
    GroundShadow(p, 0.3, 0.06);
    p.setBrush(metal);
    if (armReach != 0) {
      p.drawRect(QRectF(-0.09, -6.0, 0.18, 6.0));
      p.setPen(Stroke(metal, 0.12));
      p.drawLine(QPointF(0, -5.9), QPointF(hx, -5.9));
      p.drawLine(QPointF(0, -5.2), QPointF(hx * 0.35, -5.9));
      p.drawLine(QPointF(hx, -5.9), QPointF(hx, top));
      p.setPen(Qt::NoPen);
    } else {
      p.drawRect(QRectF(-0.07, top, 0.14, -top));
    }
    // Draws a housing with its three lamps, given its centre line, its top and a scale, so that
    // the repeater can reuse it at half size. The lamps are 0.38 apart and start 0.2 below the
    // top, which leaves 0.2 under the last one as well, as the height is 1.16.
    const auto housing = [&](double cx, double y0, double scale) {
      const double w = 0.44 * scale;
      const double h = 1.16 * scale;
      // A light rim so the housing stands out on dark backgrounds.
      p.setBrush(Lit(QColor(200, 200, 190)));
      p.drawRoundedRect(
          QRectF(cx - w / 2 - 0.04 * scale, y0 - 0.04 * scale, w + 0.08 * scale, h + 0.08 * scale),
          0.1 * scale, 0.1 * scale);
      p.setBrush(QColor(22, 24, 26));
      p.drawRoundedRect(QRectF(cx - w / 2, y0, w, h), 0.08 * scale, 0.08 * scale);
      const std::array<QColor, 3> on = {QColor(255, 40, 30), QColor(255, 176, 0),
                                        QColor(40, 230, 110)};
      for (int i = 0; i < 3; ++i) {
        const QPointF c(cx, y0 + (0.2 + 0.38 * i) * scale);
        // The value of lit is taken as an index from the top: 0 is red, 1 amber, 2 green. The
        // enumerators have to keep that order.
        const bool shining = int(lit) == i;
        if (shining) {
          // The glow must come before the lamp's own disc, and the brush must be set again after
          // it, since Glow() leaves its gradient there. The lamp colours skip Lit() to stay bright
          // at dusk, when the glow is also nearly twice as wide.
          Glow(p, c, (night ? 0.7 : 0.38) * scale, on[std::size_t(i)]);
          p.setBrush(on[std::size_t(i)]);
        } else {
          p.setBrush(Shade(on[std::size_t(i)], 0.28));
        }
        p.drawEllipse(c, 0.145 * scale, 0.145 * scale);
        if (shining) {
          p.setBrush(QColor(255, 255, 255, 150));
          p.drawEllipse(c + QPointF(-0.04, -0.04) * scale, 0.05 * scale, 0.05 * scale);
        }
      }
    };
    housing(hx, top, 1.0);
    if (armReach == 0) {
      // The small repeater at eye height on the pole.
      p.setBrush(metal);
      housing(-0.3, -2.05, 0.5);
    }
  });
}

namespace {

// An equilateral triangle of side 1 whose height is centred on cy. The red pen is 0.1 wide, which
// rounds the corners and adds 0.05 all round; the boxes given to Record() allow for this.
void DrawTriangleFace(QPainter& p, double cy, bool pointDown, const QColor& red,
                      const QColor& white) {
  const double side = 1.0;
  const double h = side * std::sqrt(3.0) / 2;
  QPolygonF outer;
  if (pointDown) {
    outer << QPointF(-side / 2, cy - h / 2) << QPointF(side / 2, cy - h / 2)
          << QPointF(0, cy + h / 2);
  } else {
    outer << QPointF(0, cy - h / 2) << QPointF(side / 2, cy + h / 2)
          << QPointF(-side / 2, cy + h / 2);
  }
  p.setPen(Stroke(red, 0.1));
  p.setBrush(red);
  p.drawPolygon(outer);
  // The white inside, a border's width in.
  const QPointF centre = (outer[0] + outer[1] + outer[2]) / 3;
  QPolygonF inner;
  for (const QPointF& v : outer) {
    inner << centre + (v - centre) * 0.62;
  }
  p.setPen(Stroke(white, 0.04));
  p.setBrush(white);
  p.drawPolygon(inner);
  p.setPen(Qt::NoPen);
}

}  // namespace

// The recorded box covers the triangle and not the pole. It follows from cy: 2.52 plus half the
// height, 0.433, plus half the pen, 0.05, gives a top at about 3.0. If cy moves, the box has to
// move with it.
void RoadScene::AddDangerSign(double u, double z, Danger symbol) {
  Record(kSigns, u, z, QRectF(-0.55, -3.0, 1.1, 0.97), kSignSize);
  AddFigure(u, z, kSignSize, [=, this](QPainter& p) {
    const double cy = -2.52;
    p.setPen(Qt::NoPen);
    GroundShadow(p, 0.25, 0.05);
    p.setBrush(Lit(QColor(150, 150, 155)));
    p.drawRect(QRectF(-0.04, -2.2, 0.08, 2.2));
    const QColor white = Lit(QColor(250, 250, 248));
    DrawTriangleFace(p, cy, false, Lit(QColor(210, 30, 35)), white);
    const QColor ink = Lit(QColor(20, 20, 20));
    // The pictogram, in the lower part of the white inside.
    const double s = 0.26;
    // The pictogram sits a little below cy because an upright triangle is wider towards its base.
    const QPointF c(0, cy + 0.06);
    p.setBrush(ink);
    switch (symbol) {
      case Danger::kExclamation:
        p.setPen(Stroke(ink, 0.075));
        p.drawLine(c + QPointF(0, -0.15), c + QPointF(0, 0.06));
        p.setPen(Qt::NoPen);
        p.drawEllipse(c + QPointF(0, 0.14), 0.04, 0.04);
        break;
      case Danger::kBendRight:
      case Danger::kBendLeft: {
        // The left bend is the right one with all its horizontal offsets negated, so a change to
        // the curve applies to both.
        const double d = symbol == Danger::kBendRight ? 1 : -1;
        QPainterPath bend;
        bend.moveTo(c + QPointF(-0.06 * d, 0.17));
        bend.cubicTo(c + QPointF(-0.07 * d, -0.02), c + QPointF(-0.05 * d, -0.1),
                     c + QPointF(0.1 * d, -0.16));
        p.setPen(Stroke(ink, 0.06));
        p.setBrush(Qt::NoBrush);
        p.drawPath(bend);
        break;
      }
      case Danger::kDoubleBend: {
        QPainterPath bend;
        bend.moveTo(c + QPointF(-0.02, 0.18));
        bend.cubicTo(c + QPointF(-0.12, 0.08), c + QPointF(0.1, 0.0), c + QPointF(0.02, -0.06));
        bend.cubicTo(c + QPointF(-0.08, -0.12), c + QPointF(0.0, -0.16), c + QPointF(0.06, -0.19));
        p.setPen(Stroke(ink, 0.055));
        p.setBrush(Qt::NoBrush);
        p.drawPath(bend);
        break;
      }
      case Danger::kNarrowing:
        p.setPen(Stroke(ink, 0.05));
        p.drawLine(c + QPointF(-0.13, 0.18), c + QPointF(-0.05, 0.0));
        p.drawLine(c + QPointF(-0.05, 0.0), c + QPointF(-0.05, -0.16));
        p.drawLine(c + QPointF(0.13, 0.18), c + QPointF(0.05, 0.0));
        p.drawLine(c + QPointF(0.05, 0.0), c + QPointF(0.05, -0.16));
        break;
      case Danger::kRoundabout: {
        p.setPen(Stroke(ink, 0.045));
        p.setBrush(Qt::NoBrush);
        const double r = s * 0.5;
        // Three arcs of 80 degrees starting at 20, 140 and 260, which leaves gaps of 40 degrees
        // for the arrow heads.
        for (int i = 0; i < 3; ++i) {
          const double a0 = i * 120 + 20;
          QPainterPath arc;
          // Without this move the path would begin with a line from the painter's origin to the
          // arc.
          arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), a0);
          arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), a0, 80);
          p.drawPath(arc);
          // The arrow head at the end of each arc, pointing round.
          const double a1 = (a0 + 80) * kPi / 180;
          // Qt measures arc angles anticlockwise, but y points down in the picture, hence the
          // minus before the sine. Along is the direction in which the arc is running at its end,
          // and out points away from the centre.
          const QPointF tip = c + QPointF(std::cos(a1) * r, -std::sin(a1) * r);
          const QPointF along(-std::sin(a1), -std::cos(a1));
          const QPointF out(std::cos(a1), -std::sin(a1));
          QPolygonF head;
          head << tip + along * 0.06 << tip + out * 0.045 << tip - out * 0.045;
          p.setPen(Qt::NoPen);
          p.setBrush(ink);
          p.drawPolygon(head);
          // The head needed a filled shape without a pen. Both settings are put back for the next
          // arc, which would otherwise be filled in.
          p.setPen(Stroke(ink, 0.045));
          p.setBrush(Qt::NoBrush);
        }
        break;
      }
    }
    p.setPen(Qt::NoPen);
  });
  (void)kPi;
}

void RoadScene::AddYieldSign(double u, double z) {
  Record(kSigns, u, z, QRectF(-0.55, -3.05, 1.1, 0.97), kSignSize);
  AddFigure(u, z, kSignSize, [=, this](QPainter& p) {
    p.setPen(Qt::NoPen);
    GroundShadow(p, 0.25, 0.05);
    p.setBrush(Lit(QColor(150, 150, 155)));
    p.drawRect(QRectF(-0.04, -2.2, 0.08, 2.2));
    DrawTriangleFace(p, -2.58, true, Lit(QColor(210, 30, 35)), Lit(QColor(250, 250, 248)));
  });
}

// The recorded box includes the light rim of 0.03 that is drawn around the disc to set it off from
// the background.
void RoadScene::AddRoundSign(double u, double z, Round kind) {
  const double r = 0.45;
  const double cy = -2.55;
  Record(kSigns, u, z, QRectF(-r - 0.03, cy - r - 0.03, 2 * r + 0.06, 2 * r + 0.06), kSignSize);
  AddFigure(u, z, kSignSize, [=, this](QPainter& p) {
    p.setPen(Qt::NoPen);
    GroundShadow(p, 0.25, 0.05);
    p.setBrush(Lit(QColor(150, 150, 155)));
    p.drawRect(QRectF(-0.04, -2.2, 0.08, 2.2));
    const QColor red = Lit(QColor(210, 30, 35));
    const QColor white = Lit(QColor(250, 250, 248));
    const QColor blue = Lit(QColor(20, 80, 170));
    const QPointF c(0, cy);
    p.setBrush(Lit(QColor(235, 235, 235)));
    p.drawEllipse(c, r + 0.03, r + 0.03);
    switch (kind) {
      case Round::kNoEntry:
        p.setBrush(red);
        p.drawEllipse(c, r, r);
        p.setBrush(white);
        p.drawRect(QRectF(-r * 0.7, cy - r * 0.17, r * 1.4, r * 0.34));
        break;
      case Round::kSpeed30:
      case Round::kSpeed50:
      case Round::kSpeed70:
      case Round::kSpeed90: {
        p.setBrush(red);
        p.drawEllipse(c, r, r);
        p.setBrush(white);
        p.drawEllipse(c, r * 0.74, r * 0.74);
        const char first = kind == Round::kSpeed30   ? '3'
                           : kind == Round::kSpeed50 ? '5'
                           : kind == Round::kSpeed70 ? '7'
                                                     : '9';
        // Each digit's box is one dw wide. The first runs from -1.1 to -0.1 dw and the second from
        // 0.1 to 1.1 dw, so the pair is centred on the sign with a gap of 0.2 dw. Moving up by 0.8
        // dw centres the box, which is 1.6 tall.
        const double dw = r * 0.36;
        p.setPen(Stroke(Lit(QColor(20, 20, 20)), r * 0.11));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 2; ++i) {
          p.save();
          p.translate(-dw * 1.1 + i * dw * 1.2, cy - dw * 0.8);
          p.scale(dw, dw);
          // The pen is set after the scaling and is scaled with it: 0.3 here is 0.3 * dw on the
          // sign, about 0.05.
          p.setPen(Stroke(Lit(QColor(20, 20, 20)), 0.3));
          DrawDigit(p, i == 0 ? first : '0');
          p.restore();
        }
        p.setPen(Qt::NoPen);
        break;
      }
      case Round::kNoParking:
        p.setBrush(red);
        p.drawEllipse(c, r, r);
        p.setBrush(blue);
        p.drawEllipse(c, r * 0.76, r * 0.76);
        p.setPen(Stroke(red, r * 0.2));
        p.drawLine(c + QPointF(-r * 0.55, -r * 0.55), c + QPointF(r * 0.55, r * 0.55));
        p.setPen(Qt::NoPen);
        break;
      case Round::kTurnRight: {
        p.setBrush(blue);
        p.drawEllipse(c, r, r);
        p.setPen(Stroke(white, r * 0.2));
        p.setBrush(Qt::NoBrush);
        QPainterPath arrow;
        arrow.moveTo(c + QPointF(-r * 0.3, r * 0.55));
        arrow.lineTo(c + QPointF(-r * 0.3, 0));
        arrow.quadTo(c + QPointF(-r * 0.3, -r * 0.25), c + QPointF(r * 0.1, -r * 0.25));
        p.drawPath(arrow);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        QPolygonF head;
        head << c + QPointF(r * 0.6, -r * 0.25) << c + QPointF(r * 0.1, -r * 0.58)
             << c + QPointF(r * 0.1, r * 0.08);
        p.drawPolygon(head);
        break;
      }
    }
  });
}

// ---------------------------------------------------------------------------
// Vehicles

void RoadScene::AddCar(double u, double z, const QColor& color, Facing facing) {
  const bool side = facing == Facing::kLeft || facing == Facing::kRight;
  Record(kVehicles, u, z, side ? QRectF(-2.1, -1.45, 4.2, 1.45) : QRectF(-0.9, -1.45, 1.8, 1.45),
         kVehicleSize);
  const bool night = night_;
  AddFigure(u, z, kVehicleSize, [=, this](QPainter& p) {
    const QColor body = Lit(color);
    const QColor dark = Shade(body, 0.7);
    const QColor tyre(24, 24, 26);
    const QColor glass = Lit(QColor(58, 70, 86));
    const QColor sky = Lit(QColor(150, 176, 204));
    p.setPen(Qt::NoPen);
    if (side) {
      if (facing == Facing::kLeft) {
        // The side view is drawn heading right and mirrored for left. AddFigure() restores the
        // painter, also after the early return at the end of this branch.
        p.scale(-1, 1);
      }
      GroundShadow(p, 2.3, 0.16);
      QPainterPath shape;
      shape.moveTo(-2.1, -0.32);
      shape.lineTo(-2.12, -0.88);
      shape.quadTo(-2.05, -1.0, -1.6, -1.02);
      shape.lineTo(-1.0, -1.42);
      shape.lineTo(0.35, -1.45);
      shape.lineTo(1.05, -1.02);
      shape.quadTo(1.95, -0.96, 2.08, -0.78);
      shape.lineTo(2.12, -0.34);
      shape.closeSubpath();
      p.setBrush(body);
      p.drawPath(shape);
      // Windows, with a pillar between.
      QPolygonF rear, front;
      rear << QPointF(-1.5, -1.03) << QPointF(-0.96, -1.36) << QPointF(-0.38, -1.37)
           << QPointF(-0.38, -1.03);
      front << QPointF(-0.26, -1.03) << QPointF(-0.26, -1.38) << QPointF(0.3, -1.39)
            << QPointF(0.9, -1.03);
      p.setBrush(glass);
      p.drawPolygon(rear);
      p.drawPolygon(front);
      p.setBrush(dark);
      p.drawRect(QRectF(-2.1, -0.5, 4.22, 0.1));  // the rub strip
      p.setPen(Stroke(Shade(body, 0.55), 0.03));
      p.drawLine(QPointF(-0.32, -1.0), QPointF(-0.32, -0.4));  // door line
      p.setPen(Qt::NoPen);
      // The hub is as high as the tyre's radius, 0.34, so the wheel just touches the ground. The
      // larger dark disc behind it is the wheel arch.
      for (const double x : {-1.35, 1.35}) {
        p.setBrush(Shade(body, 0.4));
        p.drawEllipse(QPointF(x, -0.34), 0.42, 0.42);
        p.setBrush(tyre);
        p.drawEllipse(QPointF(x, -0.34), 0.34, 0.34);
        p.setBrush(Lit(QColor(170, 172, 176)));
        p.drawEllipse(QPointF(x, -0.34), 0.16, 0.16);
      }
      p.setBrush(QColor(255, 240, 200));
      p.drawEllipse(QPointF(2.02, -0.72), 0.08, 0.06);
      if (night) {
        Glow(p, QPointF(2.2, -0.72), 0.6, QColor(255, 240, 200));
      }
      p.setBrush(QColor(200, 20, 20));
      p.drawRect(QRectF(-2.13, -0.86, 0.06, 0.16));
      return;
    }
    GroundShadow(p, 1.05, 0.13);
    // Wheels under the body.
    p.setBrush(tyre);
    p.drawRoundedRect(QRectF(-0.9, -0.45, 0.32, 0.45), 0.06, 0.06);
    p.drawRoundedRect(QRectF(0.58, -0.45, 0.32, 0.45), 0.06, 0.06);
    // Cabin, then the lower body over it.
    QPolygonF cabin;
    cabin << QPointF(-0.8, -0.98) << QPointF(-0.62, -1.45) << QPointF(0.62, -1.45)
          << QPointF(0.8, -0.98);
    p.setBrush(body);
    p.drawPolygon(cabin);
    QPolygonF window;
    window << QPointF(-0.68, -1.01) << QPointF(-0.54, -1.39) << QPointF(0.54, -1.39)
           << QPointF(0.68, -1.01);
    p.setBrush(facing == Facing::kToward ? sky : glass);
    p.drawPolygon(window);
    // Front and rear view share the body. The windscreen reflects the sky with a streak across it,
    // while the rear window stays dark; the lamps differ further down.
    if (facing == Facing::kToward) {
      QPolygonF shine;
      shine << QPointF(-0.3, -1.02) << QPointF(-0.1, -1.38) << QPointF(0.05, -1.38)
            << QPointF(-0.15, -1.02);
      p.setBrush(QColor(255, 255, 255, 70));
      p.drawPolygon(shine);
    }
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-0.92, -1.0, 1.84, 0.66), 0.14, 0.14);
    p.setBrush(dark);
    p.drawRoundedRect(QRectF(-0.9, -0.46, 1.8, 0.16), 0.05, 0.05);  // bumper
    p.setBrush(QColor(245, 245, 240));
    p.drawRect(QRectF(-0.24, -0.68, 0.48, 0.12));  // plate
    if (facing == Facing::kToward) {
      p.setBrush(QColor(30, 30, 34));
      p.drawRoundedRect(QRectF(-0.4, -0.86, 0.8, 0.14), 0.04, 0.04);  // grille
      for (const double x : {-0.66, 0.66}) {
        p.setBrush(QColor(255, 250, 225));
        p.drawEllipse(QPointF(x, -0.8), 0.14, 0.08);
        if (night) {
          Glow(p, QPointF(x, -0.8), 0.7, QColor(255, 245, 210));
        }
      }
    } else {
      for (const double x : {-0.72, 0.72}) {
        // Tail lamps are brighter at night and then get a red glow. Like the headlamps they do not
        // pass through Lit().
        p.setBrush(QColor(night ? 255 : 200, 24, 20));
        p.drawRoundedRect(QRectF(x - 0.14, -0.9, 0.28, 0.14), 0.03, 0.03);
        if (night) {
          Glow(p, QPointF(x, -0.83), 0.45, QColor(255, 40, 30));
        }
      }
    }
  });
}

// Built like the car, with its own outlines: 5.2 long from the side, 2.0 wide from the front, and
// 2.35 high. The recorded box repeats these measures, so outline and box have to be changed
// together.
void RoadScene::AddVan(double u, double z, const QColor& color, Facing facing) {
  const bool side = facing == Facing::kLeft || facing == Facing::kRight;
  Record(kVehicles, u, z, side ? QRectF(-2.6, -2.35, 5.2, 2.35) : QRectF(-1.0, -2.35, 2.0, 2.35),
         kVehicleSize);
  const bool night = night_;
  AddFigure(u, z, kVehicleSize, [=, this](QPainter& p) {
    const QColor body = Lit(color);
    const QColor dark = Shade(body, 0.68);
    const QColor tyre(24, 24, 26);
    const QColor glass = Lit(QColor(58, 70, 86));
    p.setPen(Qt::NoPen);
    if (side) {
      if (facing == Facing::kLeft) {
        p.scale(-1, 1);
      }
      GroundShadow(p, 2.8, 0.18);
      QPainterPath shape;
      shape.moveTo(-2.6, -0.35);
      shape.lineTo(-2.6, -2.3);
      shape.lineTo(1.2, -2.35);
      shape.lineTo(1.9, -1.3);
      shape.quadTo(2.55, -1.2, 2.6, -0.9);
      shape.lineTo(2.62, -0.35);
      shape.closeSubpath();
      p.setBrush(body);
      p.drawPath(shape);
      QPolygonF cab;
      cab << QPointF(0.95, -1.35) << QPointF(1.0, -2.18) << QPointF(1.18, -2.2)
          << QPointF(1.78, -1.35);
      p.setBrush(glass);
      p.drawPolygon(cab);
      p.setPen(Stroke(Shade(body, 0.6), 0.03));
      p.drawLine(QPointF(0.8, -2.2), QPointF(0.8, -0.45));
      p.drawLine(QPointF(-0.9, -2.2), QPointF(-0.9, -0.45));
      p.setPen(Qt::NoPen);
      p.setBrush(dark);
      p.drawRect(QRectF(-2.6, -0.52, 5.22, 0.12));
      // The axles are not placed evenly: the front one is at 1.65, under the cab, the rear one at
      // -1.75. The hub height again equals the tyre's radius.
      for (const double x : {-1.75, 1.65}) {
        p.setBrush(Shade(body, 0.4));
        p.drawEllipse(QPointF(x, -0.36), 0.44, 0.44);
        p.setBrush(tyre);
        p.drawEllipse(QPointF(x, -0.36), 0.36, 0.36);
        p.setBrush(Lit(QColor(170, 172, 176)));
        p.drawEllipse(QPointF(x, -0.36), 0.16, 0.16);
      }
      p.setBrush(QColor(255, 240, 200));
      p.drawEllipse(QPointF(2.54, -0.78), 0.08, 0.07);
      if (night) {
        Glow(p, QPointF(2.7, -0.78), 0.7, QColor(255, 240, 200));
      }
      return;
    }
    GroundShadow(p, 1.15, 0.14);
    p.setBrush(tyre);
    p.drawRoundedRect(QRectF(-0.95, -0.48, 0.34, 0.48), 0.06, 0.06);
    p.drawRoundedRect(QRectF(0.61, -0.48, 0.34, 0.48), 0.06, 0.06);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-1.0, -2.35, 2.0, 2.0), 0.16, 0.16);
    p.setBrush(dark);
    p.drawRoundedRect(QRectF(-0.98, -0.52, 1.96, 0.18), 0.05, 0.05);
    p.setBrush(QColor(245, 245, 240));
    p.drawRect(QRectF(-0.24, -0.74, 0.48, 0.12));
    if (facing == Facing::kToward) {
      QPolygonF screen;
      screen << QPointF(-0.86, -1.45) << QPointF(-0.8, -2.2) << QPointF(0.8, -2.2)
             << QPointF(0.86, -1.45);
      p.setBrush(Lit(QColor(150, 176, 204)));
      p.drawPolygon(screen);
      p.setBrush(QColor(30, 30, 34));
      p.drawRoundedRect(QRectF(-0.45, -1.05, 0.9, 0.22), 0.04, 0.04);
      for (const double x : {-0.7, 0.7}) {
        p.setBrush(QColor(255, 250, 225));
        p.drawEllipse(QPointF(x, -0.98), 0.15, 0.09);
        if (night) {
          Glow(p, QPointF(x, -0.98), 0.75, QColor(255, 245, 210));
        }
      }
    } else {
      // Two rear doors with their windows.
      p.setBrush(glass);
      p.drawRect(QRectF(-0.8, -2.15, 0.68, 0.45));
      p.drawRect(QRectF(0.12, -2.15, 0.68, 0.45));
      p.setPen(Stroke(Shade(body, 0.55), 0.035));
      p.drawLine(QPointF(0, -2.28), QPointF(0, -0.55));
      p.setPen(Qt::NoPen);
      for (const double x : {-0.88, 0.88}) {
        p.setBrush(QColor(night ? 255 : 200, 24, 20));
        p.drawRoundedRect(QRectF(x - 0.08, -1.1, 0.16, 0.4), 0.03, 0.03);
        if (night) {
          Glow(p, QPointF(x, -0.9), 0.5, QColor(255, 40, 30));
        }
      }
    }
  });
}

// ---------------------------------------------------------------------------
// Two-wheelers and people

namespace {

void Wheel(QPainter& p, QPointF hub, double r, double tyreWidth, const QColor& tyre,
           const QColor& spokes) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(tyre, tyreWidth));
  p.drawEllipse(hub, r, r);
  p.setPen(QPen(spokes, 0.015));
  // Each line passes through the hub from rim to rim, so six lines over half a turn look like
  // twelve spokes.
  for (int i = 0; i < 6; ++i) {
    const double a = i * kPi / 6;
    p.drawLine(hub + QPointF(std::cos(a), std::sin(a)) * r,
               hub - QPointF(std::cos(a), std::sin(a)) * r);
  }
}

}  // namespace

// The bicycle has just a side view: kLeft mirrors it, and the other facings are drawn heading
// right. The recorded box covers rider and bicycle.
void RoadScene::AddCyclist(double u, double z, const QColor& jersey, Facing facing) {
  Record(kCycles, u, z, QRectF(-0.9, -1.85, 1.8, 1.85), kCycleSize);
  AddFigure(u, z, kCycleSize, [=, this](QPainter& p) {
    if (facing == Facing::kLeft) {
      p.scale(-1, 1);
    }
    GroundShadow(p, 0.95, 0.09);
    const QColor tyre(28, 28, 30);
    const QColor frame = Lit(QColor(230, 200, 20));
    const QColor skin = Lit(QColor(232, 184, 150));
    const QColor shorts = Lit(QColor(30, 32, 50));
    // The joints of the frame are named points shared by several tubes and by the rider's arm, so
    // moving one keeps the lines connected. The rider's legs have their own numbers and would have
    // to be adjusted by hand.
    const QPointF rear(-0.55, -0.36), front(0.55, -0.36), crank(-0.02, -0.38);
    const QPointF seat(-0.2, -0.98), head(0.4, -0.98), bar(0.36, -1.1);
    // The far leg first, behind the bicycle.
    p.setPen(Stroke(Shade(shorts, 0.8), 0.1));
    p.drawLine(QPointF(-0.16, -1.04), QPointF(0.16, -0.78));
    p.drawLine(QPointF(0.16, -0.78), QPointF(-0.12, -0.5));
    Wheel(p, rear, 0.36, 0.06, tyre, Lit(QColor(170, 170, 170)));
    Wheel(p, front, 0.36, 0.06, tyre, Lit(QColor(170, 170, 170)));
    p.setPen(Stroke(frame, 0.06));
    p.drawLine(rear, crank);
    p.drawLine(rear, seat);
    p.drawLine(crank, seat + QPointF(0.02, 0.04));
    p.drawLine(seat + QPointF(0.03, 0.05), head);
    p.drawLine(crank, head + QPointF(0, 0.06));
    p.drawLine(head, front);
    p.drawLine(head, bar);
    p.setPen(Stroke(tyre, 0.07));
    p.drawLine(bar, bar + QPointF(-0.08, 0.04));
    p.drawLine(seat + QPointF(-0.1, -0.02), seat + QPointF(0.08, -0.02));
    // Rider: torso leaning to the handlebar, head with helmet.
    const QPointF hip(-0.16, -1.05), shoulder(0.16, -1.55);
    p.setPen(Stroke(Lit(jersey), 0.26));
    p.drawLine(hip, shoulder);
    p.setPen(Stroke(shorts, 0.13));
    p.drawLine(hip, QPointF(0.12, -0.72));
    p.setPen(Stroke(skin, 0.09));
    p.drawLine(QPointF(0.12, -0.72), QPointF(0.02, -0.28));
    p.setPen(Stroke(Shade(Lit(jersey), 0.8), 0.09));
    p.drawLine(shoulder, bar + QPointF(-0.02, -0.02));
    p.setPen(Qt::NoPen);
    p.setBrush(skin);
    p.drawEllipse(QPointF(0.28, -1.72), 0.13, 0.13);
    p.setBrush(Lit(QColor(230, 40, 40)));
    // Qt takes these angles in sixteenths of a degree. From 0 over 180 degrees is the upper half
    // of the ellipse, which makes the helmet.
    p.drawChord(QRectF(0.13, -1.9, 0.32, 0.3), 0, 180 * 16);
  });
}

// Recorded in the same category as the bicycle, and likewise a side view in which kLeft alone is
// mirrored. The rider's helmet takes the colour of the machine.
void RoadScene::AddMotorcyclist(double u, double z, const QColor& color, Facing facing) {
  Record(kCycles, u, z, QRectF(-1.1, -1.65, 2.2, 1.65), kCycleSize);
  const bool night = night_;
  AddFigure(u, z, kCycleSize, [=, this](QPainter& p) {
    if (facing == Facing::kLeft) {
      p.scale(-1, 1);
    }
    GroundShadow(p, 1.15, 0.1);
    const QColor tyre(24, 24, 26);
    const QColor paint = Lit(color);
    const QColor leather = Lit(QColor(36, 36, 40));
    for (const double x : {-0.72, 0.72}) {
      p.setPen(QPen(tyre, 0.12));
      p.setBrush(Lit(QColor(120, 122, 128)));
      p.drawEllipse(QPointF(x, -0.32), 0.28, 0.28);
    }
    p.setPen(Stroke(Lit(QColor(150, 150, 155)), 0.07));
    p.drawLine(QPointF(0.72, -0.32), QPointF(0.5, -1.02));  // fork
    p.setPen(Qt::NoPen);
    p.setBrush(Lit(QColor(60, 60, 64)));
    p.drawRoundedRect(QRectF(-0.35, -0.72, 0.7, 0.4), 0.08, 0.08);  // engine
    QPainterPath tank;
    tank.moveTo(-0.75, -0.78);
    tank.lineTo(-0.1, -0.82);
    tank.quadTo(0.2, -1.05, 0.52, -0.95);
    tank.lineTo(0.5, -0.72);
    tank.lineTo(-0.75, -0.66);
    tank.closeSubpath();
    p.setBrush(paint);
    p.drawPath(tank);
    p.setBrush(QColor(255, 246, 210));
    p.drawEllipse(QPointF(0.58, -1.0), 0.07, 0.09);
    if (night) {
      Glow(p, QPointF(0.7, -1.0), 0.6, QColor(255, 245, 210));
    }
    // Rider in leathers, bent over the tank, full helmet.
    p.setPen(Stroke(leather, 0.16));
    p.drawLine(QPointF(-0.3, -0.92), QPointF(0.08, -0.6));
    p.drawLine(QPointF(0.08, -0.6), QPointF(0.0, -0.36));
    p.setPen(Stroke(leather, 0.3));
    p.drawLine(QPointF(-0.3, -0.95), QPointF(0.0, -1.38));
    p.setPen(Stroke(leather, 0.11));
    p.drawLine(QPointF(0.02, -1.34), QPointF(0.44, -1.04));
    p.setPen(Qt::NoPen);
    p.setBrush(paint);
    p.drawEllipse(QPointF(0.12, -1.5), 0.17, 0.16);
    p.setBrush(QColor(30, 34, 40));
    // The visor is the half of the ellipse from -90 to 90 degrees, the side facing forward; the
    // mirroring turns it along with the rest.
    p.drawChord(QRectF(0.1, -1.6, 0.2, 0.18), -90 * 16, 180 * 16);
  });
}

namespace {

// What DrawPerson() needs to know about a figure. The colours must already have gone through
// Lit(), as the drawing does not apply the ambient light itself.
struct Person {
  double height;  // metres
  QColor coat, legs, skin, hair;
  bool skirt;
};

// A person standing on the origin, drawn in metres.
void DrawPerson(QPainter& p, const Person& who, Facing facing) {
  // The figure is designed for a height of 1.72 and scaled from there, so all coordinates below
  // are those of an adult. A child of 1.1 gets k = 0.64.
  const double k = who.height / 1.72;
  // Children have larger heads for their size. Below a factor of 0.8 the radius grows by a
  // quarter, to 0.144, which the scaling brings down to about 0.09 for the child instead of 0.07.
  const double headR = 0.115 * (k < 0.8 ? 1.25 : 1.0);
  p.save();
  p.scale(k, k);
  GroundShadow(p, 0.35, 0.06);
  const QColor shoe(30, 28, 26);
  if (facing == Facing::kLeft || facing == Facing::kRight) {
    if (facing == Facing::kLeft) {
      p.scale(-1, 1);
    }
    // Walking: legs in a stride, arms swinging.
    p.setPen(Stroke(Shade(who.legs, 0.8), 0.13));
    p.drawLine(QPointF(0, -0.9), QPointF(-0.12, -0.45));
    p.drawLine(QPointF(-0.12, -0.45), QPointF(-0.27, -0.04));
    p.setPen(Stroke(Shade(who.coat, 0.8), 0.1));
    p.drawLine(QPointF(0, -1.38), QPointF(-0.2, -0.98));
    p.setPen(Stroke(who.legs, 0.14));
    p.drawLine(QPointF(0, -0.9), QPointF(0.16, -0.46));
    p.drawLine(QPointF(0.16, -0.46), QPointF(0.22, -0.04));
    p.setPen(Stroke(shoe, 0.09));
    p.drawLine(QPointF(-0.3, -0.03), QPointF(-0.16, -0.03));
    p.drawLine(QPointF(0.2, -0.03), QPointF(0.34, -0.03));
    p.setPen(Qt::NoPen);
    p.setBrush(who.coat);
    QPainterPath torso;
    torso.addRoundedRect(QRectF(-0.15, -1.45, 0.3, who.skirt ? 0.8 : 0.62), 0.1, 0.1);
    p.drawPath(torso);
    if (who.skirt) {
      QPolygonF skirt;
      skirt << QPointF(-0.16, -0.9) << QPointF(0.16, -0.9) << QPointF(0.26, -0.55)
            << QPointF(-0.24, -0.55);
      p.drawPolygon(skirt);
    }
    p.setPen(Stroke(who.coat, 0.1));
    p.drawLine(QPointF(0.02, -1.38), QPointF(0.2, -1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(who.skin);
    p.drawEllipse(QPointF(0.2, -0.97), 0.045, 0.045);
    p.drawEllipse(QPointF(0.03, -1.59), headR, headR);
    p.setBrush(who.hair);
    // The hair runs from 30 degrees over the top to 230 degrees, which is the crown and the back
    // of a head looking right, and leaves the face open.
    p.drawChord(QRectF(0.03 - headR * 1.05, -1.59 - headR * 1.1, headR * 2.1, headR * 1.9), 30 * 16,
                200 * 16);
  } else {
    // Face on or from behind: legs apart, arms down.
    p.setPen(Stroke(who.legs, 0.14));
    p.drawLine(QPointF(-0.09, -0.9), QPointF(-0.11, -0.05));
    p.drawLine(QPointF(0.09, -0.9), QPointF(0.12, -0.05));
    p.setPen(Stroke(shoe, 0.1));
    p.drawLine(QPointF(-0.15, -0.03), QPointF(-0.08, -0.03));
    p.drawLine(QPointF(0.09, -0.03), QPointF(0.16, -0.03));
    p.setPen(Qt::NoPen);
    p.setBrush(who.coat);
    QPolygonF torso;
    torso << QPointF(-0.22, -1.44) << QPointF(0.22, -1.44) << QPointF(0.19, -0.86)
          << QPointF(-0.19, -0.86);
    p.drawPolygon(torso);
    if (who.skirt) {
      QPolygonF skirt;
      skirt << QPointF(-0.19, -0.9) << QPointF(0.19, -0.9) << QPointF(0.27, -0.52)
            << QPointF(-0.27, -0.52);
      p.drawPolygon(skirt);
    }
    p.setPen(Stroke(who.coat, 0.1));
    p.drawLine(QPointF(-0.24, -1.38), QPointF(-0.3, -0.92));
    p.drawLine(QPointF(0.24, -1.38), QPointF(0.3, -0.92));
    p.setPen(Qt::NoPen);
    p.setBrush(who.skin);
    p.drawEllipse(QPointF(-0.3, -0.88), 0.045, 0.045);
    p.drawEllipse(QPointF(0.3, -0.88), 0.045, 0.045);
    p.drawRect(QRectF(-0.04, -1.5, 0.08, 0.08));
    p.drawEllipse(QPointF(0, -1.6), headR, headR);
    p.setBrush(who.hair);
    // From behind the hair covers the whole head, slightly larger so that no skin shows at the
    // rim. From the front it covers the top half.
    if (facing == Facing::kAway) {
      p.drawEllipse(QPointF(0, -1.61), headR * 1.02, headR * 1.02);
    } else {
      p.drawChord(QRectF(-headR * 1.05, -1.6 - headR * 1.1, headR * 2.1, headR * 1.4), 0, 180 * 16);
    }
  }
  p.restore();
}

}  // namespace

void RoadScene::AddPedestrian(double u, double z, const QColor& coat, Facing facing, bool skirt) {
  Record(kPedestrians, u, z, QRectF(-0.35, -1.75, 0.7, 1.75), kPersonSize);
  // Drawn here rather than in the closure, which runs at paint time, when the random state must
  // not move. It chooses between dark and light hair with equal chance.
  const double hair = Random();
  AddFigure(u, z, kPersonSize, [=, this](QPainter& p) {
    const Person who{1.72,
                     Lit(coat),
                     Lit(skirt ? QColor(60, 50, 70) : QColor(50, 58, 80)),
                     Lit(QColor(226, 180, 146)),
                     Lit(hair < 0.5 ? QColor(70, 46, 30) : QColor(150, 120, 70)),
                     skirt};
    DrawPerson(p, who, facing);
  });
}

// Unlike the adult, a child has fixed hair and takes no random number. Its box is lower, 1.12, to
// match the height of 1.1.
void RoadScene::AddChild(double u, double z, const QColor& coat, Facing facing) {
  Record(kPedestrians, u, z, QRectF(-0.25, -1.12, 0.5, 1.12), kPersonSize);
  AddFigure(u, z, kPersonSize, [=, this](QPainter& p) {
    const Person who{1.1,
                     Lit(coat),
                     Lit(QColor(40, 70, 130)),
                     Lit(QColor(236, 190, 156)),
                     Lit(QColor(180, 130, 60)),
                     false};
    DrawPerson(p, who, facing);
  });
}

void RoadScene::AddAdultWithChild(double u, double z, const QColor& adultCoat,
                                  const QColor& childCoat, Facing facing) {
  const bool side = facing == Facing::kLeft || facing == Facing::kRight;
  // The child walks beside the adult: on the adult's right in the picture
  // when they face or leave the eye, just behind when they cross.
  const double gap = (side ? 0.55 : 0.62) * kPersonSize;
  // When they cross, the child is behind in the walking direction: to the left of an adult going
  // right, to the right of one going left. It is also 0.2 nearer to the eye, so it is painted over
  // the adult.
  const double childU = side ? (facing == Facing::kRight ? u - gap : u + gap) : u + gap;
  const double childZ = side ? z - 0.2 : z;
  // Both calls record a pedestrian of their own, so the pair appears twice among the placed
  // objects.
  AddPedestrian(u, z, adultCoat, facing, true);
  AddChild(childU, childZ, childCoat, facing);
  // The hands held between them.
  const QPointF adultHand =
      Project(u, 0, z) + QPointF(side ? 0 : 0.3, -0.9) * Scale(z) * kPersonSize;
  const QPointF childHand =
      Project(childU, 0, childZ) + QPointF(side ? 0.1 : -0.19, -0.6) * Scale(childZ) * kPersonSize;
  const QColor skin = Lit(QColor(226, 180, 146));
  // AddSprite() does not scale the painter, so the width of the arm has to be turned into pixels
  // here.
  const double arm = 0.07 * Scale(z) * kPersonSize;
  // Slightly nearer than both figures, so the joined hands are painted over them and not hidden by
  // a coat.
  AddSprite(std::min(z, childZ) - 0.01, [=](QPainter& p) {
    p.setPen(Stroke(skin, arm));
    p.drawLine(adultHand, childHand);
  });
}

}  // namespace condora::art::vcm
