// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Condora developers

// Test entry for every test program: a headless application object, then
// GoogleTest. A test of the rules gets a GUI application (images, fonts) and
// no widgets; any other a widget application.

#include <gtest/gtest.h>

#ifdef CONDORA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  TestApplication app(argc, argv);
  TestApplication::setApplicationDisplayName(QStringLiteral("Condora"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
