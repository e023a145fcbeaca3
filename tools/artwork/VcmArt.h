// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#pragma once

#include <QImage>
#include <QString>

#include <vector>

#include "tools/artwork/VcmScene.h"

namespace condora::art {

// One road photograph of the VCM test: its number (1 to 15; 0 is the
// example), where it is committed, and what it holds, written as an answer
// key ("01010": road signs and vehicles).
struct VcmPicture {
  int number;
  QString path;
  const char* content;
};

// The fifteen photographs, then the example.
const std::vector<VcmPicture>& VcmPictures();

// The scene of photograph `number` (0: the example), ready to render, with
// the objects it places.
vcm::RoadScene VcmPictureScene(int number);

// The category icon of the question panel, in category order (0: traffic
// light ... 4: adult and child on foot), on a transparent ground.
QImage VcmIcon(int category);

}  // namespace condora::art
