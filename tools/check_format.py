#!/usr/bin/env python3
"""Holds every C++ source of the tree to the project's format (.clang-format
at its top), as clang-format 14 applies it, and every line, those it is told
to leave alone included, to the format's column limit.

    check_format.py SOURCE_DIR [CLANG_FORMAT]

Names each file out of format with its first line that differs, each line
past the limit, and how to mend the files clang-format can mend.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_code_map import sources  # noqa: E402

FORMAT_VERSION = "14."


def main(argv):
    root = os.path.abspath(argv[1])
    tool = argv[2] if len(argv) > 2 else "clang-format-14"
    if not os.path.isfile(os.path.join(root, ".clang-format")):
        print("check_format: no .clang-format in %s" % root)
        return 1
    try:
        version = subprocess.run([tool, "--version"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        print("check_format: cannot run %s: %s" % (tool, e))
        return 1
    if "version " + FORMAT_VERSION not in version:
        print("check_format: the format is clang-format %sx's, and %s is %s" % (
            FORMAT_VERSION, tool, version.strip()))
        return 1
    with open(os.path.join(root, ".clang-format"), encoding="utf-8") as f:
        limit = re.search(r"^ColumnLimit:\s*(\d+)", f.read(), re.M)
    if not limit:
        print("check_format: no ColumnLimit in the .clang-format of %s" % root)
        return 1
    limit = int(limit.group(1))
    out_of_format = []
    too_wide = 0
    paths = list(sources(root))
    for path in paths:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        # clang-format leaves a table it is told to leave alone, and a word
        # it cannot break, as they are, however wide.
        for number, line in enumerate(text.splitlines(), 1):
            if len(line) > limit:
                print("%s:%d: %d columns, past %d" % (path, number, len(line), limit))
                too_wide += 1
        formatted = subprocess.run([tool, "--style=file", "--assume-filename=" + path],
                                   input=text, capture_output=True, text=True, cwd=root, check=True).stdout
        if formatted != text:
            out_of_format.append(path)
            for number, (was, now) in enumerate(
                    zip(text.splitlines() + [""], formatted.splitlines() + [""]), 1):
                if was != now:
                    print("%s:%d: out of format: %r should be %r" % (path, number, was, now))
                    break
    if out_of_format:
        print("check_format: %d of %d sources out of format; mend them with: clang-format-14 -i %s" % (
            len(out_of_format), len(paths), " ".join(out_of_format)))
    if too_wide:
        print("check_format: %d lines past %d columns" % (too_wide, limit))
    if out_of_format or too_wide:
        return 1
    print("check_format: all %d sources in format" % len(paths))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
