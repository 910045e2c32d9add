"""What every DOS session of the tests shares, whichever DOS runs it.

A session puts programs and a generated batch file on a drive, runs the
batch on one DOS, types keys once a program waits, and reads back the
files the programs left. The DOS-specific parts live in dosbox.py and
freedos.py; the cases in cases.py see only this interface.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile

import records


def die_with_parent():
    """Run in the child before exec: end it when the test process ends, even
    by a timeout's kill, so no emulator outlives its test."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class SessionError(AssertionError):
    """A session did not get where a test needed it to, within its time."""


def status_lines(name):
    """Batch lines that write the exit status of the program just run, in
    decimal, to the file NAME.TXT: IF ERRORLEVEL n holds for statuses of n
    and above, so the last line that holds leaves the status itself."""
    lines = ["SET EL=0"]
    lines += ["IF ERRORLEVEL %d SET EL=%d" % (n, n) for n in range(1, 256)]
    lines.append("ECHO %%EL%%>%s.TXT" % name)
    return lines


def stop_process(proc):
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Session:
    """The drive's files before and after a run; the running is the DOS's.

    A subclass sets PLATFORM (the name in test names and reports), DRIVE
    (the drive letter the batch runs on), SHELL (the command interpreter's
    path there), BATCH (the batch file's name), LAST_LINE (the batch line
    that ends the session), HELPERS (fixture programs it needs itself), and
    provides start, wait_for_program, capture, key, key_down, key_up,
    left_program, ended, wait_end and the private _stop and
    _report_running."""

    HELPERS = ()

    def __init__(self, name, programs, keep_root=None, version=None):
        """programs: host paths of the .COM files to put on the drive;
        version: (major, minor), the DOS version to report for the session."""
        self.name = name
        self.version = version
        self.root = tempfile.mkdtemp(prefix="%s-%s-" % (self.PLATFORM, name), dir=keep_root)
        self.drive = os.path.join(self.root, "drive")
        os.mkdir(self.drive)
        for path in programs:
            shutil.copy(path, os.path.join(self.drive, os.path.basename(path).upper()))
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
        """The batch file: the given lines, then the one that ends the session."""
        text = ["@ECHO OFF"] + self._with_version(list(lines)) + [self.LAST_LINE]
        self.write(self.BATCH, "\r\n".join(text) + "\r\n")

    def _with_version(self, lines):
        """The batch's lines with whatever sets the session's DOS version."""
        return lines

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

    def critical_error_records(self):
        if not self.exists("CRITERR.REC"):
            return []
        return records.critical_error_records(self.read("CRITERR.REC"))

    def report(self):
        """Everything the session left, readable, for a failing test."""
        out = ["platform: %s" % self.PLATFORM, "session folder: %s" % self.root]
        if self.last_screenshot:
            out.append("screenshot: %s" % self.last_screenshot)
        out += self._report_running()
        for entry in sorted(os.listdir(self.drive)):
            if entry.upper().endswith((".COM", ".SYS")):
                continue
            with open(os.path.join(self.drive, entry), "rb") as f:
                out.append("%s:\n%s" % (entry, records.describe(entry, f.read())))
        return "\n".join(out)

    def close(self, keep=False):
        self._stop()
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)
