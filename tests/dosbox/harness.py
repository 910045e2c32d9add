"""DOSBox sessions for the tests.

One session is one DOSBox process on its own Xvfb display, with a temporary
folder mounted as C: that holds the programs and a generated batch file
ending in EXIT, so that DOSBox quits when the batch is done. Keys are typed
with xdotool into the DOSBox window; what the programs saw is read from the
files they left in the folder once DOSBox has ended.

Only the Python standard library and the Debian packages dosbox, xvfb,
xdotool and imagemagick (import) are used.
"""

import ctypes
import os
import select
import signal
import shutil
import subprocess
import tempfile
import time

import records


def _die_with_parent():
    """Run in the child before exec: end it when the test process ends, even
    by a timeout's kill, so no Xvfb or DOSBox outlives its test."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class SessionError(AssertionError):
    """A session did not get where a test needed it to, within its time."""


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


def status_lines(name):
    """Batch lines that write the exit status of the program just run, in
    decimal, to the file NAME.TXT: IF ERRORLEVEL n holds for statuses of n
    and above, so the last line that holds leaves the status itself."""
    lines = ["SET EL=0"]
    lines += ["IF ERRORLEVEL %d SET EL=%d" % (n, n) for n in range(1, 256)]
    lines.append("ECHO %%EL%%>%s.TXT" % name)
    return lines


class Display:
    """A private Xvfb server; the number is one the server found free."""

    def __init__(self, log, timeout=15):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
            preexec_fn=_die_with_parent)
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
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Session:
    """One DOSBox run: prepare the drive, start, type, wait, read back."""

    def __init__(self, name, programs, keep_root=None, cycles=20000, headless=False):
        """programs: host paths of the .COM files to put on C:."""
        self.name = name
        self.root = tempfile.mkdtemp(prefix="dosbox-%s-" % name, dir=keep_root)
        self.drive = os.path.join(self.root, "c")
        os.mkdir(self.drive)
        os.mkdir(os.path.join(self.root, "captures"))
        for path in programs:
            shutil.copy(path, os.path.join(self.drive, os.path.basename(path).upper()))
        self.cycles = cycles
        self.headless = headless
        self.log_path = os.path.join(self.root, "dosbox.log")
        self.log = open(self.log_path, "wb")
        self.display = None
        self.proc = None
        self.window = None
        self.last_screenshot = None

    # ---- preparing ---------------------------------------------------------

    def write(self, name, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        with open(os.path.join(self.drive, name), "wb") as f:
            f.write(data)

    def remove(self, name):
        os.remove(os.path.join(self.drive, name))

    def batch(self, lines):
        """RUN.BAT: the given lines, then EXIT, which ends DOSBox."""
        text = ["@ECHO OFF"] + list(lines) + ["EXIT"]
        self.write("RUN.BAT", "\r\n".join(text) + "\r\n")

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
                                     preexec_fn=_die_with_parent)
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
                         differs_from=None):
        """Until the window title names PROGRAM and, with STILL, two captures
        SETTLE seconds apart match (and differ from DIFFERS_FROM, a capture
        taken before the last key): the program runs and its screen is
        still, which for the launcher means that it waits for a key."""
        want = "Program: " + program
        deadline = time.monotonic() + timeout
        previous = None
        title = ""
        while time.monotonic() < deadline:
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

    def key(self, *keys):
        """xdotool key names, e.g. 'a', 'Return', 'ctrl+Scroll_Lock'."""
        got = self._x("xdotool", "key", "--window", self.window, *keys)
        # A key can end the last program so fast that DOSBox has closed its
        # window before xdotool sent the release: that is no failure.
        if got.returncode != 0 and not self.ended(within=2):
            raise SessionError("xdotool key %s failed: %s" % (keys, got.stderr.decode()))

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

    def run(self, timeout=30):
        """Start and wait for the end, typing nothing."""
        self.start()
        self.wait_end(timeout)

    # ---- reading back ------------------------------------------------------

    def path(self, name):
        return os.path.join(self.drive, name)

    def exists(self, name):
        return self._find(name) is not None

    def _find(self, name):
        for entry in os.listdir(self.drive):
            if entry.upper() == name.upper():
                return os.path.join(self.drive, entry)
        return None

    def read(self, name):
        found = self._find(name)
        if found is None:
            raise SessionError("%s was not written" % name)
        with open(found, "rb") as f:
            return f.read()

    def status(self, name="STATUS"):
        text = self.read(name + ".TXT").decode("latin-1").strip()
        try:
            return int(text)
        except ValueError:
            raise SessionError("%s.TXT holds %r, not a status" % (name, text))

    def screen(self, name="SCREEN.DMP"):
        return records.Screen(self.read(name))

    def vectors(self, name):
        return records.Vectors(self.read(name))

    def key_buffer(self, name="KEYBUF.DMP"):
        return records.KeyBuffer(self.read(name))

    def patch_records(self):
        if not self.exists("TV1PATCH.REC"):
            return []
        return records.patch_records(self.read("TV1PATCH.REC"))

    def report(self):
        """Everything the session left, readable, for a failing test."""
        out = ["session folder: %s" % self.root]
        if self.last_screenshot:
            out.append("screenshot: %s" % self.last_screenshot)
        for entry in sorted(os.listdir(self.drive)):
            if entry.upper().endswith(".COM"):
                continue
            with open(os.path.join(self.drive, entry), "rb") as f:
                out.append("%s:\n%s" % (entry, records.describe(entry, f.read())))
        try:
            with open(self.log_path, "rb") as f:
                tail = f.read()[-1500:].decode("latin-1")
            out.append("dosbox log (end):\n" + tail)
        except OSError:
            pass
        return "\n".join(out)

    def close(self, keep=False):
        if self.proc and self.proc.poll() is None:
            if self.window:
                self.screenshot(os.path.join(self.root, "at-close.png"))
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.display:
            self.display.close()
        self.log.close()
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)
