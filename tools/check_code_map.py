#!/usr/bin/env python3
"""Holds every #include of the C++ sources to the maintainer's guide's code
map: the table under "## Code map" in docs/architecture.md, which is the one
place the rule is written.

    check_code_map.py SOURCE_DIR [GUIDE]

Each row names folders (`console/`) or files (`platform/pc.h`) in its first
cell and, in its "may include" cell, what their sources may include:
`folder/` (any header in it), `folder/file.h`, `<header.h>`, `<*>` (any
system header), or `x.h` in `folder/file.cpp` only. A source belongs to the
row that names the longest part of its path, and may always include the
headers of that row's own folders and files. Anything else it includes is a
fault, named with the file, the line and the rule; so are a C++ source no
row covers, a row naming what is not there, and a quoted include naming no
file of the tree.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
CODE_FOLDERS = ("launcher", "console", "platform", "tests", "bench", "tools", "examples")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
TOKEN = re.compile(r"`([^`]+)`(?:\s+in\s+`([^`]+)`\s+only)?")
ANY_SYSTEM_HEADER = "<*>"


class GuideError(Exception):
    pass


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def code_map(guide_text):
    """The rows of the table under "## Code map": (names, rules), where rules
    are (what, only_in) pairs, only_in None when the rule holds everywhere."""
    section = re.search(r"^## Code map\n(.*?)(?=^## |\Z)", guide_text, re.S | re.M)
    if not section:
        raise GuideError('no "## Code map" section')
    lines = [l for l in section.group(1).splitlines() if l.startswith("|")]
    if len(lines) < 3:
        raise GuideError("the Code map section has no table")
    header = [c.lower() for c in cells(lines[0])]
    if "may include" not in header:
        raise GuideError('the Code map table has no "may include" column')
    column = header.index("may include")
    rows = []
    for line in lines[2:]:
        row = cells(line)
        if len(row) != len(header):
            raise GuideError("a Code map row has %d cells, not %d: %s" % (len(row), len(header), line))
        names = re.findall(r"`([^`]+)`", row[0])
        if not names:
            raise GuideError("a Code map row names no folder or file: %s" % line)
        rules = [(what, only) for what, only in TOKEN.findall(row[column])]
        rows.append((names, [(what, only or None) for what, only in rules]))
    return rows


def sources(root):
    for top in CODE_FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("corpus", "__pycache__"))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def covers(name, path):
    return path.startswith(name) if name.endswith("/") else path == name


def row_of(rows, path):
    best = None
    for names, rules in rows:
        for name in names:
            if covers(name, path) and (best is None or len(name) > len(best[0])):
                best = (name, names, rules)
    return best


def allowed(header, system, path, names, rules):
    if not system and any(covers(n, header) for n in names):
        return True
    for what, only in rules:
        if only is not None and only != path:
            continue
        if system and (what == ANY_SYSTEM_HEADER or what == "<%s>" % header):
            return True
        if not system and not what.startswith("<") and covers(what, header):
            return True
    return False


def rule_text(names, rules):
    said = ", ".join("%s in %s only" % (w, o) if o else w for w, o in rules) or "nothing"
    return "%s may include %s besides its own headers" % (", ".join(names), said)


def faults(root, rows):
    found = []
    for names, _ in rows:
        for name in names:
            if not os.path.exists(os.path.join(root, name)):
                found.append("docs/architecture.md, Code map: %s is not in the tree" % name)
    for path in sources(root):
        row = row_of(rows, path)
        if row is None:
            found.append("%s: no row of the code map covers it" % path)
            continue
        _, names, rules = row
        with open(os.path.join(root, path), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                system, header = m.group(1) == "<", m.group(2)
                if not system and not os.path.isfile(os.path.join(root, header)):
                    found.append('%s:%d: #include "%s" names no file of the tree' % (path, number, header))
                elif not allowed(header, system, path, names, rules):
                    shown = "<%s>" % header if system else '"%s"' % header
                    found.append("%s:%d: #include %s: %s (docs/architecture.md, Code map)" % (
                        path, number, shown, rule_text(names, rules)))
    return found


def main(argv):
    root = argv[1]
    guide = argv[2] if len(argv) > 2 else os.path.join(root, "docs", "architecture.md")
    try:
        with open(guide, encoding="utf-8") as f:
            rows = code_map(f.read())
    except (OSError, GuideError) as e:
        print("check_code_map: %s" % e)
        return 1
    found = faults(root, rows)
    for fault in found:
        print(fault)
    if not found:
        print("check_code_map: every include of %d sources keeps to the code map" % len(list(sources(root))))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
