#!/usr/bin/env python3
"""Builds one small image from a fixture and runs an image check on it.

    check_case.py AS LD OBJDUMP CHECKER SOURCE pass|fail [NAME=VALUE ...]

INSERT=TEXT is not a symbol: TEXT (lines split at " | ") becomes the file
inserted.s, which the fixture includes where it takes code of a row's own,
and INSERT is defined as 1.

Passes when the checker accepts the image and `pass` was expected, or
rejects it (exit status 1, with its reason on stderr) and `fail` was.
"""
import os
import subprocess
import sys
import tempfile


def main():
    assembler, linker, objdump, checker, source, expected = sys.argv[1:7]
    symbols = sys.argv[7:]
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
    print(result.stderr, end="")
    if expected == "pass" and result.returncode != 0:
        sys.exit(f"{os.path.basename(checker)} rejected a good image ({' '.join(symbols)})")
    if expected == "fail" and result.returncode != 1:
        sys.exit(f"{os.path.basename(checker)} accepted a bad image ({' '.join(symbols)})")


if __name__ == "__main__":
    main()
