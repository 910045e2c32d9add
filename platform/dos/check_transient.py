#!/usr/bin/env python3
"""Fails the build when code that runs after the child can lie in the
transient part of TAMSVELL.COM, which the child has overwritten by then, or
can read anything there: an address of the transient part's data or code in
an instruction of that code, as an immediate (a table's address handed on)
or as a memory operand.

    check_transient.py OBJDUMP TAMSVELL.elf

What runs after the child: the code from each place EXEC returns to (listed
in the section .exec_return), followed through its jumps; when it returns,
the code behind every call of its function, up the stack, since those frames
are returned into; everything called from there; and the interrupt entries,
which can run at any time.

It fails as well when code that runs after the entry can lie under the
stack, which is laid over the entry code and its text:
no function but the entry's there, no call or jump into it from elsewhere,
and no return from what the entry calls last.

It also fails when the transient part begins in the paragraph behind the
resident end: once the block has shrunk to there, DOS writes the MCB of the
free rest into it, while the transient part is still running and read, up
to EXEC.
"""
import re
import subprocess
import sys

INTERRUPT_ENTRIES = (
    "keyboard_entered",
    "critical_error_entered",
    "divide_error_entered",
    "overflow_entered",
)

FUNCTION = re.compile(r"^([0-9a-f]+) <(.+)>:$")
INSTRUCTION = re.compile(r"^ *([0-9a-f]+):\t(?:[0-9a-f]{2} )+\s*\t(\S+)\s*(.*)$")
DIRECT = re.compile(r"^([0-9a-f]+) <")
# The entry and its label for the size check.
ENTRY = ("_start", "__processor_checked")
# What DOS runs at 100h: a jump to the entry, taken once.
COM_START = "__com_start"
RETURNS = {"ret", "retw", "retl", "iret", "iretw", "iretl", "lret", "lretw", "lretl"}
STOPS = {"hlt", "ud2"}
# A number in an operand: "$" for an immediate, a segment override, the
# value, a base and index.
OPERAND_NUMBER = re.compile(r"(\$?)(?:%([a-z]s):)?(-?0x[0-9a-f]+)(\([^)]*\))?")
# Transient data that resident code reads behind a guard of its own, which
# the walk cannot see: the table of the early messages, read only while
# process.transient_gone is clear (run_command sets it before EXEC). The
# model's unit tests make the transient part unreadable from EXEC on, so a
# read past the guard fails there. Named in full: no other table is let
# through, however alike its name.
GUARDED = ("(anonymous namespace)::early_message_table",)
# Displacements from these are offsets in a stack frame, not addresses.
FRAME_BASES = ("%bp", "%ebp", "%sp", "%esp")
# Segments that are not the program's own.
OTHER_SEGMENTS = ("es", "fs", "gs")


def is_call(mnemonic):
    return mnemonic.startswith("call")


def is_jump(mnemonic):
    return mnemonic.startswith("j") or mnemonic.startswith("loop")


def is_unconditional(mnemonic):
    return mnemonic.startswith("jmp")


