#!/usr/bin/env python3
"""Footprint of TAMSVELL.COM: how much conventional memory the stand-in
patching tool gets from DOS when started directly from the prompt, through
COMMAND /C, and through the launcher (which starts it through COMMAND /C),
and from these the memory the launcher holds while the tool runs.

    footprint.py --com TAMSVELL.COM --fixtures DIR

It runs one DOSBox session (Xvfb, xdotool) and prints the figures; it is a
measurement, not a test: the exit status says only whether it could measure.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dosbox"))

import harness  # noqa: E402

TARGET = 6 * 1024


def measure(com, fixtures, keep=False):
    programs = [com, os.path.join(fixtures, "TV1PATCH.COM")]
    s = harness.Session("footprint", programs)
    ok = False
    try:
        s.batch(["TV1PATCH TVHE.PAT", "COMMAND /C TV1PATCH TVHE.PAT", "TAMSVELL"])
        s.start()
        s.wait_for_program()
        s.key("a")
        s.wait_end()
        got = s.patch_records()
        if len(got) != 3:
            raise harness.SessionError("TV1PATCH ran %d times, want 3" % len(got))
        ok = True
        return [r.own_block * 16 for r in got]
    finally:
        if not ok:
            print(s.report())
        s.close(keep=keep or not ok)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--com", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the session folder")
    args = parser.parse_args()
    try:
        direct, through_command, through_launcher = measure(args.com, args.fixtures, args.keep)
    except harness.SessionError as e:
        print("footprint: could not measure: %s" % e)
        return 1
    size = os.path.getsize(args.com)
    held = through_command - through_launcher
    print("TAMSVELL.COM                          %7d bytes on disk" % size)
    print("tool started from the prompt          %7d bytes (%d KB)" % (direct, direct // 1024))
    print("tool started through COMMAND /C       %7d bytes (%d KB)" % (through_command, through_command // 1024))
    print("tool started through TAMSVELL.COM     %7d bytes (%d KB)" % (through_launcher, through_launcher // 1024))
    print("held by COMMAND /C                    %7d bytes" % (direct - through_command))
    print("held by the launcher while tool runs  %7d bytes (%.2f KB): %s the %d KB target" % (
        held, held / 1024, "within" if held <= TARGET else "OVER", TARGET // 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
