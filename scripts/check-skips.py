#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""Fails on a test that skipped for a reason the test command does not
expect, from the JUnit files CTest writes (ctest --output-junit FILE).

A test may skip where the account it runs under cannot do what it needs (an
administrator's right, or one an administrator has and the test must not).
Where the machine lacks a tool or a server the test command normally has
(PostgreSQL, Xvfb, poppler-utils, a network namespace's tools), it may skip
on a developer's machine, never on a throw-away one (CONDORA_THROWAWAY_MACHINE
set, as the CI sets it): there the test command installed and started all of
them. Any other skip (a test written for another system, a server that cannot
be signalled, a reason not listed here) is a fault.

    scripts/check-skips.py JUNIT...
"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree

# Reasons that depend on the account the tests run under: a check that only
# an administrator, or only an ordinary user, can make.
ACCOUNT = [
    r"an administrator may write into any folder",
    r"only an administrator may give a file to another user",
    r"this account can write there",
    r"no device node can be made here \(an administrator's right",
    r"no network namespace can be made here \(an administrator's right\)",
]

# Reasons that a machine set up by scripts/install-deps.sh and the test
# command never gives.
SETUP = [
    r"CONDORA_TEST_POSTGRES is not set",
    r"CONDORA_TEST_POSTGRES and CONDORA_TEST_POSTGRES_PID name no server",
    r"CONDORA_TEST_POSTGRES_PID is not set",
    r"needs Xvfb, xdotool, xprop and ImageMagick",
    r"needs poppler-utils",
    r"the report's text needs poppler-utils",
    r"pdfinfo and pdftotext \(poppler-utils\), which are not installed here",
    r"needs unshare and ip to make a network namespace",
    r"this machine has no address but loopback",
]

SKIPPED = re.compile(r"^[^\n]*: Skipped\n(.*?)^\[  SKIPPED \]", re.MULTILINE | re.DOTALL)


def reasons(output):
    """The reasons a GoogleTest test's output gives for its skip."""
    return [" ".join(r.split()) for r in SKIPPED.findall(output)]


def allowed(reason, throwaway):
    lists = ACCOUNT if throwaway else ACCOUNT + SETUP
    return any(re.search(pattern, reason) for pattern in lists)


def skipped_tests(path):
    """(name, output) of each test a JUnit file says was skipped."""
    out = []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if case.get("status") == "skipped" or case.find("skipped") is not None:
            output = "".join(e.text or "" for e in case.iter("system-out"))
            out.append((case.get("name", "?"), output))
    return out


def faults(paths, throwaway):
    found = []
    for path in paths:
        for name, output in skipped_tests(path):
            given = reasons(output) or ["(no reason given)"]
            for reason in given:
                if not allowed(reason, throwaway):
                    found.append(f"{name}: skipped, unexpectedly: {reason}")
    return found


def main():
    throwaway = bool(os.environ.get("CONDORA_THROWAWAY_MACHINE"))
    found = faults(sys.argv[1:], throwaway)
    for fault in found:
        print(fault)
    if found:
        where = "on a throw-away machine" if throwaway else "here"
        print(f"check-skips: {len(found)} test(s) skipped that must run {where}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