def section_range(objdump, elf, name):
    out = subprocess.run([objdump, "-h", elf], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[1] == name:
            return int(parts[3], 16), int(parts[3], 16) + int(parts[2], 16)
    sys.exit(f"check_transient: no section {name} in {elf}")


def symbol_values(objdump, elf, names):
    out = subprocess.run([objdump, "-t", elf], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[-1] in names:
            found[parts[-1]] = int(parts[0], 16)
    missing = [n for n in names if n not in found]
    if missing:
        sys.exit(f"check_transient: no symbol {', '.join(missing)} in {elf}")
    return found


def transient_symbols(objdump, elf, low, high):
    """(start, end, name) of each object and function in the transient part,
    by its name in the source."""
    out = subprocess.run([objdump, "-t", "-C", elf], check=True, capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r"^([0-9a-f]{8}) (.{7}) (\S+)\s+([0-9a-f]{8}) (.+)$", line)
        if not m or "O" not in m.group(2) and "F" not in m.group(2):
            continue
        start, size = int(m.group(1), 16), int(m.group(4), 16)
        # A function's address is taken at its start; a number inside its
        # code is none of its own.
        end = start + 1 if "F" in m.group(2) else start + max(size, 1)
        if low <= start < high:
            found.append((start, end, m.group(5)))
    return found


def referenced(operands, symbols):
    """The transient symbols an instruction's operands name by address."""
    names = []
    for m in OPERAND_NUMBER.finditer(operands):
        immediate, segment, value, base = m.groups()
        if not immediate and (segment in OTHER_SEGMENTS or (base and base.strip("()").split(",")[0] in FRAME_BASES)):
            continue
        address = int(value, 16) & 0xFFFF
        names += [name for start, end, name in symbols if start <= address < end]
    return names


def landing_faults(objdump, elf, low, high):
    """The free rest's MCB, at the first paragraph behind the resident end."""
    found = symbol_values(objdump, elf, ("__resident_end",))
    start = (found["__resident_end"] + 15) // 16 * 16
    end = start + 16
    if low < end and start < high:
        return [f"the free rest's MCB lands at {start:#x}-{end - 1:#x}, on the transient part "
                f"({low:#x}-{high - 1:#x})"]
    return []


def entry_faults(objdump, elf, listing):
    """Under the stack only the entry's code, which nothing reaches from
    elsewhere but the jump at 100h, nothing jumps back to that, and what the
    entry calls never returns into it."""
    found = symbol_values(objdump, elf, ("__main_stack_bottom", "__stack_top"))
    low, high = found["__main_stack_bottom"], found["__stack_top"]
    place = f"under the stack ({low:#x}-{high - 1:#x})"

    def under(address):
        return low <= address < high

    faults, called = [], set()
    com_start = listing.start.get(COM_START)
    for name, instructions in listing.code.items():
        for a, (mnemonic, target, _) in instructions.items():
            if under(a) and name not in ENTRY:
                faults.append(f"{name} lies {place}")
                break
            if target is None or not (is_call(mnemonic) or is_jump(mnemonic)):
                continue
            if target == com_start and name != COM_START:
                faults.append(f"{name} goes to {COM_START}, which starts the entry again, at {a:#x}")
            elif under(target) and not under(a) and name != COM_START:
                faults.append(f"{name} goes to {target:#x}, {place}, at {a:#x}")
            elif under(a) and not under(target) and target in listing.owner:
                called.add(listing.owner[target])
    # Followed through its own jumps and its tail calls; the calls it makes
    # return into it, not into the entry.
    seen, todo = set(), [(f, listing.start[f]) for f in called]
    while todo:
        f, a = todo.pop()
        if a is None or (f, a) in seen or a not in listing.code[f]:
            continue
        seen.add((f, a))
        mnemonic, target, following = listing.code[f][a]
        if mnemonic in RETURNS:
            faults.append(f"{f} returns into the entry {place} at {a:#x}")
            continue
        if mnemonic in STOPS:
            continue
        if is_jump(mnemonic) and target in listing.owner:
            g = listing.owner[target]
            todo.append((g, target))
            if is_unconditional(mnemonic):
                continue
        todo.append((f, following))
    return faults


def exec_returns(objdump, elf):
    """The addresses listed in .exec_return, 32-bit little-endian words."""
    out = subprocess.run([objdump, "-s", "-j", ".exec_return", elf], capture_output=True, text=True).stdout
    data = b""
    for line in out.splitlines():
        m = re.match(r"^ [0-9a-f]{4,} ((?:[0-9a-f]{2,8} ){1,4})", line)
        if m:
            data += bytes.fromhex(m.group(1).replace(" ", ""))
    places = [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data) - 3, 4)]
    if not places:
        sys.exit(f"check_transient: {elf} lists no place EXEC returns to (.exec_return)")
    return places


class Listing:
    """The disassembly: functions, their instructions, and who calls whom."""

    def __init__(self, text):
        # code[function][address] = (mnemonic, direct target or None, next address or None)
        self.start, self.code, self.callers, self.operands = {}, {}, {}, {}
        current = None
        for line in text.splitlines():
            m = FUNCTION.match(line)
            if m:
                current = m.group(2)
                self.start[current] = int(m.group(1), 16)
                self.code[current] = {}
                continue
            i = INSTRUCTION.match(line)
            if not (i and current):
                continue
            self.operands[int(i.group(1), 16)] = i.group(3)
            target = DIRECT.match(i.group(3))
            self.code[current][int(i.group(1), 16)] = (i.group(2), int(target.group(1), 16) if target else None)
        self.owner = {}
        for name, instructions in self.code.items():
            addresses = sorted(instructions)
            for a in addresses:
                self.owner[a] = name
            for a, b in zip(addresses, addresses[1:] + [None]):
                instructions[a] += (b,)
        for name, instructions in self.code.items():
            for a, (mnemonic, target, following) in instructions.items():
                if is_call(mnemonic) and target in self.owner and following is not None:
                    self.callers.setdefault(self.owner[target], []).append((name, following))

    def function_at(self, address):
        if address in self.owner:
            return self.owner[address]
        sys.exit(f"check_transient: no instruction at {address:#x}")


