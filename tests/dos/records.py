"""Decoders for the files the fixture programs write (layouts in fixtures/*.s)."""

import struct


class RecordError(ValueError):
    pass


def _magic(data, magic, size=None):
    if data[:4] != magic:
        raise RecordError("not a %s record: %r" % (magic.decode(), data[:16]))
    if size is not None and len(data) < size:
        raise RecordError("%s record cut short: %d bytes" % (magic.decode(), len(data)))


def _far(data, offset):
    off, seg = struct.unpack_from("<HH", data, offset)
    return (seg, off)


def far_text(address):
    return "%04X:%04X" % address


class Keyboard:
    """The BIOS keyboard buffer: head, tail, start, end, 32 bytes, flags."""

    def __init__(self, data, offset):
        self.head, self.tail, self.start, self.end = struct.unpack_from("<HHHH", data, offset)
        self.raw = data[offset + 8:offset + 40]
        self.flags = struct.unpack_from("<H", data, offset + 40)[0]

    def keys(self):
        """The words waiting in the buffer, oldest first (scan code << 8 | char)."""
        words = []
        pos = self.head
        size = (self.end - self.start) or 32
        for _ in range(16):
            if pos == self.tail:
                break
            index = pos - 0x1E
            if not 0 <= index < 31:
                raise RecordError("keyboard head outside the buffer: %04X" % pos)
            words.append(struct.unpack_from("<H", self.raw, index)[0])
            pos += 2
            if pos >= 0x1E + size:
                pos = 0x1E
        return words

    def __str__(self):
        return "keys %s (head %04X tail %04X) flags %04X" % (
            " ".join("%04X" % k for k in self.keys()) or "none", self.head, self.tail, self.flags)


class PatchRecord:
    """One run of TV1PATCH.COM."""
    SIZE = 254

    def __init__(self, data):
        _magic(data, b"TVP1", self.SIZE)
        self.tail_area = data[4:132]          # PSP 80h-FFh
        self.tail_count = self.tail_area[0]
        self.fcb1 = data[132:148]
        self.fcb2 = data[148:164]
        self.keyboard = Keyboard(data, 164)
        self.own_block, self.largest_free = struct.unpack_from("<HH", data, 206)
        self.vector = {n: _far(data, 210 + 4 * i) for i, n in enumerate((0x09, 0x00, 0x1B, 0x23, 0x24))}
        self.break_checking = data[230]
        self.page = data[231]
        dx, cx = struct.unpack_from("<HH", data, 232)
        self.cursor = (dx >> 8, dx & 0xFF)     # row, column from 0
        self.cursor_shape = cx
        self.dos_version = struct.unpack_from("<H", data, 236)[0]
        self.parent, self.environment, self.psp = struct.unpack_from("<HHH", data, 238)
        self.filled = struct.unpack_from("<HH", data, 244)   # first, end segment; (0, 0): none
        self.parent_environment, self.parent_environment_paragraphs, self.parent_holds = \
            struct.unpack_from("<HHH", data, 248)   # parent_holds: paragraphs, MCBs counted

    def tail(self):
        """The tail's bytes as DOS counted them (count byte honoured)."""
        return bytes(self.tail_area[1:1 + self.tail_count])

    def tail_with_end(self):
        """The tail up to and including its carriage return, if there is one."""
        body = self.tail_area[1:]
        cr = body.find(b"\r")
        return bytes(body if cr < 0 else body[:cr + 1])

    def __str__(self):
        return "\n".join([
            "  tail count %d: %r" % (self.tail_count, self.tail_with_end()),
            "  FCB 1 %s   FCB 2 %s" % (fcb_text(self.fcb1), fcb_text(self.fcb2)),
            "  " + str(self.keyboard),
            "  own block %d paragraphs (%d bytes), largest free beside it %d paragraphs" % (
                self.own_block, self.own_block * 16, self.largest_free),
            "  vectors " + " ".join("%02Xh=%s" % (n, far_text(a)) for n, a in sorted(self.vector.items())),
            "  break %d  cursor row %d col %d shape %04X  DOS %d.%02d  PSP %04X parent %04X" % (
                self.break_checking, self.cursor[0], self.cursor[1], self.cursor_shape,
                self.dos_version & 0xFF, self.dos_version >> 8, self.psp, self.parent),
            "  wrote over %04X-%04X" % self.filled if self.filled[1] else "  wrote over nothing",
            "  parent's environment %04X, %d paragraphs; the parent holds %d paragraphs with MCBs" % (
                self.parent_environment, self.parent_environment_paragraphs, self.parent_holds),
        ])


