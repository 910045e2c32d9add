"""FreeDOS sessions for the tests: the FreeDOS kernel and FreeCOM, booted
from a copy of a floppy image in QEMU (TCG, no display).

The programs and the batch (as AUTOEXEC.BAT) are put on the copy with
mtools before the boot. The batch ends with BATCHEND, which sends a word
to COM1 once DOS has written its buffers; QEMU writes COM1 to a file, so
its word says the batch is over. QEMU is then stopped and the files are
copied off the image. Keys go in through QEMU's monitor (sendkey), which
presses and releases at once; a held key through QMP's input-send-event,
whose every key-down gives the keyboard's make code again, as a repeating
key does. The text screen and the interrupt table are read through the
monitor.

Only the Python standard library and the Debian packages qemu-system-x86
and mtools are used.
"""

import json
import os
import shutil
import socket
import struct
import subprocess
import threading
import time

import harness
from harness import SessionError, die_with_parent, stop_process

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_IMAGE = os.path.join(HERE, "freedos", "freedos722.img")

END_WORD = b"BATCHEND"

# Boots straight through without HIMEM (which lives in FDOS\, removed from
# the copy to make room) and without asking anything; BREAK=OFF as DOSBox
# starts, for the cases assume it.
CONFIG_SYS = ("SWITCHES=/N\r\nBREAK=OFF\r\nFILES=20\r\nBUFFERS=20\r\n"
              "SHELL=A:\\COMMAND.COM A:\\ /E:1024 /P\r\n")

# Everything on the floppy but the kernel and FreeCOM: the tests' files are
# then the only ones in the root.
EXTRAS_DIRECTORIES = ("FDOS", "GAMES", "DEMOS")
EXTRAS_FILES = ("README", "HELLO.ASM", "HELLO.COM", "PI.COM", "PRIMES.EXE", "SIERPI~1.COM",
                "TEST.COM", "X86TEST.ASM", "VIM.EXE", "NASM.EXE", "DEBUG.COM", "CAL.COM",
                "CLOCK.COM", "CPULEVEL.COM", "FOO")

# xdotool's key names (the cases' vocabulary) as QEMU's sendkey names.
KEY_NAMES = {"Return": "ret", "Shift_L": "shift", "Control_L": "ctrl", "Scroll_Lock": "scroll_lock",
             "Num_Lock": "num_lock", "ctrl": "ctrl", "shift": "shift"}

VECTORS_SHOWN = (0x00, 0x04, 0x08, 0x09, 0x1B, 0x23, 0x24)


def qemu_key(name):
    return "-".join(KEY_NAMES.get(part, part.lower()) for part in name.split("+"))


def image_path():
    return os.environ.get("FREEDOS_IMAGE", DEFAULT_IMAGE)


def connect(path, proc, timeout, what):
    """A Unix socket QEMU listens on, once QEMU has made it."""
    deadline = time.monotonic() + timeout
    while True:
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.connect(path)
        except OSError:
            sock.close()
            if proc.poll() is not None or time.monotonic() > deadline:
                raise SessionError("no %s at %s" % (what, path))
            time.sleep(0.02)
            continue
        sock.settimeout(timeout)
        return sock


class Monitor:
    """QEMU's human monitor on a Unix socket: one command, its answer."""

    PROMPT = b"(qemu) "

    def __init__(self, path, proc, timeout=10):
        self.sock = connect(path, proc, timeout, "QEMU monitor")
        self._until_prompt()

    def _until_prompt(self):
        got = b""
        while not got.endswith(self.PROMPT):
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SessionError("QEMU's monitor closed")
            got += chunk
        return got[:-len(self.PROMPT)]

    def command(self, line):
        self.sock.sendall(line.encode() + b"\n")
        return self._until_prompt().decode("latin-1")

    def close(self):
        self.sock.close()


