#!/usr/bin/env python3
"""How the FreeDOS session tells the launcher's state from the guest's
memory, on a guest whose memory changes between the session's reads as a
running machine's does.

    freedos_session_test.py --list | ROW...
"""

import struct
import sys

sys.dont_write_bytecode = True  # the tests leave no __pycache__ in the checkout

import freedos  # noqa: E402
import rows  # noqa: E402

LAUNCHER = 0x240D
BIOS_KEYBOARD = (0xF000, 0xE987)


class Guest:
    """1 MB of memory: the launcher's block at LAUNCHER with its MCB, its
    handler on int 09h. `after_reads` of the vector, the launcher hands it
    back, as it does before EXEC."""

    def __init__(self, after_reads=None):
        self.ram = bytearray(0x100000)
        self.vector_reads = 0
        self.after_reads = after_reads
        self.mcb(LAUNCHER, owner=LAUNCHER, name=b"TAMSVELL")
        self.keyboard_vector(LAUNCHER, 0x0103)

    def mcb(self, segment, owner, name):
        struct.pack_into("<BHH3x8s", self.ram, (segment - 1) * 16, 0x4D, owner, 0x00F5, name)

    def keyboard_vector(self, segment, offset):
        struct.pack_into("<HH", self.ram, 4 * 0x09, offset, segment)

    def read(self, address, length):
        data = bytes(self.ram[address:address + length])
        if address == 4 * 0x09:
            self.vector_reads += 1
            if self.vector_reads == self.after_reads:
                self.keyboard_vector(*BIOS_KEYBOARD)
        return data


class Session(freedos.Session):
    """A FreeDOS session whose guest is a Guest, with no QEMU behind it."""

    def __init__(self, guest):
        self.guest = guest
        self.launcher_segment = None
        self.wait_flag = None
        self.finished = False
        self.proc = None

    def memory(self, address, length):
        return self.guest.read(address, length)

    def _check_running(self):
        pass

    def _serial_words(self):
        return []


def handed_back_between_reads(args, work):
    """The launcher hands int 09h back just after the session has read it:
    the segment the session keeps is the launcher's, which is still there."""
    s = Session(Guest(after_reads=1))
    s.wait_for_program(still=False, timeout=1)
    if s.launcher_segment != LAUNCHER:
        return "the launcher's segment taken as %04X, not %04X" % (s.launcher_segment, LAUNCHER)
    if s.left_program(within=0):
        return "the launcher taken for gone while its block is its own"
    return None


def ended(args, work):
    """The launcher has ended: DOS has freed its block (owner 0)."""
    guest = Guest()
    s = Session(guest)
    s.wait_for_program(still=False, timeout=1)
    if s.left_program(within=0):
        return "the launcher taken for gone while its block is its own"
    guest.mcb(LAUNCHER, owner=0, name=b"TAMSVELL")
    if not s.left_program(within=0):
        return "the launcher taken for running in a freed block"
    return None


if __name__ == "__main__":
    sys.exit(rows.main(__doc__, [handed_back_between_reads, ended]))
