"""The rows of a test script in this folder, run by name: --list names
them; each row is a function of the parsed options and a fresh folder of
its own, and returns None or what is wrong."""

import argparse
import tempfile


def main(doc, rows, options=()):
    """Runs the rows named on the command line, each verdict on a line of
    its own; the exit status."""
    by_name = {row.__name__: row for row in rows}
    parser = argparse.ArgumentParser(description=doc)
    for option in options:
        parser.add_argument(option)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("rows", nargs="*")
    args = parser.parse_args()
    unknown = [name for name in args.rows if name not in by_name]
    if unknown:
        parser.error("no row %s; --list names them" % ", ".join(unknown))
    if args.list:
        print("\n".join(by_name))
        return 0
    failed = 0
    for name in args.rows:
        with tempfile.TemporaryDirectory() as work:
            wrong = by_name[name](args, work)
        print("%s %s%s" % ("FAIL" if wrong else "PASS", name, ": " + wrong if wrong else ""))
        failed += bool(wrong)
    return 1 if failed else 0
