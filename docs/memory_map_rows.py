#!/usr/bin/env python3
"""The memory map's staleness check (memory_map.py --check) fed pictures it
must refuse and the one it must let pass, all drawn from this build.

    memory_map_rows.py --nm NM --elf TAMSVELL.elf --com TAMSVELL.COM --source DIR --list | ROW...

A refusal row holds the check to its exit status 1 and to the reason it
gives (the line apart, or the picture missing); a crash fails the row.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAP = os.path.join(HERE, "memory_map.py")


def check(args, picture, source=None, elf=None):
    result = subprocess.run([sys.executable, MAP, "--nm", args.nm, "--elf", elf or args.elf, "--com", args.com,
                             "--source", source or args.source, "--check", picture],
                            capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def drawn(args, work):
    path = os.path.join(work, "drawn.svg")
    subprocess.run([sys.executable, MAP, "--nm", args.nm, "--elf", args.elf, "--com", args.com,
                    "--source", args.source, "--write", path], check=True)
    with open(path) as f:
        return f.read().splitlines(keepends=True)


def write(work, lines):
    path = os.path.join(work, "memory-map.svg")
    with open(path, "w") as f:
        f.writelines(lines)
    return path


def fresh(args, work):
    path = write(work, drawn(args, work))
    return check(args, path), ["%s is the picture this build draws" % path], 0


def missing(args, work):
    path = os.path.join(work, "memory-map.svg")
    return check(args, path), ["%s is missing; cmake --build build --target memory_map draws it" % path], 1


def one_line_changed(args, work):
    lines = drawn(args, work)
    middle = len(lines) // 2
    was = lines[middle].rstrip("\n")
    lines[middle] = "<!-- -->\n"
    path = write(work, lines)
    return check(args, path), ["%s is not the picture this build draws; from line %d:" % (path, middle + 1),
                               "  committed: <!-- -->", "  drawn:     " + was], 1


def last_line_gone(args, work):
    lines = drawn(args, work)
    path = write(work, lines[:-1])
    return check(args, path), ["from line %d:" % len(lines), "  committed: (the end)",
                               "  drawn:     " + lines[-1].rstrip("\n")], 1


def a_line_more(args, work):
    lines = drawn(args, work)
    path = write(work, lines + ["<!-- -->\n"])
    return check(args, path), ["from line %d:" % (len(lines) + 1), "  committed: <!-- -->", "  drawn:     (the end)"], 1


def another_console_block(args, work):
    """The picture of this build, checked against a source whose console
    block has another size: the one committed has gone stale."""
    path = write(work, drawn(args, work))
    source = os.path.join(work, "source")
    os.makedirs(os.path.join(source, "console"))
    with open(os.path.join(args.source, "console", "memory.h")) as f:
        header = f.read()
    with open(os.path.join(source, "console", "memory.h"), "w") as f:
        f.write(header.replace("console_block_paragraphs = ", "console_block_paragraphs = 1"))
    return check(args, path, source=source), ["%s is not the picture this build draws; from line" % path], 1


def no_console_block(args, work):
    path = write(work, drawn(args, work))
    source = os.path.join(work, "source")
    os.makedirs(os.path.join(source, "console"))
    return check(args, path, source=source), ["memory_map: [Errno 2] No such file or directory"], 1


def a_layout_symbol_missing(args, work):
    path = write(work, drawn(args, work))
    elf = os.path.join(work, "stripped.elf")
    shutil.copy(args.elf, elf)
    subprocess.run(["objcopy", "--strip-symbol=__keyboard_stack_top", elf], check=True)
    return check(args, path, elf=elf), ["memory_map: no __keyboard_stack_top in %s" % elf], 1


ROWS = {f.__name__: f for f in (fresh, missing, one_line_changed, last_line_gone, a_line_more,
                                another_console_block, no_console_block, a_layout_symbol_missing)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("--nm", "--elf", "--com", "--source"):
        parser.add_argument(option)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("rows", nargs="*")
    args = parser.parse_args()
    if args.list:
        print("\n".join(ROWS))
        return 0
    failed = 0
    for name in args.rows:
        with tempfile.TemporaryDirectory() as work:
            (status, said), wanted, want_status = ROWS[name](args, work)
        print(said, end="")
        wrong = []
        if "Traceback (most recent call last)" in said:
            wrong.append("the check crashed")
        if status != want_status:
            wrong.append("status %d, not %d" % (status, want_status))
        lines = said.splitlines()
        wrong += ["not said: " + w for w in wanted if not any(w in line for line in lines)]
        print("%s %s%s" % ("FAIL" if wrong else "PASS", name, "".join("\n  " + w for w in wrong)))
        failed += bool(wrong)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
