"""Tests of tools/msi/file_version.py on modules of its own: a version block's numbers, and the
installer's File table filled from the modules of either bitness."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "msi", "file_version.py")


def module_bytes(major, minor, release, build):
    """Bytes around a VS_FIXEDFILEINFO: signature, structure version, file version MS and LS."""
    info = struct.pack("<IIII", 0xFEEF04BD, 0x00010000, (major << 16) | minor, (release << 16) | build)
    return b"MZ" + b"\0" * 62 + info + b"\0" * 40


def run(*args):
    return subprocess.run([sys.executable, "-B", SCRIPT, *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


class FileVersion(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def write(self, path, data):
        full = os.path.join(self.dir, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return full

    def test_prints_each_modules_version(self):
        a = self.write("a.dll", module_bytes(7, 2, 10, 3))
        b = self.write("b.ocx", module_bytes(65535, 0, 1, 65534))
        result = run(a, b)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "7.2.10.3\n65535.0.1.65534\n")

    def test_a_module_without_a_version_block_fails(self):
        bare = self.write("bare.dll", b"MZ" + b"\0" * 100)
        result = run(bare)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("no version block in " + bare, result.stderr)

    def test_fills_the_file_tables_version_column_by_bitness(self):
        self.write("stage/x64/JKVARIANT.OCX", module_bytes(7, 2, 10, 3))
        self.write("stage/x86/JKVARIANT.OCX", module_bytes(7, 2, 10, 4))
        header = ["File\tComponent_\tFileName\tFileSize\tVersion\tLanguage\tAttributes\tSequence",
                  "s72\ts72\tl255\ti4\tS72\tS20\tI2\ti2", "File\tFile"]
        rows = ["FileOcx64\tC64\tJKVARIANT.OCX\t1000\t\t\t512\t1",
                "FileOcx32\tC32\tJKVARIANT.OCX\t900\t\t\t512\t2"]
        table = self.write("File.idt", ("\n".join(header + rows) + "\n").encode())
        result = run("--file-table", table, os.path.join(self.dir, "stage"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(table, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[:3], header)
        self.assertEqual(lines[3:], ["FileOcx64\tC64\tJKVARIANT.OCX\t1000\t7.2.10.3\t\t512\t1",
                                     "FileOcx32\tC32\tJKVARIANT.OCX\t900\t7.2.10.4\t\t512\t2"])

    def test_refuses_what_it_cannot_read(self):
        for args in ([], ["--file-table", "File.idt"], ["--other"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("file_version.py <module>", result.stderr)


if __name__ == "__main__":
    unittest.main()
