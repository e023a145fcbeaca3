// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

// A small painter of road scenes in perspective for the VCM photographs: a
// road running away from the eye, its verges or pavements, buildings or
// trees, the sky of a time of day, and the road users and signals the
// candidate is asked about. Every object of one of the five categories is
// recorded with the place it takes in the picture, so that what a scene
// holds can be checked against its key.

#include <QColor>
#include <QImage>
#include <QRectF>

#include <array>
#include <functional>
#include <vector>

class QPainter;

namespace condora::art::vcm {

// The categories of the question panel, in the order of its answer keys.
enum Category { kLights, kSigns, kCycles, kVehicles, kPedestrians };
inline constexpr int kCategoryCount = 5;

enum class TimeOfDay { kDay, kMorning, kNoon, kDusk, kOvercast, kWinter };

// Where the eye is. Distances in metres, the picture in pixels.
struct View {
  double horizon = 250;    // height of the horizon from the top of the picture
  double eyeHeight = 1.3;  // above the road
  double eyeX = 1.7;       // right of the road's centre line
  double focal = 720;      // pixels per metre at one metre
  double curve = 0;        // the road's centre is curve·z² metres to the right at depth z
  double look = 0;         // pixels by which the vanishing point moves right
};

enum class Facing { kAway, kToward, kLeft, kRight };
enum class Lamp { kRed, kAmber, kGreen };
enum class Danger { kExclamation, kBendRight, kBendLeft, kDoubleBend, kNarrowing, kRoundabout };
enum class Round { kNoEntry, kSpeed30, kSpeed50, kSpeed70, kSpeed90, kNoParking, kTurnRight };
enum class Tree { kLeafy, kConifer, kBare, kPoplar };
enum class Building { kBlock, kHouse, kShops };

// An object of one of the five categories and the box it takes in the
// picture (its recognisable part: a sign's face, a light's housing, a whole
// vehicle or person).
struct Placed {
  Category category;
  double depth;  // metres from the eye
  QRectF box;    // in the picture's pixels
};

class RoadScene {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  RoadScene(const View& view, TimeOfDay time, unsigned seed);

  // The ground. `halfWidth` is half the road's width; `town` puts pavements
  // with kerbs on both sides, otherwise grass verges.
  void SetRoad(double halfWidth, int lanesEachWay, bool town, double vergeWidth = 3.0);
  void SetField(const QColor& near, const QColor& far);
  void AddHills(double height, const QColor& color);
  void AddTreeLine(const QColor& color);
  void AddClouds(int count);
  void AddSun(double x, double y, double radius);
  // A road crossing at depth `z`, `width` metres wide.
  void AddSideRoad(double z, double width);
  // Stripes across the road at depth `z`.
  void AddZebra(double z);
  void AddStopLine(double z, double fromU, double toU);

  // A building along the road on one side (`side` -1 left, +1 right), its
  // wall facing the road `setback` metres from the centre line, from depth
  // z0 to z1.
  void AddBuilding(int side, double z0, double z1, double setback, double height,
                   const QColor& wall, Building style);
  void AddTree(double u, double z, Tree kind, double height);
  void AddTreeRow(double u, double z0, double z1, double step, Tree kind, double height);
  void AddHedge(double u, double z0, double z1, double height);

  // The five categories.
  void AddTrafficLight(double u, double z, Lamp lit, double armReach = 0);
  void AddDangerSign(double u, double z, Danger symbol);
  void AddYieldSign(double u, double z);
  void AddRoundSign(double u, double z, Round kind);
  void AddCar(double u, double z, const QColor& color, Facing facing);
  void AddVan(double u, double z, const QColor& color, Facing facing);
  void AddCyclist(double u, double z, const QColor& jersey, Facing facing);
  void AddMotorcyclist(double u, double z, const QColor& color, Facing facing);
  void AddPedestrian(double u, double z, const QColor& coat, Facing facing, bool skirt = false);
  void AddChild(double u, double z, const QColor& coat, Facing facing);
  // An adult holding a child by the hand, the child on the adult's right
  // as the picture shows them.
  void AddAdultWithChild(double u, double z, const QColor& adultCoat, const QColor& childCoat,
                         Facing facing);

  QImage Render() const;
  // Paints the objects alone, without sky or ground, farthest first.
  void PaintObjects(QPainter& p) const;

  const std::vector<Placed>& placed() const { return placed_; }
  // Which categories the scene holds.
  std::array<bool, kCategoryCount> content() const;

 private:
  struct Sprite {
    double depth;  // drawn from the farthest to the nearest
    std::function<void(QPainter&)> draw;
  };
  QPointF Project(double u, double y, double z) const;
  double Scale(double z) const { return view_.focal / z; }
  // Adds something to paint, in the picture's pixels, `depth` metres away.
  void AddSprite(double depth, std::function<void(QPainter&)> draw);
  // Adds a sprite drawn in metres around its foot at (u, z), y upwards
  // negative, `size` times its true size.
  void AddFigure(double u, double z, double size, std::function<void(QPainter&)> draw);
  // Records an object of `category` whose box, in the sprite's units, is
  // `local`.
  void Record(Category category, double u, double z, const QRectF& local, double size);
  QColor Lit(const QColor& c) const;
  double Random();

  void PaintSky(QPainter& p) const;
  void PaintGround(QPainter& p) const;

  View view_;
  TimeOfDay time_;
  unsigned state_;
  QColor ambient_;
  bool night_ = false;  // lamps glow, windows are lit

  double halfWidth_ = 3.5;
  int lanes_ = 1;
  bool town_ = false;
  double verge_ = 3.0;
  QColor fieldNear_{96, 150, 70};
  QColor fieldFar_{150, 180, 110};
  double hills_ = 0;
  QColor hillColor_;
  bool treeLine_ = false;
  QColor treeLineColor_;
  std::vector<QRectF> clouds_;
  double sunX_ = -1, sunY_ = 0, sunR_ = 0;
  std::vector<std::pair<double, double>> sideRoads_;
  std::vector<double> zebras_;
  struct StopLine {
    double z, from, to;
  };
  std::vector<StopLine> stopLines_;
  std::vector<Sprite> sprites_;
  std::vector<Placed> placed_;
};

}  // namespace condora::art::vcm
