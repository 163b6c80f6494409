"""Tests of tools/check_version_once.py on small trees of its own: each form of the version outside
base/version.h is found, and other numbers are not taken for it."""

import io
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # the source tree stays as it is
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import check_version_once  # noqa: E402

VERSION_H = """#define JK_VERSION_MAJOR 7
#define JK_VERSION_MINOR 2
#define JK_VERSION_RELEASE 10
#define JK_VERSION_BUILD 3
// 7.2.10.3 is written here, and only here
"""


def run_check(path, line):
    """The exit status and report of the check over base/version.h and one more file of one line."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in ((os.path.join("base", "version.h"), VERSION_H), (path, line + "\n")):
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        return check_version_once.check(root, out), out.getvalue()


# (file, its line, whether the line spells the version)
CASES = [
    ("CMakeLists.txt", "project(jkvariant VERSION 7.2.10.3 LANGUAGES C CXX)", True),
    ("jksd7/jksd7.rc", "FILEVERSION 7, 2, 10, 3", True),
    ("resources/jkvariant.rc", "  FILEVERSION 7,2,10,3", True),
    ("base/protocol.h", "inline constexpr std::int32_t kLibraryVersion = 0x07020A03;", True),
    ("shell/jkvariant_ctrl.h", "static constexpr DWORD kVersionStamp = 0x07020a03;", True),
    ("shell/guids.h", "inline constexpr WORD kTypeLibMajor = 0x0702;", True),
    ("shell/guids.h", "inline constexpr WORD kTypeLibMinor = 0x0A03;", True),
    ("framework/registry.cpp", 'const wchar_t kVersion[] = L"1794.2563";', True),
    ("shell/registration.cpp", 'L"TypeLib\\\\{...}\\\\702.a03"', True),
    ("resources/jkvariant.manifest.in", '<assemblyIdentity version="7.2.10.3"/>', True),
    ("tools/release.sh", "# build/win64/JKVARIANT-7.2.10.3.zip", True),
    ("base/protocol.h", "inline constexpr std::int32_t kClientVersion = 0x07020A01;", False),
    ("base/protocol.h", "inline constexpr std::int32_t kMinimumLibraryVersion = 0x07000000;", False),
    ("samples/tour.vbs", "host = \"17.2.10.35\"", False),
    ("core/load_core.cpp", "const int sizes[] = {7, 2, 10, 30};", False),
    ("resources/jkvariant.rc", "FILEVERSION JK_VERSION_MAJOR, JK_VERSION_MINOR, JK_VERSION_RELEASE, JK_VERSION_BUILD", False),
    ("tests/shell/resources_test.cpp", 'EXPECT_EQ(VersionString(L"FileVersion"), L"7.2.10.3");', False),
    ("README.md", "version resource 7.2.10.3", False),
]


class VersionOnce(unittest.TestCase):
    def test_each_line_against_the_rule(self):
        for path, line, spells in CASES:
            with self.subTest(path=path, line=line):
                status, report = run_check(path, line)
                self.assertEqual(status, 1 if spells else 0, report)
                if spells:
                    self.assertIn(path + ":1: spells the version", report)
                else:
                    self.assertIn("version written once, in", report)


if __name__ == "__main__":
    unittest.main()
