"""Tests of tools/check_includes.py on small trees of its own, one include each, against the rules."""

import io
import os
import sys
import tempfile
import unittest
from unittest import mock

sys.dont_write_bytecode = True  # the source tree stays as it is
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import check_includes  # noqa: E402


def run_check(files, expected_to_fail=frozenset()):
    """The exit status and report of the check over a tree holding files ({path: text})."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        with mock.patch.object(check_includes, "EXPECTED_TO_FAIL", set(expected_to_fail)):
            status = check_includes.check(root, out)
        return status, out.getvalue()


# (file, its include, whether the include keeps the rules, a word the report gives when it does not)
CASES = [
    ("core/loader.cpp", '#include "base/module_path.h"', True, None),
    ("shell/ctrl.cpp", '#include "model/ref_trail.h"', True, None),
    ("shell/module.cpp", '#include "resources/resource_ids.h"', True, None),
    ("convert/reader.cpp", '#include "base/packed_time.h"', True, None),
    ("jksd7/node.h", '#include "base/protocol.h"', True, None),
    ("jksd7/text_sink.cpp", '#include "jksd7/text_sink.h"', True, None),
    ("resources/jkvariant.rc", '#include "base/version.h"', True, None),
    ("base/unique_any.h", "#include <utility>", True, None),
    ("base/protocol.h", '// #include "shell/guids.h" is not an include', True, None),
    ("framework/dispatch_call.cpp", '#include "core/ansi_text.h"', False, "upward include"),
    ("base/version.h", '#include "framework/registry.h"', False, "upward include"),
    ("convert/scalar_readers.cpp", '  #  include "model/error_texts.h"', False, "upward include"),
    ("core/sub/deep.h", '#include "shell/guids.h"', False, "upward include"),
    ("jksd7/path_resolve.cpp", '#include "core/protocol.h"', False, "the control's folder core/"),
    ("jksd7/text_form.h", '#include "convert/packed_time.h"', False, "the control's folder convert/"),
    ("model/control_state.cpp", '#include "resources/resource_ids.h"', False, "resources/ is not among"),
    ("framework/registry.cpp", '#include "jksd7/library.h"', False, "jksd7/ is not among"),
    ("shell/ctrl.cpp", '#include "tests/live_nodes.h"', False, "tests/ is not among"),
    ("base/packed_time.cpp", '#include "jksd7/node.h"', False, "jksd7/ is not among"),
    ("core/loader.cpp", '#include "framework/module_path.h"', False, "framework/ is not among what core/"),
    ("framework/registry.cpp", '#include "framework/registry.h"', True, None),
    ("tools/typelib/make_typelib.cpp", '#include "shell/dispatch_table.h"', True, None),
    ("tools/msi/registry_dump.cpp", '#include "tools/registry/registry_snapshot.h"', True, None),
    ("tools/msi/registry_dump.cpp", '#include "tests/shell/registry_snapshot.h"', False, "tests/ is not among what tools/"),
    ("tools/typelib/typelib_writer.h", '#include "bench/bench_client.h"', False, "bench/ is not among what tools/"),
    ("tests/shell/registry_facts_test.cpp", '#include "tools/registry/registry_snapshot.h"', True, None),
    ("tests/convert/variant_values.cpp", '#include "model/error_slot.h"', True, None),
    ("tests/jksd7/json_test.cpp", '#include "jksd7/json_read.h"', True, None),
    ("tests/jksd7/json_test.cpp", '#include "bench/bench_client.h"', False, "bench/ is not among what tests/"),
    ("bench/bench_client.h", '#include "tests/variant_builders.h"', True, None),
]


class IncludeRules(unittest.TestCase):
    def test_the_table_is_closed(self):
        # The build lets a folder's code see only what it may include, so a header it may include
        # must itself include nothing more.
        table = check_includes.allowed_folders()
        for folder, allowed in table.items():
            for included in allowed:
                with self.subTest(folder=folder, included=included):
                    self.assertLessEqual(table[included], allowed)

    def test_the_table_as_the_build_reads_it(self):
        out = io.StringIO()
        check_includes.print_table(out)
        lines = dict(line.split(": ") for line in out.getvalue().splitlines())
        self.assertEqual(lines["core"], "base core")
        self.assertEqual(lines["jksd7"], "base jksd7")
        self.assertEqual(lines["convert"], "base convert core framework")
        self.assertNotIn("tests", lines["tools"].split())
        self.assertEqual(set(lines), set(check_includes.allowed_folders()))


    def test_each_include_against_the_rules(self):
        for path, include, keeps, word in CASES:
            with self.subTest(path=path, include=include):
                status, report = run_check({path: include + "\n"})
                self.assertEqual(status, 0 if keeps else 1, report)
                self.assertIn("include layers: " + ("kept" if keeps else "broken"), report)
                if not keeps:
                    self.assertIn(path + ":1: " + word, report)

    def test_a_break_is_found_among_kept_includes(self):
        status, report = run_check({
            "core/a.cpp": '#include "core/a.h"\n#include "base/protocol.h"\n',
            "core/a.h": "#pragma once\n",
            "framework/b.cpp": '#include <windows.h>\n\n#include "framework/b.h"\n#include "core/a.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertEqual(report.count("upward include"), 1)
        self.assertIn("framework/b.cpp:4: upward include", report)

    def test_a_rule_expected_to_fail_is_listed_but_passes(self):
        status, report = run_check({"model/x.cpp": '#include "shell/jkvariant_ctrl.h"\n'}, {("model", "shell")})
        self.assertEqual(status, 0, report)
        self.assertIn("model/x.cpp:1: expected to fail", report)

    def test_a_rule_expected_to_fail_that_holds_fails_until_flipped(self):
        status, report = run_check({"model/x.cpp": '#include "convert/x.h"\n'}, {("model", "shell")})
        self.assertEqual(status, 1)
        self.assertIn("model/ -/-> shell/ holds now", report)

    def test_other_rules_still_fail_beside_an_expected_failure(self):
        status, report = run_check(
            {"model/x.cpp": '#include "shell/jkvariant_ctrl.h"\n', "core/y.cpp": '#include "model/x.h"\n'},
            {("model", "shell")})
        self.assertEqual(status, 1)
        self.assertIn("core/y.cpp:1: upward include", report)


if __name__ == "__main__":
    unittest.main()
