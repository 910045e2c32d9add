#!/usr/bin/env python3
"""The figures the texts give about TAMSVELL.COM, held against what the build
computes. Each entry names a file, a phrase as it stands there with its
figure in place, and the build's value: the phrase must be found (line
breaks count as blanks), so a figure gone stale or a sentence moved
elsewhere fails here, by name.

    check_figures.py SOURCE_DIR TAMSVELL.COM
"""

import os
import re
import subprocess
import sys

# Bytes held while the tool runs, besides the resident part: the MCBs of
# the launcher's block and of its environment copy, and that copy as the
# DOS cases run it (8 paragraphs; the case footprint_exact holds it there).
MCB_BYTES = 2 * 16
TESTS_ENVIRONMENT_BYTES = 128
BUDGET = 4096
# What the start needs of free memory, at most: the block as loaded, the MCB
# of its free rest, the console block with its MCB, and the environment copy
# with its MCB.
START_PROMISE = 10 * 1024
CONSOLE_BLOCK_BYTES = 256

# (file, phrase with {figure}s, what must hold of the build's values)
FIGURES = [
    ("README.md", "that is {held} bytes on DOSBox and on FreeDOS ({resident} resident bytes)", None),
    ("README.md", "the launcher holds under 4 KB of conventional memory", "budget"),
    ("dist/tamsvell.txt", "TAMSVELL keeps under 4 KB", "budget"),
    ("dist/tamsvell.txt", "About 10 KB of free conventional memory to start", "start"),
]


def figure(n):
    return "{:,}".format(n)


def build_values(com):
    size = os.path.join(os.path.dirname(os.path.abspath(com)), "TAMSVELL.size")
    try:
        with open(size) as f:
            layout = {k: int(v) for k, v in (line.strip().split("=") for line in f if "=" in line)}
    except OSError as e:
        raise SystemExit("FAILED no figures of the build: %s" % e)
    if "resident_bytes" not in layout:
        raise SystemExit("FAILED no resident_bytes in " + size)
    resident = layout["resident_bytes"]
    loaded = 16 * program_paragraphs(os.path.splitext(com)[0] + ".elf")
    return {"resident": resident, "held": resident + MCB_BYTES + TESTS_ENVIRONMENT_BYTES,
            "file": os.path.getsize(com),
            "start": loaded + 16 + 16 + CONSOLE_BLOCK_BYTES + 16 + TESTS_ENVIRONMENT_BYTES}


def program_paragraphs(elf):
    """The paragraphs the image takes as the entry lays it out (the linker's
    __program_paragraphs)."""
    symbols = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    for line in symbols.splitlines():
        value, _, name = line.split()
        if name == "__program_paragraphs":
            return int(value, 16)
    raise SystemExit("FAILED no __program_paragraphs in " + elf)


def flat(text):
    return re.sub(r"\s+", " ", text)


def main():
    source, com = sys.argv[1], sys.argv[2]
    values = build_values(com)
    failures = []
    for name, phrase, rule in FIGURES:
        want = phrase.format(**{k: figure(v) for k, v in values.items()})
        try:
            with open(os.path.join(source, name), encoding="utf-8") as f:
                text = flat(f.read())
        except OSError as e:
            failures.append("%s: cannot be read for \"%s\" (%s)" % (name, want, e.strerror))
            continue
        if want not in text:
            failures.append("%s: no \"%s\" (the build's figures: %s)" % (
                name, want, ", ".join("%s %s" % (k, figure(v)) for k, v in sorted(values.items()))))
        if rule == "budget" and values["held"] >= BUDGET:
            failures.append("%s says \"%s\", but the launcher holds %s bytes while the tool runs" % (
                name, want, figure(values["held"])))
        if rule == "start" and values["start"] > START_PROMISE:
            failures.append("%s says \"%s\", but the start needs %s bytes" % (
                name, want, figure(values["start"])))
    for f in failures:
        print("FAILED " + f)
    if not failures:
        print("%d figures as the build computes them: %s" % (
            len(FIGURES), ", ".join("%s %s" % (k, figure(v)) for k, v in sorted(values.items()))))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
