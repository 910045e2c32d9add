#!/usr/bin/env python3
"""Rows for check_code_map.py: small trees, each with a guide and sources,
that it must refuse (with its reason) or let pass.

    check_code_map_test.py CHECK_CODE_MAP.py
"""

import os
import subprocess
import sys
import tempfile

import checker_verdict

GUIDE = """# Guide

## Code map

| folder | holds | may include |
|---|---|---|
| `launcher/` | the sequence | `console/` |
| `console/` | services | `platform/pc.h`, `<stdint.h>`, `launcher/launch_sequence.h` in `console/start_up.cpp` only |
| `platform/pc.h` | the contract | `<stdint.h>` |
| `platform/dos/` | real mode | `platform/pc.h`, `<stddef.h>` |
| `platform/model/` | the PC | `platform/pc.h`, `<*>` |
| `tests/` | other tests | `<*>` |
| `tests/unit/` | unit tests | `console/`, `platform/`, `<*>` |

## Memory
"""

# The tree every row starts from: each row's sources are added to it.
BASE = {
    "launcher/launch_sequence.h": "",
    "console/text.h": "",
    "console/start_up.cpp": "",
    "platform/pc.h": "#include <stdint.h>\n",
    "platform/dos/crt0.cpp": '#include "platform/pc.h"\n',
    "platform/model/memory.h": "",
    "tests/unit/text_test.cpp": "",
    "tests/terminal/inherited.cpp": "#include <unistd.h>\n",
}

# (name, files added or replaced, guide or None for GUIDE, faults wanted):
# an empty list is a tree that must pass.
ROWS = [
    ("the nearest tree passes: own headers, listed folders, files and system headers",
     {"console/text.cpp": '#include "console/text.h"\n#include "platform/pc.h"\n#include <stdint.h>\n',
      "launcher/launch_sequence.cpp": '#include "console/text.h"\n#include "launcher/launch_sequence.h"\n',
      "platform/model/memory.cpp": '#include "platform/model/memory.h"\n#include <vector>\n',
      "tests/unit/text_test.cpp": '#include "console/text.h"\n#include "platform/model/memory.h"\n'},
     None, []),
    ("a core file including the model",
     {"console/text.cpp": '#include "console/text.h"\n\n#include "platform/model/memory.h"\n'},
     None,
     ['console/text.cpp:3: #include "platform/model/memory.h": console/ may include platform/pc.h, '
      '<stdint.h>, launcher/launch_sequence.h in console/start_up.cpp only besides its own headers '
      '(docs/architecture.md, Code map)']),
    ("a system header the core may not have",
     {"console/text.cpp": "#include <string.h>\n"},
     None, ["console/text.cpp:1: #include <string.h>: console/ may include"]),
    ("the edge back up is the start-up's alone",
     {"console/start_up.cpp": '#include "launcher/launch_sequence.h"\n',
      "console/ending.cpp": '  #  include "launcher/launch_sequence.h"\n'},
     None, ['console/ending.cpp:1: #include "launcher/launch_sequence.h": console/ may include']),
    ("the longest name decides: platform/dos/ is not platform/model/'s",
     {"platform/dos/crt0.cpp": "#include <vector>\n"},
     None, ["platform/dos/crt0.cpp:1: #include <vector>: platform/dos/ may include platform/pc.h, <stddef.h>"]),
    ("a file row: platform/pc.h is not the tests' platform/",
     {"platform/pc.h": '#include "platform/model/memory.h"\n'},
     None, ['platform/pc.h:1: #include "platform/model/memory.h": platform/pc.h may include <stdint.h>']),
    ("a source no row covers",
     {"bench/footprint.cpp": ""},
     None, ["bench/footprint.cpp: no row of the code map covers it"]),
    ("a row naming what is not in the tree",
     {},
     GUIDE.replace("| `tests/unit/` |", "| `tests/support/` | shared | `platform/model/` |\n| `tests/unit/` |"),
     ["docs/architecture.md, Code map: tests/support/ is not in the tree"]),
    ("a quoted include naming no file",
     {"console/text.cpp": '#include "console/txet.h"\n'},
     None, ['console/text.cpp:1: #include "console/txet.h" names no file of the tree']),
    ("a guide without the section",
     {}, GUIDE.replace("## Code map", "## Map of the code"), ['check_code_map: no "## Code map" section']),
    ("a table without the column",
     {}, GUIDE.replace("| may include |", "| includes |"),
     ['check_code_map: the Code map table has no "may include" column']),
    ("a row with a cell too few",
     {}, GUIDE.replace("| `launcher/` | the sequence | `console/` |", "| `launcher/` | `console/` |"),
     ["check_code_map: a Code map row has 2 cells, not 3: | `launcher/` | `console/` |"]),
]


def run_row(check, files, guide):
    with tempfile.TemporaryDirectory() as root:
        tree = dict(BASE)
        tree.update(files)
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "docs", "architecture.md"), "w") as f:
            f.write(guide if guide is not None else GUIDE)
        return subprocess.run([sys.executable, check, root], capture_output=True, text=True)


def main():
    check = sys.argv[1]
    return checker_verdict.report(
        ROWS, lambda row: checker_verdict.problems(run_row(check, row[1], row[2]), row[3], exact=True))


if __name__ == "__main__":
    sys.exit(main())
