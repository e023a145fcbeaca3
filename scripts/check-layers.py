#!/usr/bin/env python3
"""Checks the layout of the tracked sources; prints one line per fault and
exits non-zero if there is any.

- No file includes a project header from a layer above its own.
- No rules file includes a widget header (Qt Widgets, or the widget kit).
- Only test files include the test support.
- No two tracked paths (files or folders) differ only by case: a clone on a
  case-insensitive file system could not hold both.

    scripts/check-layers.py [ROOT]
"""

import os
import re
import subprocess
import sys

# The layers, bottom to top: a file may include headers of its own layer and
# of the layers below it.
LAYERS = ["platform", "rules", "widgetkit", "windows", "app", "tools"]

# Layers whose files are plain classes that must not touch a widget.
NO_WIDGETS = {"rules"}

# Where each folder and each unit sits. An entry ending in "/" is a folder
# (with what is below it); any other entry is one unit of a folder: the file
# stem `Foo` covers Foo.h, Foo.cpp and Foo_test.cpp. The longest matching
# entry wins, so a window unit inside a rules folder needs one line.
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
    "console/report/": "rules",
    "console/report/ReportCharts": "windows",
    "console/report/ReportPage": "windows",
    "console/report/ReportPrinter": "windows",
    "console/report/SessionReportPanel": "windows",
    "console/report/ReportCommands": "windows",
    "console/norms/": "rules",
    # The notes' place on the drawn report page.
    "console/norms/NormsReport": "windows",
    "widgetkit/": "widgetkit",
    # The programs' icons (built into them) and their desktop entries.
    "desktop/": "widgetkit",
    "app/": "app",
    "console/": "rules",
    "console/ui/": "windows",
    "tools/": "tools",
    "bench/": "tools",
    "testsupport/": "testsupport",
}

# Test support: included by test files only, whatever their layer.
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


def place_of(path):
    """The layer of a tracked path, or None when no entry covers it."""
    folder, name = os.path.split(path)
    stem = os.path.splitext(name)[0]
    if stem.endswith("_test"):
        stem = stem[: -len("_test")]
    unit = f"{folder}/{stem}" if folder else stem
    best = None
    for entry, layer in PLACES.items():
        covers = unit == entry if not entry.endswith("/") else path.startswith(entry)
        if covers and (best is None or len(entry) > len(best[0])):
            best = (entry, layer)
    return best[1] if best else None


def is_test(path):
    return re.search(r"_test\.cpp$", path) is not None or path.startswith(TEST_SUPPORT + "/")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    tracked = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True,
                             check=True).stdout.split("\n")
    tracked = [p for p in tracked if p]
    widgets = widget_headers()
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

    for path in tracked:
        if not SOURCE.match(path):
            continue
        layer = place_of(path)
        if layer is None:
            faults.append(f"{path}: its folder has no layer in scripts/check-layers.py")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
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
            if layer in NO_WIDGETS and target == "widgetkit":
                faults.append(f"{where}: a rules file includes the widget header {header}")
            elif LAYERS.index(target) > LAYERS.index(layer):
                faults.append(f"{where}: {layer} includes {header}, which is {target}, above it")

    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} fault(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
