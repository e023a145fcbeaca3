#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""Checks that every tracked source file (.cpp, .h, .py, .sh, CMakeLists.txt)
opens with the project's licence lines; with --add, adds them where missing.

    scripts/license-headers.py [--add] [ROOT]

The two lines, in the file's comment style, after a "#!" line if there is one:

    SPDX-License-Identifier: GPL-3.0-or-later
    Copyright (C) 2026 The Condora developers
"""

import os
import re
import subprocess
import sys

SPDX = "SPDX-License-Identifier: GPL-3.0-or-later"
COPYRIGHT = "Copyright (C) 2026 The Condora developers"

# How far down the lines may sit: below a "#!" line and a coding line.
HEAD_LINES = 4

COPYRIGHT_LINE = re.compile(r"Copyright\b.*\bCondora\b")


def comment_of(path):
    """The line comment of a file this check covers, or None."""
    name = os.path.basename(path)
    if name.endswith((".cpp", ".h")):
        return "//"
    if name == "CMakeLists.txt" or name.endswith((".py", ".sh")):
        return "#"
    return None


def has_header(text):
    head = text.split("\n")[:HEAD_LINES]
    return (any(SPDX in line for line in head) and
            any(COPYRIGHT_LINE.search(line) for line in head))


def with_header(text, comment):
    """`text` with the two lines added at its top (below a "#!" line)."""
    lines = [f"{comment} {SPDX}\n", f"{comment} {COPYRIGHT}\n"]
    if text.startswith("#!"):
        first, _, rest = text.partition("\n")
        return first + "\n" + "".join(lines) + rest
    return "".join(lines) + ("\n" if text and not text.startswith("\n") else "") + text


def tracked_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True,
                            check=True).stdout.split("\n")
    return [p for p in listed if p and comment_of(p)]


def main(argv):
    add = "--add" in argv
    rest = [a for a in argv if a != "--add"]
    root = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    missing = []
    for path in tracked_files(root):
        full = os.path.join(root, path)
        if not os.path.exists(full):
            continue  # deleted from the work tree, not yet from the index
        with open(full, encoding="utf-8", newline="") as source:
            text = source.read()
        if has_header(text):
            continue
        if add:
            with open(full, "w", encoding="utf-8", newline="") as source:
                source.write(with_header(text, comment_of(path)))
            print(f"added: {path}")
        else:
            missing.append(path)
    for path in missing:
        print(f"{path}: no '{SPDX}' with a copyright line naming Condora in its first lines")
    if missing:
        print(f"license-headers: {len(missing)} file(s) without the licence lines "
              "(scripts/license-headers.py --add adds them)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
