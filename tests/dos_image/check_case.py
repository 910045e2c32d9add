#!/usr/bin/env python3
"""Builds one small image from a fixture and runs an image check on it.

    check_case.py AS LD OBJDUMP CHECKER SOURCE pass|refuses:REASON [NAME=VALUE ...]

INSERT=TEXT is not a symbol: TEXT (lines split at " | ") becomes the file
inserted.s, which the fixture includes where it takes code of a row's own,
and INSERT is defined as 1.

`pass`: the checker must accept the image (exit status 0). `refuses:REASON`:
it must reject it with exit status 1 and REASON in what it writes, so that
a checker refusing for another reason, or crashing, is no proof. A
traceback fails the row either way.
"""
import os
import subprocess
import sys
import tempfile


def main():
    assembler, linker, objdump, checker, source, expected = sys.argv[1:7]
    symbols = sys.argv[7:]
    if expected != "pass" and not expected.startswith("refuses:"):
        sys.exit(f"check_case: {expected!r} is neither pass nor refuses:REASON")
    with tempfile.TemporaryDirectory() as work:
        obj, elf = os.path.join(work, "image.o"), os.path.join(work, "image.elf")
        defsyms = []
        for s in symbols:
            if s.startswith("INSERT="):
                with open(os.path.join(work, "inserted.s"), "w") as f:
                    f.write(s[len("INSERT="):].replace(" | ", "\n") + "\n")
                s = "INSERT=1"
            defsyms += ["--defsym", s]
        subprocess.run([assembler, "--32", "-I", work, *defsyms, "-o", obj, source], check=True)
        subprocess.run([linker, "-m", "elf_i386", "-Ttext", "0x100", "--section-start", ".transient=0x2000",
                        "-e", "_start", "-o", elf, obj], check=True)
        result = subprocess.run([sys.executable, checker, objdump, elf], capture_output=True, text=True)
    said = result.stdout + result.stderr
    print(said, end="")
    name, row = os.path.basename(checker), " ".join(symbols)
    if "Traceback (most recent call last)" in said:
        sys.exit(f"{name} crashed ({row})")
    if expected == "pass":
        if result.returncode != 0:
            sys.exit(f"{name} rejected a good image, status {result.returncode} ({row})")
        return
    reason = expected[len("refuses:"):]
    if result.returncode == 0:
        sys.exit(f"{name} accepted a bad image ({row})")
    if result.returncode != 1:
        sys.exit(f"{name} ended with status {result.returncode}, not 1 ({row})")
    if reason not in said:
        sys.exit(f"{name} refused the image, but not with {reason!r} ({row})")


if __name__ == "__main__":
    main()
