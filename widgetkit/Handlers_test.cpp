// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

#include "widgetkit/Handlers.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QShortcut>
#include <QWidget>

#include <stdexcept>

#include "platform/SimulatedPlatform.h"

namespace condora {
namespace {

// A handler that throws reaches the error box, and the next click still runs.
TEST(HandlersTest, WhatAHandlerThrowsReachesTheErrorBox) {
  SimulatedPlatform platform;
  QWidget window;
  auto* button = new QPushButton(&window);
  auto* shortcut = new QShortcut(&window);
  int runs = 0;
  OnClick(button, platform, [&] {
    ++runs;
    throw std::runtime_error("Le fichier est introuvable");
  });
  OnActivated(shortcut, platform, [&] {
    ++runs;
    throw 42;
  });

  button->click();
  emit shortcut->activated();
  button->click();

  EXPECT_EQ(runs, 3);
  EXPECT_EQ(platform.recorder().errors,
            (std::vector<QString>{QStringLiteral("Le fichier est introuvable"),
                                  QStringLiteral("Erreur inconnue"),
                                  QStringLiteral("Le fichier est introuvable")}));
}

}  // namespace
}  // namespace condora
