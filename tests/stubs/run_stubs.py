#!/usr/bin/python3
"""Runs the interrupt stubs' machine code from the built image under Unicorn.

    run_stubs.py NM OBJDUMP TAMSVELL.elf TAMSVELL.COM

Each row of entries() is one interrupt as the CPU takes it: every register set
to a distinct value, memory filled with known bytes, FLAGS, CS and IP pushed
and IF cleared. The C++ parts the stubs call and the handlers they chain to
are hooks that check what they are entitled to and then behave as the real
ones may at their worst: the C++ part clobbers every register it is allowed
to and uses its stack, a chained handler uses the stack below its SP. At the
end the row compares registers, flags and every byte of memory with what the
stub must keep or set; and wherever stub code runs with interrupts enabled,
the stack and keyboard_depth must be fit for one more interrupt. The C++
parts of 24h (for our own call), 00h and 04h never return, so those rows end
in them.

More rows run more than a stub: the entry from DOS's start (every register
dirty) to crt0_continue on a 386, in a 64 KB block and in one of the
program's size, and to its refusal on each processor before the 386 (PUSHF
finds FLAGS bits 12-15 as that processor keeps them); and the function that
holds EXEC with the functions it calls played and an int 21h that returns
as DOS 2 does. The entry on the 386, EXEC and the keyboard rows are run
again with an interrupt before each instruction that can take one (IF set,
not right behind a load of SS): a handler using the room the layout leaves
other handlers on whatever stack it finds, or a nested key, also from a
resident program's own stack; what the launcher relies on afterwards must be
as without it. Fails with one line per broken row.
"""
import random
import subprocess
import sys

try:
    from unicorn import (UC_ARCH_X86, UC_ERR_INSN_INVALID, UC_HOOK_CODE, UC_HOOK_INTR,
                         UC_MODE_16, Uc, UcError)
    from unicorn import x86_const as X
except ImportError:
    sys.exit("run_stubs.py: /usr/bin/python3 has no unicorn module; install the Debian "
             "package python3-unicorn")

CF, PF, AF, ZF, SF, TF, IF, DF, OF = 0x1, 0x4, 0x10, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800
STATUS = CF | PF | AF | ZF | SF | OF
IOPL3, NT, AC = 0x3000, 0x4000, 0x40000

OURS = 0x1F3D            # the launcher's PSP segment: CS = DS = ES = SS of our code
PROGRAM_CS, PROGRAM_SS = 0x5B2F, 0x3E70
KEYBOARD_CHAIN = (0xE2A1, 0x0987)     # the handler found on 09h, far from us
CRITICAL_CHAIN = (0x0C62, 0x1B4E)     # the handler found on 24h
DOS_CS, DOS_IP = 0x0A7D, 0x3C15       # where DOS's int 24h returns
CHILD_CS, CHILD_SS = 0x7D08, 0x8E4B
DEVICE_ATTRIBUTE = 0x80A3             # at BP:SI+4 for interrupt 24h

# Every register distinct, high halves too. For interrupt 24h they also say
# AH = 1Ah, AL = drive 2, DI's low byte = error 0Bh, BP:SI = 0D3A:00C4.
REGISTERS = dict(eax=0x8A1C1A02, ebx=0x93B51D06, ecx=0x2C7FE951, edx=0x64D03B9A,
                 esi=0x5E2900C4, edi=0x1B86720B, ebp=0xC73E0D3A,
                 ds=0x6A15, es=0x7C93, fs=0x85E7, gs=0x9D4B)
FLAGS_A = 0x2 | CF | AF | SF | DF | OF | IF
FLAGS_B = 0x2 | PF | ZF | IF | IOPL3 | NT | AC

# What the C++ part leaves: anything but SS:ESP, DS, CS and DF (the calling
# convention's); status flags the opposite of entry; interrupts enabled.
CLOBBER = dict(ebx=0xB0B0CAFE, ecx=0xC1C2C3C4, edx=0xD1D2D3D4, esi=0x51525354,
               edi=0xD0D1D2D3, ebp=0xBEBAFECA, es=0x0BAD, fs=0x0F00)
CPP_SCRATCH = 32      # bytes below its SP the C++ part writes
CHAIN_SCRATCH = 32    # bytes below its SP a chained handler writes
CHAIN_ANSWER = 0x03   # AL from the previous 24h handler: fail the call
KEYBOARD_STUB_STACK = 6 + 2 + 32 + 6   # CPU frame, FLAGS, pushal, DS ES FS

REG_IDS = dict(eax=X.UC_X86_REG_EAX, ebx=X.UC_X86_REG_EBX, ecx=X.UC_X86_REG_ECX,
               edx=X.UC_X86_REG_EDX, esi=X.UC_X86_REG_ESI, edi=X.UC_X86_REG_EDI,
               ebp=X.UC_X86_REG_EBP, esp=X.UC_X86_REG_ESP, cs=X.UC_X86_REG_CS,
               ss=X.UC_X86_REG_SS, ds=X.UC_X86_REG_DS, es=X.UC_X86_REG_ES,
               fs=X.UC_X86_REG_FS, gs=X.UC_X86_REG_GS, eflags=X.UC_X86_REG_EFLAGS)
MEMORY = 0x110000


def keyboard(name, decision, cs, ip, ss, esp, flags, depth=0):
    return dict(name=name, stub="keyboard_stub", decision=decision, cs=cs, ip=ip, ss=ss,
                esp=esp, flags=flags, depth=depth)


def critical(name, caller_cs, ss, esp, flags):
    return dict(name=name, stub="critical_error_stub", caller_cs=caller_cs, cs=DOS_CS,
                ip=DOS_IP, ss=ss, esp=esp, flags=flags)


def fatal(name, stub, cs, ip, ss, esp, flags):
    return dict(name=name, stub=stub, cs=cs, ip=ip, ss=ss, esp=esp, flags=flags)


def ctrl_c(name, ss, esp, flags):
    return dict(name=name, stub="ctrl_c_stub", cs=DOS_CS, ip=DOS_IP, ss=ss, esp=esp, flags=flags)


