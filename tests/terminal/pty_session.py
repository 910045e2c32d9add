#!/usr/bin/env python3
"""A terminal of our own: runs a command on a new pseudo-terminal, as the
leader of a session whose controlling terminal it is (as a terminal window
runs its command), and plays the terminal's side from a list of steps.

    pty_session.py [--nohup] OUT -- COMMAND...

Steps, one a line, on standard input:
    expect TEXT     wait until the terminal has been sent TEXT (after what
                    the previous expect matched)
    send TEXT       type TEXT
    next-answer TEXT  typed just before the answer to the next cursor question
    blocked         wait until the command sleeps in poll or nanosleep: a
                    key wait
    file PATH       wait until PATH exists
    touch PATH      make the file PATH
    hangup          close the terminal's master side: the terminal hangs up
TEXT takes Python's backslash escapes (\\x03, \\x1b). Every cursor question
is answered (row 5, column 1) while the master is open. At the end the
command is waited for; in OUT: status ("exit N", "signal NAME" or "running"
when it had not ended 10 s after the last step), ms (from the hang-up, or
from the last step, to its end) and output (all it sent to the terminal).
A step that times out (10 s) is named in OUT/stuck and ends the steps.
"""
import codecs
import fcntl
import os
import select
import signal
import struct
import sys
import termios
import time

STEP_SECONDS = 10
QUESTION = b"\x1b[6n"
ANSWER = b"\x1b[5;1R"


def main():
    args = sys.argv[1:]
    nohup = args[:1] == ["--nohup"]
    if nohup:
        args = args[1:]
    out = args[0]
    assert args[1] == "--"
    command = args[2:]
    steps = [line.rstrip("\n") for line in sys.stdin if line.strip()]

    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.close(slave)
        # Python ignores these for itself; a shell would start the command
        # with neither ignored.
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        if nohup:
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        os.execvp(command[0], command)
    os.close(slave)

    output = bytearray()
    matched = 0      # where the next expect looks from
    questions = 0    # cursor questions answered so far
    before_answer = b""
    status = None
    open_master = True
    ended_from = time.monotonic()

    def reap():
        nonlocal status
        if status is None:
            done, code = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                status = code
        return status is not None

    def pump(seconds):
        """Reads what the terminal is sent, answering cursor questions."""
        nonlocal questions, before_answer
        if not open_master:
            time.sleep(seconds)
            return
        ready, _, _ = select.select([master], [], [], seconds)
        if not ready:
            return
        try:
            data = os.read(master, 4096)
        except OSError:
            data = b""
        output.extend(data)
        while output.count(QUESTION) > questions:
            questions += 1
            os.write(master, before_answer + ANSWER)
            before_answer = b""

    def asleep_in_poll():
        try:
            with open(f"/proc/{pid}/status") as f:
                if "\nState:\tS" not in f.read():
                    return False
            with open(f"/proc/{pid}/wchan") as f:
                wchan = f.read().strip()
            if wchan and wchan != "0":
                return "poll" in wchan or "nanosleep" in wchan
            with open(f"/proc/{pid}/syscall") as f:
                call = f.read().split()[0]
            return call in ("7", "271", "35", "230")
        except (OSError, IndexError):
            return False

    def until(condition):
        deadline = time.monotonic() + STEP_SECONDS
        while not condition():
            if time.monotonic() > deadline:
                return False
            pump(0.02)
        return True

    for step in steps:
        verb, _, text = step.partition(" ")
        value = codecs.decode(text, "unicode_escape").encode("latin-1")
        ok = True
        if verb == "expect":
            def seen():
                nonlocal matched
                at = output.find(value, matched)
                if at < 0:
                    return False
                matched = at + len(value)
                return True
            ok = until(seen)
        elif verb == "send":
            os.write(master, value)
        elif verb == "next-answer":
            before_answer = value
        elif verb == "blocked":
            ok = until(asleep_in_poll)
        elif verb == "file":
            ok = until(lambda: os.path.exists(text))
        elif verb == "touch":
            open(text, "a").close()
        elif verb == "hangup":
            os.close(master)
            open_master = False
        else:
            raise SystemExit(f"pty_session.py: unknown step {step!r}")
        ended_from = time.monotonic()
        if not ok:
            with open(os.path.join(out, "stuck"), "w") as f:
                f.write(step + "\n")
            break

    deadline = time.monotonic() + STEP_SECONDS
    while not reap() and time.monotonic() < deadline:
        pump(0.01)
    ended = time.monotonic()
    if open_master:
        # What is left in the terminal after the end.
        while True:
            ready, _, _ = select.select([master], [], [], 0)
            try:
                data = os.read(master, 4096) if ready else b""
            except OSError:
                data = b""
            if not data:
                break
            output.extend(data)
    with open(os.path.join(out, "output"), "wb") as f:
        f.write(output)
    if status is None:
        text = "running"
    elif os.WIFSIGNALED(status):
        text = "signal " + signal.Signals(os.WTERMSIG(status)).name[3:]
    else:
        text = f"exit {os.WEXITSTATUS(status)}"
    with open(os.path.join(out, "status"), "w") as f:
        f.write(text + "\n")
    with open(os.path.join(out, "ms"), "w") as f:
        f.write(f"{int((ended - ended_from) * 1000)}\n")


main()
