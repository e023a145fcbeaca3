#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
"""Tests of scripts/license-headers.py: the lines it adds are the lines it
checks for, a "#!" line stays first, and a file is never given them twice."""

import importlib.util
import os
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("license_headers",
                                              os.path.join(HERE, "license-headers.py"))
headers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(headers)


class LicenseHeadersTest(unittest.TestCase):
    def test_added_lines_pass_the_check_once(self):
        cases = [
            ("a.cpp", '#include "a.h"\n', "// SPDX"),
            ("a.h", "#pragma once\n", "// SPDX"),
            ("x.sh", "#!/usr/bin/env bash\nset -e\n", "#!/usr/bin/env bash\n# SPDX"),
            ("x.py", "#!/usr/bin/env python3\n\"\"\"Doc.\"\"\"\n", "#!/usr/bin/env python3\n# SPDX"),
            ("CMakeLists.txt", "add_library(x)\n", "# SPDX"),
            ("empty.h", "", "// SPDX"),
        ]
        for name, text, start in cases:
            with self.subTest(name=name):
                self.assertFalse(headers.has_header(text))
                added = headers.with_header(text, headers.comment_of(name))
                self.assertTrue(added.startswith(start), added)
                body = text.partition("\n")[2] if text.startswith("#!") else text
                self.assertTrue(added.endswith(body), added)
                self.assertTrue(headers.has_header(added))

    def test_a_copyright_line_must_name_the_project(self):
        self.assertFalse(headers.has_header(
            "// SPDX-License-Identifier: GPL-3.0-or-later\n// Copyright (C) 2026 Someone\n"))
        self.assertFalse(headers.has_header("// Copyright (C) 2026 The Condora developers\n"))
        self.assertIsNone(headers.comment_of("README.md"))


if __name__ == "__main__":
    unittest.main()
