#!/usr/bin/env python3
"""The stack's use, measured: runs every DOS case on each platform with the
measuring build of TAMSVELL.COM, which fills its stack with a pattern at the
start and appends the deepest use to STACKUSE.LOG at every end, and holds
the figures against the layout the image was linked with.

    stack_use.py --com PROBE/TAMSVELL.COM --fixtures DIR [--platform P]... [--jobs N] [CASE]...

CASE names cases (or shell patterns, such as 'key_*') to measure alone, on
each platform that has them; none measures every case. Under ctest the
environment gives the same: STACK_CASES (cases separated by blanks) and
JOBS (the cases run at once, 8 unless told).

Fails when our use (our code, the keyboard handler where it runs on our
stack, and DOS and the BIOS on it) reaches the keyboard band, where the
handler entered from another stack runs, or when less than 512 bytes are
left beyond the deepest use. A case over a limit is measured twice more and
passes if one of those stays within: an interrupt that happened to nest at
the deepest moment rarely does so again, while a deeper path of our own
shows every time. The cases' own verdicts do not count here: the measuring
image is larger, so a case may see other figures.
"""

import argparse
import concurrent.futures
import fnmatch
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # the tests leave no __pycache__ in the checkout
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cases  # noqa: E402

ROOM = 512  # for the interrupt handlers of BIOSes and resident programs


def layout(elf):
    out = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    symbols = {n: int(v, 16) for v, _, n in (l.split() for l in out.splitlines() if l.count(" ") == 2)}
    top = symbols["__stack_top"]
    return top - symbols["__main_stack_bottom"], top - symbols["__keyboard_stack_top"]


def run(platform, name, com, fixtures, sessions):
    """One case; the depths its launcher runs logged, as (deepest, above the band)."""
    # A short folder: QEMU's sockets live in it, and their paths are short.
    folder = tempfile.mkdtemp(dir=sessions)
    subprocess.run([sys.executable, os.path.join(HERE, "run_case.py"), "--platform", platform,
                    "--com", com, "--fixtures", fixtures, "--keep", name],
                   env=dict(os.environ, TMPDIR=folder), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    found = []
    for root, _, files in os.walk(folder):
        for f in files:
            if f.upper() == "STACKUSE.LOG":
                with open(os.path.join(root, f), "rb") as log:
                    found += [tuple(map(int, line.split())) for line in log.read().decode().splitlines()]
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--com", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--platform", action="append", choices=sorted(cases.PLATFORMS))
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS") or 8))
    parser.add_argument("cases", nargs="*", default=os.environ.get("STACK_CASES", "").split())
    args = parser.parse_args()
    size, band = layout(os.path.join(os.path.dirname(os.path.abspath(args.com)), "TAMSVELL.elf"))
    work = [(p, n) for p in args.platform or sorted(cases.PLATFORMS) for n in cases.case_names(p)
            if not args.cases or any(fnmatch.fnmatchcase(n, c) for c in args.cases)]
    if not work:
        sys.exit("stack_use: no case is named %s" % " or ".join(args.cases))
    sessions = tempfile.mkdtemp(prefix="su")

    def over(found):
        return any(above >= band or size - deepest < ROOM for deepest, above in found)

    def measure(w):
        return run(*w, args.com, args.fixtures, sessions)

    again = []
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = dict(zip(work, pool.map(measure, work)))
        for w in [w for w in work if over(results[w])]:
            for _ in range(2):
                found = measure(w)
                if not over(found):
                    results[w] = found
                    again.append("%s.%s" % w)
                    break
    finally:
        shutil.rmtree(sessions, ignore_errors=True)
    runs = [(deepest, above, "%s.%s" % w) for w, found in results.items() for deepest, above in found]
    if again:
        print("over a limit once, within it when measured again: " + ", ".join(again))
    if len(runs) < len(work) // 2:
        sys.exit("stack_use: only %d launcher runs logged their stack in %d cases" % (len(runs), len(work)))
    print("%d launcher runs in %d cases; stack %d bytes, keyboard band from %d below its top"
          % (len(runs), len(work), size, band))
    for title, key in (("whole stack", 0), ("above the keyboard band", 1)):
        ranked = sorted(runs, key=lambda r: (-r[key], r[2]))
        print("deepest, %s: %s" % (title, ", ".join("%d (%s)" % (r[key], r[2]) for r in ranked[:3])))
    deepest, above = max(r[0] for r in runs), max(r[1] for r in runs)
    faults = []
    if above >= band:
        faults.append("our use reached the keyboard band")
    if size - deepest < ROOM:
        faults.append("only %d bytes beyond the deepest use, not %d" % (size - deepest, ROOM))
    if faults:
        sys.exit("stack_use: " + "; ".join(faults))
    print("%d bytes beyond the deepest use; the band clear by %d" % (size - deepest, band - above))


if __name__ == "__main__":
    main()
