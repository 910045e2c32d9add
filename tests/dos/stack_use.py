#!/usr/bin/env python3
"""The stack's use, measured: runs every DOS case on each platform with the
measuring build of TAMSVELL.COM, which fills its stack with a pattern at the
start and appends the deepest use to STACKUSE.LOG at every end of its own,
and holds the figures against the layout the image was linked with.

    stack_use.py --com PROBE/TAMSVELL.COM --fixtures DIR [--platform P]... [--jobs N]
                 [--output DIR] [CASE]...

CASE names cases (or shell patterns, such as 'key_*') to measure alone, on
each platform that has them; none measures every case. Under ctest the
environment gives the same: STACK_CASES (cases separated by blanks) and
JOBS (the cases run at once, 8 unless told).

Each case is run once, and every run counts. The measure fails, naming the
case, when a run's use (our code, the keyboard handler where it runs on our
stack, and DOS and the BIOS on it) reaches the keyboard band, where the
handler entered from another stack runs, or leaves less than 512 bytes
beyond its deepest use; and when a case logged nothing, unless it is one of
those whose launcher never reaches an end of its own (ENDS_UNLOGGED), which
must then have passed. The cases' own verdicts count only there: the
measuring image is larger, so a case may see other figures.

Every case's output goes to DIR/PLATFORM.CASE.log (DIR: --output, the
folder stack_use in the current one unless told), every case's figures to
DIR/stack_use.txt; the measure shows the output of each case it fails on.
"""

import argparse
import concurrent.futures
import fnmatch
import glob
import os
import random
import shutil
import string
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PLATFORMS = ("dosbox", "freedos")
ROOM = 512  # for the interrupt handlers of BIOSes and resident programs
RUN_SECONDS = 300  # a case's run at most, however loaded the machine
SHOWN_LINES = 80  # of a failing case's output

# Cases whose launcher ends before the probe can log, on the platforms
# named (None: on every one), and why.
ENDS_UNLOGGED = {
    "dos_1_0": (None, "DOS 1 has it return through int 20h at once"),
    "block_smaller_than_the_program": (None, "the entry ends it before the stack is filled"),
    "entry_block_one_paragraph_short": (None, "the entry ends it before the stack is filled"),
    "ctrl_c_at_the_wait_then_the_tool_break_on": (
        ("freedos",), "FreeDOS ends it at the hand-over for the Ctrl+C left waiting"),
    "ctrl_c_at_the_wait_then_comspec_names_no_file_break_on": (
        ("freedos",), "FreeDOS ends it at the hand-over for the Ctrl+C left waiting"),
}


def layout(elf):
    out = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    symbols = {n: int(v, 16) for v, _, n in (l.split() for l in out.splitlines() if l.count(" ") == 2)}
    top = symbols["__stack_top"]
    return top - symbols["__main_stack_bottom"], top - symbols["__keyboard_stack_top"]


def case_names(run_case, platform):
    out = subprocess.run([sys.executable, run_case, "--platform", platform, "--list"], check=True,
                         capture_output=True, text=True).stdout
    return out.split()


def short_folder():
    """A new folder of ours straight in the temporary directory, under a
    name of 4 characters: the FreeDOS sessions in it keep QEMU's sockets in
    folders named after the case, and a socket's path has at most 107
    bytes (a folder from mkdtemp, or one more level, is too long for the
    longest case names)."""
    for _ in range(10000):
        path = os.path.join(tempfile.gettempdir(), "s" + "".join(random.choices(string.ascii_lowercase + string.digits,
                                                                                k=3)))
        try:
            os.mkdir(path, 0o700)
            return path
        except FileExistsError:
            continue
    sys.exit("stack_use: no free short folder in %s" % tempfile.gettempdir())


def run(run_case, platform, name, com, fixtures, output):
    """One case: its status (None when it did not end in time), the lines
    its launcher runs logged, and the file with its output."""
    folder = short_folder()
    log = os.path.join(output, "%s.%s.log" % (platform, name))
    lines = []
    try:
        with open(log, "wb") as out:
            try:
                status = subprocess.run([sys.executable, run_case, "--platform", platform, "--com", com,
                                         "--fixtures", fixtures, "--keep", name],
                                        env=dict(os.environ, TMPDIR=folder), stdout=out, stderr=subprocess.STDOUT,
                                        timeout=RUN_SECONDS).returncode
            except subprocess.TimeoutExpired:
                status = None
        for root, _, files in os.walk(folder):
            for f in files:
                if f.upper() == "STACKUSE.LOG":
                    with open(os.path.join(root, f), "rb") as found:
                        lines += found.read().decode("latin-1").splitlines()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return status, lines, log