def entries(sym):
    main_stack = sym["__stack_top"] - 0x40        # somewhere in our own code's use
    nested_sp = sym["__keyboard_stack_top"] - 0x16  # inside an outer keyboard entry
    inside_handler = sym["keyboard_entered"] + 0x13
    return [
        # Keyboard 09h, swallowed: back in the interrupted code every register
        # (all 32 bits, ESP too), segment register and flag is as on entry;
        # nothing at or above its SP changes, and of its stack only the 46
        # bytes below SP are used (the CPU's frame, FLAGS, pushal, DS ES FS).
        # The C++ part runs with DS = ES = SS = ours, the high half of ESP
        # clear, DF = 0, interrupts still disabled and keyboard_depth one up;
        # keyboard_depth is back on leaving. From a program's stack it runs
        # at __keyboard_stack_top (the interrupted SS and ESP pushed there);
        # on our own stack right below the stub's pushes.
        keyboard("key swallowed, a program on its stack", 0, PROGRAM_CS, 0x1D8C, PROGRAM_SS,
                 0x4F617B36, FLAGS_A),
        keyboard("key swallowed, our code on our stack", 0, OURS, 0x0A5E, OURS,
                 main_stack, FLAGS_B),
        # Passed on: as swallowed, and the previous handler is entered as by
        # an interrupt from the stub: every register as on entry, FLAGS as the
        # CPU entered us (IF and TF clear), on the interrupted stack 12 bytes
        # down: a return into the stub, those FLAGS, then the CPU's frame.
        keyboard("key passed on, a program on its stack", 1, PROGRAM_CS, 0x1D8C, PROGRAM_SS,
                 0x4F617B36, FLAGS_A),
        keyboard("key passed on, a program with SP = 0000", 1, PROGRAM_CS, 0x2E40, PROGRAM_SS,
                 0x12340000, FLAGS_B),
        # Nested: a key while the C++ part runs, SS already ours and depth 1.
        # The stub stays on our stack below the outer entry's frame,
        # clears ESP's high half itself (set here, as no code of ours leaves
        # it) and keeps the rest as above.
        keyboard("nested key swallowed", 0, OURS, inside_handler, OURS,
                 0x7E570000 | nested_sp, FLAGS_A, depth=1),
        keyboard("nested key passed on", 1, OURS, inside_handler, OURS,
                 0x7E570000 | nested_sp, FLAGS_A, depth=1),
        # Critical error 24h from our own DOS call: the C++ part finds AH, DI's
        # low byte and the word at BP:SI+4 in critical_error_found and runs
        # with DS = ES = SS = ours, DF = 0, interrupts enabled, on our stack
        # where it was before the int 21h (DOS's 30 bytes dropped), or at the
        # top of our main stack when DOS's stack is not ours; ESP's high half
        # is set here so that the stub must clear it. Nothing else in memory
        # changes but 4 bytes below the stub's SP and the return address.
        critical("our DOS call on our stack", OURS, OURS, 0x00060000 | main_stack, FLAGS_A),
        critical("our DOS call on a stack not ours", OURS, PROGRAM_SS, 0x00067B36, FLAGS_B),
        # A child's DOS call: the handler found at start sees every register,
        # the control flags and the stack exactly as DOS gave them (the six
        # status flags are the stub's compare: nothing entered by int reads
        # them before it sets them), and its answer in AL goes back to DOS.
        critical("a child's DOS call", CHILD_CS, CHILD_SS, 0x33440FE0, FLAGS_A),
        critical("a child's DOS call, other flags", CHILD_CS, CHILD_SS, 0x00000FE0, FLAGS_B),
        # Divide 00h and overflow 04h: never return. The C++ part runs at the
        # top of our main stack with DS = ES = SS = ours, the high half of
        # ESP clear, DF = 0 and interrupts enabled, whatever stack the fault
        # hit. Nothing in memory changes but the CPU's frame and the return
        # address.
        fatal("divide error in a program on its stack", "divide_error_stub", PROGRAM_CS, 0x1D8C,
              PROGRAM_SS, 0x4F617B36, FLAGS_A),
        fatal("divide error in our code", "divide_error_stub", OURS, 0x0A5E, OURS, main_stack,
              FLAGS_B),
        fatal("overflow in a program on its stack", "overflow_stub", PROGRAM_CS, 0x1D8C,
              PROGRAM_SS, 0x4F617B36, FLAGS_A),
        fatal("overflow in our code", "overflow_stub", OURS, 0x0A5E, OURS, main_stack, FLAGS_B),
        # Ctrl-C 23h, DOS's call as it meets Ctrl-C or Ctrl-Break in a call
        # of ours: back in DOS with every register, SP and FLAGS as before
        # its int 23h, the CPU's three words popped, so that DOS goes on with
        # the call. A far return would leave FLAGS behind, and DOS takes CF
        # set from one for "end the program". Nothing written but free stack.
        ctrl_c("DOS meets Ctrl-C, carry set, on our stack", OURS, main_stack, FLAGS_A),
        ctrl_c("DOS meets Ctrl-C, carry clear, on a program's stack", PROGRAM_SS, 0x4F617B36, FLAGS_B),
    ]


CPP_PART = dict(keyboard_stub="keyboard_entered", critical_error_stub="critical_error_entered",
                divide_error_stub="divide_error_entered", overflow_stub="overflow_entered")


class Broken(Exception):
    pass


def symbols(nm, elf):
    out = subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout
    return {f[2]: int(f[0], 16) for f in (line.split() for line in out.splitlines()) if len(f) == 3}


def after_chain_call(objdump, elf):
    """Offset just behind the keyboard stub's far call of keyboard_chain."""
    out = subprocess.run([objdump, "-d", "-M", "i8086", "--disassemble=keyboard_stub", elf],
                         check=True, capture_output=True, text=True).stdout
    lines = [l for l in out.splitlines() if l.startswith(" ") and ":\t" in l]
    for i, line in enumerate(lines):
        if "lcall" in line:
            return int(lines[i + 1].split(":")[0], 16)
    raise Broken("no far call in keyboard_stub")


def gs_writes(objdump, elf):
    out = subprocess.run([objdump, "-d", "-M", "i8086", elf], check=True, capture_output=True,
                         text=True).stdout
    writes = []
    for line in out.splitlines():
        fields = line.split("\t")
        if len(fields) == 3 and fields[0].endswith(":"):
            op = fields[2].split()
            loads = op and (op[0] == "lgs" or len(op) > 1 and (
                op[1].endswith(",%gs") or op[0].startswith("pop") and op[1] == "%gs"))
            if loads:
                writes.append(line.strip())
    return writes


class Machine:
    def __init__(self, image):
        self.uc = Uc(UC_ARCH_X86, UC_MODE_16)
        self.uc.mem_map(0, MEMORY)
        self.uc.mem_write(0, random.Random(15).randbytes(MEMORY))
        self.uc.mem_write(OURS * 16 + 0x100, image)
        self.stops = {}
        self.stopped = self.skip = self.last = self.ss = None
        self.not_stub = set()       # our addresses the hooks play, not stub code
        self.depth = None           # linear address of keyboard_depth
        self.enabled = []           # (offset, SS, ESP, depth) of stub code run with IF set
        # Interrupts at any instruction: our code's instructions are counted
        # as they run; `points` gets the count of each one an interrupt may
        # come before (IF set, not right behind a load of SS), and at the
        # count `interrupt_at` the hook `on_interrupt(machine)` takes one.
        self.count, self.points, self.interrupt_at, self.on_interrupt = 0, [], None, None
        self.until = None           # (linear, SS, SP): a stop only with that stack
        self.on_int21 = None        # plays DOS: int 21h goes on instead of stopping
        self.on_int = {}            # the same for other interrupts, by number
        # FLAGS bits 12-15 as the processor played keeps them: (always set,
        # always clear), made so before each PUSHF; None, Unicorn's own.
        self.processor = None
        self.uc.hook_add(UC_HOOK_CODE, self._code)
        self.uc.hook_add(UC_HOOK_INTR, self._interrupt)

    def _code(self, uc, address, size, _):
        self.last = address
        if self.processor and bytes(uc.mem_read(address, size)).lstrip(b"\x66") == b"\x9c":
            always_set, always_clear = self.processor
            flags = uc.reg_read(X.UC_X86_REG_EFLAGS)
            uc.reg_write(X.UC_X86_REG_EFLAGS, (flags | always_set) & ~always_clear)
        ss = uc.reg_read(X.UC_X86_REG_SS)
        shadow = self.ss is not None and ss != self.ss   # no interrupt right behind a load of SS
        self.ss = ss
        resumed = address == self.skip
        self.skip = None
        if not resumed and self.until and self.until == (
                address, ss, uc.reg_read(X.UC_X86_REG_ESP) & 0xFFFF):
            self.stopped = "returned"
            uc.emu_stop()
            return
        if not resumed and address in self.stops:
            self.stopped = self.stops[address]
            uc.emu_stop()
            return
        if 0 <= address - OURS * 16 < 0x10000 and address not in self.not_stub:
            enabled = not shadow and uc.reg_read(X.UC_X86_REG_EFLAGS) & IF
            if enabled and not resumed:
                self.enabled.append((address - OURS * 16, uc.reg_read(X.UC_X86_REG_SS),
                                     uc.reg_read(X.UC_X86_REG_ESP), uc.mem_read(self.depth, 1)[0]))
                self.points.append((self.count, address - OURS * 16))
                if self.count == self.interrupt_at:
                    self.stopped = "interrupt taken"
                    uc.emu_stop()
                    return
            self.count += 1

    def _interrupt(self, uc, number, _):
        if number == 0x21 and self.on_int21:
            self.on_int21(self)
            return
        if number in self.on_int:
            self.on_int[number](self)
            return
        self.stopped = f"interrupt {number:02X}h"
        uc.emu_stop()

    def run(self, linear):
        """Runs from linear to the next stop, and names it."""
        while True:
            self.stopped, self.skip = None, linear
            try:
                self.uc.emu_start(linear, 0xFFFFFF, count=5000)
            except UcError as e:
                raise Broken(f"{'invalid instruction' if e.errno == UC_ERR_INSN_INVALID else e} "
                             f"at linear {self.last:05X}")
            if self.stopped != "interrupt taken":
                break
            self.interrupt_at, linear = None, self.last
            self.on_interrupt(self)
        if self.stopped is None:
            raise Broken("5000 instructions without reaching a hook")
        return self.stopped

    def regs(self):
        return {name: self.uc.reg_read(rid) for name, rid in REG_IDS.items()}

    def set(self, **values):
        for name, value in values.items():
            self.uc.reg_write(REG_IDS[name], value)

    def memory(self):
        return bytes(self.uc.mem_read(0, MEMORY))

    def word(self, seg, off):
        return int.from_bytes(self.uc.mem_read(seg * 16 + (off & 0xFFFF), 2), "little")

    def put_word(self, seg, off, value):
        self.uc.mem_write(seg * 16 + (off & 0xFFFF), value.to_bytes(2, "little"))

    def push_words(self, words):
        """Pushes 16-bit words as real mode does, SP wrapping in its segment."""
        r = self.regs()
        sp = r["esp"] & 0xFFFF
        for w in words:
            sp = (sp - 2) & 0xFFFF
            self.put_word(r["ss"], sp, w)
        self.set(esp=(r["esp"] & 0xFFFF0000) | sp)

    def interrupt(self, ip, handler):
        """Interrupts the code at CS:ip for handler (an offset in our segment), as the CPU does."""
        r = self.regs()
        self.push_words([r["eflags"] & 0xFFFF, r["cs"], ip])
        self.set(eflags=r["eflags"] & ~(IF | TF), cs=OURS)
        return OURS * 16 + handler


