#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""Checks the layout of the tracked sources; prints one line per fault and
exits non-zero if there is any.

- No file includes a project header from a layer it does not build on: the
  station's folders never include the console's, the console's folders keep
  their order (rules and records, connection, tracking, report, windows), and
  no aptitude test's folder includes another's.
- No rules file includes a widget header (Qt Widgets, or the widget kit).
- Only test files include the test support and the test fixtures.
- No two tracked paths (files or folders) differ only by case: a clone on a
  case-insensitive file system could not hold both.

    scripts/check-layers.py [ROOT]
"""

import os
import re
import subprocess
import sys

# The layers and what each builds on directly: a file may include headers of
# its own layer and of every layer reachable from it below. The station's
# layers reach none of the console's.
LAYERS = {
    "platform": [],
    "rules": ["platform"],
    "widgetkit": ["rules"],
    "windows": ["widgetkit"],
    "app": ["windows"],
    "console rules": ["rules"],
    "console connection": ["console rules"],
    "console tracking": ["console connection"],
    "console report": ["console tracking"],
    "console report windows": ["console report", "widgetkit"],
    "console windows": ["console report windows"],
    "tools": ["app"],
    "bench": ["app"],
    "console bench": ["bench", "console windows"],
    "norms bench": ["bench", "console report"],
    # A test that checks the two programs agree, and sees both.
    "both programs": ["app", "console windows"],
}

# Layers whose files are plain classes that must not touch a widget.
NO_WIDGETS = {"rules", "console rules", "console connection", "console tracking",
              "console report"}

# Folders side by side in one layer that must not include one another: each
# aptitude test stands on its own.
SIBLINGS = ["tests/chronoscope/", "tests/vcm/", "tests/coordination/", "tests/lahy/"]

# Where each folder and each unit sits. An entry ending in "/" is a folder
# (with what is below it); any other entry is one unit of a folder: the file
# stem `Foo` covers Foo.h, Foo.cpp and Foo_test.cpp, and an entry `Foo_test`
# covers the test file alone. The longest matching entry wins, so a window
# unit inside a rules folder needs one line.
PLACES = {
    "platform/": "platform",
    "link/": "rules",
    "settings/": "rules",
    "settings/Parametres": "windows",
    "results/": "rules",
    "results/Unit7": "windows",
    "tests/chronoscope/": "rules",
    "tests/chronoscope/Chronoscope": "windows",
    "tests/chronoscope/OnsetBench": "windows",
    "tests/vcm/": "rules",
    "tests/vcm/Unit5": "windows",
    "tests/coordination/": "rules",
    "tests/coordination/Voiture": "windows",
    "tests/coordination/VoiturePace": "windows",
    "tests/lahy/": "rules",
    "tests/lahy/Unit6": "windows",
    "widgetkit/": "widgetkit",
    # The programs' icons (built into them) and their desktop entries.
    "desktop/": "widgetkit",
    "app/": "app",
    "console/": "console rules",
    "console/norms/": "console rules",
    # The local norms read the report's data and write its CSV form.
    "console/norms/LocalNorms": "console report",
    "console/norms/NormsNotes": "console report",
    "console/norms/ReferenceNorms": "console report",
    "console/norms/SampleNotes": "console report",
    "console/norms/NormsReport_test": "console report windows",
    "console/norms/History_test": "console report",
    "console/connection/": "console connection",
    "console/tracking/": "console tracking",
    "console/report/": "console report",
    "console/report/ReportCharts": "console report windows",
    "console/report/ReportPage": "console report windows",
    "console/report/ReportPrinter": "console report windows",
    "console/report/SessionReportPanel": "console report windows",
    "console/report/ReportCommands": "console report windows",
    # The panel's test shows it inside the session window.
    "console/report/SessionReportPanel_test": "console windows",
    "console/report/ReportEndToEnd_test": "console windows",
    "console/report/StoredSession": "testsupport",
    "console/report/SampleSession": "testsupport",
    "console/ui/": "console windows",
    "console/ui/VerdictAgreement_test": "both programs",
    "tools/": "tools",
    "bench/": "bench",
    "bench/console/": "console bench",
    "bench/norms/": "norms bench",
    "testsupport/": "testsupport",
}

# Test support and fixtures: included by test files only, whatever their
# layer.
TEST_SUPPORT = "testsupport"

# Test files may also use the tools (the artwork drawer, to compare what it
# draws with the committed pictures).
TEST_EXTRAS = {TEST_SUPPORT, "tools"}

SOURCE = re.compile(r".*\.(cpp|h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)

# Widget headers when Qt's own cannot be listed.
KNOWN_WIDGETS = {
    "QAbstractButton", "QApplication", "QCheckBox", "QComboBox", "QDialog", "QFileDialog",
    "QFormLayout", "QFrame", "QGridLayout", "QGroupBox", "QHBoxLayout", "QLabel", "QLayout",
    "QLineEdit", "QMainWindow", "QMessageBox", "QPushButton", "QRadioButton", "QScrollArea",
    "QShortcut", "QSpinBox", "QStackedWidget", "QTabWidget", "QTextEdit", "QVBoxLayout",
    "QWidget", "QtWidgets",
}


def widget_headers():
    names = set(KNOWN_WIDGETS)
    try:
        base = subprocess.run(["pkg-config", "--variable=includedir", "Qt6Widgets"],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return names
    folder = os.path.join(base, "QtWidgets")
    if os.path.isdir(folder):
        names.update(n for n in os.listdir(folder) if n.startswith("Q") and "." not in n)
    return names


def reachable(layer):
    """The layers a file of `layer` may include: itself and all below it."""
    seen = {layer}
    todo = [layer]
    while todo:
        for below in LAYERS[todo.pop()]:
            if below not in seen:
                seen.add(below)
                todo.append(below)
    return seen


def place_of(path):
    """The layer of a tracked path, or None when no entry covers it."""
    folder, name = os.path.split(path)
    stem = os.path.splitext(name)[0]
    units = {f"{folder}/{stem}" if folder else stem}
    if stem.endswith("_test"):
        base = stem[: -len("_test")]
        units.add(f"{folder}/{base}" if folder else base)
    best = None
    for entry, layer in PLACES.items():
        covers = entry in units if not entry.endswith("/") else path.startswith(entry)
        if covers and (best is None or len(entry) > len(best[0])):
            best = (entry, layer)
    return best[1] if best else None


def sibling_of(path):
    return next((s for s in SIBLINGS if path.startswith(s)), None)


def is_test(path):
    return re.search(r"_test\.cpp$", path) is not None or path.startswith(TEST_SUPPORT + "/")


def case_faults(tracked):
    faults = []
    seen = {}
    for path in tracked:
        parts = path.split("/")
        for i in range(1, len(parts) + 1):
            prefix = "/".join(parts[:i])
            other = seen.setdefault(prefix.lower(), prefix)
            if other != prefix:
                faults.append(f"{prefix}: differs from {other} only by case")
                seen[prefix.lower()] = prefix  # report each pair once
    return faults


def include_faults(path, text, widgets):
    """The faults of one source file's includes."""
    layer = place_of(path)
    if layer is None:
        return [f"{path}: its folder has no layer in scripts/check-layers.py"]
    faults = []
    allowed = reachable(layer) if layer in LAYERS else set()
    for match in INCLUDE.finditer(text):
        quote, header = match.groups()
        line = text.count("\n", 0, match.start()) + 1
        where = f"{path}:{line}"
        if quote == "<":
            name = header.split("/")[-1]
            if layer in NO_WIDGETS and (header.startswith("QtWidgets") or name in widgets):
                faults.append(f"{where}: a rules file includes the widget header <{header}>")
            continue
        target = place_of(header)
        if target is None:
            continue  # a header beside the file, or generated
        if target == TEST_SUPPORT or (target in TEST_EXTRAS and is_test(path)):
            if not is_test(path):
                faults.append(f"{where}: only tests include {header}")
            continue
        if layer == TEST_SUPPORT:
            continue
        own, other = sibling_of(path), sibling_of(header)
        if own and other and own != other:
            faults.append(f"{where}: {own} includes {header}, another test's folder")
        elif layer in NO_WIDGETS and target == "widgetkit":
            faults.append(f"{where}: a rules file includes the widget header {header}")
        elif target not in allowed:
            faults.append(f"{where}: {layer} includes {header}, which is {target}, not below it")
    return faults


def check(tracked, read):
    """Every fault of the tracked paths; `read(path)` gives a file's text."""
    faults = case_faults(tracked)
    widgets = widget_headers()
    for path in tracked:
        if SOURCE.match(path):
            faults.extend(include_faults(path, read(path), widgets))
    return faults


def tracked_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True,
                            check=True).stdout.split("\n")
    # A file deleted from the work tree but not yet from the index is gone.
    return [p for p in listed if p and os.path.lexists(os.path.join(root, p))]


def read_from(root):
    def read(path):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            return source.read()
    return read


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(tracked_files(root), read_from(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} fault(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
