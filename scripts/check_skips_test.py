#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""Tests of scripts/check-skips.py on JUnit files as CTest writes them."""

import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("check_skips", os.path.join(HERE, "check-skips.py"))
skips = importlib.util.module_from_spec(spec)
spec.loader.exec_module(skips)


def gtest_skip(name, reason):
    """A GoogleTest test's output when it skips, as CTest keeps it."""
    return (f"[ RUN      ] {name}\n/src/console/records/Records_test.cpp:46: Skipped\n{reason}\n\n"
            f"[  SKIPPED ] {name} (0 ms)\n")


def junit(cases):
    """A JUnit file of (name, status, output) cases."""
    body = "".join(
        f'<testcase name="{name}" classname="{name}" time="0" status="{status}">'
        + ('<skipped message="Test Skipped"/>' if status == "skipped" else "")
        + f"<system-out>{output}</system-out></testcase>"
        for name, status, output in cases)
    return f'<?xml version="1.0" encoding="UTF-8"?><testsuite name="x">{body}</testsuite>'


class CheckSkipsTest(unittest.TestCase):
    def faults(self, cases, throwaway):
        with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
            f.write(junit(cases))
        try:
            return skips.faults([f.name], throwaway)
        finally:
            os.unlink(f.name)

    def test_which_skips_fail_where(self):
        no_server = gtest_skip("Databases/RecordsTest.Opens/PostgreSQL",
                               "CONDORA_TEST_POSTGRES is not set: no PostgreSQL server for this run\n"
                               "(scripts/test.sh starts one)")
        as_root = gtest_skip("IniFileTest.ReadOnlyFolder", "an administrator may write into any "
                             "folder")
        windows = gtest_skip("OptionsTest.Home", "the settings file has a fixed place on Windows")
        silent = "[ RUN      ] A.B\n/src/a.cpp:1: Skipped\n\n[  SKIPPED ] A.B (0 ms)\n"
        # (the test's output, fails on a developer's machine, on a throw-away one)
        for output, here, throwaway in [(no_server, False, True), (as_root, False, False),
                                        (windows, True, True), (silent, True, True)]:
            with self.subTest(output=output.splitlines()[2]):
                cases = [("T", "skipped", output)]
                self.assertEqual(bool(self.faults(cases, False)), here)
                self.assertEqual(bool(self.faults(cases, True)), throwaway)

    def test_tests_that_ran_are_not_read(self):
        ran = gtest_skip("A.B", "anything")  # a test whose output merely looks so
        self.assertEqual(self.faults([("A.B", "run", ran), ("C.D", "fail", ran)], True), [])

    def test_the_fault_names_the_test_and_its_reason(self):
        output = gtest_skip("VcmTest.X", "FIFOs are a POSIX thing")
        self.assertEqual(self.faults([("VcmTest.X", "skipped", output)], False),
                         ["VcmTest.X: skipped, unexpectedly: FIFOs are a POSIX thing"])


if __name__ == "__main__":
    unittest.main()