def judge(platform, name, status, lines, size, band):
    """The runs a case logged, as (deepest, above the band), and the faults
    of the case."""
    case = "%s.%s" % (platform, name)
    runs, faults = [], []
    for line in lines:
        fields = line.split()
        if len(fields) != 2 or not all(f.isdigit() for f in fields):
            faults.append("%s: STACKUSE.LOG holds %r, not two numbers" % (case, line))
            continue
        deepest, above = map(int, fields)
        runs.append((deepest, above))
        if above >= band:
            faults.append("%s: our use reached the keyboard band: %d bytes below the top, the band from %d"
                          % (case, above, band))
        if size - deepest < ROOM:
            faults.append("%s: only %d bytes beyond the deepest use (%d of %d), not %d"
                          % (case, size - deepest, deepest, size, ROOM))
    platforms, why = ENDS_UNLOGGED.get(name, ((), None))
    unlogged = why is not None and (platforms is None or platform in platforms)
    ended = "did not end within %d s" % RUN_SECONDS if status is None else "status %d" % status
    if unlogged and lines:
        faults.append("%s logged its stack, but is listed as ending before it can (%s)" % (case, why))
    elif unlogged and status != 0:
        faults.append("%s, which ends before it can log (%s), did not pass: %s" % (case, why, ended))
    elif not lines and not unlogged:
        faults.append("%s: no launcher run logged its stack (%s)" % (case, ended))
    return runs, faults


def shown(log):
    with open(log, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    cut = lines[-SHOWN_LINES:]
    return "\n".join(["---- %s%s" % (log, " (its last %d lines)" % SHOWN_LINES if len(lines) > len(cut) else "")]
                     + cut)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--com", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--platform", action="append", choices=PLATFORMS)
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS") or 8))
    parser.add_argument("--output", default="stack_use")
    parser.add_argument("--run-case", default=os.path.join(HERE, "run_case.py"), help=argparse.SUPPRESS)
    parser.add_argument("cases", nargs="*", default=os.environ.get("STACK_CASES", "").split())
    args = parser.parse_args()
    size, band = layout(os.path.join(os.path.dirname(os.path.abspath(args.com)), "TAMSVELL.elf"))
    work = [(p, n) for p in args.platform or PLATFORMS for n in case_names(args.run_case, p)
            if not args.cases or any(fnmatch.fnmatchcase(n, c) for c in args.cases)]
    if not work:
        sys.exit("stack_use: no case is named %s" % " or ".join(args.cases))
    os.makedirs(args.output, exist_ok=True)
    for old in glob.glob(os.path.join(args.output, "*.log")) + [os.path.join(args.output, "stack_use.txt")]:
        if os.path.exists(old):
            os.remove(old)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        done = list(pool.map(lambda w: run(args.run_case, *w, args.com, args.fixtures, args.output), work))
    runs, faults, failing, table = [], [], [], []
    for (platform, name), (status, lines, log) in zip(work, done):
        found, wrong = judge(platform, name, status, lines, size, band)
        runs += [(deepest, above, "%s.%s" % (platform, name)) for deepest, above in found]
        faults += wrong
        if wrong:
            failing.append(log)
        table.append("%s.%s: %s; %s" % (platform, name, ", ".join("%d %d" % r for r in found) or "nothing logged",
                                        "status %s" % status))
    figures = os.path.join(args.output, "stack_use.txt")
    with open(figures, "w") as f:
        f.write("# case: deepest and above the band of each run logged, in bytes below the stack's top "
                "(stack %d, band from %d); the case's status\n" % (size, band))
        f.write("\n".join(table) + "\n")
    print("%d launcher runs in %d cases; stack %d bytes, keyboard band from %d below its top; every case in %s"
          % (len(runs), len(work), size, band, figures))
    for title, key in (("whole stack", 0), ("above the keyboard band", 1)):
        ranked = sorted(runs, key=lambda r: (-r[key], r[2]))
        print("deepest, %s: %s" % (title, ", ".join("%d (%s)" % (r[key], r[2]) for r in ranked[:3])))
    if faults:
        for log in failing:
            print(shown(log))
        for fault in faults:
            print("FAULT " + fault)
        sys.exit("stack_use: %d faults, each named above" % len(faults))
    if runs:
        print("%d bytes beyond the deepest use; the band clear by %d"
              % (size - max(r[0] for r in runs), band - max(r[1] for r in runs)))


if __name__ == "__main__":
    main()
