#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""Tests of scripts/check-layers.py: the checked-out tree passes, and each
line planted into it from the table below (an include, or a link in a CMake
file) is reported, at its line.

    scripts/check_layers_test.py [ROOT]
"""

import importlib.util
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, ".."))

spec = importlib.util.spec_from_file_location("check_layers", os.path.join(HERE, "check-layers.py"))
layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(layers)

# (file the line is planted in, the line, words the fault holds). A file that
# does not exist yet is planted as a new file.
PLANTED = [
    # Up inside the console.
    ("console/connection/StationConnection.cpp", '#include "console/tracking/StationTracker.h"',
     "not below it"),
    ("console/records/Records.cpp", '#include "console/connection/StationConnection.h"', "not below it"),
    ("console/tracking/StationTracker.cpp", '#include "console/report/ReportContent.h"',
     "not below it"),
    ("console/report/ReportContent.cpp", '#include "console/render/ReportPage.h"',
     "not below it"),
    ("console/render/ReportPage.cpp", '#include "console/ui/StationListWindow.h"',
     "not below it"),
    ("console/norms/Ranks.cpp", '#include "console/tracking/SessionView.h"', "not below it"),
    # The station depending on the console.
    ("link/Commands.cpp", '#include "console/records/Records.h"', "not below it"),
    ("settings/IniFile.cpp", '#include "console/norms/Ranks.h"', "not below it"),
    ("app/Main.cpp", '#include "console/ui/ConsoleProgram.h"', "not below it"),
    ("bench/Bench.cpp", '#include "console/records/Records.h"', "not below it"),
    # The console's windows on the station's.
    ("console/ui/SessionWindow.cpp", '#include "app/Station.h"', "not below it"),
    ("bench/norms/NormsBench.cpp", '#include "console/ui/SessionWindow.h"', "not below it"),
    # One aptitude test's folder using another's, rules or windows.
    ("tests/vcm/VcmSeries.cpp", '#include "tests/lahy/LahyRun.h"', "another test's folder"),
    ("tests/chronoscope/Chronoscope.cpp", '#include "tests/coordination/Voiture.h"',
     "another test's folder"),
    # Down the station's own order.
    ("platform/RealPlatform.cpp", '#include "link/Messages.h"', "not below it"),
    # Widgets in rules.
    ("link/Messages.cpp", "#include <QWidget>", "Qt module its layer may not use"),
    ("console/report/Csv.cpp", "#include <QtWidgets/QLabel>", "Qt module its layer may not use"),
    ("console/derivation/Derivation.cpp", '#include "widgetkit/Style.h"', "widget header"),
    # Project headers however they are named: in angle brackets, relative to
    # the file, or climbing out of a station folder.
    ("console/connection/StationConnection.cpp", "#include <console/tracking/Centre.h>",
     "not below it"),
    ("console/connection/StationConnection.cpp", '#include "../tracking/ConnectionText.h"',
     "not below it"),
    ("link/Messages.cpp", '#include "../console/derivation/Wording.h"', "not below it"),
    ("settings/IniFile.cpp", '#include "Parametres.h"', "not below it"),
    # Every Qt module a rules file may not use, by folder or by class name.
    ("results/Verdicts.cpp", "#include <QtPrintSupport/QPrinter>",
     "Qt module its layer may not use"),
    ("console/report/Csv.cpp", "#include <QChartView>", "Qt module its layer may not use"),
    ("tests/vcm/VcmSeries.cpp", "#include <QSoundEffect>", "Qt module its layer may not use"),
    ("console/tracking/SessionView.cpp", "#include <QColor>", "Qt module its layer may not use"),
    # Test support and fixtures outside tests.
    ("app/Main.cpp", '#include "testsupport/Pump.h"', "only tests"),
    ("console/ui/SessionWindow.cpp", '#include "console/report/StoredSession.h"', "only tests"),
    ("console/render/ReportPage.cpp", '#include "console/report/SampleSession.h"', "only tests"),
    ("console/ui/SessionWindow.cpp", '#include "console/records/TestDatabases.h"', "only tests"),
    ("console/norms/LocalNorms.cpp", '#include "TestRecords.h"', "only tests"),
    ("console/ui/SessionWindow.cpp", '#include "console/norms/SampleNotes.h"', "only tests"),
    ("console/ui/PastSessionsWindow.cpp", "#include <console/report/StoredSession.h>",
     "only tests"),
    # A test-only library linked into an installed program, directly or
    # through a library the program links.
    ("console/ui/CMakeLists.txt",
     "target_link_libraries(condora_console_ui PUBLIC condora_simulated)", "test-only"),
    ("app/CMakeLists.txt", "target_link_libraries(condora PRIVATE GTest::gtest_main)",
     "test-only"),
]


def tracked():
    try:
        return layers.tracked_files(ROOT)
    except (OSError, subprocess.CalledProcessError):
        return None


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.tracked = tracked()
        if self.tracked is None:
            self.skipTest("not a git checkout")
        self.read = layers.read_from(ROOT)

    def test_the_tree_passes(self):
        self.assertEqual(layers.check(self.tracked, self.read), [])

    def test_each_planted_line_fails(self):
        for path, planted_line, words in PLANTED:
            with self.subTest(path=path, line=planted_line):
                exists = path in self.tracked
                text = self.read(path) if exists else "#pragma once\n"
                if not text.endswith("\n"):
                    text += "\n"
                line = text.count("\n") + 1
                planted = text + planted_line + "\n"
                files = self.tracked if exists else self.tracked + [path]
                faults = layers.check(files, lambda p: planted if p == path else self.read(p))
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith(f"{path}:{line}:"), faults[0])
                self.assertIn(words, faults[0])

    def test_unplaced_folders_and_case_twins_fail(self):
        for extra, words in [("newfolder/Thing.cpp", "has no layer"),
                             ("Link/Commands.h", "only by case")]:
            with self.subTest(extra=extra):
                faults = layers.check(self.tracked + [extra],
                                      lambda p: "" if p == extra else self.read(p))
                self.assertTrue(any(words in fault for fault in faults), faults)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