def stack_range(seg, sp, below):
    """Linear addresses of the `below` bytes under seg:sp, wrapping in the segment."""
    return {seg * 16 + ((sp - i) & 0xFFFF) for i in range(1, below + 1)}


def scribble(m, seg, sp, below):
    """What a handler's own pushes leave under its SP."""
    for a in stack_range(seg, sp, below):
        m.uc.mem_write(a, b"\xa5")


def linear_range(seg, start, end):
    return {seg * 16 + off for off in range(start, end)}


def compare_memory(before, after, allowed, what):
    pages = [p for p in range(0, MEMORY, 4096) if before[p:p + 4096] != after[p:p + 4096]]
    changed = [a for p in pages for a in range(p, p + 4096)
               if before[a] != after[a] and a not in allowed]
    if changed:
        first = changed[0]
        where = f"{OURS:04X}:{first - OURS * 16:04X}" if 0 <= first - OURS * 16 < 0x10000 \
            else f"linear {first:05X}"
        raise Broken(f"{what}: {len(changed)} bytes changed outside what may change, first at "
                     f"{where} ({before[first]:02X} -> {after[first]:02X})")


def expect(checks, what):
    wrong = [f"{name} {got:#x} (expected {want:#x})" for name, got, want in checks if got != want]
    if wrong:
        raise Broken(f"{what}: " + ", ".join(wrong))


def same_registers(now, entry, names, what):
    expect([(n, now[n], entry[n]) for n in names], what)


GENERAL = ("eax", "ebx", "ecx", "edx", "esi", "edi", "ebp")
SEGMENTS = ("ds", "es", "fs", "gs")


def cpp_entry_checks(r, stub, stack_low, stack_high):
    """What compiled code relies on when the stub calls it."""
    expect([("cs", r["cs"], OURS), ("ss", r["ss"], OURS), ("ds", r["ds"], OURS),
            ("es", r["es"], OURS), ("esp high half", r["esp"] >> 16, 0),
            ("DF", r["eflags"] & DF, 0)], f"{CPP_PART[stub]} entered")
    if not stack_low <= r["esp"] < stack_high:
        raise Broken(f"{CPP_PART[stub]} entered with ESP {r['esp']:#x}, outside "
                     f"{stack_low:#x}..{stack_high:#x}")


def cpp_returns(m, r, decision):
    """The C++ part's worst: its stack used, every register it may change changed, retl."""
    scribble(m, r["ss"], r["esp"], CPP_SCRATCH)
    m.set(eax=0xD15EA500 | decision, **CLOBBER,
          eflags=(r["eflags"] & ~(STATUS | DF)) | (~r["eflags"] & STATUS) | IF)


def interrupts_enabled(m, fits):
    """An interrupt can come at any stub instruction run with IF set: the
    stack and keyboard_depth must then be fit for it."""
    for offset, ss, esp, depth in m.enabled:
        if not fits(ss, esp, depth):
            raise Broken(f"interrupts enabled at {OURS:04X}:{offset:04X} with SS:ESP "
                         f"{ss:04X}:{esp:08X} and keyboard_depth {depth}")


def on_main_stack_or_entered_on(sym, entry_ss):
    return lambda ss, esp, _: ss == entry_ss or (
        ss == OURS and sym["__main_stack_bottom"] <= esp <= sym["__stack_top"])


