#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""Tests of scripts/check-layers.py: the checked-out tree passes, and each
include planted into it from the table below is reported, at its line.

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

# (file the include is planted in, what it includes, words the fault holds).
# A file that does not exist yet is planted as a new file.
PLANTED = [
    # Up inside the console.
    ("console/connection/StationConnection.cpp", '"console/tracking/StationTracker.h"',
     "not below it"),
    ("console/Records.cpp", '"console/connection/StationConnection.h"', "not below it"),
    ("console/tracking/StationTracker.cpp", '"console/report/ReportContent.h"', "not below it"),
    ("console/report/ReportContent.cpp", '"console/report/ReportPage.h"', "not below it"),
    ("console/report/ReportPage.cpp", '"console/ui/StationListWindow.h"', "not below it"),
    ("console/norms/Ranks.cpp", '"console/tracking/SessionView.h"', "not below it"),
    # The station depending on the console.
    ("link/Commands.cpp", '"console/Records.h"', "not below it"),
    ("settings/IniFile.cpp", '"console/norms/Ranks.h"', "not below it"),
    ("app/Main.cpp", '"console/ui/ConsoleProgram.h"', "not below it"),
    ("bench/Bench.cpp", '"console/Records.h"', "not below it"),
    # The console's windows on the station's.
    ("console/ui/SessionWindow.cpp", '"app/Station.h"', "not below it"),
    ("bench/norms/NormsBench.cpp", '"console/ui/SessionWindow.h"', "not below it"),
    # One aptitude test's folder using another's, rules or windows.
    ("tests/vcm/VcmSeries.cpp", '"tests/lahy/LahyRun.h"', "another test's folder"),
    ("tests/chronoscope/Chronoscope.cpp", '"tests/coordination/Voiture.h"',
     "another test's folder"),
    # Down the station's own order.
    ("platform/RealPlatform.cpp", '"link/Messages.h"', "not below it"),
    # Widgets in rules.
    ("link/Messages.cpp", "<QWidget>", "widget header"),
    ("console/report/Csv.cpp", "<QtWidgets/QLabel>", "widget header"),
    ("console/Derivation.cpp", '"widgetkit/Style.h"', "widget header"),
    # Test support and fixtures outside tests.
    ("app/Main.cpp", '"testsupport/Pump.h"', "only tests"),
    ("console/ui/SessionWindow.cpp", '"console/report/StoredSession.h"', "only tests"),
    ("console/report/ReportPage.cpp", '"console/report/SampleSession.h"', "only tests"),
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

    def test_each_planted_include_fails(self):
        for path, header, words in PLANTED:
            with self.subTest(path=path, header=header):
                exists = path in self.tracked
                text = self.read(path) if exists else "#pragma once\n"
                if not text.endswith("\n"):
                    text += "\n"
                line = text.count("\n") + 1
                planted = text + f"#include {header}\n"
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
