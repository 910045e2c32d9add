"""DOSBox sessions for the tests.

One session is one DOSBox process on its own Xvfb display, with the
session's drive folder mounted as C: that holds the programs and a
generated batch file ending in EXIT, so that DOSBox quits when the batch is
done. Keys are typed
with xdotool into the DOSBox window; what the programs saw is read from the
files they left in the folder once DOSBox has ended.

Only the Python standard library and the Debian packages dosbox, xvfb,
xdotool and imagemagick (import) are used.
"""

import os
import select
import subprocess
import time

import harness
from harness import SessionError, die_with_parent, stop_process


WAITING_TITLE = "Program: TAMSVELL"

CONF = """\
[sdl]
fullscreen=false
output=surface
autolock=false
usescancodes=false
waitonerror=false

[dosbox]
machine=svga_s3
memsize=16
captures={captures}

[render]
frameskip=0
aspect=false
scaler=none

[cpu]
core=normal
cputype=auto
cycles=fixed {cycles}

[mixer]
nosound=true

[speaker]
pcspeaker=false
tandy=off

[sblaster]
sbtype=none

[gus]
gus=false

[midi]
mpu401=none
mididevice=none

[joystick]
joysticktype=none

[dos]
xms=true
ems=false
umb=false
keyboardlayout=none

[autoexec]
@echo off
mount c "{drive}" -q
c:
RUN.BAT
"""


class Display:
    """A private Xvfb server; the number is one the server found free."""

    def __init__(self, log, timeout=15):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
            preexec_fn=die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise SessionError("Xvfb did not come up within %ds" % timeout)
                ready, _, _ = select.select([read_end], [], [], left)
                if ready:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        raise SessionError("Xvfb ended before it named its display")
                    number += chunk
        finally:
            os.close(read_end)
        self.name = ":" + number.decode().strip()

    def close(self):
        stop_process(self.proc)


