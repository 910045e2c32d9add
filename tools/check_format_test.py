#!/usr/bin/env python3
"""Rows for check_format.py: small trees with the project's .clang-format
that it must refuse (with its reason) or let pass.

    check_format_test.py CHECK_FORMAT.py CLANG_FORMAT_FILE
"""

import os
import stat
import subprocess
import sys
import tempfile

import checker_verdict

IN_FORMAT = "int f(int a) { return a + 1; }\n"
LONG = "int g() { return " + " + ".join(["1"] * 40) + "; }\n"

# (name, files, clang-format stand-in or None, faults wanted): no faults
# wanted is a tree that must pass.
ROWS = [
    ("a tree in format passes", {"console/a.cpp": IN_FORMAT, "tests/unit/b.h": IN_FORMAT}, None, []),
    ("a line past 100 columns",
     {"console/a.cpp": IN_FORMAT, "platform/model/long.cpp": "\n" + LONG}, None,
     ["platform/model/long.cpp:2: out of format: 'int g() { return 1 + 1",
      "check_format: 1 of 2 sources out of format; mend them with: clang-format-14 -i platform/model/long.cpp"]),
    ("an indent of two",
     {"console/a.cpp": "void f() {\n  g();\n  h();\n}\n"}, None,
     ["console/a.cpp:2: out of format: '  g();' should be '    g();'"]),
    # clang-format leaves these as they are: only the column limit sees them.
    ("a wide table clang-format is told to leave alone",
     {"tests/unit/t.cpp": "// clang-format off\n" + LONG + "// clang-format on\n"}, None,
     ["tests/unit/t.cpp:2: 177 columns, past 100", "check_format: 1 lines past 100 columns"]),
    ("a word in a comment too long to break",
     {"console/a.cpp": IN_FORMAT + "// " + "x" * 98 + "\n"}, None,
     ["console/a.cpp:2: 101 columns, past 100"]),
    ("a table left alone within the limit passes",
     {"tests/unit/t.cpp": "// clang-format off\nint  t[] = {1,2,\n             3};\n// clang-format on\n"},
     None, []),
    ("no column limit in .clang-format",
     {".clang-format": "BasedOnStyle: Google\n", "console/a.cpp": IN_FORMAT}, None,
     ["check_format: no ColumnLimit in the .clang-format of"]),
    ("no .clang-format", {".clang-format": None, "console/a.cpp": IN_FORMAT}, None,
     ["check_format: no .clang-format in"]),
    ("another clang-format", {"console/a.cpp": IN_FORMAT}, "echo 'Debian clang-format version 15.0.6'",
     ["check_format: the format is clang-format 14.x's, and"]),
]


def run_row(check, style, files, stand_in):
    with tempfile.TemporaryDirectory() as root:
        tree = {".clang-format": open(style).read()}
        tree.update(files)
        for path, text in tree.items():
            if text is None:
                continue
            os.makedirs(os.path.dirname(os.path.join(root, path)) or root, exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        command = [sys.executable, check, root]
        if stand_in:
            tool = os.path.join(root, "fake-clang-format")
            with open(tool, "w") as f:
                f.write("#!/bin/sh\n%s\n" % stand_in)
            os.chmod(tool, os.stat(tool).st_mode | stat.S_IXUSR)
            command.append(tool)
        return subprocess.run(command, capture_output=True, text=True)


def main():
    check, style = sys.argv[1:3]
    return checker_verdict.report(
        ROWS, lambda row: checker_verdict.problems(run_row(check, style, row[1], row[2]), row[3]))


if __name__ == "__main__":
    sys.exit(main())
