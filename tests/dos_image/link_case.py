#!/usr/bin/env python3
"""Links a small program with the DOS linker script, changed, and expects
the link to pass or to fail on one of the script's ASSERTs.

    link_case.py AS LD SCRIPT SOURCE pass|refuses:MESSAGE [OLD=>NEW | NAME=VALUE ...]

OLD=>NEW replaces the text OLD, which must occur exactly once, in the
script; NAME=VALUE is a symbol for the assembler. A failing link counts
only when ld names MESSAGE, which must be one of the script's ASSERT
messages: a script broken in another way, or failing on another rule, is
no proof of the rule.
"""
import os
import re
import subprocess
import sys
import tempfile


def main():
    assembler, linker, script, source, expected = sys.argv[1:6]
    with open(script) as f:
        text = f.read()
    defsyms = []
    for arg in sys.argv[6:]:
        if "=>" in arg:
            old, new = arg.split("=>", 1)
            if text.count(old) != 1:
                sys.exit(f"link_case: {old!r} occurs {text.count(old)} times in {script}, not once")
            text = text.replace(old, new)
        else:
            defsyms += ["--defsym", arg]
    messages = set(re.findall(r'ASSERT\(.*?,\s*"([^"]*)"\s*\)', text, re.S))
    with tempfile.TemporaryDirectory() as work:
        obj, elf, changed = (os.path.join(work, n) for n in ("layout.o", "layout.elf", "changed.ld"))
        with open(changed, "w") as f:
            f.write(text)
        subprocess.run([assembler, "--32", *defsyms, "-o", obj, source], check=True)
        result = subprocess.run([linker, "-m", "elf_i386", "--no-warn-rwx-segments", "-T", changed,
                                 "-o", elf, obj], capture_output=True, text=True)
    print(result.stderr, end="")
    if expected == "pass":
        if result.returncode != 0:
            sys.exit("link_case: the layout was refused")
        return
    message = expected[len("refuses:"):]
    if not expected.startswith("refuses:") or message not in messages:
        sys.exit(f"link_case: {expected!r} is neither pass nor refuses: and an ASSERT message of the script")
    if result.returncode == 0:
        sys.exit("link_case: the layout was linked")
    if message not in result.stderr:
        sys.exit(f"link_case: the link failed, but not on {message!r}")


if __name__ == "__main__":
    main()
