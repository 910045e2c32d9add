#!/usr/bin/env python3
"""The fixture programs a DOS session gets are those the build made and
listed, not whatever source lies in tests/dos/fixtures/.

    fixture_list_test.py --built DIR --sources DIR --list | ROW...

DIR built: the build's fixture folder; sources: tests/dos/fixtures.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # the tests leave no __pycache__ in the checkout
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cases  # noqa: E402
import rows  # noqa: E402


def folder(work, listed, built):
    """A fixture folder with the names `listed` in its list (None: no list)
    and a .COM for each name in `built`."""
    path = os.path.join(work, "fixtures")
    os.makedirs(path)
    for name in built:
        with open(os.path.join(path, name + ".COM"), "wb") as f:
            f.write(b"\xc3")
    if listed is not None:
        with open(os.path.join(path, cases.FIXTURE_LIST), "w") as f:
            f.write("".join(n + "\n" for n in listed))
    com = os.path.join(work, "TAMSVELL.COM")
    with open(com, "wb") as f:
        f.write(b"\xc3")
    return com, path


def session_drive(args, work):
    """A session's drive holds TAMSVELL.COM and the listed fixtures, not a
    program in the folder that the list does not name."""
    com, path = folder(work, ["AAA", "BBB"], ["AAA", "BBB", "CCC"])
    test = cases.Test("fixture_list", "dosbox", com, path)
    s = test.session()
    try:
        got = sorted(os.listdir(s.drive))
    finally:
        s.close()
    want = ["AAA.COM", "BBB.COM", "TAMSVELL.COM"]
    return None if got == want else "the drive holds %s, not %s" % (got, want)


def run_case(com, path):
    result = subprocess.run([sys.executable, os.path.join(HERE, "run_case.py"), "--com", com,
                             "--fixtures", path, "banner_on_screen"], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def no_list(args, work):
    """Fixtures not built: the cases say so, and which target builds them."""
    com, path = folder(work, None, ["AAA"])
    status, said = run_case(com, path)
    want = "no list of fixtures in %s (cmake --build build --target dos_fixtures makes it)\n" % path
    return None if (status, said) == (2, want) else "status %d, said %r" % (status, said)


def listed_not_built(args, work):
    com, path = folder(work, ["AAA", "BBB"], ["AAA"])
    status, said = run_case(com, path)
    want = "missing program: %s\n" % os.path.join(path, "BBB.COM")
    return None if (status, said) == (2, want) else "status %d, said %r" % (status, said)


def the_build_lists_its_fixtures(args, work):
    """The build's list names each NAME.s of the sources, and each has its
    NAME.COM beside the list."""
    listed = cases.fixtures(args.built)
    if listed is None:
        return "no list in %s: cmake --build build --target dos_fixtures" % args.built
    sources = sorted(f[:-2].upper() for f in os.listdir(args.sources) if f.endswith(".s"))
    faults = []
    if sorted(listed) != sources:
        faults.append("the list names %s; the sources are %s (cmake --build build --target dos_fixtures "
                      "builds them)" % (sorted(listed), sources))
    faults += ["%s.COM is listed but not built" % n for n in listed
               if not os.path.isfile(os.path.join(args.built, n + ".COM"))]
    return "; ".join(faults) or None


if __name__ == "__main__":
    sys.exit(rows.main(__doc__, [session_drive, no_list, listed_not_built, the_build_lists_its_fixtures],
                       ("--built", "--sources")))