def run_row(image, sym, row, after_lcall):
    m = Machine(image)
    cpp = sym[CPP_PART[row["stub"]]] if row["stub"] in CPP_PART else None
    if cpp is not None:
        m.not_stub.add(OURS * 16 + cpp)
    m.depth = OURS * 16 + sym["keyboard_depth"]
    if row["stub"] == "keyboard_stub":
        m.uc.mem_write(OURS * 16 + cpp, b"\x66\xc3")   # retl: the hook plays the body
    m.uc.mem_write(OURS * 16 + sym["keyboard_depth"], bytes([row.get("depth", 0)]))
    for name, (seg, off) in (("keyboard_chain", KEYBOARD_CHAIN),
                             ("critical_chain", CRITICAL_CHAIN)):
        m.put_word(OURS, sym[name], off)
        m.put_word(OURS, sym[name] + 2, seg)
        m.uc.mem_write(seg * 16 + off, b"\xcf")        # iretw: the hook plays the body
    m.set(**REGISTERS, cs=row["cs"], ss=row["ss"], esp=row["esp"], eflags=row["flags"])

    if row["stub"] == "critical_error_stub":
        # The caller's int 21h, then DOS's pushes, on the caller's stack.
        sp1 = row["esp"] & 0xFFFF
        m.push_words([0x7ACE, row["caller_cs"], 0x0E21])           # FLAGS CS IP
        m.push_words([0x0A11, 0x0B22, 0x0C33, 0x0D44, 0x0E55,      # AX BX CX DX SI
                      0x0F66, 0x1077, 0x1188, 0x1299])             # DI BP DS ES
        header = REGISTERS["ebp"] & 0xFFFF, REGISTERS["esi"] & 0xFFFF
        m.put_word(header[0], header[1] + 4, DEVICE_ATTRIBUTE)
    entry = m.regs()                       # as the interrupted code (or DOS) had them
    start = m.interrupt(row["ip"], sym[row["stub"]])
    stub_sp = m.regs()["esp"] & 0xFFFF
    before = m.memory()
    resumed = row["cs"] * 16 + row["ip"]
    m.stops = {OURS * 16 + sym[c]: c for c in CPP_PART.values()}
    m.stops[KEYBOARD_CHAIN[0] * 16 + KEYBOARD_CHAIN[1]] = "keyboard_chain"
    m.stops[CRITICAL_CHAIN[0] * 16 + CRITICAL_CHAIN[1]] = "critical_chain"
    m.stops[resumed] = "the interrupted code"
    sp0 = entry["esp"] & 0xFFFF
    entered_flags = entry["eflags"] & ~(IF | TF)

    if row["stub"] == "keyboard_stub":
        depth = row["depth"]
        stop = m.run(start)
        if stop != "keyboard_entered":
            raise Broken(f"reached {stop}, not keyboard_entered")
        r = m.regs()
        # The C++ part's return address, and under it the interrupted SS:ESP
        # when the stub moved to our stack.
        moved = not depth and entry["ss"] != OURS
        cpp_sp = sym["__keyboard_stack_top"] - 6 - 4 if moved else sp0 - KEYBOARD_STUB_STACK - 6 - 4
        cpp_entry_checks(r, row["stub"], cpp_sp, cpp_sp + 1)
        expect([("IF", r["eflags"] & IF, 0),
                ("keyboard_depth", m.uc.mem_read(OURS * 16 + sym["keyboard_depth"], 1)[0],
                 depth + 1)], "keyboard_entered entered")
        cpp_returns(m, r, row["decision"])
        stop = m.run(OURS * 16 + cpp)
        used = linear_range(OURS, cpp_sp - CPP_SCRATCH, sym["__keyboard_stack_top"]) if moved \
            else stack_range(OURS, sp0, KEYBOARD_STUB_STACK + 6 + 4 + CPP_SCRATCH)
        allowed = stack_range(entry["ss"], sp0, KEYBOARD_STUB_STACK) | used
        if row["decision"]:
            if stop != "keyboard_chain":
                raise Broken(f"key to pass on reached {stop}, not keyboard_chain")
            r = m.regs()
            sp = r["esp"] & 0xFFFF
            same_registers(r, entry, GENERAL + SEGMENTS + ("ss",), "keyboard_chain entered")
            expect([("esp", r["esp"], (entry["esp"] & 0xFFFF0000) | ((sp0 - 12) & 0xFFFF)),
                    ("eflags", r["eflags"], entered_flags),
                    ("return IP", m.word(r["ss"], sp), after_lcall),
                    ("return CS", m.word(r["ss"], sp + 2), OURS),
                    ("FLAGS pushed", m.word(r["ss"], sp + 4), entered_flags & 0xFFFF),
                    ("IP frame", m.word(r["ss"], sp + 6), row["ip"]),
                    ("CS frame", m.word(r["ss"], sp + 8), row["cs"]),
                    ("FLAGS frame", m.word(r["ss"], sp + 10), entry["eflags"] & 0xFFFF)],
                   "keyboard_chain entered")
            compare_memory(before, m.memory(), allowed, "keyboard_chain entered")
            scribble(m, r["ss"], sp, CHAIN_SCRATCH)
            stop = m.run(KEYBOARD_CHAIN[0] * 16 + KEYBOARD_CHAIN[1])
        if stop != "the interrupted code":
            raise Broken(f"left for {stop}, not the interrupted code")
        # A key may nest only on our stack with keyboard_depth up: on the
        # interrupted stack, or with the depth back, it would take that stack
        # for ours or start afresh at __keyboard_stack_top, on our frames.
        interrupts_enabled(m, lambda ss, esp, depth: ss == OURS and depth > 0 and
                           sym["__main_stack_bottom"] <= esp <= sym["__stack_top"])
        r = m.regs()
        same_registers(r, entry, GENERAL + SEGMENTS + ("ss", "esp", "eflags", "cs"), "back")
        compare_memory(before, m.memory(), allowed, "back")
        return

    if row["stub"] == "ctrl_c_stub":
        stop = m.run(start)
        if stop != "the interrupted code":
            raise Broken(f"left for {stop}, not back into DOS")
        same_registers(m.regs(), entry, GENERAL + SEGMENTS + ("ss", "esp", "eflags", "cs"), "back in DOS")
        compare_memory(before, m.memory(), stack_range(entry["ss"], stub_sp, CHAIN_SCRATCH), "back in DOS")
        return

    if row["stub"] == "critical_error_stub":
        stop = m.run(start)
        if row["caller_cs"] != OURS:
            if stop != "critical_chain":
                raise Broken(f"a child's error reached {stop}, not critical_chain")
            r = m.regs()
            same_registers(r, entry, GENERAL + SEGMENTS + ("ss",), "critical_chain entered")
            expect([("esp", r["esp"], (entry["esp"] & 0xFFFF0000) | stub_sp),
                    ("control flags", r["eflags"] & ~STATUS, entered_flags & ~STATUS)],
                   "critical_chain entered")
            allowed = stack_range(entry["ss"], stub_sp, 4)
            compare_memory(before, m.memory(), allowed, "critical_chain entered")
            scribble(m, r["ss"], stub_sp, CHAIN_SCRATCH)
            m.set(eax=(r["eax"] & ~0xFF) | CHAIN_ANSWER)
            stop = m.run(CRITICAL_CHAIN[0] * 16 + CRITICAL_CHAIN[1])
            if stop != "the interrupted code":
                raise Broken(f"the answer went to {stop}, not back to DOS")
            r = m.regs()
            entry["eax"] = (entry["eax"] & ~0xFF) | CHAIN_ANSWER
            same_registers(r, entry, GENERAL + SEGMENTS + ("ss", "esp", "eflags", "cs"),
                           "back in DOS")
            compare_memory(before, m.memory(), stack_range(entry["ss"], stub_sp, CHAIN_SCRATCH),
                           "back in DOS")
            return
        if stop != "critical_error_entered":
            raise Broken(f"our error reached {stop}, not critical_error_entered")
        r = m.regs()
        top = sp1 if row["ss"] == OURS else sym["__stack_top"]
        cpp_entry_checks(r, row["stub"], sym["__main_stack_bottom"], sym["__stack_top"])
        found = m.uc.mem_read(OURS * 16 + sym["critical_error_found"], 4)
        expect([("esp", r["esp"], top - 4), ("IF", r["eflags"] & IF, IF),
                ("AH found", found[0], (REGISTERS["eax"] >> 8) & 0xFF),
                ("code found", found[1], REGISTERS["edi"] & 0xFF),
                ("attribute found", int.from_bytes(found[2:4], "little"), DEVICE_ATTRIBUTE)],
               "critical_error_entered entered")
        interrupts_enabled(m, on_main_stack_or_entered_on(sym, entry["ss"]))
        allowed = stack_range(entry["ss"], stub_sp, 4) | linear_range(OURS, top - 4, top) | \
            linear_range(OURS, sym["critical_error_found"], sym["critical_error_found"] + 4)
        compare_memory(before, m.memory(), allowed, "critical_error_entered entered")
        return

    stop = m.run(start)
    if stop != CPP_PART[row["stub"]]:
        raise Broken(f"reached {stop}, not {CPP_PART[row['stub']]}")
    r = m.regs()
    cpp_entry_checks(r, row["stub"], sym["__main_stack_bottom"], sym["__stack_top"])
    expect([("esp", r["esp"], sym["__stack_top"] - 4), ("IF", r["eflags"] & IF, IF)],
           f"{stop} entered")
    interrupts_enabled(m, on_main_stack_or_entered_on(sym, entry["ss"]))
    allowed = stack_range(entry["ss"], sp0, 6) | \
        linear_range(OURS, sym["__stack_top"] - 4, sym["__stack_top"])
    compare_memory(before, m.memory(), allowed, f"{stop} entered")

