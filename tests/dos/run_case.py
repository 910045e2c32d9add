#!/usr/bin/env python3
"""Runs DOS test cases by name on one platform: run_case.py --platform
dosbox|freedos --com TAMSVELL.COM --fixtures DIR [--png FILE] [--keep]
CASE...; --list names the platform's cases."""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # the tests leave no __pycache__ in the checkout
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--platform", choices=sorted(cases.PLATFORMS), default="dosbox")
    parser.add_argument("--com", help="path of TAMSVELL.COM")
    parser.add_argument("--fixtures", help="folder of the fixture .COM programs")
    parser.add_argument("--png", help="save the waiting banner as this PNG (banner_on_screen)")
    parser.add_argument("--keep", action="store_true", help="keep session folders of passing cases")
    parser.add_argument("--list", action="store_true", help="print the platform's case names")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    runnable = cases.case_names(args.platform)
    if args.list:
        print("\n".join(runnable))
        return 0
    if not args.com or not args.fixtures or not args.names:
        parser.error("--com, --fixtures and at least one case are needed")
    built = cases.fixtures(args.fixtures)
    if built is None:
        print("no list of fixtures in %s (cmake --build build --target dos_fixtures makes it)" % args.fixtures)
        return 2
    for path in [args.com] + [os.path.join(args.fixtures, n + ".COM") for n in built]:
        if not os.path.isfile(path):
            print("missing program: %s" % path)
            return 2
    failed = 0
    for name in args.names:
        if name not in runnable:
            why = cases.CASES.get(name, (None, {}))[1].get(args.platform)
            print("no case %s on %s%s" % (name, args.platform, ": " + why if why else ""))
            return 2
        started = time.monotonic()
        test = cases.Test(name, args.platform, args.com, args.fixtures, png=args.png, keep=args.keep)
        ok = test.run(cases.CASES[name][0])
        print("%s %s.%s (%.1fs)" % ("PASS" if ok else "FAIL", args.platform, name,
                                    time.monotonic() - started))
        failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
