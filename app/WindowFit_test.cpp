// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Every window of the station whole on the screen, opened as a candidate
// opens it, on each screen and scale this program is run on.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include "app/AdminCode.h"
#include "app/Main.h"
#include "app/Station.h"
#include "platform/SimulatedPlatform.h"
#include "results/Unit7.h"
#include "settings/Parametres.h"
#include "tests/chronoscope/Chronoscope.h"
#include "tests/coordination/Voiture.h"
#include "tests/lahy/Unit6.h"
#include "tests/vcm/Unit5.h"
#include "widgetkit/Style.h"

namespace condora {
namespace {

// The window with its frame, as the layout gives it.
QRect Outer(const QWidget& window) {
  return {window.pos(), window.size() + QSize(kFrameWidth, kFrameHeight)};
}

// The window lies within the screen's free area and each of its buttons on
// show within the window: all of it can be seen and pressed.
void ExpectWhole(QWidget& window) {
  SCOPED_TRACE(window.windowTitle().toStdString());
  QApplication::processEvents();
  ASSERT_TRUE(window.isVisible());
  const QRect available = window.screen()->availableGeometry();
  EXPECT_TRUE(available.contains(Outer(window)))
      << "window at " << window.x() << "," << window.y() << " of " << Outer(window).width() << "x"
      << Outer(window).height() << " on " << available.width() << "x" << available.height();
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(&window)) {
      const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
      EXPECT_TRUE(window.rect().contains(inWindow)) << button->text().toStdString();
    }
  }
  const QString shots = qEnvironmentVariable("CONDORA_WINDOW_SHOTS");
  if (!shots.isEmpty()) {
    window.grab().save(QDir(shots).filePath(qEnvironmentVariable("CONDORA_TEST_SCREEN") + u'-' +
                                            window.windowTitle() + QStringLiteral(".png")));
  }
}

TEST(StationWindowFitTest, EveryWindowOpensWholeOnTheScreen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SimulatedPlatform platform;
  const AdminCode adminCode(dir.filePath(QStringLiteral("station.ini")));
  StationOptions options;
  options.settingsPath = dir.filePath(QStringLiteral("param.ini"));
  Station station(platform, options, adminCode);
  ASSERT_TRUE(station.Start());

  // The main menu keeps the layout's place wherever that place is on the
  // screen, and is moved in only where it is not.
  TForm1& menu = station.form1();
  const QRect available = menu.screen()->availableGeometry();
  if (available.contains(QRect(QPoint(489, 261), Outer(menu).size()))) {
    EXPECT_EQ(menu.pos(), QPoint(489, 261));
  }
  ExpectWhole(menu);

  const std::vector<std::pair<QPushButton*, QWidget*>> tests = {{menu.Button2, &station.form4()},
                                                                {menu.Button4, &station.form5()},
                                                                {menu.Button3, &station.form2()},
                                                                {menu.Button1, &station.form6()}};
  for (const auto& [button, window] : tests) {
    button->click();
    ExpectWhole(*window);
    window->close();
  }
  station.testContext().enableResults();
  menu.Button7->click();
  ExpectWhole(station.form7());
  station.form3().ShowWindow();
  ExpectWhole(station.form3());
}

}  // namespace
}  // namespace condora