# ---- interrupts at any instruction ---------------------------------------------

def handler_pushing(size):
    """An interrupt handler that uses SIZE bytes of whatever stack it finds
    (the CPU's frame among them) and leaves every register as it was."""
    def take(m):
        r = m.regs()
        m.push_words([r["eflags"] & 0xFFFF, r["cs"], (m.last - r["cs"] * 16) & 0xFFFF])
        scribble(m, r["ss"], (r["esp"] - 6) & 0xFFFF, size - 6)
        m.set(esp=r["esp"])
    return take


def every_interrupt(points, what, run):
    """RUN(count) with an interrupt before each instruction that can take one."""
    for count, offset in points:
        try:
            run(count)
        except Broken as e:
            raise Broken(f"an interrupt at {OURS:04X}:{offset:04X} ({what}, instruction {count}): {e}")


# ---- the entry: started by DOS as the last program left the machine -------------

# DOS starts a .COM with CS = DS = ES = SS = its PSP and SP at the top of the
# segment, or at the end of a block smaller than 64 KB, a zero word there;
# every other register, FS and GS, the high halves and DF as the program
# before left them (a 32-bit one under a DOS extender), interrupts enabled.
ENTRY_ESP_HIGH = 0x6B190000


# What PUSHF finds in FLAGS bits 12-15, whatever POPF put there: (always
# set, always clear). The 8086, 8088 and 186 have them all set; the 286 in
# real mode all clear; the 386 lets IOPL and NT (12-14) be set, not 15.
PROCESSORS = {"8086": (0xF000, 0), "8088": (0xF000, 0), "80186": (0xF000, 0),
              "80286": (0, 0xF000), "80386": (0, 0x8000)}
REFUSAL = b"\r\nRequires an 80386 or later\r\n"


def entry_rows(sym):
    return [dict(name="a block of 64 KB and more, SP = FFFEh", paragraphs=0x1800,
                 flags=FLAGS_A, processor="80386"),
            dict(name="a block of the program's size, SP at its end",
                 paragraphs=sym["__program_paragraphs"], flags=FLAGS_B | DF, processor="80386")]


def entry_machine(image, sym, row):
    """The machine as DOS starts the program: at 0100h, nothing run yet."""
    m = Machine(image)
    m.processor = PROCESSORS[row["processor"]]
    m.depth = OURS * 16 + sym["keyboard_depth"]
    paragraphs = row["paragraphs"]
    sp = 0xFFFE if paragraphs >= 0x1000 else paragraphs * 16 - 2
    m.put_word(OURS, 0, 0x20CD)
    m.put_word(OURS, 2, OURS + paragraphs)
    m.put_word(OURS, sp, 0)
    m.set(**REGISTERS)
    always_set, always_clear = m.processor
    m.set(cs=OURS, ds=OURS, es=OURS, ss=OURS, esp=ENTRY_ESP_HIGH | sp,
          eflags=(row["flags"] | always_set) & ~always_clear)
    return m, sp


def run_entry(image, sym, row, interrupt_at=None, on_interrupt=None):
    m, sp = entry_machine(image, sym, row)
    m.stops = {OURS * 16 + sym["crt0_continue"]: "crt0_continue"}
    m.interrupt_at, m.on_interrupt = interrupt_at, on_interrupt
    psp = bytes(m.uc.mem_read(OURS * 16, 0x100))
    before = m.memory()
    stop = m.run(OURS * 16 + 0x100)
    if stop != "crt0_continue":
        raise Broken(f"reached {stop}, not crt0_continue")
    return m, sp, psp, before


def entry_relied_upon(m, sym, image, psp, what):
    """What the launcher relies on once the entry is done: its PSP (the
    command tail, the environment), the resident image as in the file, the
    transient part moved behind .bss, and .bss cleared."""
    load = sym["__transient_load"] - 0x100
    for name, start, want in (
            ("the PSP", 0, psp),
            ("the resident image", 0x100, image[:sym["__image_end"] - 0x100]),
            ("the transient part", sym["__transient_start"], image[load:load + sym["__transient_size"]]),
            (".bss", sym["__bss_start"], bytes(sym["__bss_end"] - sym["__bss_start"]))):
        got = bytes(m.uc.mem_read(OURS * 16 + start, len(want)))
        if got != want:
            at = next(i for i in range(len(want)) if got[i] != want[i])
            raise Broken(f"{what}: {name} differs at {OURS:04X}:{start + at:04X} "
                         f"({got[at]:02X}, not {want[at]:02X})")
    r = m.regs()
    cpp_fit(r, "crt0_continue entered")
    expect([("esp", r["esp"], sym["__stack_top"] - 4), ("IF", r["eflags"] & IF, IF)],
           "crt0_continue entered")


def cpp_fit(r, what):
    """The machine as compiled code takes it: one segment, ESP's high half
    clear (it addresses the stack through ESP), DF clear."""
    expect([("cs", r["cs"], OURS), ("ss", r["ss"], OURS), ("ds", r["ds"], OURS),
            ("es", r["es"], OURS), ("esp high half", r["esp"] >> 16, 0),
            ("DF", r["eflags"] & DF, 0)], what)


def entry_row(image, sym, row):
    """Every register dirty: crt0_continue entered fit for compiled code at
    the top of our stack, with all it relies on in place, and nothing else
    in memory changed but our stack, .bss, the transient part's place and
    DOS's stack under its SP. Then an interrupt before every instruction that
    can take one, its handler using the room left for others (OTHER_HANDLERS)
    of the stack it finds: what the launcher relies on is the same."""
    m, sp, psp, before = run_entry(image, sym, row)
    entry_relied_upon(m, sym, image, psp, "crt0_continue entered")
    allowed = linear_range(OURS, sym["__main_stack_bottom"], sym["__stack_top"]) | \
        linear_range(OURS, sym["__bss_start"], sym["__program_end"]) | stack_range(OURS, sp, 16)
    compare_memory(before, m.memory(), allowed, "crt0_continue entered")
    handler = handler_pushing(sym["OTHER_HANDLERS"])

    def interrupted(count):
        m2, _, psp2, _ = run_entry(image, sym, row, count, handler)
        entry_relied_upon(m2, sym, image, psp2, "crt0_continue entered")
    every_interrupt(m.points, "the entry", interrupted)
    return len(m.points)


# ---- the entry on a processor before the 386 ---------------------------------------

def refusal_rows():
    """FLAGS has 16 bits before the 386."""
    return [dict(name=f"on an {p}", paragraphs=0x1800, flags=flags & 0xFFFF, processor=p)
            for p, flags in (("8086", FLAGS_A), ("8088", FLAGS_B | DF), ("80186", FLAGS_A),
                             ("80286", FLAGS_B | DF))]


