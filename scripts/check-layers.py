#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""Checks the layout of the tracked sources; prints one line per fault and
exits non-zero if there is any.

- No file includes a project header from a layer it does not build on: the
  station's folders never include the console's, the console's folders keep
  their order (rules and records, connection, tracking, report, windows), and
  no aptitude test's folder includes another's. An include is judged by the
  file it names, however it is written: in quotes or angle brackets, from the
  top of the tree or relative to the including file.
- No file includes a header of a Qt module its layer may not use: no rules
  file a widget, a chart, a printer, a sound or an SVG header; and no rules
  file includes the widget kit.
- Only test files include the test support and the test fixtures, wherever
  these live.
- No installed program links a test-only library (the simulated platform,
  the test entries, GoogleTest, Qt Test), directly or through a library.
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

# The Qt modules each layer's files may include. The rules are plain
# classes: the station's take Qt Core and Gui (geometry, colours, pictures)
# and the network where they talk; the console's the network and SQL, and
# Gui only for the runs' geometry (the validity flags); never a widget, a
# chart, a printer, a sound or an SVG. Tests may use Qt Test on top.
RULES_QT = {"QtCore", "QtGui"}
WIDGETS_QT = RULES_QT | {"QtWidgets"}
PLATFORM_QT = WIDGETS_QT | {"QtNetwork", "QtMultimedia", "QtDBus"}
CONSOLE_QT = {"QtCore", "QtNetwork", "QtSql"}
CONSOLE_RULES_QT = CONSOLE_QT | {"QtGui"}
REPORT_WINDOWS_QT = CONSOLE_RULES_QT | {"QtWidgets", "QtPrintSupport", "QtCharts"}
QT_MODULES = {
    "platform": PLATFORM_QT,
    "rules": RULES_QT | {"QtNetwork"},
    "widgetkit": WIDGETS_QT,
    "windows": PLATFORM_QT,
    "app": PLATFORM_QT,
    "console rules": CONSOLE_RULES_QT,
    "console connection": CONSOLE_QT,
    "console tracking": CONSOLE_QT,
    "console report": CONSOLE_QT,
    "console report windows": REPORT_WINDOWS_QT,
    "console windows": REPORT_WINDOWS_QT | PLATFORM_QT,
    "tools": RULES_QT | {"QtSvg"},
    "bench": RULES_QT | {"QtNetwork"},
    "console bench": REPORT_WINDOWS_QT,
    "norms bench": CONSOLE_QT,
    "both programs": REPORT_WINDOWS_QT | PLATFORM_QT,
}
TEST_QT = {"QtTest"}

# Layers whose files are plain classes that must not touch the widget kit.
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
    "console/TestDatabases": "testsupport",
    "console/norms/": "console rules",
    # The local norms read the report's data and write its CSV form.
    "console/norms/LocalNorms": "console report",
    "console/norms/NormsNotes": "console report",
    "console/norms/ReferenceNorms": "console report",
    "console/norms/NormsReport_test": "console report windows",
    "console/norms/SampleNotes": "testsupport",
    "console/norms/TestRecords": "testsupport",
    "console/norms/History_test": "console report",
    "console/connection/": "console connection",
    "console/tracking/": "console tracking",
    "console/report/": "console report",
    "console/report/ReportCharts": "console report windows",
    "console/report/ReportPage": "console report windows",
    "console/report/ReportPrinter": "console report windows",
    "console/report/SessionReportPanel": "console report windows",
    "console/report/ReportCommands": "console report windows",
    "console/report/CandidateFile": "console report windows",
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
    # The installed programs' own test, which talks to the station it starts.
    "desktop/Installed_test": "app",
}

# Test support and fixtures: included by test files only, whatever their
# layer.
TEST_SUPPORT = "testsupport"

# Test files may also use the tools (the artwork drawer, to compare what it
# draws with the committed pictures).
TEST_EXTRAS = {TEST_SUPPORT, "tools"}

