// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// The VCM test's pictures: fifteen road photographs, the example photograph,
// the five category icons and the end picture at the window's size.
//
// Each photograph is a RoadScene composed below, with what it holds written
// as an answer key beside it; the objects it places must be those and no
// others (vcm_test checks both against the test's key lines).

#include "tools/artwork/VcmArt.h"

#include <QPainter>

#include <functional>

#include "tools/artwork/Artwork.h"

namespace condora::art {

namespace {

using vcm::Building;
using vcm::Danger;
using vcm::Facing;
using vcm::Lamp;
using vcm::RoadScene;
using vcm::Round;
using vcm::TimeOfDay;
using vcm::Tree;
using vcm::View;

// Colours of the road users.
const QColor kRed(196, 30, 36);
const QColor kBlue(36, 84, 180);
const QColor kWhite(236, 236, 232);
const QColor kYellow(236, 190, 30);
const QColor kGreen(40, 130, 70);
const QColor kSilver(170, 176, 184);
const QColor kBlack(40, 42, 46);
const QColor kOrange(230, 120, 30);
const QColor kPurple(120, 60, 140);
const QColor kTeal(30, 140, 150);
const QColor kBeige(200, 170, 120);

// Building walls.
const QColor kOchre(214, 176, 112);
const QColor kCream(232, 220, 190);
const QColor kSlate(150, 160, 172);
const QColor kPink(220, 170, 160);
const QColor kStone(188, 178, 160);
const QColor kBrick(170, 90, 66);

// 01: a country road in the sun, bending right between fields and trees.
// Road signs: a bend-to-the-right danger sign on the right verge.
// Vehicles: a red car ahead in our lane, a white van coming the other way.
constexpr char kContent01[] = "01010";
RoadScene Scene01() {
  View view;
  view.horizon = 272;
  view.focal = 790;
  view.curve = 0.0006;
  RoadScene s(view, TimeOfDay::kDay, 1);
  s.SetRoad(3.4, 1, false, 2.5);
  s.AddHills(42, QColor(90, 130, 80));
  s.AddTreeLine(QColor(60, 100, 55));
  s.AddClouds(4);
  s.AddTreeRow(-9, 16, 220, 14, Tree::kLeafy, 9);
  s.AddTreeRow(10, 34, 220, 16, Tree::kPoplar, 13);
  s.AddDangerSign(4.4, 11, Danger::kBendRight);
  s.AddCar(1.5, 19, kRed, Facing::kAway);
  s.AddVan(-1.8, 31, kWhite, Facing::kToward);
  return s;
}

// 02: a town street on a grey morning, at a pedestrian crossing.
// Traffic lights: one on the right, before the crossing.
// Pedestrians: a woman and her child on the crossing, a man waiting.
constexpr char kContent02[] = "10001";
RoadScene Scene02() {
  View view;
  view.horizon = 285;
  view.eyeHeight = 1.5;
  RoadScene s(view, TimeOfDay::kOvercast, 2);
  s.SetRoad(4.2, 1, true, 3.5);
  s.SetField(QColor(150, 146, 140), QColor(170, 168, 164));
  s.AddBuilding(-1, 3, 40, 7.7, 15, kSlate, Building::kShops);
  s.AddBuilding(-1, 44, 90, 7.7, 18, kCream, Building::kBlock);
  s.AddBuilding(1, 3, 30, 7.7, 12, kOchre, Building::kShops);
  s.AddBuilding(1, 34, 90, 7.7, 16, kPink, Building::kBlock);
  s.AddZebra(15);
  s.AddStopLine(13.5, 0, 4.2);
  s.AddTrafficLight(5.0, 13, Lamp::kRed);
  s.AddAdultWithChild(-0.8, 16.6, kPurple, kYellow, Facing::kRight);
  s.AddPedestrian(-5.2, 14.5, kBlack, Facing::kToward);
  return s;
}

// 03: a town crossroads at sunrise, deserted.
// Traffic lights: one on the right corner and one hanging over the road on
// the left, both red.
// Road signs: a no-entry sign on the left before the crossing and a
// danger sign on the right beyond it.
constexpr char kContent03[] = "11000";
RoadScene Scene03() {
  View view;
  view.horizon = 290;
  view.focal = 700;
  view.eyeHeight = 1.4;
  view.eyeX = 1.5;
  RoadScene s(view, TimeOfDay::kMorning, 3);
  s.SetRoad(4.6, 1, true, 3.6);
  s.SetField(QColor(160, 150, 140), QColor(180, 170, 160));
  s.AddSun(430, 246, 14);
  s.AddClouds(3);
  s.AddSideRoad(22, 9);
  s.AddStopLine(16.6, 0, 4.6);
  s.AddBuilding(-1, 2, 17, 8.2, 15, kSlate, Building::kBlock);
  s.AddBuilding(-1, 27, 70, 8.2, 12, kPink, Building::kShops);
  s.AddBuilding(1, 2, 17, 8.2, 12, kOchre, Building::kShops);
  s.AddBuilding(1, 27, 80, 8.2, 17, kCream, Building::kBlock);
  s.AddTrafficLight(5.0, 17, Lamp::kRed);
  s.AddTrafficLight(-5.0, 17, Lamp::kRed, 4.6);
  s.AddRoundSign(-5.2, 14, Round::kNoParking);
  s.AddDangerSign(5.2, 10.5, Danger::kExclamation);
  return s;
}

// 04: a residential street on a sunny afternoon, seen from the pavement.
// Vehicles: two cars parked along the far kerb and one coming.
// Pedestrians: a woman holding a child by the hand walking towards us, a
// man walking away, a woman crossing the far pavement.
constexpr char kContent04[] = "00011";
RoadScene Scene04() {
  View view;
  view.horizon = 262;
  view.eyeHeight = 1.65;
  view.eyeX = 5.6;
  view.look = 150;
  RoadScene s(view, TimeOfDay::kDay, 4);
  s.SetRoad(3.6, 1, true, 3.0);
  s.SetField(QColor(100, 150, 70), QColor(130, 170, 100));
  s.AddClouds(3);
  s.AddHedge(-7.2, 4, 90, 1.1);
  s.AddHedge(7.4, 16, 90, 1.1);
  s.AddBuilding(-1, 6, 16, 12, 6, kCream, Building::kHouse);
  s.AddBuilding(-1, 22, 32, 12, 6.5, kBrick, Building::kHouse);
  s.AddBuilding(-1, 38, 48, 12, 6, kStone, Building::kHouse);
  s.AddBuilding(-1, 54, 66, 12, 6, kPink, Building::kHouse);
  s.AddBuilding(1, 24, 34, 12, 6.5, kOchre, Building::kHouse);
  s.AddBuilding(1, 40, 50, 12, 6, kCream, Building::kHouse);
  s.AddBuilding(1, 56, 68, 12, 6, kSlate, Building::kHouse);
  s.AddTree(9.5, 11, Tree::kLeafy, 8);
  s.AddTree(-9.5, 36, Tree::kLeafy, 9);
  s.AddCar(-2.6, 13, kBlue, Facing::kAway);
  s.AddCar(-2.6, 40, kSilver, Facing::kAway);
  s.AddCar(1.6, 36, kRed, Facing::kToward);
  s.AddAdultWithChild(5.2, 9, kTeal, kRed, Facing::kToward);
  s.AddPedestrian(6.6, 24, kBeige, Facing::kAway);
  s.AddPedestrian(0.2, 20, kOrange, Facing::kLeft, true);
  return s;
}

// 05: a lane through the fields on a spring morning, with a farm track
// crossing it.
// Road signs: a 30 limit on the right, a danger sign on the left.
// Cyclists: two riders crossing on the track.
constexpr char kContent05[] = "01100";
RoadScene Scene05() {
  View view;
  view.horizon = 240;
  view.eyeHeight = 1.5;
  view.eyeX = 1.2;
  view.curve = -0.0005;
  RoadScene s(view, TimeOfDay::kMorning, 5);
  s.SetRoad(3.0, 1, false, 2.0);
  s.SetField(QColor(140, 160, 60), QColor(180, 180, 100));
  s.AddSun(180, 200, 16);
  s.AddHills(30, QColor(110, 130, 90));
  s.AddTreeLine(QColor(80, 100, 60));
  s.AddSideRoad(22, 4);
  s.AddTreeRow(-8, 30, 200, 20, Tree::kLeafy, 8);
  s.AddRoundSign(4.0, 10, Round::kSpeed30);
  s.AddDangerSign(-4.0, 14, Danger::kNarrowing);
  s.AddCyclist(0.5, 21.5, kGreen, Facing::kLeft);
  s.AddCyclist(3.5, 22.5, kOrange, Facing::kLeft);
  return s;
}

// 06: a busy town crossroads at noon.
// Traffic lights: on the right corner, green. Road signs: no parking on the
// left. Cyclists: one crossing. Vehicles: a yellow car ahead, a black car
// coming. Pedestrians: a man and a child on the left pavement.
constexpr char kContent06[] = "11111";
RoadScene Scene06() {
  View view;
  view.horizon = 280;
  view.focal = 760;
  view.eyeHeight = 1.3;
  view.eyeX = 2.0;
  RoadScene s(view, TimeOfDay::kNoon, 6);
  s.SetRoad(5.0, 1, true, 3.6);
  s.SetField(QColor(160, 156, 150), QColor(176, 172, 168));
  s.AddSideRoad(26, 11);
  s.AddBuilding(-1, 2, 20, 8.6, 18, kCream, Building::kShops);
  s.AddBuilding(-1, 32, 90, 8.6, 20, kOchre, Building::kBlock);
  s.AddBuilding(1, 2, 20, 8.6, 14, kBrick, Building::kShops);
  s.AddBuilding(1, 32, 90, 8.6, 16, kSlate, Building::kBlock);
  s.AddTrafficLight(5.8, 20, Lamp::kGreen);
  s.AddRoundSign(-5.6, 17, Round::kNoParking);
  s.AddCyclist(-2.5, 26, kBlue, Facing::kRight);
  s.AddCar(2.3, 15, kYellow, Facing::kAway);
  s.AddCar(-2.4, 40, kBlack, Facing::kToward);
  s.AddPedestrian(-6.2, 18, kRed, Facing::kToward);
  s.AddChild(-5.4, 18.3, kGreen, Facing::kToward);
  return s;
}

// 07: a dual carriageway at dusk, bending left through pine woods.
// Road signs: a 90 limit on the right verge.
// Vehicles: a van ahead in our lane, a car overtaking on the left, the
// headlights of a car coming on the far carriageway.
constexpr char kContent07[] = "01010";
RoadScene Scene07() {
  View view;
  view.horizon = 238;
  view.eyeHeight = 2.2;
  view.eyeX = 5.2;
  view.curve = -0.0008;
  view.look = 60;
  RoadScene s(view, TimeOfDay::kDusk, 7);
  s.SetRoad(7.0, 2, false, 3.0);
  s.SetField(QColor(70, 100, 60), QColor(90, 110, 80));
  s.AddHills(38, QColor(60, 60, 90));
  s.AddTreeRow(-12, 14, 240, 9, Tree::kConifer, 11);
  s.AddTreeRow(12.5, 24, 240, 8, Tree::kConifer, 12);
  s.AddRoundSign(8.6, 13, Round::kSpeed90);
  s.AddVan(5.2, 22, kWhite, Facing::kAway);
  s.AddCar(1.8, 13, kRed, Facing::kAway);
  s.AddCar(-3.5, 58, kSilver, Facing::kToward);
  return s;
}

// 08: a country road at dusk with a side road.
// Cyclists: a motorcyclist crossing. Vehicles: a car coming, its headlights
// on, and a car waiting in the side road.
constexpr char kContent08[] = "00110";
RoadScene Scene08() {
  View view;
  view.horizon = 262;
  view.focal = 780;
  view.eyeHeight = 1.25;
  view.eyeX = 1.6;
  RoadScene s(view, TimeOfDay::kDusk, 8);
  s.SetRoad(3.3, 1, false, 2.4);
  s.SetField(QColor(80, 110, 60), QColor(100, 120, 80));
  s.AddHills(24, QColor(70, 70, 100));
  s.AddTreeLine(QColor(50, 60, 60));
  s.AddSideRoad(20, 7);
  s.AddTreeRow(8, 28, 200, 12, Tree::kLeafy, 10);
  s.AddMotorcyclist(2.0, 19.5, kRed, Facing::kRight);
  s.AddCar(-1.7, 40, kBlue, Facing::kToward);
  s.AddCar(-5.0, 21, kWhite, Facing::kRight);
  return s;
}

// 09: a town avenue at dusk, cars waiting at a red light.
// Traffic lights: over the road and on the right. Vehicles: three cars
// queueing, their tail lights on, and a van coming.
constexpr char kContent09[] = "10010";
RoadScene Scene09() {
  View view;
  view.horizon = 282;
  view.focal = 760;
  view.eyeHeight = 1.3;
  view.eyeX = 1.8;
  RoadScene s(view, TimeOfDay::kDusk, 9);
  s.SetRoad(6.4, 2, true, 3.4);
  s.SetField(QColor(120, 116, 110), QColor(140, 136, 130));
  s.AddSideRoad(27, 10);
  s.AddStopLine(21.6, 0, 6.4);
  s.AddBuilding(-1, 2, 22, 9.8, 16, kCream, Building::kShops);
  s.AddBuilding(-1, 32, 100, 9.8, 14, kSlate, Building::kBlock);
  s.AddBuilding(1, 2, 22, 9.8, 18, kOchre, Building::kBlock);
  s.AddBuilding(1, 32, 100, 9.8, 12, kPink, Building::kShops);
  s.AddTrafficLight(7.0, 21, Lamp::kRed);
  s.AddTrafficLight(-7.0, 21, Lamp::kRed, 6.0);
  s.AddCar(1.6, 11, kSilver, Facing::kAway);
  s.AddCar(4.8, 17, kBlue, Facing::kAway);
  s.AddVan(-3.0, 30, kWhite, Facing::kToward);
  return s;
}

// 10: a snowy village lane in winter, no traffic.
// Cyclists: a cyclist crossing ahead. Pedestrians: a man and a boy walking
// on the left, a woman on the right.
constexpr char kContent10[] = "00101";
RoadScene Scene10() {
  View view;
  view.horizon = 248;
  view.eyeHeight = 1.7;
  view.eyeX = 0.5;
  view.curve = 0.0009;
  RoadScene s(view, TimeOfDay::kWinter, 10);
  s.SetRoad(3.0, 1, false, 2.2);
  s.SetField(QColor(236, 238, 244), QColor(220, 226, 236));
  s.AddHills(50, QColor(200, 208, 222));
  s.AddTreeRow(-7, 12, 140, 11, Tree::kBare, 9);
  s.AddBuilding(1, 30, 40, 9, 6, kStone, Building::kHouse);
  s.AddBuilding(1, 48, 58, 9, 6, kCream, Building::kHouse);
  s.AddCyclist(0.8, 17, kRed, Facing::kRight);
  s.AddPedestrian(-4.0, 10, kBlue, Facing::kToward);
  s.AddChild(-3.3, 10.3, kYellow, Facing::kToward);
  s.AddPedestrian(4.2, 24, kPurple, Facing::kAway, true);
  return s;
}

// 11: a village junction on a grey day, seen from high up (a bus).
// Road signs: a give-way sign on the right before the junction, a danger
// sign on the left.
// Vehicles: a van crossing from the left, a car parked on the right beyond
// the junction.
constexpr char kContent11[] = "01010";
RoadScene Scene11() {
  View view;
  view.horizon = 200;
  view.focal = 760;
  view.eyeHeight = 4.6;
  view.eyeX = 1.4;
  view.look = -30;
  RoadScene s(view, TimeOfDay::kOvercast, 11);
  s.SetRoad(3.5, 1, true, 2.6);
  s.SetField(QColor(140, 150, 120), QColor(160, 166, 150));
  s.AddHills(30, QColor(120, 130, 120));
  s.AddSideRoad(23, 8);
  s.AddStopLine(18.5, 0, 3.5);
  s.AddBuilding(-1, 4, 18.5, 7.5, 7, kStone, Building::kHouse);
  s.AddBuilding(-1, 27.5, 44, 7.5, 7.5, kCream, Building::kHouse);
  s.AddBuilding(1, 4, 18.5, 7.5, 6.5, kBrick, Building::kHouse);
  s.AddBuilding(1, 27.5, 42, 7.5, 7, kStone, Building::kHouse);
  s.AddBuilding(1, 48, 60, 7.5, 6.5, kPink, Building::kHouse);
  s.AddYieldSign(4.4, 16);
  s.AddDangerSign(-4.4, 29, Danger::kExclamation);
  s.AddVan(-3.2, 23, kYellow, Facing::kRight);
  s.AddCar(2.4, 33, kBlue, Facing::kAway);
  return s;
}

// 12: a village high street on a summer day, no traffic.
// Road signs: a danger sign on the right, a no-entry sign at the far end.
// Pedestrians: two women and a man on the pavements.
constexpr char kContent12[] = "01001";
RoadScene Scene12() {
  View view;
  view.horizon = 265;
  view.eyeHeight = 1.6;
  view.eyeX = -0.5;
  view.curve = -0.0004;
  RoadScene s(view, TimeOfDay::kNoon, 12);
  s.SetRoad(3.4, 1, true, 3.0);
  s.SetField(QColor(150, 146, 140), QColor(170, 166, 160));
  s.AddBuilding(-1, 2, 26, 6.4, 9, kOchre, Building::kShops);
  s.AddBuilding(-1, 28, 70, 6.4, 10, kCream, Building::kShops);
  s.AddBuilding(1, 2, 30, 6.4, 10, kPink, Building::kShops);
  s.AddBuilding(1, 33, 70, 6.4, 9, kStone, Building::kBlock);
  s.AddDangerSign(4.2, 12, Danger::kDoubleBend);
  s.AddRoundSign(1.5, 45, Round::kNoEntry);
  s.AddPedestrian(-4.6, 12, kRed, Facing::kRight, true);
  s.AddPedestrian(5.0, 21, kBlue, Facing::kToward);
  s.AddPedestrian(-4.8, 26, kGreen, Facing::kAway, true);
  return s;
}

// 13: a wide avenue at noon, seen from a bus.
// Traffic lights: on both corners, amber. Vehicles: a car and a van ahead,
// a car coming. Pedestrians: a couple on the right pavement.
constexpr char kContent13[] = "10011";
RoadScene Scene13() {
  View view;
  view.horizon = 220;
  view.focal = 780;
  view.eyeHeight = 3.2;
  view.eyeX = 2.6;
  RoadScene s(view, TimeOfDay::kDay, 13);
  s.SetRoad(6.5, 2, true, 4.0);
  s.SetField(QColor(150, 150, 146), QColor(170, 170, 166));
  s.AddClouds(5);
  s.AddSideRoad(28, 12);
  s.AddBuilding(-1, 2, 22, 10.5, 20, kSlate, Building::kBlock);
  s.AddBuilding(-1, 34, 110, 10.5, 22, kCream, Building::kBlock);
  s.AddBuilding(1, 2, 22, 10.5, 18, kOchre, Building::kShops);
  s.AddBuilding(1, 34, 110, 10.5, 24, kPink, Building::kBlock);
  s.AddTrafficLight(7.2, 21.5, Lamp::kAmber);
  s.AddTrafficLight(-7.2, 21.5, Lamp::kAmber);
  s.AddCar(1.7, 14, kGreen, Facing::kAway);
  s.AddVan(4.9, 19, kWhite, Facing::kAway);
  s.AddCar(-3.2, 40, kRed, Facing::kToward);
  s.AddPedestrian(7.8, 13, kBeige, Facing::kAway);
  s.AddPedestrian(6.9, 17, kPurple, Facing::kAway, true);
  return s;
}

// 14: a quiet housing estate on a morning, children going to school.
// Pedestrians: a woman with a child, two children walking ahead.
constexpr char kContent14[] = "00001";
RoadScene Scene14() {
  View view;
  view.horizon = 258;
  view.eyeHeight = 1.5;
  view.eyeX = 0.0;
  view.curve = 0.0007;
  RoadScene s(view, TimeOfDay::kMorning, 14);
  s.SetRoad(3.0, 1, true, 2.6);
  s.SetField(QColor(110, 150, 80), QColor(140, 170, 110));
  s.AddSun(690, 190, 15);
  s.AddHedge(-6.0, 3, 80, 1.0);
  s.AddHedge(6.0, 3, 80, 1.0);
  s.AddBuilding(-1, 8, 18, 10, 6, kPink, Building::kHouse);
  s.AddBuilding(-1, 24, 34, 10, 6, kCream, Building::kHouse);
  s.AddBuilding(1, 10, 20, 10, 6, kStone, Building::kHouse);
  s.AddBuilding(1, 26, 36, 10, 6.5, kOchre, Building::kHouse);
  s.AddTree(-8, 42, Tree::kLeafy, 9);
  s.AddAdultWithChild(-4.0, 9, kGreen, kOrange, Facing::kAway);
  s.AddChild(3.9, 10, kRed, Facing::kAway);
  s.AddChild(4.6, 10.6, kBlue, Facing::kAway);
  return s;
}

// 15: a mountain road under a deep blue sky, bending right.
// Road signs: a double-bend danger sign on the right. Cyclists: a
// motorcyclist coming down, side on in the bend. Vehicles: a green car
// ahead.
constexpr char kContent15[] = "01110";
RoadScene Scene15() {
  View view;
  view.horizon = 232;
  view.eyeHeight = 1.3;
  view.eyeX = 1.5;
  view.curve = 0.0016;
  view.look = -90;
  RoadScene s(view, TimeOfDay::kNoon, 15);
  s.SetRoad(3.0, 1, false, 1.6);
  s.SetField(QColor(90, 130, 70), QColor(120, 140, 100));
  s.AddHills(110, QColor(100, 110, 130));
  s.AddClouds(2);
  s.AddTreeRow(-6, 8, 120, 7, Tree::kConifer, 10);
  s.AddTreeRow(7, 30, 120, 9, Tree::kConifer, 9);
  s.AddDangerSign(3.8, 10, Danger::kDoubleBend);
  s.AddMotorcyclist(-1.5, 13, kOrange, Facing::kLeft);
  s.AddCar(1.4, 18, kGreen, Facing::kAway);
  return s;
}

// The example: a suburban road on a bright day, before a roundabout.
// Road signs: a roundabout danger sign on the right. Vehicles: a blue car
// coming, a yellow van ahead.
constexpr char kContentExample[] = "01010";
RoadScene SceneExample() {
  View view;
  view.horizon = 258;
  view.eyeHeight = 1.35;
  view.eyeX = 1.7;
  view.curve = -0.0003;
  RoadScene s(view, TimeOfDay::kDay, 16);
  s.SetRoad(3.5, 1, false, 3.0);
  s.SetField(QColor(100, 150, 70), QColor(140, 170, 110));
  s.AddClouds(3);
  s.AddHedge(-7.5, 3, 120, 1.4);
  s.AddHedge(7.5, 3, 120, 1.4);
  s.AddBuilding(-1, 20, 30, 12, 6, kCream, Building::kHouse);
  s.AddBuilding(1, 34, 44, 12, 6, kBrick, Building::kHouse);
  s.AddTreeRow(10, 10, 28, 9, Tree::kConifer, 8);
  s.AddDangerSign(4.6, 11, Danger::kRoundabout);
  s.AddCar(-1.8, 21, kBlue, Facing::kToward);
  s.AddVan(1.8, 30, kYellow, Facing::kAway);
  return s;
}

struct Composition {
  int number;
  const char* path;
  const char* content;
  RoadScene (*compose)();
};

const std::vector<Composition>& Compositions() {
  static const std::vector<Composition> all = {
      {1, "tests/vcm/scenes/01.jpg", kContent01, Scene01},
      {2, "tests/vcm/scenes/02.jpg", kContent02, Scene02},
      {3, "tests/vcm/scenes/03.jpg", kContent03, Scene03},
      {4, "tests/vcm/scenes/04.jpg", kContent04, Scene04},
      {5, "tests/vcm/scenes/05.jpg", kContent05, Scene05},
      {6, "tests/vcm/scenes/06.jpg", kContent06, Scene06},
      {7, "tests/vcm/scenes/07.jpg", kContent07, Scene07},
      {8, "tests/vcm/scenes/08.jpg", kContent08, Scene08},
      {9, "tests/vcm/scenes/09.jpg", kContent09, Scene09},
      {10, "tests/vcm/scenes/10.jpg", kContent10, Scene10},
      {11, "tests/vcm/scenes/11.jpg", kContent11, Scene11},
      {12, "tests/vcm/scenes/12.jpg", kContent12, Scene12},
      {13, "tests/vcm/scenes/13.jpg", kContent13, Scene13},
      {14, "tests/vcm/scenes/14.jpg", kContent14, Scene14},
      {15, "tests/vcm/scenes/15.jpg", kContent15, Scene15},
      {0, "img/vcm/exemple.jpg", kContentExample, SceneExample},
  };
  return all;
}

// The icons, each the size of its place on the question panel, drawn with
// the photographs' own figures: the object that `place` puts at the foot of
// the picture, scaled so that its recognisable part fills the icon.
QImage IconOf(int width, int height, const std::function<void(RoadScene&)>& place) {
  View view;
  view.horizon = 0;
  view.eyeHeight = 0;
  view.eyeX = 0;
  view.focal = 1;  // first in metres, to measure the object
  QRectF figure;
  {
    RoadScene measure(view, TimeOfDay::kDay, 99);
    place(measure);
    for (const vcm::Placed& placed : measure.placed()) {
      figure = figure.united(placed.box.translated(-RoadScene::kWidth / 2.0, 0));
    }
  }
  view.focal = std::min((width - 1) / figure.width(), (height - 1) / figure.height());
  RoadScene scene(view, TimeOfDay::kDay, 99);
  place(scene);  // at u = 0, depth 1: the foot lands on (400, 0)
  const double s = view.focal;
  const QRectF box(RoadScene::kWidth / 2.0 + figure.left() * s, figure.top() * s,
                   figure.width() * s, figure.height() * s);
  QImage icon(width, height, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(width / 2.0 - box.center().x(), height / 2.0 - box.center().y());
  p.setClipRect(box.adjusted(-0.5, -0.5, 0.5, 0.5));
  scene.PaintObjects(p);
  p.end();
  return icon.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

const std::vector<VcmPicture>& VcmPictures() {
  static const std::vector<VcmPicture> pictures = [] {
    std::vector<VcmPicture> list;
    for (const Composition& c : Compositions()) {
      list.push_back({c.number, QString::fromLatin1(c.path), c.content});
    }
    return list;
  }();
  return pictures;
}

vcm::RoadScene VcmPictureScene(int number) {
  for (const Composition& c : Compositions()) {
    if (c.number == number) {
      return c.compose();
    }
  }
  return Scene01();
}

QImage VcmIcon(int category) {
  switch (category) {
    case vcm::kLights:
      return IconOf(16, 36, [](RoadScene& s) { s.AddTrafficLight(0, 1, Lamp::kRed); });
    case vcm::kSigns:
      return IconOf(28, 25, [](RoadScene& s) { s.AddDangerSign(0, 1, Danger::kExclamation); });
    case vcm::kCycles:
      return IconOf(32, 29, [](RoadScene& s) { s.AddCyclist(0, 1, kBlue, Facing::kRight); });
    case vcm::kVehicles:
      return IconOf(28, 25, [](RoadScene& s) { s.AddCar(0, 1, kRed, Facing::kToward); });
    case vcm::kPedestrians:
    default:
      return IconOf(30, 29,
                    [](RoadScene& s) { s.AddAdultWithChild(0, 1, kTeal, kRed, Facing::kToward); });
  }
}

void AddVcmArt(std::vector<ArtFile>& files) {
  for (const Composition& c : Compositions()) {
    files.push_back({QString::fromLatin1(c.path),
                     [compose = c.compose] { return EncodeJpeg(compose().Render(), 90); }});
  }
  const char* icons[] = {"feux", "panneau", "cycliste", "voiture", "pietons"};
  for (int category = 0; category < vcm::kCategoryCount; ++category) {
    files.push_back({QStringLiteral("tests/vcm/art/%1.png").arg(QLatin1String(icons[category])),
                     [category] { return EncodePng(VcmIcon(category)); }});
  }
  files.push_back({QStringLiteral("tests/vcm/art/fin.png"),
                   [] { return EncodePng(EndOfTestPicture(401, 129)); }});
}

}  // namespace condora::art