def patch_records(data):
    size = PatchRecord.SIZE
    if len(data) % size:
        raise RecordError("TV1PATCH.REC holds %d bytes, not whole records" % len(data))
    return [PatchRecord(data[i:i + size]) for i in range(0, len(data), size)]


def fcb_text(fcb):
    return "drive %d %r.%r" % (fcb[0], bytes(fcb[1:9]).decode("latin-1"), bytes(fcb[9:12]).decode("latin-1"))


class Screen:
    """A text screen as SCRDUMP.COM saw it."""

    def __init__(self, data):
        _magic(data, b"SCR1", 24)
        self.mode, self.page = data[4], data[5]
        self.columns = struct.unpack_from("<H", data, 6)[0]
        self.rows = (data[8] or 24) + 1
        self.bios_mode, self.bios_columns, self.bios_page = data[9], data[10], data[11]
        self.cursor_shape, dx = struct.unpack_from("<HH", data, 12)
        self.cursor = (dx >> 8, dx & 0xFF)     # row, column from 0
        self.crtc_start, self.crtc_end, hi, lo = data[16], data[17], data[18], data[19]
        self.crtc_address = hi << 8 | lo
        self.page_start, cells = struct.unpack_from("<HH", data, 20)
        body = data[24:24 + 2 * cells]
        if len(body) != 2 * cells or cells != self.rows * self.columns:
            raise RecordError("screen dump of %d cells for %dx%d" % (len(body) // 2, self.rows, self.columns))
        self.chars = body[0::2]
        self.attributes = body[1::2]

    def row(self, n):
        """Row n (from 1) as text, trailing blanks kept."""
        c = self.columns
        return bytes(self.chars[(n - 1) * c:n * c]).decode("latin-1")

    def row_attributes(self, n):
        c = self.columns
        return bytes(self.attributes[(n - 1) * c:n * c])

    def cursor_visible(self):
        """Hidden when the start line has bit 5 set or lies below the end line
        (the BIOS shape and the CRTC must agree)."""
        bios = not (self.cursor_shape & 0x2000) and (self.cursor_shape >> 8 & 0x1F) <= (self.cursor_shape & 0x1F)
        crtc = not (self.crtc_start & 0x20)
        return bios and crtc

    def hardware_cursor(self):
        """The CRTC cursor address as (row, column) from 0 on the active page."""
        cell = self.crtc_address - self.page_start // 2
        return divmod(cell, self.columns)

    def text(self):
        lines = []
        for n in range(1, self.rows + 1):
            lines.append("%2d|%s|" % (n, self.row(n)))
        return "\n".join(lines)

    def __str__(self):
        return "mode %02Xh (BIOS %02Xh) %dx%d page %d cursor row %d col %d shape %04X CRTC %02X %02X at %s, %s\n%s" % (
            self.mode, self.bios_mode, self.columns, self.rows, self.page, self.cursor[0] + 1,
            self.cursor[1] + 1, self.cursor_shape, self.crtc_start, self.crtc_end,
            self.hardware_cursor(), "visible" if self.cursor_visible() else "hidden", self.text())


class CriticalErrorRecord:
    """One run of CRITERR.COM: the int 24h handler it called, its answer."""
    SIZE = 9

    def __init__(self, data):
        _magic(data, b"CRE1", self.SIZE)
        self.handler = _far(data, 4)
        self.answer = data[8]

    def __str__(self):
        return "  called int 24h at %s, answered %d" % (far_text(self.handler), self.answer)


def critical_error_records(data):
    size = CriticalErrorRecord.SIZE
    return [CriticalErrorRecord(data[i:i + size]) for i in range(0, len(data) - size + 1, size)]


class Vectors:
    """What VECTORS.COM saw."""
    NUMBERS = (0x00, 0x04, 0x08, 0x09, 0x1B, 0x23, 0x24)

    def __init__(self, data):
        _magic(data, b"VEC1", 40)
        self.vector = {n: _far(data, 4 + 4 * i) for i, n in enumerate(self.NUMBERS)}
        self.break_checking = data[32]
        self.port61 = data[33]
        self.keyboard_flags = struct.unpack_from("<H", data, 34)[0]
        self.equipment = struct.unpack_from("<H", data, 36)[0]
        self.cursor_shape = struct.unpack_from("<H", data, 38)[0]

    def settings(self):
        d = {"int %02Xh" % n: far_text(a) for n, a in self.vector.items()}
        d["break checking"] = self.break_checking
        d["speaker bits"] = self.port61 & 3
        d["equipment"] = "%04X" % self.equipment
        return d

    def __str__(self):
        return "  " + "  ".join("%s=%s" % kv for kv in sorted(self.settings().items()))


class KeyBuffer(Keyboard):
    def __init__(self, data):
        _magic(data, b"KBD1", 48)
        Keyboard.__init__(self, data, 4)
        self.break_seen = bool(data[46] & 0x80)
        self.flags_3 = data[47]     # 0040:0096

    def __str__(self):
        return Keyboard.__str__(self) + " flags 3 %02X" % self.flags_3 + (
            " BIOS saw Ctrl-Break" if self.break_seen else "")


def lowmem_debug(data):
    """LOWMEM.DBG: what LOWMEM.COM had found when it gave up."""
    names = ("launcher keeps", "launcher PSP", "k", "fence", "fence end", "held bytes",
             "held 1", "held 2", "our PSP")
    words = struct.unpack_from("<9H", data, 4)
    text = " ".join("%s=%04X" % nv for nv in zip(names, words))
    arena = data[22:]
    blocks = []
    for i in range(0, len(arena) - 6, 7):
        seg, kind, owner, size = struct.unpack_from("<HBHH", arena, i)
        blocks.append("%04X %s owner %04X size %04X" % (seg, chr(kind), owner, size))
    return text + "\n  arena: " + "\n         ".join(blocks)


class ParentRecord:
    """One run of PARENT.COM: the launcher's code segment, its exit code."""
    SIZE = 8

    def __init__(self, data):
        _magic(data, b"PAR1", self.SIZE)
        self.code_segment, self.exit_code = struct.unpack_from("<HH", data, 4)

    def __str__(self):
        return "  launcher's code segment %04X, exit code %04X" % (self.code_segment, self.exit_code)


class LowMemoryRecord:
    """One run of LOWMEM.COM that started the launcher in its fence."""
    SIZE = 10

    def __init__(self, data):
        _magic(data, b"LMR1", self.SIZE)
        self.psp, self.kept, self.block = struct.unpack_from("<HHH", data, 4)

    def __str__(self):
        return "  launcher PSP %04X, kept %04X paragraphs, block %04X paragraphs" % (
            self.psp, self.kept, self.block)


def fixed_records(data, kind):
    size = kind.SIZE
    if len(data) % size:
        raise RecordError("%d bytes are not whole %s records" % (len(data), kind.__name__))
    return [kind(data[i:i + size]) for i in range(0, len(data), size)]


def describe(name, data):
    """A readable rendering of any file the programs left, for failure reports."""
    upper = name.upper()
    try:
        if data[:4] == b"TVP1":
            return "\n".join("record %d:\n%s" % (i + 1, r) for i, r in enumerate(patch_records(data)))
        if data[:4] == b"SCR1":
            return str(Screen(data))
        if data[:4] == b"CRE1":
            return "\n".join(str(r) for r in critical_error_records(data))
        if data[:4] == b"VEC1":
            return str(Vectors(data))
        if data[:4] == b"KBD1":
            return "  " + str(KeyBuffer(data))
        if data[:4] == b"LMD1":
            return "  " + lowmem_debug(data)
        if data[:4] == b"PAR1":
            return "\n".join(str(r) for r in fixed_records(data, ParentRecord))
        if data[:4] == b"LMR1":
            return "\n".join(str(r) for r in fixed_records(data, LowMemoryRecord))
    except RecordError as e:
        return "  undecodable: %s" % e
    if upper.endswith(".BAT"):
        return "\n".join("  " + l for l in data.decode("latin-1").splitlines() if not l.startswith("IF ERRORLEVEL"))
    return "  %r" % data[:600]