def refusal_row(image, sym, row):
    """The one line through int 21h function 09h (DS:DX, up to the "$"),
    then function 4Ch with status 255: no other call, the flags of the entry
    back for both (interrupts as DOS left them), and nothing in memory
    changed but the stack under DOS's SP. int 20h behind them is for DOS 1."""
    m, sp = entry_machine(image, sym, row)
    entry = m.regs()
    calls = []

    def dos(m):
        r = m.regs()
        if r["eax"] >> 8 & 0xFF == 0x09:
            at = r["ds"] * 16 + (r["edx"] & 0xFFFF)
            text = bytes(m.uc.mem_read(at, 256))
            calls.append(("09h", text[:text.find(b"$")] if b"$" in text else text, r["eflags"]))
        else:
            calls.append((f"{r['eax'] & 0xFFFF:04X}h", None, r["eflags"]))
        if r["eax"] >> 8 & 0xFF == 0x4C:
            m.stopped = "exit"
            m.uc.emu_stop()
    m.on_int21 = dos
    m.stops = {OURS * 16 + sym["crt0_continue"]: "crt0_continue",
               OURS * 16 + sym["__processor_checked"]: "__processor_checked"}
    before = m.memory()
    stop = m.run(OURS * 16 + 0x100)
    if stop != "exit":
        raise Broken(f"reached {stop}, not DOS's exit; DOS calls {[c[0] for c in calls]}")
    expect([("DOS calls", len(calls), 2)], "at the exit")
    (what, text, flags_shown), (exit_call, _, flags_exit) = calls
    if (what, text) != ("09h", REFUSAL):
        raise Broken(f"first DOS call {what} with {text!r}, not 09h with {REFUSAL!r}")
    expect([("exit call", int(exit_call[:4], 16), 0x4CFF),
            ("FLAGS at 09h", flags_shown, entry["eflags"]),
            ("FLAGS at 4Ch", flags_exit, entry["eflags"])], "refused")
    compare_memory(before, m.memory(), stack_range(OURS, sp, 16), "at the exit")


# ---- the keyboard stub, interrupted ----------------------------------------------

# A resident program's handler that interrupted our keyboard handler, moved
# to a stack of its own and enabled interrupts: where a key can come next.
RESIDENT_CS, RESIDENT_IP, RESIDENT_SS, RESIDENT_SP = 0x6C1A, 0x0233, 0x5D80, 0x03F0


def nested_key(sym, from_another_stack=False):
    """A key interrupt taken where the machine stands (with IF set), or in a
    resident program's handler on a stack of its own; the stub swallows it,
    and everything must be as before when it returns."""
    def take(m):
        r = m.regs()
        stops, until = m.stops, m.until
        if from_another_stack:
            m.set(cs=RESIDENT_CS, ss=RESIDENT_SS, esp=RESIDENT_SP, eflags=r["eflags"] | IF)
            ip = RESIDENT_IP
        else:
            m.set(eflags=r["eflags"] | IF)
            ip = (m.last - r["cs"] * 16) & 0xFFFF
        interrupted = m.regs()
        m.stops = {OURS * 16 + sym["keyboard_entered"]: "keyboard_entered"}
        m.until = (interrupted["cs"] * 16 + ip, interrupted["ss"], interrupted["esp"] & 0xFFFF)
        stop = m.run(m.interrupt(ip, sym["keyboard_stub"]))
        if stop != "keyboard_entered":
            raise Broken(f"a nested key reached {stop}, not keyboard_entered")
        cpp_returns(m, m.regs(), 0)
        stop = m.run(OURS * 16 + sym["keyboard_entered"])
        if stop != "returned":
            raise Broken(f"a nested key left for {stop}, not the code it interrupted")
        same_registers(m.regs(), interrupted, GENERAL + SEGMENTS + ("ss", "esp", "eflags", "cs"),
                       "back from a nested key")
        m.stops, m.until = stops, until
        m.set(**r)
    return take


def keyboard_run(image, sym, row, interrupt_at=None, on_interrupt=None, inner=None):
    """One keyboard row without its checks: INNER(machine) runs where the C++
    part has just enabled interrupts. Gives the machine back in the
    interrupted code, with the registers the row was entered with."""
    m = Machine(image)
    cpp = sym["keyboard_entered"]
    m.not_stub.add(OURS * 16 + cpp)
    m.depth = OURS * 16 + sym["keyboard_depth"]
    m.uc.mem_write(OURS * 16 + cpp, b"\x66\xc3")
    m.uc.mem_write(m.depth, bytes([row.get("depth", 0)]))
    m.put_word(OURS, sym["keyboard_chain"], KEYBOARD_CHAIN[1])
    m.put_word(OURS, sym["keyboard_chain"] + 2, KEYBOARD_CHAIN[0])
    chain = KEYBOARD_CHAIN[0] * 16 + KEYBOARD_CHAIN[1]
    m.uc.mem_write(chain, b"\xcf")
    m.set(**REGISTERS, cs=row["cs"], ss=row["ss"], esp=row["esp"], eflags=row["flags"])
    entry = m.regs()
    start = m.interrupt(row["ip"], sym["keyboard_stub"])
    m.stops = {OURS * 16 + cpp: "keyboard_entered", chain: "keyboard_chain",
               row["cs"] * 16 + row["ip"]: "the interrupted code"}
    m.interrupt_at, m.on_interrupt = interrupt_at, on_interrupt
    stop = m.run(start)
    if stop != "keyboard_entered":
        raise Broken(f"reached {stop}, not keyboard_entered")
    if inner:
        m.last = OURS * 16 + cpp + 1     # inside the C++ part, behind its sti
        inner(m)
    cpp_returns(m, m.regs(), row["decision"])
    stop = m.run(OURS * 16 + cpp)
    if stop == "keyboard_chain":
        scribble(m, m.regs()["ss"], m.regs()["esp"] & 0xFFFF, CHAIN_SCRATCH)
        stop = m.run(chain)
    if stop != "the interrupted code":
        raise Broken(f"left for {stop}, not the interrupted code")
    return m, entry


def keyboard_interrupted(image, sym, row):
    """The row again with interrupts where they can come: before every stub
    instruction run with IF set (a key, nested), and in the C++ part, which
    enables them: a handler using the others' room of the stack it finds,
    a nested key there, and a nested key from a resident program's handler
    on a stack of its own. Back in the interrupted code, every register and
    every byte but free stack (below the interrupted SP, our stack below the
    band or below our code's SP, the resident program's) as without them."""
    clean, entry = keyboard_run(image, sym, row)
    before = clean.memory()
    sp0 = entry["esp"] & 0xFFFF
    free = stack_range(RESIDENT_SS, RESIDENT_SP, 0x400)
    if entry["ss"] == OURS:
        free |= linear_range(OURS, sym["__main_stack_bottom"], sp0)
    else:
        free |= stack_range(entry["ss"], sp0, 0x8000) | \
            linear_range(OURS, sym["__main_stack_bottom"], sym["__keyboard_stack_top"])

    def same_as_clean(m, what):
        same_registers(m.regs(), clean.regs(), GENERAL + SEGMENTS + ("ss", "esp", "eflags", "cs"), what)
        compare_memory(before, m.memory(), free, what)

    every_interrupt(clean.points, "the keyboard stub", lambda count: same_as_clean(
        keyboard_run(image, sym, row, count, nested_key(sym))[0], "back"))
    inner = [("a handler using the others' room", handler_pushing(sym["OTHER_HANDLERS"])),
             ("a nested key", nested_key(sym)),
             ("a nested key from a resident program's stack", nested_key(sym, True))]
    for what, take in inner if not row.get("depth") else []:
        try:
            same_as_clean(keyboard_run(image, sym, row, inner=take)[0], "back")
        except Broken as e:
            raise Broken(f"{what} in the C++ part: {e}")
    return len(clean.points)


# ---- EXEC as DOS 2 returns from it -------------------------------------------------

# The function that holds the EXEC primitive, run with the functions it calls
# played: each checks the machine is fit for compiled code, keeps what the
# calling convention has it keep (EBX, ESI, EDI, EBP) and changes the rest.
# DOS 2 returns from EXEC with every register but CS:IP lost: SS:ESP on a
# stack of its own (ESP's high half set), the others anything, DF set and
# the other flags changed, CF its result, AX the error when it failed.
DOS2_SS, DOS2_ESP = 0x2468, 0x9ABC0FF0
DOS2_LEFT = dict(eax=0x71A2B3C4, ebx=0x1B2B3B4B, ecx=0x2C3C4C5C, edx=0x3D4D5D6D, esi=0x4E5E6E7E,
                 edi=0x5F6F7F8F, ebp=0x7E6E5E4E, ds=0x3141, es=0x5926, fs=0x5358, gs=0x9793)
