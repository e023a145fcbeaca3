// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Test entry for every test program: a headless application object, then
// GoogleTest. A test of the rules gets a GUI application (images, fonts) and
// no widgets; any other a widget application.
//
// CONDORA_TEST_SCREEN=WIDTHxHEIGHT@PERCENT (1366x768@125) gives the
// off-screen platform the work area of a screen of that many device pixels,
// drawn at that scale, as a machine's display settings would: the screen
// less a task bar along its bottom, 40 pixels high at 100 % (Windows'), whose
// free area the off-screen platform cannot leave out on its own. With
// CONDORA_TEST_STATION_SCALE=1 the scale is the one the station's entry
// chooses for that work area, not the system's.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>

#ifdef CONDORA_TEST_WIDGETS
#include "widgetkit/ScreenFit.h"
#endif

#ifdef CONDORA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

namespace {

// The screen of CONDORA_TEST_SCREEN, set up before the application exists,
// described in `file`; false when the variable is malformed.
bool SetUpTestScreen(const QString& spec, QTemporaryFile& file) {
  static const QRegularExpression form(QStringLiteral("^(\\d+)x(\\d+)@(\\d+)$"));
  const QRegularExpressionMatch match = form.match(spec);
  if (!match.hasMatch()) {
    std::fprintf(stderr, "CONDORA_TEST_SCREEN=%s: not WIDTHxHEIGHT@PERCENT\n", qPrintable(spec));
    return false;
  }
  constexpr int kTaskBar = 40;
  const double systemScale = match.captured(3).toInt() / 100.0;
  const int width = match.captured(1).toInt();
  const int height = match.captured(2).toInt() - int(std::lround(kTaskBar * systemScale));
  // The platform's configuration file: its path goes into the platform's
  // options, where a colon would end it, so it is named from the folder the
  // test runs in.
  file.setFileTemplate(QStringLiteral("condora-test-screen-XXXXXX.json"));
  if (!file.open() ||
      file.write(QStringLiteral("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, "
                                "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                                "\"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
                     .arg(width)
                     .arg(height)
                     .toUtf8()) < 0) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    return false;
  }
  file.flush();
  double scale = systemScale;
#ifdef CONDORA_TEST_WIDGETS
  if (qEnvironmentVariable("CONDORA_TEST_STATION_SCALE") == QStringLiteral("1")) {
    scale = condora::StationScale(QSize(width, height), systemScale);
  }
#endif
  qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1")
                                 .arg(QFileInfo(file.fileName()).fileName())
                                 .toUtf8());
  qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryFile screenConfig;
  if (const QString screen = qEnvironmentVariable("CONDORA_TEST_SCREEN"); !screen.isEmpty()) {
    if (!SetUpTestScreen(screen, screenConfig)) {
      return 2;
    }
  } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  TestApplication app(argc, argv);
  TestApplication::setApplicationDisplayName(QStringLiteral("Condora"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