SOURCE = re.compile(r".*\.(cpp|h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)

# Qt's headers by module when Qt's own cannot be listed: the class headers of
# the modules a rules file must not use.
KNOWN_QT = {
    "QtWidgets": ["QAbstractButton", "QApplication", "QCheckBox", "QComboBox", "QDialog",
                  "QFileDialog", "QFormLayout", "QFrame", "QGridLayout", "QGroupBox",
                  "QHBoxLayout", "QLabel", "QLayout", "QLineEdit", "QMainWindow",
                  "QMessageBox", "QPushButton", "QRadioButton", "QScrollArea", "QShortcut",
                  "QSpinBox", "QStackedWidget", "QTabWidget", "QTextEdit", "QVBoxLayout",
                  "QWidget"],
    "QtPrintSupport": ["QPageSetupDialog", "QPrintDialog", "QPrinter", "QPrinterInfo"],
    "QtCharts": ["QChart", "QChartView", "QLineSeries", "QScatterSeries", "QValueAxis"],
    "QtMultimedia": ["QAudioOutput", "QAudioSink", "QMediaDevices", "QMediaPlayer",
                     "QSoundEffect"],
    "QtSvg": ["QSvgGenerator", "QSvgRenderer"],
}


def qt_modules():
    """Qt's class headers, each with the module that holds it."""
    modules = {name: module for module, names in KNOWN_QT.items() for name in names}
    try:
        base = subprocess.run(["pkg-config", "--variable=includedir", "Qt6Core"],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return modules
    if os.path.isdir(base):
        for module in sorted(os.listdir(base)):
            folder = os.path.join(base, module)
            if module.startswith("Qt") and os.path.isdir(folder):
                for name in os.listdir(folder):
                    if name.startswith("Q") and "." not in name:
                        modules.setdefault(name, module)
    return modules


def qt_module_of(header, modules):
    """The Qt module of an angle-bracket header, or None when it is not Qt's."""
    first = header.split("/")[0]
    if "/" in header and first.startswith("Qt"):
        return first
    if header.startswith("Qt") and header in modules.values():
        return header  # a module's whole header, <QtWidgets>
    return modules.get(header)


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
    return re.search(r"_test\.cpp$", path) is not None or place_of(path) == TEST_SUPPORT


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


def resolve(path, quote, header, files):
    """The project file an include of `path` names, or None when it names none
    (a system, Qt or generated header). A quoted name is looked for beside the
    file first, then from the top of the tree, as the compiler does with the
    project's one include folder; a name in angle brackets from the top."""
    tries = [os.path.join(os.path.dirname(path), header)] if quote == '"' else []
    tries.append(header)
    tries = [os.path.normpath(t).replace(os.sep, "/") for t in tries]
    for candidate in tries:
        if not candidate.startswith("../") and candidate in files:
            return candidate
    # A header not written yet, named from the top of the tree.
    return tries[-1] if place_of(tries[-1]) is not None else None


def include_faults(path, text, files, modules):
    """The faults of one source file's includes; `files` is the set of tracked
    paths."""
    layer = place_of(path)
    if layer is None:
        return [f"{path}: its folder has no layer in scripts/check-layers.py"]
    faults = []
    allowed = reachable(layer) if layer in LAYERS else set()
    test = is_test(path)
    for match in INCLUDE.finditer(text):
        quote, header = match.groups()
        line = text.count("\n", 0, match.start()) + 1
        where = f"{path}:{line}"
        shown = f"<{header}>" if quote == "<" else f'"{header}"'
        target_path = resolve(path, quote, header, files)
        if target_path is None:
            module = qt_module_of(header, modules)
            usable = QT_MODULES.get(layer, set()) | (TEST_QT if test else set())
            if module is not None and layer in QT_MODULES and module not in usable:
                faults.append(f"{where}: {layer} includes {shown}, of {module}, "
                              "a Qt module its layer may not use")
            continue
        target = place_of(target_path)
        if target is None:
            continue  # reported as a file of no layer
        if target == TEST_SUPPORT or (target in TEST_EXTRAS and test):
            if not test:
                faults.append(f"{where}: only tests include {target_path}")
            continue
        if layer == TEST_SUPPORT:
            continue
        own, other = sibling_of(path), sibling_of(target_path)
        if own and other and own != other:
            faults.append(f"{where}: {own} includes {target_path}, another test's folder")
        elif layer in NO_WIDGETS and target == "widgetkit":
            faults.append(f"{where}: a rules file includes the widget header {target_path}")
        elif target not in allowed:
            faults.append(
                f"{where}: {layer} includes {target_path}, which is {target}, not below it")
    return faults


# The CMake side: no program that is installed links, directly or through the
# libraries it links, a library made for the tests alone. Those are the
# libraries defined under `if(CONDORA_TESTS)`, and the ones below whatever
# the build defines.
TEST_ONLY_LIBRARIES = {"Qt6::Test", "GTest::gtest", "GTest::gtest_main", "GTest::gmock",
                       "GTest::gmock_main", "GTest::GTest", "GTest::Main"}
CMAKE = re.compile(r"(^|/)(CMakeLists\.txt|[^/]+\.cmake)$")
COMMAND = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")
ARGUMENT = re.compile(r'"(?:[^"\\]|\\.)*"|[^\s()"]+')
LINK_SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
               "LINK_INTERFACE_LIBRARIES"}


def cmake_commands(text):
    """The commands of a CMake file: (name in lower case, arguments, line)."""
    clean = re.sub(r"#[^\n]*", "", re.sub(r"#\[(=*)\[.*?\]\1\]", "", text, flags=re.S))
    out = []
    pos = 0
    while True:
        match = COMMAND.search(clean, pos)
        if match is None:
            return out
        depth, end = 1, match.end()
        while end < len(clean) and depth:
            depth += {"(": 1, ")": -1}.get(clean[end], 0)
            end += 1
        body = clean[match.end():end - 1]
        args = [a.strip('"') for a in ARGUMENT.findall(body)]
        out.append((match.group(1).lower(), args, clean.count("\n", 0, match.start()) + 1))
        pos = end


def link_faults(tracked, read):
    """The test-only libraries the installed programs link."""
    links = {}  # target -> [(library, file, line)]
    installed = set()
    test_only = set(TEST_ONLY_LIBRARIES)
    functions = {}  # name -> (parameters, commands of its body)
    for path in sorted(p for p in tracked if CMAKE.search(p)):
        commands = cmake_commands(read(path))
        body = None
        tests_block = []  # for each open if(): whether it is if(CONDORA_TESTS)
        calls = []
        for name, args, line in commands:
            if name in ("function", "macro") and args:
                body = (args[0].lower(), args[1:], [])
                continue
            if name in ("endfunction", "endmacro") and body:
                functions[body[0]] = (body[1], body[2])
                body = None
                continue
            if body is not None:
                body[2].append((name, args, line))
                continue
            if name == "if":
                tests_block.append(args == ["CONDORA_TESTS"])
            elif name == "endif" and tests_block:
                tests_block.pop()
            elif name == "add_library" and args and any(tests_block):
                test_only.add(args[0])
            calls.append((name, args, line, path))
        for name, args, line, where in calls:
            expanded = [(name, args, line)]
            if name in functions:
                parameters, inner = functions[name]
                values = dict(zip(("${" + p + "}" for p in parameters), args))
                expanded = [(n, [values.get(a, a) for a in a_], line) for n, a_, _ in inner]
            for n, a, ln in expanded:
                if n == "target_link_libraries" and a:
                    for library in a[1:]:
                        if library not in LINK_SCOPES:
                            links.setdefault(a[0], []).append((library, where, ln))
                elif n == "install" and a[:1] == ["TARGETS"]:
                    for target in a[1:]:
                        if target.isupper():
                            break
                        installed.add(target)
    faults = []
    reported = set()
    for program in sorted(installed):
        seen = {program}
        todo = [program]
        while todo:
            target = todo.pop()
            for library, where, line in links.get(target, []):
                if library in test_only:
                    if (where, line, library) not in reported:
                        reported.add((where, line, library))
                        faults.append(f"{where}:{line}: {target} links {library}, a test-only "
                                      f"library, into the installed {program}")
                elif library not in seen:
                    seen.add(library)
                    todo.append(library)
    return faults


def check(tracked, read):
    """Every fault of the tracked paths; `read(path)` gives a file's text."""
    faults = case_faults(tracked)
    modules = qt_modules()
    files = set(tracked)
    for path in tracked:
        if SOURCE.match(path):
            faults.extend(include_faults(path, read(path), files, modules))
    faults.extend(link_faults(tracked, read))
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
