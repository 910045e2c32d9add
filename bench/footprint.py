#!/usr/bin/env python3
"""Footprint of TAMSVELL.COM: how much conventional memory the stand-in
patching tool gets from DOS when started directly from the prompt, through
COMMAND /C, and through the launcher (which starts it through COMMAND /C),
and from these the memory the launcher holds while the tool runs.

    footprint.py --com TAMSVELL.COM --fixtures DIR [--platform dosbox|freedos]...

It runs one session per platform (DOSBox under Xvfb, FreeDOS in QEMU; both
by default) and prints the figures; it is a measurement, not a test: the
exit status says only whether it could measure.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # leaves no __pycache__ in the checkout
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))

import cases  # noqa: E402
from harness import SessionError  # noqa: E402

TARGET = 4 * 1024


def measure(platform, com, fixtures, keep=False):
    kind = cases.PLATFORMS[platform]
    programs = [os.path.join(fixtures, n + ".COM") for n in ("TV1PATCH",) + kind.HELPERS]
    s = kind("footprint", [com] + programs)
    ok = False
    try:
        s.batch(["TV1PATCH TVHE.PAT", "COMMAND /C TV1PATCH TVHE.PAT", "TAMSVELL"])
        s.start()
        s.wait_for_program()
        s.key("a")
        s.wait_end()
        got = s.patch_records()
        if len(got) != 3:
            raise SessionError("TV1PATCH ran %d times, want 3" % len(got))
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
    parser.add_argument("--platform", action="append", choices=sorted(cases.PLATFORMS),
                        help="measure on this platform (again for more; default: all)")
    parser.add_argument("--keep", action="store_true", help="keep the session folders")
    args = parser.parse_args()
    print("TAMSVELL.COM                          %7d bytes on disk" % os.path.getsize(args.com))
    failed = 0
    for platform in args.platform or sorted(cases.PLATFORMS):
        try:
            direct, through_command, through_launcher = measure(platform, args.com, args.fixtures,
                                                                args.keep)
        except SessionError as e:
            print("%s: could not measure: %s" % (platform, e))
            failed += 1
            continue
        held = through_command - through_launcher
        print("on %s:" % platform)
        print("  tool started from the prompt          %7d bytes (%d KB)" % (direct, direct // 1024))
        print("  tool started through COMMAND /C       %7d bytes (%d KB)" % (through_command, through_command // 1024))
        print("  tool started through TAMSVELL.COM     %7d bytes (%d KB)" % (through_launcher, through_launcher // 1024))
        print("  held by COMMAND /C                    %7d bytes" % (direct - through_command))
        print("  held by the launcher while tool runs  %7d bytes (%.2f KB): %s the %d KB target" % (
            held, held / 1024, "within" if held <= TARGET else "OVER", TARGET // 1024))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
