#!/usr/bin/env python3
"""Fails the build when code that runs after the child can reach the
transient part of TAMSVELL.COM, which the child has overwritten by then.

    check_transient.py OBJDUMP TAMSVELL.elf

It walks the calls and jumps of the real-mode disassembly from the places
that run once the child has ended: the reclaim after it, the endings, and
the interrupt entries.
"""
import re
import subprocess
import sys

ROOTS = (
    "reclaim_after_child",
    "end_program",
    "report_fatal_error",
    "keyboard_entered",
    "critical_error_entered",
    "divide_error_entered",
    "overflow_entered",
)

FUNCTION = re.compile(r"^([0-9a-f]+) <(.+)>:$")
BRANCH = re.compile(r"\t(?:call|jmp|j[a-z]+|loop)[a-z]*\s+[0-9a-f]+ <([^>+]+)(?:\+0x[0-9a-f]+)?>")


def section_range(objdump, elf, name):
    out = subprocess.run([objdump, "-h", elf], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[1] == name:
            return int(parts[3], 16), int(parts[3], 16) + int(parts[2], 16)
    sys.exit(f"check_transient: no section {name} in {elf}")


def main():
    objdump, elf = sys.argv[1], sys.argv[2]
    low, high = section_range(objdump, elf, ".transient")
    listing = subprocess.run([objdump, "-d", "-C", "-m", "i8086", elf],
                             check=True, capture_output=True, text=True).stdout
    address, calls, current = {}, {}, None
    for line in listing.splitlines():
        m = FUNCTION.match(line)
        if m:
            current = m.group(2)
            address[current] = int(m.group(1), 16)
            calls.setdefault(current, set())
            continue
        b = BRANCH.search(line)
        if b and current and b.group(1) != current:
            calls[current].add(b.group(1))

    def plain(name):
        return name.split("(")[0].split("::")[-1].split(" [clone")[0]

    roots = [n for n in address if plain(n) in ROOTS]
    missing = set(ROOTS) - {plain(n) for n in roots}
    if missing:
        sys.exit("check_transient: not found in the image: " + ", ".join(sorted(missing)))
    seen, path, todo = set(roots), {n: [n] for n in roots}, list(roots)
    while todo:
        name = todo.pop()
        for callee in calls.get(name, ()):
            if callee in seen or callee not in address:
                continue
            seen.add(callee)
            path[callee] = path[name] + [callee]
            todo.append(callee)
    bad = [n for n in seen if low <= address[n] < high]
    if bad:
        for n in sorted(bad):
            print("check_transient: runs after the child but is transient: " + " -> ".join(path[n]),
                  file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