def main():
    objdump, elf = sys.argv[1], sys.argv[2]
    low, high = section_range(objdump, elf, ".transient")
    listing = Listing(subprocess.run([objdump, "-d", "-C", "-m", "i8086", elf],
                                     check=True, capture_output=True, text=True).stdout)
    layout = landing_faults(objdump, elf, low, high) + entry_faults(objdump, elf, listing)
    bad = []

    def transient(address):
        return low <= address < high

    # Whole functions that may run: walked through every call and jump.
    entered, how = set(), {}

    def enter(name, why):
        if name in entered:
            return
        entered.add(name)
        how[name] = why
        todo = [name]
        while todo:
            f = todo.pop()
            if transient(listing.start[f]):
                bad.append(f"{' -> '.join(how[f])}")
            for mnemonic, target, _ in listing.code[f].values():
                if (is_call(mnemonic) or is_jump(mnemonic)) and target in listing.owner:
                    callee = listing.owner[target]
                    if callee not in entered:
                        entered.add(callee)
                        how[callee] = how[f] + [callee]
                        todo.append(callee)

    # Code resumed in the middle of a function: followed to its end.
    resumed, returning = set(), set()

    def returns_from(f, path, todo):
        if f in returning:
            return
        returning.add(f)
        for caller, behind in listing.callers.get(f, ()):
            todo.append((behind, path + [f"{caller} (behind its call of {f})"]))

    def resume(address, why):
        todo = [(address, why)]
        while todo:
            a, path = todo.pop()
            if a is None or a in resumed:
                continue
            if a not in listing.owner:
                continue  # fell out of the function behind a call that never returns
            resumed.add(a)
            f = listing.owner[a]
            if transient(a):
                bad.append(" -> ".join(path) + f" (returned into at {a:#x})")
                continue
            mnemonic, target, following = listing.code[f][a]
            if mnemonic in RETURNS:
                returns_from(f, path, todo)
                continue
            if mnemonic in STOPS:
                continue
            if is_call(mnemonic):
                if target is None:
                    bad.append(" -> ".join(path) + f": indirect call at {a:#x} cannot be followed")
                elif target in listing.owner:
                    callee = listing.owner[target]
                    enter(callee, path + [callee])
                todo.append((following, path))
                continue
            if is_jump(mnemonic):
                if target is None:
                    bad.append(" -> ".join(path) + f": indirect jump at {a:#x} cannot be followed")
                    continue
                if listing.owner.get(target) == f:
                    todo.append((target, path))
                elif target in listing.owner:  # a tail call: it returns to our callers
                    callee = listing.owner[target]
                    enter(callee, path + [callee])
                    returns_from(f, path, todo)
                if not is_unconditional(mnemonic):
                    todo.append((following, path))
                continue
            todo.append((following, path))

    for place in exec_returns(objdump, elf):
        resume(place, [f"{listing.function_at(place)} (where EXEC returns)"])
    if not returning:
        sys.exit("check_transient: nothing returns after EXEC: the walk found no frame to return into")
    found = {n.split("(")[0].split("::")[-1]: n for n in listing.start}
    missing = [e for e in INTERRUPT_ENTRIES if e not in found]
    if missing:
        sys.exit("check_transient: not found in the image: " + ", ".join(missing))
    for e in INTERRUPT_ENTRIES:
        enter(found[e], [found[e]])

    # What that code reads: every instruction of a function entered, and
    # every one on a path resumed.
    symbols = transient_symbols(objdump, elf, low, high)
    running = {a: " -> ".join(how[f]) for f in entered for a in listing.code[f]}
    running.update({a: listing.owner[a] + " (resumed after the child)" for a in resumed if a not in running})
    for a, why in running.items():
        for name in referenced(listing.operands.get(a, ""), symbols):
            if name not in GUARDED:
                bad.append(f"{why}: reads {name} at {a:#x}")
    for line in layout:
        print("check_transient: " + line, file=sys.stderr)
    if bad or layout:
        for line in sorted(set(bad)):
            print("check_transient: runs after the child but is transient: " + line, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
