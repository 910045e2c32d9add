#!/usr/bin/env python3
"""Fails the build when the entry code of TAMSVELL.COM that tests the
processor could not run on an 8086: every instruction from _start up to
__processor_checked must be an 8086 instruction, and its branches must stay
there or go to __processor_checked, each to the start of an instruction the
check has seen: a branch into the middle of one, or one whose target is not
written in it (through a register or memory, far, a return), could run bytes
the check never read. So must the instruction at 100h that DOS runs first
(__com_start), and it must be a jump to _start, so that the processor test
is the first thing that runs.

    check_8086.py OBJDUMP TAMSVELL.elf
"""
import re
import subprocess
import sys

START, CHECKED = "_start", "__processor_checked"
COM_START = 0x100  # where DOS starts a .COM
LINE = re.compile(r"^ *([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t(\S+)\s*(.*)$")
LABEL = re.compile(r"^([0-9a-f]+) <(.+)>:$")
TARGET = re.compile(r"^([0-9a-f]+) <")
PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
# 186 and later: 0Fh (two-byte opcodes), pusha/popa, bound, arpl, FS/GS and
# operand or address size prefixes, push and imul with immediates, ins/outs,
# shifts by an immediate, enter/leave; F1h (the 386's int1, on the 8086 an
# undocumented repeat of a prefix).
NOT_8086 = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9, 0xF1} | set(range(0x60, 0x70))


def why_not_8086(code, mnemonic):
    i = 0
    while i < len(code) and code[i] in PREFIXES:
        i += 1
    if i == len(code) or mnemonic == "(bad)":
        return "not an instruction"
    if code[i] in NOT_8086:
        return f"opcode {code[i]:02X}h needs a later processor"
    if code[i] in (0x8C, 0x8E) and i + 1 < len(code) and (code[i + 1] >> 3) & 7 in (4, 5):
        return "FS and GS came with the 386"
    if code[i] in (0x8C, 0x8E) and i + 1 < len(code) and (code[i + 1] >> 3) & 7 in (6, 7):
        return "no such segment register"
    return None


def main():
    objdump, elf = sys.argv[1], sys.argv[2]
    listing = subprocess.run([objdump, "-d", "-m", "i8086", elf], check=True, capture_output=True,
                             text=True).stdout
    labels, instructions, current = {}, [], None
    for line in listing.splitlines():
        m = LABEL.match(line)
        if m:
            current = m.group(2)
            labels[current] = int(m.group(1), 16)
            continue
        i = LINE.match(line)
        if i and current is not None:
            code = bytes.fromhex(i.group(2).replace(" ", ""))
            text = " ".join((i.group(3) + " " + i.group(4)).split())
            instructions.append((int(i.group(1), 16), code, i.group(3), i.group(4),
                                 f"at {int(i.group(1), 16):x}h, {text} ({code.hex(' ')})"))
    missing = [name for name in (START, CHECKED) if name not in labels]
    if missing:
        sys.exit(f"check_8086: no {' and no '.join(missing)} in {elf}")
    low, high = labels[START], labels[CHECKED]
    if low >= high:
        sys.exit(f"check_8086: {CHECKED} does not lie behind {START}: nothing to check")
    if not any(address == COM_START for address, *_ in instructions):
        sys.exit(f"check_8086: no instruction at {COM_START:x}h, where DOS starts the program")
    starts = {address for address, *_ in instructions if low <= address < high}
    bad = []
    for address, code, mnemonic, operands, text in instructions:
        at_100h = address == COM_START
        if not (low <= address < high or at_100h):
            continue
        reason = why_not_8086(code, mnemonic)
        target = TARGET.match(operands)
        branch = mnemonic.startswith(("j", "call", "loop", "ljmp", "lcall"))
        returns = mnemonic.startswith(("ret", "lret", "iret"))
        if at_100h and reason is None and not (mnemonic == "jmp" and target and int(target.group(1), 16) == low):
            reason = f"what DOS runs first at {COM_START:x}h is not a jump to {START}"
        elif reason is None and (returns or branch and not target):
            reason = "goes where the check cannot follow before the check is done"
        elif reason is None and target and branch:
            to = int(target.group(1), 16)
            if not (low <= to < high or to == high):
                reason = f"leaves the checked code for {to:#x} before the check is done"
            elif to != high and to not in starts:
                reason = f"jumps into the middle of an instruction at {to:#x}"
        if reason:
            bad.append(f"{text}: {reason}")
    if bad:
        for line in bad:
            print("check_8086: before the processor is known: " + line, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