class Session(harness.Session):
    """One DOSBox run: prepare the drive, start, type, wait, read back."""

    PLATFORM = "dosbox"
    DRIVE = "C:"
    SHELL = "Z:\\COMMAND.COM"
    BATCH = "RUN.BAT"
    LAST_LINE = "EXIT"
    # DOSBox's COMMAND /C leaves nothing of its own behind: not the cursor
    # moved, not a vector changed.
    INTERPRETER_LINE_ENDS = 0
    INTERPRETER_LEAVES_DIVIDE_HANDLER = False
    # DOSBox's critical-error handler asks nothing and answers Ignore (0).
    CRITICAL_ERROR_QUESTION = None
    CRITICAL_ERROR_ANSWER = (None, 0)

    def __init__(self, name, programs, keep_root=None, cycles=20000, headless=False, version=None):
        harness.Session.__init__(self, name, programs, keep_root, version)
        os.mkdir(os.path.join(self.root, "captures"))
        self.cycles = cycles
        self.headless = headless
        self.log_path = os.path.join(self.root, "dosbox.log")
        self.log = open(self.log_path, "wb")
        self.display = None
        self.proc = None
        self.window = None

    def _with_version(self, lines):
        """DOSBox's shell sets the version for the programs after VER SET."""
        if not self.version:
            return lines
        return ["VER SET %d %d" % self.version] + lines + ["VER SET 5 0"]

    # ---- running -----------------------------------------------------------

    def start(self):
        conf = os.path.join(self.root, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(CONF.format(drive=self.drive, cycles=self.cycles,
                                captures=os.path.join(self.root, "captures")))
        env = dict(os.environ)
        env["HOME"] = self.root          # keep DOSBox away from the user's conf
        env["SDL_AUDIODRIVER"] = "dummy"
        if self.headless:
            env["SDL_VIDEODRIVER"] = "dummy"
        else:
            self.display = Display(self.log)
            env["DISPLAY"] = self.display.name
            env.pop("SDL_VIDEODRIVER", None)
        self.env = env
        self.proc = subprocess.Popen(["dosbox", "-conf", conf], env=env, cwd=self.root,
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                     preexec_fn=die_with_parent)
        if not self.headless:
            self.window = self._find_window()

    def _x(self, *args, timeout=10):
        return subprocess.run(list(args), env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)

    def _find_window(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise SessionError("DOSBox ended before its window appeared")
            found = self._x("xdotool", "search", "--name", "DOSBox")
            ids = found.stdout.split()
            if ids:
                return ids[0].decode()
            time.sleep(0.1)
        raise SessionError("no DOSBox window within %ds" % timeout)

    def title(self):
        got = self._x("xdotool", "getwindowname", self.window)
        return got.stdout.decode("latin-1").strip()

    def capture(self):
        """The window's pixels, raw: equal captures mean an unchanged screen."""
        got = self._x("import", "-window", self.window, "-depth", "8", "rgb:-")
        if got.returncode != 0:
            return None
        return got.stdout

    def screenshot(self, path):
        got = self._x("import", "-window", self.window, "png:" + path)
        if got.returncode == 0:
            self.last_screenshot = path
        return got.returncode == 0

    def wait_for_program(self, program="TAMSVELL", timeout=30, settle=0.25, still=True,
                         differs_from=None, or_gone=False):
        """Until the window title names PROGRAM and, with STILL, two captures
        SETTLE seconds apart match (and differ from DIFFERS_FROM, a capture
        taken before the last key): the program runs and its screen is
        still, which for the launcher means that it waits for a key. With
        OR_GONE, also until the program has left (or DOSBox has ended)."""
        want = "Program: " + program
        deadline = time.monotonic() + timeout
        previous = None
        title = ""
        while time.monotonic() < deadline:
            if or_gone and self.left_program(within=0):
                return
            if self.proc.poll() is not None:
                raise SessionError("DOSBox ended while waiting for %s (title %r)" % (program, title))
            title = self.title()
            if title.endswith(want):
                if not still:
                    return
                shot = self.capture()
                if shot is not None and shot == previous and shot != differs_from:
                    # Kept for the report, should the case fail later.
                    self.screenshot(os.path.join(self.root, "%s-idle.png" % program.lower()))
                    return
                previous = shot
            else:
                previous = None
            time.sleep(settle)
        self.screenshot(os.path.join(self.root, "timeout.png"))
        raise SessionError("%s not %s within %ds; last title %r" % (
            program, "idle" if still else "started", timeout, title))

    def ended(self, within):
        """Whether DOSBox ends within the given seconds."""
        try:
            self.proc.wait(within)
            return True
        except subprocess.TimeoutExpired:
            return False

    def left_program(self, within):
        """Whether the launcher has ended within the given seconds: the
        window title names it no more (or DOSBox has ended)."""
        deadline = time.monotonic() + within
        while self.proc.poll() is None and self.title().endswith("Program: TAMSVELL"):
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def key(self, *keys):
        """xdotool key names, e.g. 'a', 'Return', 'ctrl+Scroll_Lock'."""
        got = self._x("xdotool", "key", "--window", self.window, *keys)
        # A key can end the last program so fast that DOSBox has closed its
        # window before xdotool sent the release: that is no failure.
        if got.returncode != 0 and not self.ended(within=2):
            raise SessionError("xdotool key %s failed: %s" % (keys, got.stderr.decode()))

    # Ctrl-Break, with or without Alt: Ctrl (and Alt) held in the BIOS flags
    # from before the launcher, not pressed (a press would end the key wait
    # itself, and DOSBox repeats a key held down), then Scroll Lock. DOSBox's
    # BIOS has no Ctrl-Break: a key that reaches it is its Scroll Lock, held
    # down.
    BIOS_CTRL_BREAK = False

    def ctrl_break_lines(self, alt, before_wait=False):
        return ["KEYFLAGS %X" % (0x0C if alt else 0x04)]

    def hold_ctrl_for_break(self, alt):
        pass

    def flags_after_ctrl_break(self, alt):
        """0040:0017-18's shift bits once the Ctrl-Break is over: KEYFLAGS's."""
        return 0x000C if alt else 0x0004

    def ctrl_break(self, alt):
        self.key("Scroll_Lock")

    def type_until_left(self, key, tries=3, patience=10):
        """Types KEY at the return prompt until the launcher has left, again
        should it fall into the prompt's delay (which empties it away). The
        machine's own time cannot be read from outside DOSBox: the patience
        is the host's, long enough for a loaded one."""
        for _ in range(tries):
            self.key(key)
            if self.left_program(within=patience):
                return True
        return False

    def key_down(self, key):
        self._x("xdotool", "keydown", "--window", self.window, key)

    def key_up(self, key):
        """Releasing may come after DOSBox has ended; then it is moot."""
        self._x("xdotool", "keyup", "--window", self.window, key)

    def wait_end(self, timeout=30):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            if self.window:
                self.screenshot(os.path.join(self.root, "timeout.png"))
            raise SessionError("DOSBox did not end within %ds (title %r)" % (
                timeout, self.title() if self.window else "-"))

    # ---- reading back ------------------------------------------------------

    def _report_running(self):
        try:
            with open(self.log_path, "rb") as f:
                tail = f.read()[-1500:].decode("latin-1")
            return ["dosbox log (end):\n" + tail]
        except OSError:
            return []

    def _stop(self):
        if self.proc and self.proc.poll() is None and self.window:
            self.screenshot(os.path.join(self.root, "at-close.png"))
        stop_process(self.proc)
        if self.display:
            self.display.close()
        self.log.close()