class Qmp:
    """QEMU's machine protocol on a Unix socket: one command, its answer
    (events QEMU sends meanwhile are passed over)."""

    def __init__(self, path, proc, timeout=10):
        self.sock = connect(path, proc, timeout, "QEMU QMP socket")
        self.buffer = b""
        self._message()                 # the greeting
        self.command("qmp_capabilities")

    def _message(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SessionError("QEMU's QMP socket closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            answer = self._message()
            if "return" in answer:
                return answer["return"]
            if "error" in answer:
                raise SessionError("QMP %s: %s" % (name, answer["error"]))

    def key(self, qcode, down):
        self.keys([(qcode, down)])

    def keys(self, events):
        """(qcode, down) pairs in one command: QEMU queues them together."""
        self.command("input-send-event", events=[
            {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": qcode}}}
            for qcode, down in events])

    def close(self):
        self.sock.close()


class KeyHeld(threading.Thread):
    """A key held down as a keyboard's typematic sends it: a make code at
    once, more after the delay at the repeat rate, until released."""

    DELAY, RATE = 0.5, 0.1

    def __init__(self, qmp, qcode):
        threading.Thread.__init__(self, daemon=True)
        self.qmp, self.qcode = qmp, qcode
        self.released = threading.Event()
        self.lock = threading.Lock()
        self.downs = 0

    def press(self):
        with self.lock:
            self.qmp.key(self.qcode, True)
            self.downs += 1

    def run(self):
        wait = self.DELAY
        while not self.released.wait(wait):
            try:
                self.press()
            except (SessionError, OSError):
                return
            wait = self.RATE

    def release(self):
        self.released.set()
        self.join()
        with self.lock:
            self.qmp.key(self.qcode, False)


class Session(harness.Session):
    """One boot of FreeDOS: prepare the floppy, boot, type, wait, read back."""

    PLATFORM = "freedos"
    DRIVE = "A:"
    SHELL = "A:\\COMMAND.COM"
    BATCH = "AUTOEXEC.BAT"
    LAST_LINE = "BATCHEND"
    HELPERS = ("BATCHEND",)
    # FreeCOM's COMMAND /C writes a line end when its command is over, and
    # ends with int 00h still on its own handler (in memory it frees).
    INTERPRETER_LINE_ENDS = 1
    INTERPRETER_LEAVES_DIVIDE_HANDLER = True
    # FreeCOM's critical-error handler asks; "F" answers Fail (3).
    CRITICAL_ERROR_QUESTION = "(A)bort, (I)gnore, (R)etry, (F)ail?"
    CRITICAL_ERROR_ANSWER = ("f", 3)

    def __init__(self, name, programs, keep_root=None, headless=True, version=None):
        """headless is moot: QEMU never shows a window here."""
        harness.Session.__init__(self, name, programs, keep_root, version)
        self.image = os.path.join(self.root, "floppy.img")
        self.serial = os.path.join(self.root, "com1.log")
        self.monitor_path = os.path.join(self.root, "monitor.sock")
        self.qmp_path = os.path.join(self.root, "qmp.sock")
        self.qmp = None
        self.held = {}
        self.log_path = os.path.join(self.root, "qemu.log")
        self.proc = None
        self.monitor = None
        self.finished = False
        self.fetched = False
        self.last_screen = None
        self.last_vectors = None
        self.env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        # The offset of the launcher's wait flag in its segment (the case
        # sets it from the image): a wait for the launcher is then a wait
        # for the flag. And the launcher's segment, once seen.
        self.wait_flag = None
        self.launcher_segment = None

    # ---- the floppy ----------------------------------------------------------

    def _mtools(self, *args):
        got = subprocess.run(list(args), env=self.env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=30)
        if got.returncode != 0:
            raise SessionError("%s failed: %s" % (" ".join(args), got.stderr.decode("latin-1")))
        return got.stdout.decode("latin-1")

    def _prepare_floppy(self):
        source = image_path()
        if not os.path.isfile(source):
            raise SessionError("no FreeDOS floppy image at %s" % source)
        shutil.copyfile(source, self.image)
        os.chmod(self.image, 0o644)
        self._mtools("mdeltree", "-i", self.image, *("::" + d for d in EXTRAS_DIRECTORIES))
        self._mtools("mdel", "-i", self.image, *("::" + f for f in EXTRAS_FILES))
        # The kernel reports the version its CONFIG.SYS names to every program.
        version = "VERSION=%d.%02d\r\n" % self.version if self.version else ""
        self.write("CONFIG.SYS", CONFIG_SYS + version)
        files = [os.path.join(self.drive, f) for f in sorted(os.listdir(self.drive))]
        self._mtools("mcopy", "-o", "-i", self.image, *files, "::")

    def _fetch_files(self):
        """The image's root, as DOS left it, becomes the drive folder."""
        fetched = os.path.join(self.root, "after")
        os.mkdir(fetched)
        self._mtools("mcopy", "-n", "-i", self.image, "::*", fetched)
        self.drive = fetched
        self.fetched = True

    # ---- running -----------------------------------------------------------

    def start(self):
        self._prepare_floppy()
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(
            ["qemu-system-i386", "-accel", "tcg", "-nodefaults", "-vga", "std", "-display", "none",
             "-m", "16", "-boot", "a", "-no-reboot",
             # As a real keyboard controller, the next byte of a key comes
             # only a while after the last was read: a keyboard handler and
             # the BIOS's that it chains to both read the same byte.
             "-global", "i8042.kbd-throttle=on",
             # That while counts in instructions, not in the host's time: on
             # a loaded host the guest may stall for longer than it between
             # the two reads, and the BIOS would read the key's next byte.
             "-icount", "shift=auto",
             "-drive", "file=%s,format=raw,if=floppy,cache=writethrough" % self.image,
             # B: has no disk in it: DOS meets "not ready" there.
             "-drive", "if=floppy,index=1",
             "-serial", "file:" + self.serial,
             "-monitor", "unix:%s,server=on,wait=off" % self.monitor_path,
             "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path],
            cwd=self.root, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            preexec_fn=die_with_parent)
        self.monitor = Monitor(self.monitor_path, self.proc)
        self.qmp = Qmp(self.qmp_path, self.proc)

    def _serial_words(self):
        try:
            with open(self.serial, "rb") as f:
                return f.read().split()
        except OSError:
            return []

    def _check_running(self):
        if self.proc.poll() is not None:
            raise SessionError("QEMU ended by itself (status %s) before the batch did" % self.proc.returncode)

    def capture(self):
        """The text screen's memory (80x25 cells at B800:0000) and the BIOS
        data area: equal captures mean an unchanged screen."""
        self._check_running()
        # Named relative to QEMU's folder: the monitor's expressions take a
        # "/" for a division.
        dump = os.path.join(self.root, "capture.bin")
        self.monitor.command("pmemsave 0xb8000 4000 capture.bin")
        self.monitor.command("pmemsave 0x400 256 capture.bin.bda")
        with open(dump, "rb") as f:
            cells = f.read()
        with open(dump + ".bda", "rb") as f:
            bda = f.read()
        self.last_screen = (cells, bda)
        return cells + bda[0x50:0x52]   # with the cursor of page 0

    def screen_text(self):
        """The last captured screen, as rows of text."""
        if self.last_screen is None:
            return "(no screen captured)"
        cells, bda = self.last_screen
        columns = struct.unpack_from("<H", bda, 0x4A)[0] or 80
        chars = cells[0::2].decode("cp437")
        rows = [chars[i:i + columns] for i in range(0, len(chars) - columns + 1, columns)]
        column, row = bda[0x50], bda[0x51]
        return "cursor row %d column %d (from 1)\n%s" % (row + 1, column + 1, "\n".join(
            "%2d|%s|" % (n + 1, r) for n, r in enumerate(rows)))

    def memory(self, address, length):
        """LENGTH bytes of the guest's memory from the linear ADDRESS."""
        self._check_running()
        answer = self.monitor.command("xp /%dbx 0x%x" % (length, address))
        data = bytearray()
        for line in answer.splitlines():
            if ":" in line:
                data += bytes(int(b, 16) for b in line.split(":", 1)[1].split() if b.startswith("0x"))
        if len(data) != length:
            raise SessionError("the monitor gave %d bytes of %d at %05X" % (len(data), length, address))
        return bytes(data)

    def vector(self, number):
        offset, segment = struct.unpack("<HH", self.memory(4 * number, 4))
        return segment, offset

    def interrupt_table(self):
        """The vectors the cases watch, read from memory through the monitor."""
        self.last_vectors = " ".join("%02Xh=%04X:%04X" % ((n,) + self.vector(n)) for n in VECTORS_SHOWN)
        return self.last_vectors

    def _launcher_on_keyboard(self):
        """The segment of the int 09h handler when the memory block (MCB)
        that begins with it is named TAMSVELL, else None: the launcher's own
        keyboard handler lies at the start of its program's block while it
        waits. Both come from one read of the vector, for the launcher may
        hand it back between two."""
        segment, _ = self.vector(0x09)
        if segment == 0:                # the machine is still starting
            return None
        mcb = self.memory((segment - 1) * 16, 16)
        return segment if mcb[8:16].rstrip(b"\0 ") == b"TAMSVELL" else None

    def wait_for_program(self, program="TAMSVELL", timeout=30, settle=0.25, still=True,
                         differs_from=None, or_gone=False):
        """For the launcher: until its keyboard handler is on int 09h and,
        with STILL, it waits for a key: its wait flag is set (when the case
        has told where it is), or else three captures SETTLE seconds apart
        match; with DIFFERS_FROM (a capture taken before the last key), also
        until the screen differs from it and is still (three captures), as
        for the report and its prompt. Another program has to say that it
        runs by a word on COM1 (as PEEKWAIT does)."""
        deadline = time.monotonic() + timeout
        shots = []
        while time.monotonic() < deadline:
            self._check_running()
            if or_gone and self.launcher_segment is not None and self.left_program(within=0):
                return
            segment = self._launcher_on_keyboard() if program == "TAMSVELL" else None
            if program != "TAMSVELL":
                if program.encode() in self._serial_words():
                    return
            elif segment is not None:
                self.launcher_segment = segment
                if not still:
                    return
                if differs_from is None and self.wait_flag is not None:
                    if self.memory(self.launcher_segment * 16 + self.wait_flag, 1) == b"\x01":
                        return
                else:
                    # Three alike: a machine held up by a busy host for one
                    # SETTLE between the handler and the banner does not pass.
                    shots = (shots + [self.capture()])[-3:]
                    if len(shots) == 3 and len(set(shots)) == 1 and shots[0] != differs_from:
                        return
            else:
                shots = []
            time.sleep(settle)
        self._capture_for_report()
        raise SessionError("%s not %s within %ds" % (program, "idle" if still else "started", timeout))

    def wait_for_text(self, text, timeout=30, settle=0.1):
        """Until TEXT stands on the screen."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.capture()
            if text in self.screen_text():
                return
            time.sleep(settle)
        raise SessionError("%r not on the screen within %ds" % (text, timeout))

    def _capture_for_report(self):
        if self.proc and self.proc.poll() is None:
            try:
                self.capture()
                self.interrupt_table()
            except (SessionError, OSError):
                pass

    def key(self, *keys):
        """xdotool key names, e.g. 'a', 'Return', 'ctrl+Scroll_Lock'."""
        for k in keys:
            if not self.finished:
                self._check_running()
                self.monitor.command("sendkey %s" % qemu_key(k))

    # Ctrl-Break, with or without Alt: Ctrl (and Alt) down, then Pause,
    # which QEMU's keyboard sends as Break (E0h 46h E0h C6h) while Ctrl is
    # down, one byte a millisecond. SeaBIOS takes Break at its release, the
    # E0h C6h. At the wait, Ctrl (and Alt) go down before it (a Ctrl press
    # would end the wait itself): the batch waits in PEEKWAIT until they
    # are held, and hold_ctrl_for_break holds them.
    BIOS_CTRL_BREAK = True

    def ctrl_break_lines(self, alt, before_wait=False):
        return ["PEEKWAIT"] if before_wait else []

    def hold_ctrl_for_break(self, alt):
        self.wait_for_program("PEEKWAIT", still=False)
        self.qmp.keys([("ctrl", True)] + ([("alt", True)] if alt else []))
        self.ctrl_held = alt

    def flags_after_ctrl_break(self, alt):
        """0040:0017-18's shift bits once the Ctrl-Break is over: all let go."""
        return 0

    def ctrl_break(self, alt):
        """One QMP command: the bytes are queued together, the machine's own
        pace sets them apart."""
        held = ["ctrl", "alt"] if alt else ["ctrl"]
        down = [] if getattr(self, "ctrl_held", None) == alt else [(q, True) for q in held]
        self.ctrl_held = None
        self.qmp.keys(down + [("pause", True), ("pause", False)] + [(q, False) for q in reversed(held)])

    def key_down(self, key):
        """Holds KEY down (one key, xdotool's name) until key_up: QMP's
        key-down events, repeated as a keyboard repeats a held key."""
        self._check_running()
        held = KeyHeld(self.qmp, qemu_key(key))
        held.press()
        held.start()
        self.held[key] = held

    def key_up(self, key):
        held = self.held.pop(key)
        if self.proc.poll() is None:
            held.release()
        else:
            held.released.set()

    def left_program(self, within):
        """Whether the launcher has ended within the given seconds: the
        block it ran in is no longer its own (or the batch has ended). Its
        keyboard handler is off int 09h while the tool runs too, and for a
        moment while EXEC fails."""
        deadline = time.monotonic() + within
        while not (self.finished or END_WORD in self._serial_words()):
            self._check_running()
            segment = self.launcher_segment
            if segment is None:
                if self._launcher_on_keyboard() is None:
                    break
            elif struct.unpack("<H", self.memory((segment - 1) * 16 + 1, 2))[0] != segment:
                break
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def guest_ticks(self):
        """The BIOS's tick count (0040:006C): the machine's own clock."""
        return struct.unpack("<I", self.memory(0x46C, 4))[0]

    def _keyboard_tail(self):
        return struct.unpack("<HH", self.memory(0x41A, 4))

    def type_until_left(self, key, tries=5, patience_ticks=18, timeout=60):
        """Types KEY at the return prompt until the launcher has left. A key
        typed in the prompt's delay is emptied away: each time, once the key
        has come into the BIOS's buffer and gone from it again, the launcher
        has a second of the machine's own time to leave before the key is
        typed again."""
        deadline = time.monotonic() + timeout
        for _ in range(tries):
            if self.left_program(within=0):
                return True
            _, tail = self._keyboard_tail()
            self.key(key)
            while time.monotonic() < deadline and not self.left_program(within=0):
                head, now = self._keyboard_tail()
                if now != tail and head == now:
                    break
                time.sleep(0.02)
            taken = self.guest_ticks()
            while time.monotonic() < deadline:
                if self.left_program(within=0):
                    return True
                if (self.guest_ticks() - taken) % 0x1800B0 > patience_ticks:
                    break
                time.sleep(0.05)
        return self.left_program(within=0)

    def ended(self, within):
        """Whether the batch ends within the given seconds."""
        deadline = time.monotonic() + within
        while not self.finished:
            if END_WORD in self._serial_words():
                self._finish()
                break
            if time.monotonic() > deadline:
                break
            self._check_running()
            time.sleep(0.05)
        return self.finished

    def _finish(self):
        self._capture_for_report()
        self._stop()
        self.finished = True
        self._fetch_files()

    def wait_end(self, timeout=30):
        if not self.ended(within=timeout):
            self._capture_for_report()
            raise SessionError("the FreeDOS batch did not end within %ds" % timeout)

    # ---- reading back ------------------------------------------------------

    def _report_running(self):
        out = ["screen %s:\n%s" % ("at the end" if self.finished else "when given up",
                                   self.screen_text())]
        if self.last_vectors:
            out.append("interrupt table: " + self.last_vectors)
        out.append("COM1: %r" % b" ".join(self._serial_words()))
        if self.proc and not self.fetched:
            self._stop()
            try:
                self._fetch_files()
                out.append("(files as the stopped machine left them on the floppy)")
            except SessionError as e:
                out.append(str(e))
        return out

    def _stop(self):
        for held in self.held.values():
            held.released.set()
        if self.qmp:
            self.qmp.close()
            self.qmp = None
        if self.monitor:
            self.monitor.close()
            self.monitor = None
        stop_process(self.proc)
        if self.proc and not self.log.closed:
            self.log.close()