CALLER_KEEPS = dict(ebx=0x3C1B2A09, esi=0x4D2C3B1A, edi=0x5E3D4C2B, ebp=0x6F4E3D2C)
INTERPRETER_PATH = (0x3A5C, 0x0081)   # what find_command_interpreter gives (segment, offset)
EXEC_BLOCK = (0x4D21, 0x0C60)         # what prepare_child gives
RETURN_STOP = 0xFFF0                  # where the row's own call of the function returns
EXEC_RESULTS = {0: "EXEC succeeds", 2: "EXEC fails: file not found (2)",
                8: "EXEC fails: not enough memory (8)"}


def exec_returns(objdump, elf):
    out = subprocess.run([objdump, "-s", "-j", ".exec_return", elf], check=True,
                         capture_output=True, text=True).stdout
    # " 0000 bc080000                             ....": the hex columns only
    data = bytes.fromhex("".join("".join(line[6:41].split()) for line in out.splitlines()
                                 if line.startswith(" 0")))
    return [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]


def functions(nm, elf):
    out = subprocess.run([nm, "-n", elf], check=True, capture_output=True, text=True).stdout
    return [(int(a, 16), n) for a, t, n in (line.split() for line in out.splitlines()
                                            if line.count(" ") == 2) if t in "tT"]


def far_value(far):
    return far[0] << 16 | far[1]


def exec_run(image, sym, funcs, at, result, interrupt_at=None, on_interrupt=None):
    """Runs the function holding the EXEC that returns to AT; gives the
    machine, the events (a played call or the int 21h, with the registers
    then) and the registers at the end (back in the caller, or in
    report_fatal_error, which never returns)."""
    start, name = max((a, n) for a, n in funcs if a <= at)
    m = Machine(image)
    m.depth = OURS * 16 + sym["keyboard_depth"]
    sp = sym["__stack_top"] - 0x40
    m.uc.mem_write(OURS * 16 + sp, RETURN_STOP.to_bytes(4, "little"))
    m.set(**CALLER_KEEPS, eax=0x00140A9E, ecx=0x8C7B6A59, edx=0x000F0E40, cs=OURS, ds=OURS, es=OURS,
          ss=OURS, fs=0x85E7, gs=0x9D4B, esp=sp, eflags=0x2 | IF | ZF)
    m.stops = {OURS * 16 + a: n for a, n in funcs if a != start and a < sym["__program_end"]}
    m.not_stub |= set(m.stops)
    m.stops[OURS * 16 + RETURN_STOP] = "the caller"
    events = []
    m.before = m.memory()

    def dos(m):
        r = m.regs()
        events.append(("int 21h", r))
        scribble(m, r["ss"], r["esp"] & 0xFFFF, 64)   # the CPU's frame, DOS's pushes
        flags = 0x2 | IF | DF | (~r["eflags"] & (STATUS & ~CF)) | (CF if result else 0)
        m.set(**DOS2_LEFT, ss=DOS2_SS, esp=DOS2_ESP, eflags=flags)
        if result:
            m.set(eax=DOS2_LEFT["eax"] & ~0xFFFF | result)
    m.on_int21 = dos
    m.interrupt_at, m.on_interrupt = interrupt_at, on_interrupt
    linear = OURS * 16 + start
    while True:
        stop = m.run(linear)
        r = m.regs()
        if stop == "the caller":
            return m, events, r
        if stop.startswith("interrupt"):
            raise Broken(f"{stop} in {name}")
        events.append((stop, r))
        cpp_fit(r, f"{stop} entered")
        if not sym["__main_stack_bottom"] <= r["esp"] < sp:
            raise Broken(f"{stop} entered with ESP {r['esp']:#x}, not in our stack below {sp:#x}")
        if "report_fatal_error" in stop:
            return m, events, r
        back = int.from_bytes(m.uc.mem_read(OURS * 16 + r["esp"], 4), "little")
        value = far_value(INTERPRETER_PATH) if "find_command_interpreter" in stop else \
            far_value(EXEC_BLOCK) if "prepare_child" in stop else 0xA0A1A2A3
        m.set(esp=r["esp"] + 4, eax=value, ecx=0xC0C1C2C3, edx=0xD0D1D2D3,
              eflags=(r["eflags"] ^ STATUS) | IF)
        linear = OURS * 16 + (back & 0xFFFF)


def exec_row(image, sym, funcs, at, result):
    """DS:DX and ES:BX as the calls before gave them; back from DOS,
    reclaim_after_child entered fit for compiled code, interrupts still
    disabled (DOS returns with them on); then the caller gets
    EBX, ESI, EDI and EBP as it had them and ESP 4 bytes up (EXEC done), or
    report_fatal_error gets run-time error 5 (file not found) or 7 (no
    memory). Nothing changes but our stack below the caller's SP and .bss.
    Then the same with an interrupt before each instruction of the function
    that can take one (the others' room used): the same end."""
    m, events, r = exec_run(image, sym, funcs, at, result)
    names = [e[0] for e in events]
    if names.count("int 21h") != 1:
        raise Broken(f"{names.count('int 21h')} DOS calls, not one EXEC")
    i = names.index("int 21h")
    d = events[i][1]
    expect([("AX", d["eax"] & 0xFFFF, 0x4B00), ("DS", d["ds"], INTERPRETER_PATH[0]),
            ("DX", d["edx"] & 0xFFFF, INTERPRETER_PATH[1]), ("ES", d["es"], EXEC_BLOCK[0]),
            ("BX", d["ebx"] & 0xFFFF, EXEC_BLOCK[1])], "EXEC called")
    reclaim = [r for n, r in events[i + 1:] if "reclaim_after_child" in n]
    if not reclaim:
        raise Broken(f"after EXEC no reclaim_after_child: {names[i + 1:]}")
    # It judges what the child left on the timer before a tick may come.
    expect([("IF", reclaim[0]["eflags"] & IF, 0)], "reclaim_after_child entered")
    sp = sym["__stack_top"] - 0x40
    if result:
        if not names or "report_fatal_error" not in names[-1]:
            raise Broken(f"EXEC failed with {result}, and the run went on to {names[-1:]}")
        expect([("run-time error", r["eax"] & 0xFFFF, 7 if result == 8 else 5)],
               "report_fatal_error entered")
    else:
        same_registers(r, dict(CALLER_KEEPS), tuple(CALLER_KEEPS), "back in the caller")
        cpp_fit(r, "back in the caller")
        expect([("esp", r["esp"], sp + 4)], "back in the caller")
    allowed = linear_range(OURS, sym["__main_stack_bottom"], sp) | \
        linear_range(OURS, sym["__bss_start"], sym["__bss_end"])
    end = m.memory()
    compare_memory(m.before, end, allowed, "at the end")
    free = linear_range(OURS, sym["__main_stack_bottom"], sp) | stack_range(DOS2_SS, DOS2_ESP & 0xFFFF, 0x1000)

    def interrupted(count):
        m2, _, r2 = exec_run(image, sym, funcs, at, result, count, handler_pushing(sym["OTHER_HANDLERS"]))
        same_registers(r2, r, GENERAL + SEGMENTS + ("ss", "esp", "cs"), "at the end")
        compare_memory(end, m2.memory(), free, "at the end")
    every_interrupt(m.points, "the function holding EXEC", interrupted)
    return len(m.points)


# ---- which stub each vector gets ----------------------------------------------------

# The functions that put our stubs on vectors, each run from a call with
# int 21h played (35h answers a far address of its own for each vector):
# every vector it sets, once, with DS:DX at the stub named, and interrupts
# disabled at each 25h; enabled again on return.
VECTOR_SETTERS = {
    "take_over_vectors": {0x24: "critical_error_stub", 0x04: "overflow_stub", 0x23: "ctrl_c_stub",
                          0x00: "divide_error_stub"},
    "take_child_vectors": {0x04: "overflow_stub", 0x23: "ctrl_c_stub", 0x00: "divide_error_stub"},
    "install_keyboard_handler": {0x09: "keyboard_stub"},
}


def vector_row(image, sym, funcs, name, want):
    found = [(a, n) for a, n in funcs if name in n]
    if len(found) != 1:
        raise Broken(f"{len(found)} functions named like {name}")
    start = found[0][0]
    m = Machine(image)
    m.depth = OURS * 16 + sym["keyboard_depth"]
    load = sym["__transient_load"] - 0x100     # where the entry moves it
    m.uc.mem_write(OURS * 16 + sym["__transient_start"], image[load:load + sym["__transient_size"]])
    sp = sym["__stack_top"] - 0x40
    m.uc.mem_write(OURS * 16 + sp, RETURN_STOP.to_bytes(4, "little"))
    m.set(**REGISTERS)
    m.set(cs=OURS, ds=OURS, es=OURS, ss=OURS, esp=sp, eflags=0x2 | IF)
    m.stops = {OURS * 16 + RETURN_STOP: "returned"}
    set_to = []

    def dos(m):
        r = m.regs()
        ah, al = r["eax"] >> 8 & 0xFF, r["eax"] & 0xFF
        if ah == 0x35:
            m.set(es=0x3000 + al, ebx=(r["ebx"] & ~0xFFFF) | 0x0100 + al)
        elif ah == 0x25:
            set_to.append((al, r["ds"], r["edx"] & 0xFFFF, r["eflags"] & IF))
        else:
            raise Broken(f"int 21h function {ah:02X}h")
    m.on_int21 = dos
    stop = m.run(OURS * 16 + start)
    if stop != "returned":
        raise Broken(f"reached {stop}, not its return")
    got = {v: (ds, dx) for v, ds, dx, _ in set_to}
    names = {off: n for n, off in sym.items()}
    if len(got) != len(set_to) or set(got) != set(want):
        raise Broken("vectors set: " + ", ".join(f"{v:02X}h" for v, *_ in set_to) +
                     "; want " + ", ".join(f"{v:02X}h" for v in want) + ", once each")
    for v, ds, dx, enabled in set_to:
        expect([(f"{v:02X}h set with IF", enabled, 0)], name)
        if (ds, dx) != (OURS, sym[want[v]]):
            raise Broken(f"{v:02X}h set to {ds:04X}:{dx:04X} ({names.get(dx, '?')}), "
                         f"not {want[v]}")
    expect([("IF on return", m.regs()["eflags"] & IF, IF)], name)


# ---- the report's characters through int 29h ----------------------------------------

# The function that holds the report's int 29h, run from a call with the
# console the output (every byte of the console record 1) and a console
# driver that changes EBX and EBP, all 32 bits (DOS's sets BX for the BIOS
# teletype; some BIOSes lose BP as they scroll): the character in AL, and
# back in the caller EBX, ESI, EDI, EBP, ESP and the segment registers as
# the calling convention has them kept.
DRIVER_LEAVES = dict(ebx=0xB1B2B3B4, ebp=0xE1E2E3E4)


def fast_console_row(image, sym, funcs, objdump, elf):
    out = subprocess.run([objdump, "-d", "-M", "i8086", elf], check=True, capture_output=True,
                         text=True).stdout
    at = [int(l.split(":")[0], 16) for l in out.splitlines() if l.startswith(" ") and "\tint    $0x29" in l]
    if len(at) != 1:
        raise Broken(f"{len(at)} int 29h instructions in the image, not one")
    start, name = max((a, n) for a, n in funcs if a <= at[0])
    m = Machine(image)
    m.depth = OURS * 16 + sym["keyboard_depth"]
    m.uc.mem_write(OURS * 16 + sym["console"], b"\x01" * 0x14)
    sp = sym["__stack_top"] - 0x40
    m.uc.mem_write(OURS * 16 + sp, RETURN_STOP.to_bytes(4, "little"))
    m.set(**REGISTERS)
    m.set(eax=REGISTERS["eax"] & ~0xFF | ord("T"), cs=OURS, ds=OURS, es=OURS, ss=OURS, esp=sp,
          eflags=0x2 | IF)
    entry = m.regs()
    m.stops = {OURS * 16 + RETURN_STOP: "returned"}
    written = []

    def driver(m):
        written.append(m.regs()["eax"] & 0xFF)
        m.set(**DRIVER_LEAVES)
    m.on_int[0x29] = driver
    stop = m.run(OURS * 16 + start)
    if stop != "returned":
        raise Broken(f"{name} reached {stop}, not its return")
    expect([("characters written", len(written), 1)], name)
    expect([("character", written[0], ord("T"))], name)
    r = m.regs()
    entry["esp"] += 4
    same_registers(r, entry, ("ebx", "esi", "edi", "ebp", "esp") + SEGMENTS + ("ss",), f"back from {name}")


def main():
    nm, objdump, elf, com = sys.argv[1:5]
    sym = symbols(nm, elf)
    with open(com, "rb") as f:
        image = f.read()
    failed = 0
    # The stubs keep GS by never touching it: that holds only while no code
    # they call writes it either.
    for line in gs_writes(objdump, elf):
        print(f"FAIL the image writes GS, which no stub saves: {line}")
        failed += 1
    after_lcall = after_chain_call(objdump, elf)
    for row in refusal_rows():
        label = f"entry: {row['name']}"
        try:
            refusal_row(image, sym, row)
            print(f"ok   {label}: refused")
        except Broken as e:
            print(f"FAIL {label}: {e}")
            failed += 1
    for row in entry_rows(sym):
        label = f"entry: {row['name']}"
        try:
            taken = entry_row(image, sym, row)
            print(f"ok   {label} (and with an interrupt at each of {taken} instructions)")
        except Broken as e:
            print(f"FAIL {label}: {e}")
            failed += 1
    funcs = functions(nm, elf)
    for at in exec_returns(objdump, elf):
        for result, name in EXEC_RESULTS.items():
            label = f"EXEC returning to {at:04X}: {name}"
            try:
                taken = exec_row(image, sym, funcs, at, result)
                print(f"ok   {label} (and with an interrupt at each of {taken} instructions)")
            except Broken as e:
                print(f"FAIL {label}: {e}")
                failed += 1
    try:
        fast_console_row(image, sym, funcs, objdump, elf)
        print("ok   the report's int 29h, a driver changing EBX and EBP")
    except Broken as e:
        print(f"FAIL the report's int 29h, a driver changing EBX and EBP: {e}")
        failed += 1
    for name, want in VECTOR_SETTERS.items():
        label = f"vectors: {name}"
        try:
            vector_row(image, sym, funcs, name, want)
            print(f"ok   {label}: " + ", ".join(f"{v:02X}h {n}" for v, n in want.items()))
        except Broken as e:
            print(f"FAIL {label}: {e}")
            failed += 1
    for row in entries(sym):
        label = f"{row['stub']}: {row['name']}"
        try:
            run_row(image, sym, row, after_lcall)
            if row["stub"] == "keyboard_stub":
                taken = keyboard_interrupted(image, sym, row)
                label += f" (and interrupted: {taken} stub instructions with IF set)"
            print(f"ok   {label}")
        except Broken as e:
            print(f"FAIL {label}: {e}")
            failed += 1
    if failed:
        sys.exit(f"{failed} stub checks failed")


if __name__ == "__main__":
    main()
